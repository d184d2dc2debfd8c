#pragma once
#include "tables/maps/TBLMarkerResourceBase.h"

// A named set of four marker images ("TBL_MarkerResources").
class CTBLMarkerResource : public CTBLMarkerResourceBase {
};
