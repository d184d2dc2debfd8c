// The cell tools: the arithmetic as tables, the gestures as tables of press, move, release, wheel and double click
// through the wall's handlers, a few through QTest on a shown wall, and the overlays on a recording adapter.
#include "WallTestSupport.h"

#include "core/DateTime.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using walltest::Call;
using walltest::Frame;

// The arithmetic ------------------------------------------------------------------------------------------------------

TEST(CellTools, PanTiltDirectionAndSpeedOfADrag)
{
    struct Case {
        int mode, dx, dy, w, h;
        const char* direction;
        int speed;
    };
    const Case cases[] = {
        {1, 100, 0, 600, 300, "right", 5},        // 100 / (600 / 30)
        {2, 40, 60, 640, 360, "rightdown", 4},    // v = 1.5; max(400 / 320, 600 / 180) + 1
        {1, 600, 0, 600, 300, "right", 30},       // a whole cell width
        {2, 320, 0, 640, 360, "right", 11},       // centre to edge
        {1, 0, -50, 300, 300, "up", 5},
        {1, -10, 31, 300, 300, "down", 3},        // v = -3.1
        {1, 10, -20, 300, 300, "rightup", 2},     // v = -2
        {1, -10, 20, 300, 300, "leftdown", 2},
        {1, -10, -10, 300, 300, "leftup", 1},
        // v is single precision and its bounds double: 0.2f lies just above 0.2.
        {1, -50, 10, 300, 300, "leftdown", 5},
        {1, 50, 10, 300, 300, "rightdown", 5},
        {1, -50, 9, 300, 300, "left", 5},
        {1, 50, 9, 300, 300, "right", 5},
        {1, 10, 0, 20, 20, "right", 10},          // a cell under 30 px divides by 1, not by 0
        {2, 1, 1, 1, 1, "rightdown", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        EXPECT_STREQ(PanTiltDirection(c.dx, c.dy), c.direction);
        EXPECT_EQ(PanTiltSpeed(c.mode, c.dx, c.dy, c.w, c.h), c.speed);
    }
    EXPECT_EQ(PanTiltDirection(0, 0), nullptr);
    EXPECT_FALSE(PanTiltChanged("right", 4, "RIGHT", 5));
    EXPECT_TRUE(PanTiltChanged("right", 4, "right", 6));
    EXPECT_TRUE(PanTiltChanged("right", 4, "rightup", 4));
    EXPECT_TRUE(PanTiltChanged("", -1, "up", 0));
    EXPECT_EQ(PanTiltWheelPauseMs(360), 500);
    EXPECT_EQ(PanTiltWheelPauseMs(240), 400);
    EXPECT_EQ(PanTiltWheelPauseMs(-120), 200);
    EXPECT_EQ(PanTiltWheelPauseMs(60), 0);
}

TEST(CellTools, TheZoomWheelKeepsEdgesOnMultiplesOf4InsideThePicture)
{
    RECT zoom{400, 200, 1200, 700};
    int steps = 0;
    while (ZoomWheelStep(&zoom, 120, 1920, 1080)) {
        ++steps;
        for (int edge : {zoom.left, zoom.top, zoom.right, zoom.bottom}) {
            EXPECT_EQ(edge % 4, 0);
        }
        ASSERT_LT(steps, 1000);
    }
    EXPECT_GT(steps, 10);
    EXPECT_TRUE(zoom.Width() <= 16 || zoom.Height() <= 16);
    // Out again, never past the picture.
    for (int i = 0; i < 400; ++i) {
        ZoomWheelStep(&zoom, -120, 1920, 1080);
        EXPECT_GE(zoom.left, 0);
        EXPECT_GE(zoom.top, 0);
        EXPECT_LE(zoom.right, 1920);
        EXPECT_LE(zoom.bottom, 1080);
        EXPECT_EQ(zoom.right % 4, 0);
    }
    RECT none{0, 0, 0, 0};
    EXPECT_FALSE(ZoomWheelStep(&none, 120, 0, 0));
}

TEST(CellTools, PolygonAndLineHitTests)
{
    const POINT square[] = {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}};
    EXPECT_EQ(HitTestPolygon(POINT{94, 100}, square, 5), 0);   // 6 px left of a vertex
    EXPECT_EQ(HitTestPolygon(POINT{106, 94}, square, 5), -1);  // 6 px right of it (and outside the square)
    EXPECT_EQ(HitTestPolygon(POINT{150, 150}, square, 5), 5);
    const POINT triangle[] = {{0, 0}, {50, 0}, {0, 0}};
    EXPECT_EQ(HitTestPolygon(POINT{20, 30}, triangle, 3), -1);

    LineHandle line;
    line.start = POINT{100, 300};
    line.end = POINT{400, 300};
    EXPECT_TRUE(HitsLine(line, POINT{87, 300}));   // 13 px left of the start: inside its box
    EXPECT_FALSE(InLineEndBox(POINT{113, 300}, line.start, 13));  // 13 px right: outside the box
    EXPECT_TRUE(HitsLine(line, POINT{250, 305}));  // the band
    EXPECT_FALSE(HitsLine(line, POINT{250, 320}));
    // A vertical line's band folds into a sliver; its end boxes still hold.
    LineHandle vertical;
    vertical.start = POINT{200, 100};
    vertical.end = POINT{200, 400};
    EXPECT_FALSE(HitsLine(vertical, POINT{205, 250}));
    EXPECT_TRUE(HitsLine(vertical, POINT{195, 395}));
}

