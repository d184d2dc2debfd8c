// The layout list: layouts from files, cells and their rectangles, positions, selection and notifications.
#include "WallTestSupport.h"

#include "TestServices.h"

#include <gtest/gtest.h>

namespace {

using walltest::OpenRecordingWall;

TEST(LayoutList, OpenShowsTheSingleCellLayoutOfTheBuiltInOnes)
{
    auto wall = OpenRecordingWall(640, 480);
    CLayoutList& list = *wall.layout;
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    EXPECT_EQ(list.GetCellCount(), 1);
    EXPECT_EQ(list.GetCell(0)->rect, (RECT{0, 0, 640, 480}));
    // The navigator: a quarter-size box 4 pixels in from the bottom-right corner.
    EXPECT_EQ(list.GetCell(0)->navigator, (RECT{640 - 160 - 4, 480 - 120 - 4, 636, 476}));
    for (const char* name : {"#Fixed#_2x2", "#fixed#_3X3", "#Fixed#_4x4"}) {
        EXPECT_GE(list.FindLayout(name), 0) << name;
    }
    EXPECT_EQ(list.FindLayout("#Fixed#_5x5"), -1);
    EXPECT_EQ(list.SelectLayout("#Fixed#_4x4", 0), 1);
    EXPECT_EQ(list.GetCellCount(), 16);
    EXPECT_EQ(list.GetCell(0)->highStream, 0);  // "Low"
    EXPECT_EQ(list.GetCell(15)->rect, (RECT{480, 360, 640, 480}));
    // 14 is the size the adapter's table gives font 6 already: nothing is set.
    const int before = list.GetAdapter()->GetFontSize(6);
    list.SetCaptionFontSize(14);
    EXPECT_EQ(list.GetAdapter()->GetFontSize(6), before);
    list.SetCaptionFontSize(20);
    EXPECT_EQ(list.GetAdapter()->GetFontSize(6), 20);
}

TEST(LayoutList, AThreeByThreeFileWithOneMergedCellGivesSixCells)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/FixedLayouts.xml";
    ASSERT_TRUE(walltest::WriteLayoutFile(path, {{"#Fixed#_1x1", 1, 1, "High", {}},
                                                  {"#Fixed#_3x3", 3, 3, "Low", {{"1,1", "2,2"}}}}));
    auto wall = OpenRecordingWall(900, 600);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.LoadLayoutFiles(path.c_str(), nullptr), 1);
    ASSERT_EQ(list.SelectLayout("#Fixed#_3x3", 0), 1);
    ASSERT_EQ(list.GetCellCount(), 6);
    const std::vector<RECT> expected{{0, 0, 600, 400},     {600, 0, 900, 200},   {600, 200, 900, 400},
                                     {0, 400, 300, 600},   {300, 400, 600, 600}, {600, 400, 900, 600}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(list.GetCell(k)->rect, expected[k]) << "cell " << k;
    }
    EXPECT_EQ(list.GetCell(0)->columnSpan, 2);
    EXPECT_EQ(list.GetCell(0)->rowSpan, 2);
    EXPECT_EQ(list.GetCell(0)->highStream, 1);  // the merged cell's own stream
    EXPECT_EQ(list.GetCell(1)->highStream, 0);
    EXPECT_EQ(list.GetCell(6), nullptr);
    // A file without the built-in layouts of the others: only what it holds is known.
    EXPECT_EQ(list.FindLayout("#Fixed#_2x2"), -1);
}

TEST(LayoutList, CellElementsOutsideTheGridOrInvertedChangeNoSquare)
{
    struct Case {
        const char* leftTop;
        const char* rightBottom;
        int cells;
        int span;  // column span of cell 0
    };
    const Case cases[] = {
        {"1,1", "2,2", 1, 2},   // the whole grid: one cell
        {"0,1", "1,1", 4, 1},   // column 0 does not exist
        {"2,2", "3,3", 4, 1},   // past the grid
        {"2,1", "", 4, 1},      // missing corner
        {"abc", "2,2", 4, 1},   // no numbers
        {"2,2", "1,1", 4, 1},   // inverted: no square moves; the master keeps its own place
    };
    zemtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leftTop) + " -> " + c.rightBottom);
        const std::string path = dir.Path() + "/layouts.xml";
        ASSERT_TRUE(walltest::WriteLayoutFile(path, {{"#Fixed#_2x2", 2, 2, "High", {{c.leftTop, c.rightBottom}}}}));
        auto wall = OpenRecordingWall(400, 400);
        wall.layout->LoadLayoutFiles(path.c_str(), nullptr);
        ASSERT_EQ(wall.layout->SelectLayout("#Fixed#_2x2", 0), 1);
        EXPECT_EQ(wall.layout->GetCellCount(), c.cells);
        EXPECT_EQ(wall.layout->GetCell(0)->columnSpan, c.span);
    }
}

