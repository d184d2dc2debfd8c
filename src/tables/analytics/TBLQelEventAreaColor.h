#pragma once
#include "tables/analytics/TBLQelEventAreaColorBase.h"

// How the areas of one rule are drawn ("TBL_QelEventAreaColor").
class CTBLQelEventAreaColor : public CTBLQelEventAreaColorBase {
};
