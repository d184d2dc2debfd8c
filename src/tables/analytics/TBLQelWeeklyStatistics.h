#pragma once
#include "tables/analytics/TBLQelWeeklyStatisticsBase.h"

// Weekly event statistics ("TBL_QelWeeklyStatistics").
class CTBLQelWeeklyStatistics : public CTBLQelWeeklyStatisticsBase {
};
