#pragma once
#include "tables/accounts/TBLCustomLayoutCellBase.h"

// A tile of a custom video-wall layout ("TBL_CustomLayoutCells").
class CTBLCustomLayoutCell : public CTBLCustomLayoutCellBase {
};
