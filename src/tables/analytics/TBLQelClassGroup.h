#pragma once
#include "tables/analytics/TBLQelClassGroupBase.h"

// The object classes of an analytics device ("TBL_QelClassGroup"); a device uses its first row.
class CTBLQelClassGroup : public CTBLQelClassGroupBase {
};
