#pragma once
#include "tables/analytics/TBLQelMetaColorBase.h"

// The colour classes of a detected object ("TBL_QelMetaColor", or a per-day copy).
class CTBLQelMetaColor : public CTBLQelMetaColorBase {
};
