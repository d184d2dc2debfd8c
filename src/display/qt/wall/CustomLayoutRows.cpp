// Custom layouts read from the configuration database: the rows of "TBL_CustomLayouts" and "TBL_CustomLayoutCells".
#include "display/qt/wall/LayoutList.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/accounts/TBLCustomLayout.h"
#include "tables/accounts/TBLCustomLayoutCell.h"

#include <cstdint>
#include <cstdlib>

bool ReadCustomGrid(IDataStore& store, int key, CustomGrid* grid)
{
    const auto layout =
        std::dynamic_pointer_cast<CTBLCustomLayout>(store.GetEntity("TBL_CustomLayouts", key));
    if (!layout || layout->GetRows() < 1 || layout->GetCols() < 1) {
        return false;
    }
    grid->rows = layout->GetRows();
    grid->columns = layout->GetCols();
    grid->defaultStream = layout->GetDefaultStream();
    grid->spans.clear();
    // The related rows come in ascending key order, so a later row overwrites an earlier one.
    for (const auto& [cellKey, entity] : layout->GetCells()) {
        if (const auto cell = std::dynamic_pointer_cast<CTBLCustomLayoutCell>(entity)) {
            grid->spans.push_back(
                GridSpan{cell->GetLeft(), cell->GetTop(), cell->GetRight(), cell->GetBottom(), cell->GetStream()});
        }
    }
    return true;
}

int FindCustomLayoutKey(IDataStore& store, const std::string& name)
{
    for (const auto& [key, entity] : store.GetEntityList("TBL_CustomLayouts")) {
        const auto layout = std::dynamic_pointer_cast<CTBLCustomLayout>(entity);
        if (layout && EqualsNoCase(layout->GetNameColumn(), name)) {
            return key;
        }
    }
    return 0;
}

int CLayoutList::OpenCustomLayout(IDataStore& store, int key, int first)
{
    CustomGrid grid;
    if (!ReadCustomGrid(store, key, &grid)) {
        WriteLogLevel(ZEM_LOG_SITE("CLayoutList::OpenCustomLayout"), 1, "ERROR - No custom layout %d..\r\n", key);
        return 0;
    }
    return OpenCustomLayout(grid, first);
}

int CLayoutList::OpenLayoutCells(const std::string& nameOrKey, int first, bool custom)
{
    if (!custom) {
        const int index = FindLayout(nameOrKey);
        return index >= 0 ? BuildCells(index, first) : 0;
    }
    char* end = nullptr;
    const long key = std::strtol(nameOrKey.c_str(), &end, 10);
    if (m_dataStore == nullptr || nameOrKey.empty() || *end != '\0' || key < 0 || key > INT32_MAX) {
        return 0;
    }
    return OpenCustomLayout(*m_dataStore, static_cast<int>(key), first);
}
