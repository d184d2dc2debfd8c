#pragma once
#include "tables/events/TBLGavrelEventBase.h"

// An event of the police integration service ("TBL_GavrelEvents").
class CTBLGavrelEvent : public CTBLGavrelEventBase {
};