TEST(LayoutList, TheSingleCellViewRemembersTheLayoutItCameFrom)
{
    auto wall = OpenRecordingWall(600, 600);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.SelectLayout("#Fixed#_3x3", 9), 1);
    EXPECT_EQ(list.IsSingleCellView(), 0);
    ASSERT_EQ(list.SelectLayout("#Fixed#_1x1", 13), 1);
    EXPECT_EQ(list.IsSingleCellView(), 1);
    EXPECT_EQ(list.GetPreviousLayout().name, "#Fixed#_3x3");
    EXPECT_EQ(list.GetPreviousLayout().firstPosition, 9);
    // The single-cell view shows the position it was asked for and selects it.
    EXPECT_EQ(list.GetSelectedPosition(), 13);
    ASSERT_EQ(list.SelectLayout("#Fixed#_1x1", 14), 1);
    EXPECT_EQ(list.GetPreviousLayout().name, "#Fixed#_3x3");
    EXPECT_EQ(list.GetSelectedPosition(), 14);
    // An unknown name changes nothing of the current layout.
    EXPECT_EQ(list.SelectLayout("nothing", 0), 0);
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    EXPECT_EQ(list.GetCurrentLayout().firstPosition, 14);
}

TEST(LayoutList, PositionsCellsAndHitTests)
{
    auto wall = OpenRecordingWall(400, 400);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 98), 1);
    ASSERT_EQ(list.AssignChannel(5, 99, "CameraName=A"), 1);
    ASSERT_EQ(list.AssignChannel(6, 0, "CameraName=B"), 1);
    // Cell 1 shows position 99; cell 2 would be position 100, shown as position 0 of the next page.
    EXPECT_EQ(list.GetChannelOfCell(1), 5);
    EXPECT_EQ(list.GetChannelOfCell(2), 6);
    EXPECT_EQ(list.GetPositionOfCell(1), 99);
    EXPECT_EQ(list.GetPositionOfCell(2), -1);
    EXPECT_EQ(list.HitTestCell(250, 10), 99);
    EXPECT_EQ(list.HitTestCell(10, 250), -1);
    EXPECT_EQ(list.HitTestCell(400, 10), -1);  // right edge is outside
    EXPECT_EQ(list.GetCellOfPosition(99), 1);
    EXPECT_EQ(list.GetCellOfPosition(0), 2);
    EXPECT_EQ(list.GetChannelAtPosition(100), -1);
    EXPECT_EQ(list.GetChannelOfCell(-1), -1);
    // Changing the page moves channels between having a cell and having none.
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    EXPECT_EQ(list.GetCellOfPosition(99), -1);
    EXPECT_EQ(list.GetCellOfPosition(0), 0);
}

TEST(LayoutList, SelectionMarksAndItsNotifications)
{
    auto wall = OpenRecordingWall(800, 800);
    CLayoutList& list = *wall.layout;
    walltest::Notifications seen;
    list.SetNotifyCallback(&walltest::Notifications::Record, &seen);
    ASSERT_EQ(list.SelectLayout("#Fixed#_3x3", 0), 1);
    EXPECT_EQ(seen.Events(), (std::vector<uint32_t>{kLayoutSelected}));
    seen.Clear();

    list.SelectCell(0, 0);  // already selected
    EXPECT_TRUE(seen.Events().empty());
    list.SelectCell(5, 0);
    list.SelectCell(2, 2);  // shift: 5, 4 and 3 are marked, not 2
    std::vector<int> marks;
    for (int k = 0; k < 9; ++k) {
        marks.push_back(list.GetCell(k)->marked);
    }
    EXPECT_EQ(marks, (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0, 0}));
    list.SelectCell(7, 1);  // ctrl: the previously selected cell joins
    EXPECT_EQ(list.GetCell(2)->marked, 1);
    EXPECT_EQ(list.GetCell(7)->marked, 0);
    list.SelectCell(8, 0);  // a plain click clears the marks
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(list.GetCell(k)->marked, 0) << k;
    }
    EXPECT_EQ(seen.Events(), (std::vector<uint32_t>(4, kSelectionChanged)));
    seen.Clear();

    // A layout with fewer cells moves a selection past its end back to 0 and says so first.
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    EXPECT_EQ(seen.Events(), (std::vector<uint32_t>{kSelectionChanged, kLayoutSelected}));
    EXPECT_EQ(seen.firstArguments.back(), 8);  // the selection before the change
    EXPECT_EQ(list.GetSelectedPosition(), 0);
}

