// The video wall on a real X server: the scene through the OpenGL adapter, and mouse input from the X server
// (xdotool) to the owner's callbacks.
#include "gl/XvfbApp.h"

#include "TestServices.h"
#include "WallTestSupport.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

using walltest::WaitFor;

TEST(WallOnXvfb, TheSceneThroughTheOpenGLAdapter)
{
    ZEM_REQUIRE_XVFB();
    QWidget window;
    window.resize(960, 540);
    window.show();
    CLayoutList list;
    list.SetAdapterChoice(AdapterChoice::OpenGL);
    ASSERT_EQ(list.Open(&window, ""), 1);
    ASSERT_EQ(list.GetAdapter()->GetKind(), 1);
    uint64_t tick = 0;
    walltest::BuildScene(list, &tick);
    list.Render();
    auto* adapter = dynamic_cast<CQtDisplayAdapter*>(list.GetAdapter().get());
    ASSERT_NE(adapter, nullptr);
    const QImage frame = adapter->GrabFrame();
    displaytest::SaveShot(frame, "wall-scene-gl");
    EXPECT_TRUE(displaytest::MatchesGolden(frame, "wall-gl"));
    // Against the raster adapter's picture of the same scene: edges and text differ a little.
    const QImage raster(QString(ZEM_DISPLAY_GOLDEN) + "/wall-raster.png");
    const displaytest::ImageDiff diff = displaytest::Compare(frame, raster, 48);
    EXPECT_LT(diff.overThreshold, 0.03);
    EXPECT_LT(diff.mean, 3.0);
    list.Close();
}

// What the owner hears, as "event <code> ch <channel> cell <cell> pos <position>", "layout <code> pos <p>" and
// "swap <channel>@<cell> -> <channel>@<cell>".
struct XOwner {
    std::vector<std::string> events;
    static void OnEvent(uint32_t code, int channel, int cell, int position, const std::string&, const void*, void* user)
    {
        static_cast<XOwner*>(user)->events.push_back("event " + std::to_string(code) + " ch " + std::to_string(channel) +
                                                     " cell " + std::to_string(cell) + " pos " + std::to_string(position));
    }
    static void OnLayout(int, int, int position, const std::string&, uint32_t code, int64_t, int64_t, void* user)
    {
        if (code != kAfterRender && code != kAfterChannelRender) {
            char text[64];
            std::snprintf(text, sizeof text, "layout %X pos %d", code, position);
            static_cast<XOwner*>(user)->events.push_back(text);
        }
    }
    static void OnSwap(std::unique_ptr<CDispSwitch> a, std::unique_ptr<CDispSwitch> b, void* user)
    {
        static_cast<XOwner*>(user)->events.push_back("swap " + std::to_string(a->channel) + "@" + std::to_string(a->cell) +
                                                     " -> " + std::to_string(b->channel) + "@" + std::to_string(b->cell));
    }
};

// Runs xdotool with the arguments, then lets the events arrive until `count` owner events were heard.
void XdoTool(const std::vector<std::string>& arguments, const XOwner& owner, size_t count)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    ASSERT_EQ(zemtest::RunProgram(argv, &output, 30, true), 0) << output;
    EXPECT_TRUE(WaitFor([&] { return owner.events.size() >= count; }, 5000)) << owner.events.size() << " of " << count;
    // Late events of the same gesture (a release after the last expected event) arrive now too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

