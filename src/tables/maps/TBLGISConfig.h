#pragma once
#include "tables/maps/TBLGISConfigBase.h"

// The settings of the map service ("TBL_GIS_Config").
class CTBLGISConfig : public CTBLGISConfigBase {
};
