#pragma once
#include "tables/analytics/TBLQelCrowdDensityBase.h"

// The crowd-density settings of a region of Type 3 ("TBL_QelCrowdDensity").
class CTBLQelCrowdDensity : public CTBLQelCrowdDensityBase {
};
