#pragma once
#include "tables/analytics/TBLQelWaterLevelBase.h"

// The water-level settings of a region of Type 4 ("TBL_QelWaterLevel").
class CTBLQelWaterLevel : public CTBLQelWaterLevelBase {
};
