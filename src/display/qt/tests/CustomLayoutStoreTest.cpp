// Custom layouts read from the configuration tables of an SQLite database of the test's own.
#include "TablesTestSupport.h"
#include "WallTestSupport.h"

#include <gtest/gtest.h>

namespace {

using tablestest::AddThroughStore;

TEST(CustomLayoutStore, RowsOfTheTablesBuildTheCells)
{
    tablestest::TablesDatabase db(tablestest::Backend::SQLite, std::nullopt);
    ASSERT_TRUE(db.Open()) << db.Error();
    CDataStore& store = db.Store();
    EntityPtr layout = AddThroughStore(store, "TBL_CustomLayouts",
                                       {{"Name", "Lobby"}, {"Rows", "3"}, {"Cols", "3"}, {"DefaultStream", "1"}});
    ASSERT_NE(layout, nullptr);
    // A later row overwrites an earlier one: the second master takes square 4 from the first.
    for (const auto& [left, top, right, bottom] : {std::array<int, 4>{0, 0, 1, 1}, std::array<int, 4>{1, 1, 2, 2}}) {
        ASSERT_NE(AddThroughStore(store, "TBL_CustomLayoutCells",
                                  {{"CustomLayoutID", std::to_string(layout->GetKey())},
                                   {"Left", std::to_string(left)}, {"Top", std::to_string(top)},
                                   {"Right", std::to_string(right)}, {"Bottom", std::to_string(bottom)},
                                   {"Stream", "0"}}),
                  nullptr);
    }
    // Found by name in any case, the first of two of one name.
    ASSERT_NE(AddThroughStore(store, "TBL_CustomLayouts", {{"Name", "LOBBY"}, {"Rows", "1"}, {"Cols", "1"}}), nullptr);
    EXPECT_EQ(FindCustomLayoutKey(store, "lobby"), layout->GetKey());
    EXPECT_EQ(FindCustomLayoutKey(store, "Hall"), 0);
    CustomGrid grid;
    ASSERT_TRUE(ReadCustomGrid(store, layout->GetKey(), &grid));
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(grid.defaultStream, 1);
    ASSERT_EQ(grid.spans.size(), 2u);
    EXPECT_EQ(grid.spans[1].left, 1);

    auto wall = walltest::OpenRecordingWall(600, 600);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.OpenCustomLayout(store, layout->GetKey(), 0), 1);
    ASSERT_EQ(list.RecalcCellRects(), 1);
    // Masters at squares 0 and 4 (square 4 taken over by the later row); squares 2 and 6 stay single: 4 cells.
    EXPECT_EQ(list.GetCellCount(), 4);
    EXPECT_EQ(list.GetCell(0)->rect, (RECT{0, 0, 400, 400}));
    EXPECT_EQ(list.GetCell(2)->rect, (RECT{200, 200, 600, 600}));
    EXPECT_EQ(list.GetCell(2)->highStream, 1);
    EXPECT_EQ(list.GetCell(1)->highStream, 0);
    // No such layout: the grid stays.
    EXPECT_EQ(list.OpenCustomLayout(store, layout->GetKey() + 100, 0), 0);
    EXPECT_EQ(list.GetCellCount(), 4);

    // By name or key: a fixed layout, or a custom one from the layout's own data store.
    const std::string key = std::to_string(layout->GetKey());
    EXPECT_EQ(list.OpenLayoutCells(key, 0, true), 0) << "no data store yet";
    ASSERT_EQ(list.OpenLayoutCells("#Fixed#_2x2", 0, false), 1);
    EXPECT_EQ(list.GetCellCount(), 4);
    list.SetDataStore(&store);
    ASSERT_EQ(list.OpenLayoutCells(key, 0, true), 1);
    ASSERT_EQ(list.RecalcCellRects(), 1);
    EXPECT_EQ(list.GetCell(0)->rect, (RECT{0, 0, 400, 400}));
    EXPECT_EQ(list.OpenLayoutCells("Lobby", 0, true), 0) << "a custom layout goes by its key";
    EXPECT_EQ(list.OpenLayoutCells("#Fixed#_9x9x", 0, false), 0);
}

}  // namespace
