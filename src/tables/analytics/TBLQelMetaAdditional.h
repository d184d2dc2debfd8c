#pragma once
#include "tables/analytics/TBLQelMetaAdditionalBase.h"

// Further recognition results of a detection ("TBL_QelMetaAdditional", or a per-day copy).
class CTBLQelMetaAdditional : public CTBLQelMetaAdditionalBase {
};