TEST(CellTools, CountLabelSizesFollowTheDigits)
{
    EXPECT_EQ(CountLabelSize(1234567, 1080), 18);  // 1080 * 35 / 1920 = 19, made even
    EXPECT_EQ(CountLabelSize(12, 1080), 36);
    EXPECT_EQ(CountLabelSize(12345, 1080), 24);
    EXPECT_EQ(CountLabelSize(1, 10), 1);
    EXPECT_EQ(CountLabelSize(1, 4000), 64);
}

TEST(CellTools, CustomGridsMergeLaterRowsLastAndRefuseRowsOutsideTheGrid)
{
    CustomGrid grid;
    grid.rows = 3;
    grid.columns = 3;
    grid.defaultStream = 1;
    grid.spans = {GridSpan{0, 0, 1, 1, 0}};
    std::vector<GridSquare> squares = MergeGrid(grid);
    ASSERT_EQ(squares.size(), 9u);
    int visible = 0;
    for (size_t g = 0; g < squares.size(); ++g) {
        visible += squares[g].master == static_cast<int>(g) ? 1 : 0;
    }
    EXPECT_EQ(visible, 6);
    EXPECT_EQ(squares[0].columnSpan, 2);
    EXPECT_EQ(squares[0].rowSpan, 2);
    EXPECT_EQ(squares[4].master, 0);
    EXPECT_EQ(squares[0].highStream, 1);  // the row's stream 0
    EXPECT_EQ(squares[2].highStream, 0);  // DefaultStream 1
    // Rows leaving the grid are skipped, not written.
    grid.spans = {GridSpan{-1, 0, 0, 0, 0}, GridSpan{2, 2, 3, 2, 0}, GridSpan{0, 0, 0, 5, 0}};
    squares = MergeGrid(grid);
    for (size_t g = 0; g < squares.size(); ++g) {
        EXPECT_EQ(squares[g].master, static_cast<int>(g));
    }
    grid.rows = 0;
    EXPECT_TRUE(MergeGrid(grid).empty());
    grid.rows = 200;
    grid.columns = 200;
    EXPECT_TRUE(MergeGrid(grid).empty());
}

// Gestures through the wall ---------------------------------------------------------------------------------------------

// What the owner heard from the cell tools, in order.
struct ToolOwner {
    std::vector<std::string> events;
    std::vector<std::vector<POINT>> roiPoints;
    std::vector<RegionOverlay> areas;
    std::vector<std::pair<POINT, POINT>> lines;
    std::vector<std::pair<int, std::function<void()>>> delayed;

    static void OnPanTilt(int channel, int cell, int position, const std::string&, POINT, const char* command,
                          int speed, void* user)
    {
        static_cast<ToolOwner*>(user)->events.push_back("ptz ch" + std::to_string(channel) + " cell" +
                                                        std::to_string(cell) + " pos" + std::to_string(position) +
                                                        " " + command + " " + std::to_string(speed));
    }
    static void OnRoi(int slot, const std::string&, int count, const POINT* points, const SIZE* base, void* user)
    {
        auto* self = static_cast<ToolOwner*>(user);
        self->events.push_back("roi " + std::to_string(slot) + " n" + std::to_string(count) + " base" +
                               std::to_string(base ? base->cx : 0));
        self->roiPoints.emplace_back(points, points + count);
    }
    static void OnLine(int slot, const std::string&, POINT a, POINT b, const SIZE*, void* user)
    {
        auto* self = static_cast<ToolOwner*>(user);
        self->events.push_back("line " + std::to_string(slot));
        self->lines.emplace_back(a, b);
    }
    static void OnArea(int slot, const std::string&, const RegionOverlay* area, void* user)
    {
        auto* self = static_cast<ToolOwner*>(user);
        self->events.push_back("area " + std::to_string(slot));
        self->areas.push_back(area ? *area : RegionOverlay());
    }
    static void OnToolBar(int channel, int cell, int position, int id, void* user)
    {
        static_cast<ToolOwner*>(user)->events.push_back("bar ch" + std::to_string(channel) + " cell" +
                                                        std::to_string(cell) + " pos" + std::to_string(position) +
                                                        " id" + std::to_string(id));
    }
    // The owner's dewarping records by their two source numbers.
    std::map<std::pair<int, int>, std::shared_ptr<_DewarpingChannel>> dewarping;
    static void OnFisheyeGet(std::shared_ptr<_DewarpingChannel>* result, int first, int second, void* user)
    {
        auto* self = static_cast<ToolOwner*>(user);
        self->events.push_back("get " + std::to_string(first) + "/" + std::to_string(second));
        const auto it = self->dewarping.find({first, second});
        if (it != self->dewarping.end()) {
            *result = it->second;
        }
    }
    static void OnFisheyeAdd(std::shared_ptr<_DewarpingChannel> record, void* user)
    {
        auto* self = static_cast<ToolOwner*>(user);
        self->events.push_back("add " + std::to_string(record->firstSource) + "/" +
                               std::to_string(record->secondSource));
        self->dewarping[{record->firstSource, record->secondSource}] = record;
    }
    static void OnFisheyeChanged(void* user)
    {
        static_cast<ToolOwner*>(user)->events.push_back("changed");
    }
    static void OnLayout(int, int, int position, const std::string&, uint32_t code, int64_t, int64_t, void* user)
    {
        if (code == kSelectionChanged) {
            static_cast<ToolOwner*>(user)->events.push_back("selected " + std::to_string(position));
        }
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};

// One input event: P press, M move, R release, r right press, W wheel (delta), D double click.
struct Input {
    char kind;
    int x = 0;
    int y = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int delta = 0;
};

// A wall of w x h in the layout, channels 10, 11, ... at positions 0, 1, ..., each with a picture.
struct ToolWall {
    QWidget parent;
    CD3Display wall;
    ToolOwner owner;

