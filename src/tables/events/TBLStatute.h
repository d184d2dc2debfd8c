#pragma once
#include "tables/events/TBLStatuteBase.h"

// A statute named as grounds of a search ("TBL_Statute").
class CTBLStatute : public CTBLStatuteBase {
};