TEST(WallOnXvfb, ClicksDoubleClicksAndDragsFromTheXServer)
{
    ZEM_REQUIRE_XVFB();
    ZEM_REQUIRE_PROGRAM(xdotool, "xdotool");
    XOwner owner;
    CD3Display wall;
    wall.Layout().SetAdapterChoice(AdapterChoice::OpenGL);
    wall.setWindowFlag(Qt::FramelessWindowHint);
    wall.setGeometry(0, 0, 800, 600);
    ASSERT_EQ(wall.Create(16, 30, nullptr, 1, &owner), 1);
    ASSERT_TRUE(WaitFor([&] { return wall.windowHandle() && wall.windowHandle()->isExposed(); }));
    for (uint32_t code : {kWallLeftPress, kWallLeftRelease, kWallRightPress, kWallToggle}) {
        wall.SetEventCallback(code, &XOwner::OnEvent);
    }
    CLayoutList& list = wall.Layout();
    list.SetNotifyCallback(&XOwner::OnLayout, &owner);
    list.SetSwapCallback(&XOwner::OnSwap, &owner);
    ASSERT_EQ(wall.TryLock(10, 100), 1);
    list.SelectLayout("#Fixed#_2x2", 0);
    wall.EndExclusive();
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(wall.AssignChannel(10 + p, p, "CameraName=Cam" + std::to_string(p)), 1);
    }
    owner.events.clear();
    auto at = [&](int x, int y) {
        const QPoint global = wall.mapToGlobal(QPoint(x, y));
        return std::vector<std::string>{"mousemove", std::to_string(global.x()), std::to_string(global.y())};
    };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // A click on cell 1, a ctrl-click on cell 2.
    XdoTool(join(at(600, 100), {"click", "1"}), owner, 3);
    XdoTool(join(at(200, 400), {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}), owner, 6);
    EXPECT_EQ(owner.events, (std::vector<std::string>{
                                "layout 80000002 pos 1", "event 0 ch 11 cell 1 pos 1", "event 1 ch 11 cell 1 pos 1",
                                "layout 80000002 pos 2", "event 0 ch 12 cell 2 pos 2", "event 1 ch 12 cell 2 pos 2"}));
    EXPECT_EQ(list.GetCell(1)->marked, 1);
    owner.events.clear();

    // A double-click on cell 3 shows it alone; another brings the four cells back.
    XdoTool(join(at(600, 400), {"click", "--repeat", "2", "--delay", "80", "1"}), owner, 6);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout 80000002 pos 3", "event 0 ch 13 cell 3 pos 3",
                                                      "event 1 ch 13 cell 3 pos 3", "layout 80000001 pos 3",
                                                      "event 4 ch 13 cell 3 pos 3", "event 1 ch 13 cell 0 pos 3"}));
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    EXPECT_EQ(list.GetCell(0)->rect, (RECT{0, 0, 800, 600}));
    owner.events.clear();
    XdoTool(join(at(100, 100), {"click", "--repeat", "2", "--delay", "80", "1"}), owner, 5);
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_2x2");
    EXPECT_EQ(owner.events, (std::vector<std::string>{"event 0 ch 13 cell 0 pos 3", "event 1 ch 13 cell 0 pos 3",
                                                      "layout 80000001 pos 3", "event 4 ch 13 cell 0 pos 3",
                                                      "event 1 ch 10 cell 0 pos 0"}));
    owner.events.clear();

    // A drag from cell 0 to cell 3 in swap mode asks the owner to exchange them.
    {
        std::lock_guard guard(list.ViewLock());
        list.Pointer().cellSwapMode = 1;
    }
    std::vector<std::string> drag = join(at(100, 100), {"mousedown", "1"});
    drag = join(drag, at(300, 300));
    drag = join(drag, at(600, 450));
    drag.insert(drag.end(), {"mouseup", "1"});
    XdoTool(drag, owner, 4);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout 80000002 pos 0", "event 0 ch 10 cell 0 pos 0",
                                                      "swap 10@0 -> 13@3", "event 1 ch 13 cell 3 pos 3"}));
    EXPECT_EQ(list.Pointer().buttonHeld, 0);

    // A right press selects and reports code 2.
    owner.events.clear();
    XdoTool(join(at(600, 100), {"click", "3"}), owner, 2);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout 80000002 pos 1", "event 2 ch 11 cell 1 pos 1"}));
    EXPECT_GT(wall.GetRenderPassCount(), 0u);
    EXPECT_EQ(wall.GetRenderInterval(), 33);  // the OpenGL adapter renders on its thread every 33 ms
    wall.Destroy();
}

}  // namespace
