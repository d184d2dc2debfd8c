#pragma once
#include "tables/analytics/TBLQelMetaObjectBase.h"

// The objects of one detection ("TBL_QelMetaObject", or a per-day copy).
class CTBLQelMetaObject : public CTBLQelMetaObjectBase {
};
