#pragma once
#include "tables/analytics/TBLQelROIClassGroupBase.h"

// A class list kept with a region of interest ("TBL_QelROIClassGroup").
class CTBLQelROIClassGroup : public CTBLQelROIClassGroupBase {
};
