#pragma once
#include "tables/events/TBLGavrelChangeBase.h"

// A change of a police integration event ("TBL_GavrelChanges").
class CTBLGavrelChange : public CTBLGavrelChangeBase {
};
