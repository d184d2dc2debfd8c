#pragma once
#include "tables/analytics/TBLQelBase.h"

// An analytics server ("TBL_Qel").
class CTBLQel : public CTBLQelBase {
};
