#pragma once
#include "tables/maps/TBLMarkerBase.h"

// A marker on a map ("TBL_Markers").
class CTBLMarker : public CTBLMarkerBase {
};
