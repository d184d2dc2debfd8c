#include "tables/accounts/TBLCustomLayout.h"

#include "core/Log.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLCustomLayoutCell.h"

EntityMap CTBLCustomLayout::GetCells() const
{
    return GetChildRows(*this, CTBLCustomLayoutCellBase::TableName(), "CustomLayoutID");
}

std::vector<CustomLayoutTile> CTBLCustomLayout::GetTiles() const
{
    const int32_t cols = GetCols();
    const int32_t rows = GetRows();
    if (cols < 1 || rows < 1) {
        return {};
    }
    if (static_cast<int64_t>(cols) * rows > kMaxGridCells) {
        WriteLogLevel(ZEM_LOG_SITE("CTBLCustomLayout::GetTiles"), 1,
                      "ERROR - The layout %d has a grid of %d x %d cells, more than it can show.\r\n", GetKey(), rows,
                      cols);
        return {};
    }
    // The tile that covers each grid cell, by index into `tiles`; -1 while none does.
    std::vector<int32_t> cover(static_cast<size_t>(cols) * static_cast<size_t>(rows), -1);
    auto at = [cols](int32_t row, int32_t col) { return static_cast<size_t>(row) * cols + col; };
    std::vector<CustomLayoutTile> tiles;
    for (const auto& [key, entity] : GetCells()) {
        auto cell = std::dynamic_pointer_cast<CTBLCustomLayoutCell>(entity);
        if (!cell) {
            continue;
        }
        const CustomLayoutTile tile{cell->GetLeft(), cell->GetTop(), cell->GetRight(), cell->GetBottom(),
                                    cell->GetStream()};
        if (tile.left < 0 || tile.left > tile.right || tile.right >= cols || tile.top < 0 || tile.top > tile.bottom ||
            tile.bottom >= rows) {
            continue;
        }
        bool free = true;
        for (int32_t row = tile.top; row <= tile.bottom && free; ++row) {
            for (int32_t col = tile.left; col <= tile.right && free; ++col) {
                free = cover[at(row, col)] < 0;
            }
        }
        if (!free) {
            continue;
        }
        for (int32_t row = tile.top; row <= tile.bottom; ++row) {
            for (int32_t col = tile.left; col <= tile.right; ++col) {
                cover[at(row, col)] = static_cast<int32_t>(tiles.size());
            }
        }
        tiles.push_back(tile);
    }
    // Walking the grid row by row meets every tile first at its top-left cell.
    std::vector<CustomLayoutTile> ordered;
    for (int32_t row = 0; row < rows && ordered.size() < kMaxTiles; ++row) {
        for (int32_t col = 0; col < cols && ordered.size() < kMaxTiles; ++col) {
            const int32_t index = cover[at(row, col)];
            if (index < 0) {
                ordered.push_back({col, row, col, row, GetDefaultStream()});
            } else if (tiles[index].left == col && tiles[index].top == row) {
                ordered.push_back(tiles[index]);
            }
        }
    }
    return ordered;
}
