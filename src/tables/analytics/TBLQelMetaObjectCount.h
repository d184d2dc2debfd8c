#pragma once
#include "tables/analytics/TBLQelMetaObjectCountBase.h"

// The line-crossing count of one detection ("TBL_QelMetaObjectCount").
class CTBLQelMetaObjectCount : public CTBLQelMetaObjectCountBase {
};
