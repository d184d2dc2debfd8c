#pragma once
#include "tables/analytics/TBLQelMonthlyStatisticsBase.h"

// Monthly event statistics ("TBL_QelMonthlyStatistics").
class CTBLQelMonthlyStatistics : public CTBLQelMonthlyStatisticsBase {
};