TEST(LayoutList, FramesFollowTheLooksOfTheirStates)
{
    auto wall = OpenRecordingWall(400, 400);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    uint64_t tick = 0;
    list.SetClock([&tick] { return tick; }, [] { return int64_t{1000}; });
    CLayoutList::FrameLook look;
    look.width = 2;
    list.SetFrameLook(look);
    struct Case {
        int state;
        uint64_t tick;
        bool showSelection;
        uint32_t colour;
        int width;
    };
    const Case cases[] = {
        {0, 0, false, 0xFFFBFBFB, 2},   {2, 0, false, 0xFFFBFBFB, 2}, {2, 0, true, 0xFF3296FA, 2},
        {3, 0, false, 0xFFFFD800, 2},   {4, 0, false, 0xFFFF0000, 3}, {1, 0, false, 0xFFFF0000, 3},
        {1, 500, false, 0xFFFBFBFB, 3}, {5, 0, false, 0xFFFF0000, 2}, {5, 500, false, 0xFF3296FA, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        tick = c.tick;
        list.SetShowSelection(c.showSelection);
        wall.adapter().ClearCalls();
        ASSERT_TRUE(list.GetAdapter()->BeginDraw());
        list.DrawCellFrame(1, c.state, 1);
        list.GetAdapter()->EndDraw();
        const auto frames = wall.adapter().CallsOf("DrawRectangle");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].colour, c.colour);
        EXPECT_EQ(frames[0].width, c.width);
        EXPECT_EQ(frames[0].rect, (RECT{200, 0, 399, 199}));  // right and bottom one pixel in
    }
    // Kinds past 5 and missing cells draw nothing.
    wall.adapter().ClearCalls();
    list.GetAdapter()->BeginDraw();
    list.DrawCellFrame(1, 6, 1);
    list.DrawCellFrame(4, 0, 1);
    list.GetAdapter()->EndDraw();
    EXPECT_TRUE(wall.adapter().CallsOf("DrawRectangle").empty());
}

TEST(LayoutList, CloseReleasesTheAdapterAndOpenWorksAgain)
{
    auto wall = OpenRecordingWall(320, 240);
    CLayoutList& list = *wall.layout;
    list.AssignChannel(0, 0, "CameraName=A");
    list.Close();
    EXPECT_EQ(list.GetAdapter(), nullptr);
    EXPECT_EQ(list.GetCellCount(), 0);
    EXPECT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 0);  // no adapter
    EXPECT_EQ(list.Open(wall.window.get(), ""), 1);
    EXPECT_EQ(list.GetCellCount(), 1);
}

TEST(LayoutList, IconsAreRegisteredByFileAndMadeAtOpen)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/mark.png";
    QImage icon(12, 10, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(QString::fromStdString(path)));
    walltest::CRecordingLayoutList list;
    EXPECT_EQ(list.RegisterIcon(2, dir.Path() + "/missing.png"), 0);
    EXPECT_EQ(list.RegisterIcon(2, path), 1);
    EXPECT_EQ(list.GetIcon(2), nullptr);
    QWidget window;
    window.resize(100, 100);
    ASSERT_EQ(list.Open(&window, ""), 1);
    ASSERT_NE(list.GetIcon(2), nullptr);
    EXPECT_EQ(list.GetAdapter()->GetIconSize(list.GetIcon(2)), (SIZE{12, 10}));
    EXPECT_EQ(list.GetIcon(3), nullptr);
}

}  // namespace
