#pragma once
#include "tables/analytics/TBLQelStatisticsBase.h"

// Event statistics ("TBL_QelStatistics").
class CTBLQelStatistics : public CTBLQelStatisticsBase {
};
