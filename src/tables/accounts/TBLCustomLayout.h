#pragma once
#include "tables/accounts/TBLCustomLayoutBase.h"

// A video-wall layout a user defined ("TBL_CustomLayouts"): a grid of `Rows` x `Cols` equal cells, numbered row
// by row from 0, whose cell rows join rectangles of cells into larger tiles.
class CTBLCustomLayout : public CTBLCustomLayoutBase {
public:
    // The layout's "TBL_CustomLayoutCells" rows by key (empty without an owning store). The video wall's layout
    // engine builds the tiles from them.
    EntityMap GetCells() const;
};