    ToolWall(int w, int h, const std::string& layout, int channels)
    {
        parent.resize(w, h);
        wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
        // A clock that stands still lets the render tick draw once only: a slow pass under a sanitizer would
        // otherwise hold the gate past the gestures' short waits for it, and they would be dropped.
        wall.SetTickSource([] { return 1u; });
        EXPECT_EQ(wall.Create(16, 30, &parent, 1, nullptr), 1);
        CLayoutList& list = wall.Layout();
        list.SetNotifyCallback(&ToolOwner::OnLayout, &owner);
        list.SetPanTiltCallback(&ToolOwner::OnPanTilt, &owner);
        list.SetROICallback(&ToolOwner::OnRoi, &owner);
        list.SetLineCrossCallback(&ToolOwner::OnLine, &owner);
        list.SetRegionCallback(&ToolOwner::OnArea, &owner);
        list.SetCellToolBarCallback(&ToolOwner::OnToolBar, &owner);
        list.SetFisheyeCallbacks(&ToolOwner::OnFisheyeGet, &ToolOwner::OnFisheyeAdd, &ToolOwner::OnFisheyeChanged,
                                 &owner);
        list.SetDelayedCall([this](int ms, std::function<void()> call) { owner.delayed.emplace_back(ms, call); });
        EXPECT_EQ(wall.TryLock(10, 100), 1);
        EXPECT_EQ(list.SelectLayout(layout, 0), 1);
        wall.EndExclusive();
        const displaytest::Yv12 picture = displaytest::ColourBars(64, 36);
        for (int p = 0; p < channels; ++p) {
            const std::string name = "Cam" + std::to_string(p);
            EXPECT_EQ(wall.AssignChannel(10 + p, p, "CameraName=" + name), 1);
            list.SetChannelName(10 + p, name);
            EXPECT_EQ(list.DrawFrame(10 + p, false, picture.data.data(), name, Frame(64, 36), "", 0), 1);
        }
        owner.Take();
    }
    PointerState& Modes()
    {
        return wall.Layout().Pointer();
    }
    void Run(const std::vector<Input>& inputs)
    {
        for (const Input& in : inputs) {
            const POINT p{in.x, in.y};
            switch (in.kind) {
            case 'P':
                wall.OnLButtonDown(p, in.modifiers);
                break;
            case 'M':
                wall.OnMouseMove(p);
                break;
            case 'R':
                wall.OnLButtonUp(p);
                break;
            case 'r':
                wall.OnRButtonDown(p);
                break;
            case 'W':
                wall.OnMouseWheel(in.delta);
                break;
            case 'D':
                // A double click waits only 100 ms for a render pass to leave the wall; a slow (sanitizer)
                // build may draw longer, so the test holds the gate first and the handler takes it again.
                ASSERT_EQ(wall.TryLock(10, 1000), 1);
                wall.OnLButtonDblClk(p);
                wall.EndExclusive();
                break;
            default:
                FAIL() << "unknown input " << in.kind;
            }
        }
    }
};

TEST(CellGestures, SelectionCodesAndMarks)
{
    ToolWall t(800, 800, "#Fixed#_4x4", 16);
    CLayoutList& list = t.wall.Layout();
    // Positions of a 4x4 in 800x800: column = x / 200, row = y / 200.
    t.Run({{'P', 300, 300}, {'R', 300, 300}});  // position 5
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 5"}));
    // Again on the selected cell: no report.
    t.Run({{'P', 310, 310}, {'R', 310, 310}});
    EXPECT_TRUE(t.owner.Take().empty());
    // Shift from 5 to 2 marks 5, 4 and 3, not 2.
    t.Run({{'P', 500, 100, Qt::ShiftModifier}, {'R', 500, 100}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 2"}));
    std::vector<int> marked;
    for (int k = 0; k < list.GetCellCount(); ++k) {
        if (list.GetCell(k)->marked) {
            marked.push_back(k);
        }
    }
    EXPECT_EQ(marked, (std::vector<int>{3, 4, 5}));
    // Control marks the previously selected cell; a plain click clears the marks.
    t.Run({{'P', 100, 700, Qt::ControlModifier}, {'R', 100, 700}});
    EXPECT_EQ(list.GetCell(2)->marked, 1);
    t.Run({{'P', 700, 700}, {'R', 700, 700}});
    EXPECT_EQ(list.GetCell(2)->marked, 0);
    EXPECT_EQ(list.GetCell(4)->marked, 0);
}

TEST(CellGestures, PanTiltFromTheCentreAndFromThePress)
{
    ToolWall t(1280, 720, "#Fixed#_2x2", 4);  // cells of 640 x 360
    {
        std::lock_guard guard(t.wall.Layout().ViewLock());
        t.Modes().guideMode = 2;
    }
    // Mode 2 on the selected cell 0: the press posts a move at the press point, classified from the centre (320,
    // 180): 40 right, 60 down.
    t.Run({{'P', 360, 240}});
    QCoreApplication::processEvents();
    t.Run({{'M', 361, 241}, {'M', 362, 241}});  // same direction, speed 4: not sent again
    t.Run({{'R', 362, 241}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 rightdown 4", "ptz ch10 cell0 pos0 stop 0"}));
    // Mode 2 on a cell that is not selected starts nothing, but the release still says "stop" only for a drag.
    t.Run({{'P', 900, 100}, {'M', 1000, 100}, {'R', 1000, 100}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 1"}));
    // Mode 1: from the press point; 2 px moves are ignored, 3 px are sent.
    {
        std::lock_guard guard(t.wall.Layout().ViewLock());
        t.Modes().guideMode = 1;
    }
    t.Run({{'P', 100, 100}, {'M', 102, 102}, {'M', 100, 103}, {'M', 200, 103}, {'M', 220, 103}, {'M', 240, 103},
           {'R', 240, 103}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 0", "ptz ch10 cell0 pos0 down 0",
                                                         "ptz ch10 cell0 pos0 right 4", "ptz ch10 cell0 pos0 right 6",
                                                         "ptz ch10 cell0 pos0 stop 0"}));
    // A release without any direction still stops the camera.
    t.Run({{'P', 100, 100}, {'R', 100, 100}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 stop 0"}));
}

TEST(CellGestures, TheWheelZoomsTheCameraAndStopsFromATimer)
{
    ToolWall t(1280, 720, "#Fixed#_2x2", 4);
    {
        std::lock_guard guard(t.wall.Layout().ViewLock());
        t.Modes().guideMode = 1;
    }
    t.Run({{'W', 0, 0, Qt::NoModifier, 360}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 tele 10"}));
    ASSERT_EQ(t.owner.delayed.size(), 1u);
    EXPECT_EQ(t.owner.delayed[0].first, 500);
    t.owner.delayed[0].second();
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 stop 0"}));
    t.Run({{'W', 0, 0, Qt::NoModifier, -120}});
    EXPECT_EQ(t.owner.delayed.back().first, 200);
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 wide 10"}));
    // Less than a notch: "stop" at once.
    t.Run({{'W', 0, 0, Qt::NoModifier, 60}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 tele 10", "ptz ch10 cell0 pos0 stop 0"}));
    // The key map's text goes with speed -1.
    t.wall.Layout().SendPTZKeyCommand(0, 0, "move=left&speed=3");
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 move=left&speed=3 -1"}));
}

TEST(CellGestures, ZoomBandWheelAndMiniMap)
{
    ToolWall t(640, 360, "#Fixed#_1x1", 1);
    CLayoutList& list = t.wall.Layout();
    list.SetZoomMode(1);
    // A band drawn right to left and bottom to top zooms like the same band drawn the other way.
    t.Run({{'P', 400, 300}, {'M', 300, 200}, {'M', 100, 50}, {'R', 100, 50}});
    CCell* cell = list.GetCell(0);
    ASSERT_EQ(cell->zoomed, 1);
    const RECT backwards = cell->zoom;
    list.SetZoomMode(0);
    list.SetZoomMode(1);
    t.Run({{'P', 100, 50}, {'M', 200, 100}, {'M', 400, 300}, {'R', 400, 300}});
    EXPECT_EQ(cell->zoom, backwards);
    for (int i = 0; i < 3; ++i) {
        t.Run({{'W', 10, 10, Qt::NoModifier, 120}});
        for (int edge : {cell->zoom.left, cell->zoom.top, cell->zoom.right, cell->zoom.bottom}) {
            EXPECT_EQ(edge % 4, 0);
        }
    }
    // A double click in the mini-map ends the zoom and keeps the layout.
    const RECT map = cell->navigator;
    t.Run({{'D', map.left + 2, map.top + 2}});
    EXPECT_EQ(cell->zoomed, 0);
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    // An empty band leaves the cell as it was.
    t.Run({{'P', 50, 50}, {'R', 50, 50}});
    EXPECT_EQ(cell->zoomed, 0);
}

// A band released over another cell zooms the cell it was drawn in, with the band drawn there; a zoomed cell pans
// after any press on it, and a press on its mini-map pans only until the pointer leaves the mini-map.
TEST(CellGestures, AZoomBandBelongsToItsCellAndAPanFollowsAnyPress)
{
    ToolWall t(640, 360, "#Fixed#_2x2", 4);
    CLayoutList& list = t.wall.Layout();
    list.SetZoomMode(1);
    t.Run({{'P', 40, 30}, {'M', 200, 120}, {'M', 300, 170}, {'M', 400, 170}, {'R', 400, 170}});
    CCell* first = list.GetCell(0);
    CCell* second = list.GetCell(1);
    EXPECT_EQ(second->zoomed, 0) << "released over it";
    ASSERT_EQ(first->zoomed, 1);
    // The band as its last move in the first cell left it: mapping A of it, then back from its mini-map.
    const RECT band{40, 30, 300, 170};
    RECT expected = MapRectToPicture(band, first->rect, 64, 36);
    const RECT onMap = MapRectToView(expected, first->navigator, 64, 36, true);
    expected = MapRectToPicture(onMap, first->navigator, 64, 36);
    EXPECT_EQ(first->zoom, expected);
    EXPECT_EQ(first->zoomOnNavigator, onMap);

    // A press on the zoomed cell outside its mini-map pans it.
    list.ResetCellZoom(0);
    t.Run({{'P', 100, 60}, {'M', 180, 100}, {'R', 180, 100}});
    ASSERT_EQ(first->zoomed, 1);
    const RECT before = first->zoomOnNavigator;
    t.Run({{'P', 50, 50}, {'M', 51, 51}, {'R', 51, 51}});
    EXPECT_EQ(first->zoomOnNavigator.left, before.left + 1) << "moved by the pointer's step";
    // A press on the mini-map that leaves it ends the pan there.
    const RECT moved = first->zoomOnNavigator;
    const RECT map = first->navigator;
    t.Run({{'P', map.left + 1, map.top + 1}, {'M', map.left - 5, map.top + 1}, {'M', map.left - 6, map.top + 1}});
    EXPECT_EQ(t.Modes().zoomCell, -1);
    EXPECT_EQ(first->zoomOnNavigator, moved);
    t.Run({{'R', map.left - 6, map.top + 1}});
}

TEST(CellGestures, ACustomLayoutOf3x3WithA2x2MasterHasSixCells)
{
    ToolWall t(900, 900, "#Fixed#_1x1", 8);
    CLayoutList& list = t.wall.Layout();
    CustomGrid grid;
    grid.rows = 3;
    grid.columns = 3;
    grid.spans = {GridSpan{0, 0, 1, 1, 0}};
    ASSERT_EQ(t.wall.TryLock(10, 100), 1);
    ASSERT_EQ(t.wall.OpenCustomLayout(grid, 0), 1);
    ASSERT_EQ(list.RecalcCellRects(), 1);
    t.wall.EndExclusive();
    EXPECT_EQ(list.GetCellCount(), 6);
    EXPECT_EQ(list.GetCell(0)->rect, (RECT{0, 0, 600, 600}));
    EXPECT_EQ(list.GetCell(1)->rect, (RECT{600, 0, 900, 300}));
    EXPECT_EQ(list.GetCell(5)->rect, (RECT{600, 600, 900, 900}));
    // A click lands on the merged cell and on the cells numbered after it.
    t.Run({{'P', 450, 450}, {'R', 450, 450}, {'P', 300, 800}, {'R', 300, 800}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 4"}));
    // A refused layout keeps the grid.
    grid.rows = 0;
    EXPECT_EQ(t.wall.OpenCustomLayout(grid, 0), 0);
    EXPECT_EQ(list.GetCellCount(), 6);
    // With first display index 96, only cells 0-3 get positions 96-99.
    grid.rows = 3;
    grid.spans.clear();
    ASSERT_EQ(t.wall.OpenCustomLayout(grid, 96), 1);
    EXPECT_EQ(list.GetCellCount(), 9);
    EXPECT_EQ(list.GetPositionOfCell(3), 99);
    EXPECT_EQ(list.GetPositionOfCell(4), -1);
}

TEST(CellEditors, RegionsOfInterestAreDrawnFinishedAndLimited)
{
    ToolWall t(960, 540, "#Fixed#_1x1", 1);  // base 1920 x 1080 is twice the cell
    CLayoutList& list = t.wall.Layout();
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().roiEditMode = 1;
        t.Modes().roiEditStep = 0;
    }
    // Three vertices and a right click without moving: 4 points.
    t.Run({{'P', 100, 100}, {'R', 100, 100}, {'P', 300, 100}, {'R', 300, 100}, {'P', 200, 300}, {'R', 200, 300},
           {'r', 200, 300}});
    ASSERT_EQ(t.owner.Take(), (std::vector<std::string>{"roi 0 n4 base1920"}));
    EXPECT_EQ(t.owner.roiPoints.back(),
              (std::vector<POINT>{{200, 200}, {600, 200}, {400, 600}, {200, 200}}));
    // Moving first keeps the rubber point: 5 points.
    t.Run({{'P', 500, 100}, {'R', 500, 100}, {'P', 700, 100}, {'R', 700, 100}, {'P', 600, 300}, {'R', 600, 300},
           {'M', 520, 280}, {'r', 520, 280}});
    ASSERT_EQ(t.owner.Take(), (std::vector<std::string>{"roi 1 n5 base1920"}));
    EXPECT_EQ(t.owner.roiPoints.back().size(), 5u);
    EXPECT_EQ(t.owner.roiPoints.back()[3], (POINT{1040, 560}));
    // One vertex and a right click: nothing stored, nothing reported; a second right click finishes nothing.
    t.Run({{'P', 50, 450}, {'R', 50, 450}, {'r', 50, 450}, {'r', 50, 450}});
    EXPECT_TRUE(t.owner.Take().empty());
    // The 20th vertex is refused: 19 placed, then the rubber point and the closing point.
    std::vector<Input> many;
    for (int i = 0; i < 20; ++i) {
        const int x = 480 + static_cast<int>(200 * std::cos(i * 0.3));
        const int y = 300 + static_cast<int>(200 * std::sin(i * 0.3));
        many.push_back({'P', x, y});
        many.push_back({'R', x, y});
    }
    many.push_back({'M', 470, 290});
    many.push_back({'r', 470, 290});
    t.Run(many);
    ASSERT_EQ(t.owner.Take(), (std::vector<std::string>{"roi 2 n21 base1920"}));
    const std::vector<POINT> stored = t.owner.roiPoints.back();
    EXPECT_EQ(stored[19], (POINT{940, 580}));
    EXPECT_EQ(stored[20], stored[0]);
}

TEST(CellEditors, RegionSelectionAlternatesAndAMoveStopsAtTheBorder)
{
    ToolWall t(960, 540, "#Fixed#_1x1", 1);
    CLayoutList& list = t.wall.Layout();
    const POINT a[] = {{200, 200}, {1000, 200}, {1000, 800}, {200, 800}, {200, 200}};
    const POINT b[] = {{600, 400}, {1400, 400}, {1400, 1000}, {600, 1000}, {600, 400}};
    ASSERT_EQ(list.SetROI(10, 0, 5, a, SIZE{1920, 1080}, nullptr), 1);
    ASSERT_EQ(list.SetROI(10, 1, 5, b, SIZE{1920, 1080}, nullptr), 1);
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().roiEditMode = 1;
        t.Modes().roiEditStep = 1;
    }
    // (800, 600) in base lies in both: repeated clicks alternate.
    t.Run({{'P', 400, 300}, {'R', 400, 300}, {'P', 400, 300}, {'R', 400, 300}, {'P', 400, 300}, {'R', 400, 300}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"roi 0 n5 base1920", "roi 1 n5 base1920", "roi 0 n5 base1920"}));
    // Edit: drag the whole of region 0 far to the left; it stops at the cell's border.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().roiEditStep = 3;
    }
    t.Run({{'P', 300, 200}, {'M', 250, 200}, {'M', -400, 200}, {'R', -400, 200}});
    const std::vector<std::string> events = t.owner.Take();
    ASSERT_EQ(events.back(), "roi 0 n5 base1920");
    std::vector<POINT> moved;
    list.Channel(10)->GetROIPoints(0, &moved);
    ASSERT_EQ(moved.size(), 5u);
    EXPECT_EQ(moved[0], (POINT{100, 200}));  // 50 cell pixels left, then refused
    EXPECT_EQ(moved[4], moved[0]);
}

TEST(CellEditors, LinesAreDrawnSelectedAndEdited)
{
    ToolWall t(960, 540, "#Fixed#_1x1", 1);
    CLayoutList& list = t.wall.Layout();
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().lineEditMode = 1;
        t.Modes().lineEditSubMode = 2;
    }
    t.Run({{'P', 100, 200}, {'R', 100, 200}, {'M', 300, 210}, {'M', 400, 200}, {'P', 400, 200}, {'R', 400, 200}});
    ASSERT_EQ(t.owner.Take(), (std::vector<std::string>{"line 0"}));
    EXPECT_EQ(t.owner.lines.back().first, (POINT{200, 400}));
    EXPECT_EQ(t.owner.lines.back().second, (POINT{800, 400}));
    // A right click cancels a line being drawn.
    t.Run({{'P', 100, 400}, {'R', 100, 400}, {'M', 300, 400}, {'r', 300, 400}});
    EXPECT_EQ(list.Channel(10)->FindFreeLineSlot(), 1);
    // Select: 13 px left of the start is on it; far away is nothing.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().lineEditSubMode = 1;
    }
    t.Run({{'P', 87, 200}, {'R', 87, 200}, {'P', 500, 500}, {'R', 500, 500}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"line 0", "line -1"}));
    // Edit: grab the end and pull it down; the body moves past the cell's edge.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().lineEditSubMode = 3;
    }
    t.Run({{'P', 400, 200}, {'M', 400, 300}, {'R', 400, 300}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"line 0"}));
    EXPECT_EQ(t.owner.lines.back().second, (POINT{800, 600}));
    t.Run({{'P', 250, 250}, {'M', 150, 250}, {'M', 100, 250}, {'R', 100, 250}});
    EXPECT_LT(t.owner.lines.back().first.x, 0);  // the start left of the cell
}

TEST(CellEditors, AreasAreNormalisedAndStopAtTheBorder)
{
    ToolWall t(960, 540, "#Fixed#_1x1", 1);
    CLayoutList& list = t.wall.Layout();
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().areaEditMode = 1;
        t.Modes().areaDragStep = 2;
    }
    // Right to left and bottom to top.
    t.Run({{'P', 400, 300}, {'M', 300, 250}, {'M', 200, 100}, {'R', 200, 100}});
    ASSERT_EQ(t.owner.Take(), (std::vector<std::string>{"area 0"}));
    EXPECT_EQ(t.owner.areas.back().rect, (RECT{400, 200, 800, 600}));
    EXPECT_EQ(t.owner.areas.back().baseWidth, 1920);
    EXPECT_EQ(t.Modes().areaDragStep, 0);
    // Back in sub-mode 0 a press inside the area selects it.
    t.Run({{'P', 300, 200}, {'R', 300, 200}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"area 0"}));
    // Edit: move it left until the border stops it.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().areaDragStep = 3;
    }
    t.Run({{'P', 300, 200}, {'M', 250, 200}, {'M', 100, 200}, {'M', 40, 200}, {'R', 40, 200}});
    EXPECT_EQ(t.owner.Take().back(), "area 0");
    const RegionOverlay moved = t.owner.areas.back();
    EXPECT_EQ(moved.rect.left, 0);  // 100 + 50 cell pixels = 200 base to the left, then refused beyond 0
    EXPECT_EQ(moved.rect.Width(), 400);
}

TEST(CellTools, ToolBarButtonsStackUpFromTheLowerRight)
{
    CCellToolBar bar;
    bar.barWidth = 40;
    bar.minCellHeight = 120;
    const RECT cell{100, 50, 740, 410};
    EXPECT_TRUE(bar.ButtonRects(cell).empty());  // no buttons
    bar.buttons = {CellToolButton{1, "A"}, CellToolButton{2, "", 0, 16, 12}, CellToolButton{3, "C"},
                   CellToolButton{4, "", 5, 0, 0}};
    const std::vector<RECT> rects = bar.ButtonRects(cell);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (RECT{692, 382, 732, 402}));  // right - 40 - 8, bottom - 28, right - 8, bottom - 8
    EXPECT_EQ(rects[1], (RECT{716, 367, 732, 379}));  // up 20 + 3; a 16 x 12 picture at that box's lower right
    EXPECT_EQ(rects[2], (RECT{692, 344, 732, 364}));  // up by the picture's 12 + 3
    EXPECT_EQ(rects[3], (RECT{692, 321, 732, 341}));  // a picture button without a size keeps the box
    EXPECT_EQ(bar.HitTest(POINT{692, 382}, cell), 0);
    EXPECT_EQ(bar.HitTest(POINT{732, 390}, cell), -1);  // the right edge is outside
    EXPECT_EQ(bar.HitTest(POINT{700, 370}, cell), -1);  // beside the picture, inside its box
    EXPECT_EQ(bar.HitTest(POINT{720, 370}, cell), 1);
    // A cell lower than the minimum height has no bar.
    EXPECT_TRUE(bar.ButtonRects(RECT{0, 0, 640, 119}).empty());
    EXPECT_EQ(bar.ButtonRects(RECT{0, 0, 640, 120}).size(), 4u);
    // A press holds the bar; only the release on the same button clicks.
    int clicked = 7;
    EXPECT_EQ(bar.ButtonDown(POINT{700, 390}, cell), 0);
    EXPECT_EQ(bar.MouseMove(POINT{300, 300}, cell), 0);
    EXPECT_EQ(bar.ButtonUp(POINT{700, 330}, cell, &clicked), 0);
    EXPECT_EQ(clicked, -1);
    EXPECT_EQ(bar.ButtonDown(POINT{300, 300}, cell), -1);
    EXPECT_EQ(bar.MouseMove(POINT{700, 390}, cell), -1);
    EXPECT_EQ(bar.hover, 0);
    EXPECT_EQ(bar.ButtonUp(POINT{700, 390}, cell, &clicked), -1);
    EXPECT_EQ(clicked, -1);
    EXPECT_EQ(bar.ButtonDown(POINT{700, 350}, cell), 2);
    EXPECT_EQ(bar.ButtonUp(POINT{701, 351}, cell, &clicked), 2);
    EXPECT_EQ(clicked, 2);
}

TEST(CellGestures, TheToolBarTakesItsEventsBeforeTheModes)
{
    ToolWall t(1280, 720, "#Fixed#_2x2", 4);  // cells of 640 x 360
    CLayoutList& list = t.wall.Layout();
    ASSERT_EQ(list.SetCellToolBar(10, 40, 100, {CellToolButton{7, "Rec"}, CellToolButton{8, "PTZ"}}), 1);
    // Cell 0's buttons: (592, 332)-(632, 352) and (592, 309)-(632, 329).
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().guideMode = 1;
    }
    // A click on a button goes to the owner; no pan-tilt drag starts under it, but the cell is still selected.
    t.Run({{'P', 600, 340}, {'M', 500, 200}, {'M', 400, 200}, {'R', 610, 345}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"bar ch10 cell0 pos0 id7"}));
    t.Run({{'P', 600, 315}, {'R', 600, 315}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"bar ch10 cell0 pos0 id8"}));
    // Pressed on one button, released on the other or outside the wall: no click, and no mode hears it.
    t.Run({{'P', 600, 340}, {'R', 600, 315}});
    t.Run({{'P', 600, 340}, {'R', 2000, 2000}});
    EXPECT_TRUE(t.owner.Take().empty());
    EXPECT_EQ(list.Channel(10)->toolBar.pressed, -1);
    // Beside the bar the drag steers as usual.
    t.Run({{'P', 300, 100}, {'M', 400, 100}, {'R', 400, 100}});
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 right 4", "ptz ch10 cell0 pos0 stop 0"}));
    // A double click on a button keeps the layout; beside it, it toggles the single cell.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().guideMode = 0;
    }
    t.Run({{'D', 600, 340}});
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_2x2");
    EXPECT_EQ(list.CellBarHitTest(POINT{600, 340}, 0), 1);
    // A cell lower than the bar's minimum height ignores the bar.
    ASSERT_EQ(list.SetCellToolBar(10, 40, 361, {CellToolButton{7, "Rec"}}), 1);
    EXPECT_EQ(list.CellBarHitTest(POINT{600, 340}, 0), 0);
    t.Run({{'P', 600, 340}, {'R', 600, 340}});
    EXPECT_TRUE(t.owner.Take().empty());
    // So does a zoomed cell.
    ASSERT_EQ(list.SetCellToolBar(10, 40, 100, {CellToolButton{7, "Rec"}}), 1);
    {
        std::lock_guard guard(list.ViewLock());
        list.GetCell(0)->zoomed = 1;
    }
    EXPECT_EQ(list.CellBarHitTest(POINT{600, 340}, 0), 0);
    t.Run({{'P', 600, 340}, {'R', 600, 340}});
    EXPECT_TRUE(t.owner.Take().empty());
}

