#pragma once
#include "tables/accounts/TBLCustomLayoutBase.h"

#include <cstdint>
#include <vector>

// One tile of a custom layout: grid columns `left` to `right` and rows `top` to `bottom`, both included, and
// its stream (0 the high stream, any other value not).
struct CustomLayoutTile {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t stream = 0;
    bool operator==(const CustomLayoutTile&) const = default;
};

// A video-wall layout a user defined ("TBL_CustomLayouts"): a grid of `Rows` x `Cols` equal cells, numbered row
// by row from 0, whose cell rows join rectangles of cells into larger tiles.
class CTBLCustomLayout : public CTBLCustomLayoutBase {
public:
    // The most tiles a layout shows.
    static constexpr size_t kMaxTiles = 100;
    // Larger grids are refused: they come only from damaged rows.
    static constexpr int64_t kMaxGridCells = 10000;

    // The layout's "TBL_CustomLayoutCells" rows by key (empty without an owning store).
    EntityMap GetCells() const;
    // The tiles in the order of their top-left cells, at most kMaxTiles: each cell row that lies inside the grid
    // and overlaps no earlier one (lower key) is a tile; every other grid cell is a tile of its own with
    // `DefaultStream`. None when `Rows` or `Cols` is below 1 or the grid has more than kMaxGridCells cells.
    std::vector<CustomLayoutTile> GetTiles() const;
};
