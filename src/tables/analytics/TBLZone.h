#pragma once
#include "tables/analytics/TBLZoneBase.h"

// An area on a map ("TBL_Zones").
class CTBLZone : public CTBLZoneBase {
};
