#pragma once
#include "tables/analytics/TBLZonePointBase.h"

// A point of a zone ("TBL_ZonePoints").
class CTBLZonePoint : public CTBLZonePointBase {
};
