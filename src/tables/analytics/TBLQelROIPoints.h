#pragma once
#include "tables/analytics/TBLQelROIPointsBase.h"

// A corner point of a region of interest ("TBL_QelROIPoints").
class CTBLQelROIPoints : public CTBLQelROIPointsBase {
};