TEST(CellGestures, AFisheyeDragKeepsTheDewarpingRecordInStep)
{
    EXPECT_STREQ(FisheyeViewModeName(0), "Circle");
    EXPECT_STREQ(FisheyeViewModeName(2), "180 Panorama 2View (Inverse)");
    EXPECT_STREQ(FisheyeViewModeName(4), "Quad (Inverse)");
    EXPECT_STREQ(FisheyeViewModeName(7), "Circle");
    ToolWall t(1280, 720, "#Fixed#_2x2", 4);
    CLayoutList& list = t.wall.Layout();
    t.Run({{'P', 100, 100}, {'R', 100, 100}});  // select cell 0 first: the drags below report no selection
    t.owner.Take();
    struct Case {
        const char* what;
        int mode;
        int second;
        std::vector<Input> inputs;
        bool hadRecord;
        int value1;
        std::vector<std::string> events;
        const char* name;  // the record's view mode afterwards
    };
    const std::vector<Case> cases = {
        {"mode 0 is not armed", 0, 21, {{'P', 100, 100}, {'M', 150, 150}, {'R', 150, 150}}, true, 5, {}, "Quad"},
        {"in step already", 3, 21, {{'P', 100, 100}, {'R', 100, 100}}, true, 0, {"get 20/21"}, "Quad"},
        {"a value moved", 3, 21, {{'P', 100, 100}, {'M', 140, 100}, {'R', 140, 100}}, true, 5,
         {"get 20/21", "changed"}, "Quad"},
        {"another view", 4, 21, {{'P', 100, 100}, {'R', 100, 100}}, true, 0, {"get 20/21", "changed"}, "Quad (Inverse)"},
        {"a new record", 1, 21, {{'P', 100, 100}, {'R', 100, 100}}, false, 0,
         {"get 20/21", "add 20/21", "changed"}, "180 Panorama 2View"},
        {"no second source", 3, -1, {{'P', 100, 100}, {'R', 100, 100}}, true, 5, {}, "Quad"},
        {"released over another cell", 3, 21, {{'P', 100, 100}, {'M', 700, 100}, {'R', 700, 100}}, true, 5, {}, "Quad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.owner.dewarping.clear();
        if (c.hadRecord) {
            auto record = std::make_shared<_DewarpingChannel>();
            record->firstSource = 20;
            record->secondSource = 21;
            record->viewMode = "Quad";
            record->value1 = c.value1;
            t.owner.dewarping[{20, 21}] = record;
        }
        ASSERT_EQ(list.SetFisheyeView(10, c.mode, 20, c.second), 1);
        t.Run(c.inputs);
        EXPECT_EQ(t.owner.Take(), c.events);
        const auto it = t.owner.dewarping.find({20, 21});
        ASSERT_NE(it, t.owner.dewarping.end());
        EXPECT_EQ(it->second->viewMode, c.name);
        if (!c.events.empty()) {
            EXPECT_EQ(it->second->value1, 0);
        }
        EXPECT_EQ(t.Modes().fisheyeCell, -1);
    }
    // The view's point follows moves of 3 pixels or more from the press, and only in the pressed cell.
    ASSERT_EQ(list.SetFisheyeView(10, 3, 20, 21), 1);
    t.Run({{'P', 100, 100}, {'M', 102, 98}});
    EXPECT_EQ(t.Modes().fisheyeCell, 0);
    EXPECT_EQ(t.Modes().fisheyeCurrent, (POINT{100, 100}));
    t.Run({{'M', 103, 100}});
    EXPECT_EQ(t.Modes().fisheyeCurrent, (POINT{103, 100}));
    t.Run({{'M', 800, 100}});
    EXPECT_EQ(t.Modes().fisheyeCurrent, (POINT{103, 100}));
    t.Run({{'R', 100, 100}});
    EXPECT_EQ(t.Modes().fisheyeCurrent, (POINT{}));
    t.owner.Take();
    // With pan-tilt steering on the drag is the camera's, not the view's.
    {
        std::lock_guard guard(list.ViewLock());
        t.Modes().guideMode = 1;
    }
    t.Run({{'P', 100, 100}});
    EXPECT_EQ(t.Modes().fisheyeCell, -1);
    t.Run({{'R', 100, 100}});
}

// A few end to end through QTest on a shown wall.
TEST(CellGestures, QTestDrivesTheShownWall)
{
    ToolWall t(800, 800, "#Fixed#_4x4", 16);
    t.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.parent));
    t.wall.show();
    QTest::mouseClick(&t.wall, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseClick(&t.wall, Qt::LeftButton, Qt::ShiftModifier, QPoint(500, 100));
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"selected 5", "selected 2"}));
    EXPECT_EQ(t.wall.Layout().GetCell(4)->marked, 1);
    {
        std::lock_guard guard(t.wall.Layout().ViewLock());
        t.Modes().guideMode = 1;
    }
    QTest::mousePress(&t.wall, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&t.wall, QPoint(100, 160));
    QTest::mouseRelease(&t.wall, Qt::LeftButton, Qt::NoModifier, QPoint(100, 160));
    const std::vector<std::string> events = t.owner.Take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "ptz ch10 cell0 pos0 stop 0");
    // The wheel's "stop" comes from the wall's own timer. Render passes pause while it runs (the test holds the
    // wall): on a loaded machine, or under a sanitizer, their repaints can keep the event loop so busy that a timer
    // that has fired once (Qt then runs timers at idle priority) waits for an idle moment that never comes.
    t.wall.Layout().SetDelayedCall(
        [&](int ms, std::function<void()> call) { QTimer::singleShot(ms, &t.wall, std::move(call)); });
    t.wall.OnMouseWheel(120);
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 tele 10"}));
    ASSERT_EQ(t.wall.TryLock(10, 1000), 1);
    EXPECT_TRUE(walltest::WaitFor([&] { return !t.owner.events.empty(); }, 10000));
    t.wall.EndExclusive();
    EXPECT_EQ(t.owner.Take(), (std::vector<std::string>{"ptz ch10 cell0 pos0 stop 0"}));
}

}  // namespace
