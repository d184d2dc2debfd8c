// The video wall window: creation and the render tick, the access gate, and its input handlers.
#include "WallTestSupport.h"

#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using walltest::Frame;

// What the owner of a wall hears, in order: "press 0", "release 1", "selection 0x80000002", "swap 1->2" ...
struct Owner {
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<POINT> points;

    void Add(const std::string& event)
    {
        std::lock_guard guard(lock);
        events.push_back(event);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard guard(lock);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    static void OnEvent(uint32_t code, int channel, int cell, int position, const std::string&, const void* point,
                        void* user)
    {
        auto* self = static_cast<Owner*>(user);
        self->Add("event " + std::to_string(code) + " ch " + std::to_string(channel) + " cell " + std::to_string(cell) +
                  " pos " + std::to_string(position));
        if (code != kWallToggle || point) {
            std::lock_guard guard(self->lock);
            self->points.push_back(point ? *static_cast<const POINT*>(point) : POINT{});
        }
    }
    static void OnLayout(int, int, int position, const std::string&, uint32_t code, int64_t, int64_t, void* user)
    {
        if (code == kAfterRender || code == kAfterChannelRender) {
            return;
        }
        char text[64];
        std::snprintf(text, sizeof text, "layout %X pos %d", code, position);
        static_cast<Owner*>(user)->Add(text);
    }
    static void OnSwap(std::unique_ptr<CDispSwitch> source, std::unique_ptr<CDispSwitch> target, void* user)
    {
        static_cast<Owner*>(user)->Add("swap " + std::to_string(source->channel) + "@" + std::to_string(source->cell) +
                                       " -> " + std::to_string(target->channel) + "@" + std::to_string(target->cell));
    }
};

// A 2x2 wall of 800x600 with channels 10-13 at positions 0-3, raster adapter, owner hooks installed.
struct WallFixture {
    QWidget parent;
    CD3Display wall;
    Owner owner;

    WallFixture()
    {
        parent.resize(800, 600);
        wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
        EXPECT_EQ(wall.Create(16, 30, &parent, 1, &owner), 1);
        for (uint32_t code : {kWallLeftPress, kWallLeftRelease, kWallRightPress, kWallToggle}) {
            wall.SetEventCallback(code, &Owner::OnEvent);
        }
        CLayoutList& list = wall.Layout();
        list.SetNotifyCallback(&Owner::OnLayout, &owner);
        list.SetSwapCallback(&Owner::OnSwap, &owner);
        EXPECT_EQ(wall.TryLock(10, 100), 1);
        list.SelectLayout("#Fixed#_2x2", 0);
        wall.EndExclusive();
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(wall.AssignChannel(10 + p, p, "CameraName=Cam" + std::to_string(p)), 1);
        }
        owner.Take();
    }
};

TEST(D3Display, CreateChoosesTheTickByAdapterAndDestroyRestoresTheDefaults)
{
    QWidget parent;
    parent.resize(320, 240);
    CD3Display wall;
    wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
    ASSERT_EQ(wall.Create(4, 25, &parent, 7, nullptr), 1);
    EXPECT_EQ(wall.geometry(), parent.rect());
    EXPECT_EQ(wall.GetRenderInterval(), 40);  // the raster adapter: 1000 / fps
    EXPECT_TRUE(wall.IsRenderThreadRunning());
    EXPECT_EQ(wall.GetFrameLook().normal, 0xff333333u);
    EXPECT_EQ(wall.Layout().GetShowSelection(), 1);
    EXPECT_EQ(wall.Create(4, 25, &parent, 7, nullptr), 0);  // once
    ASSERT_EQ(wall.Destroy(), 1);
    EXPECT_FALSE(wall.IsRenderThreadRunning());
    EXPECT_FALSE(wall.IsCreated());
    EXPECT_EQ(wall.BeginAccess(1, 0), 0);  // no window
    // Forced onto the render thread: about 30 passes a second.
    wall.SetAlwaysUseRenderThread(1);
    wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
    ASSERT_EQ(wall.Create(4, 25, &parent, 7, nullptr), 1);
    EXPECT_EQ(wall.GetRenderInterval(), 33);
    EXPECT_TRUE(walltest::WaitFor([&] { return wall.GetRenderPassCount() >= 3; }));
}

TEST(D3Display, TheTickDrawsAtMostOncePer28Milliseconds)
{
    // A clock that stands still: the render thread's own ticks pass only when the test moves it.
    std::atomic<uint32_t> now{1000};
    QWidget parent;
    parent.resize(200, 200);
    CD3Display wall;
    wall.SetTickSource([&now] { return now.load(); });
    wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
    ASSERT_EQ(wall.Create(4, 30, &parent, 1, nullptr), 1);
    ASSERT_TRUE(walltest::WaitFor([&] { return wall.GetRenderPassCount() == 1; }));
    wall.RenderTick();
    now += 27;
    wall.RenderTick();
    EXPECT_EQ(wall.GetRenderPassCount(), 1u);
    now += 1;
    wall.RenderTick();
    EXPECT_EQ(wall.GetRenderPassCount(), 2u);
    // Held exclusively: the tick is skipped, not waited.
    ASSERT_EQ(wall.TryLock(10, 100), 1);
    now += 100;
    std::async(std::launch::async, [&] { wall.RenderTick(); }).get();
    wall.EndExclusive();
    EXPECT_EQ(wall.GetRenderPassCount(), 2u);
}

TEST(D3Display, TheGateWaitsForSharedUsersAndRefusesNewOnes)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    std::promise<void> entered;
    std::promise<void> leave;
    std::thread player([&] {
        ASSERT_EQ(wall.BeginAccess(1, 0), 1);
        entered.set_value();
        leave.get_future().wait();
        wall.EndAccess();
    });
    entered.get_future().wait();
    // While a player is inside, a short exclusive try fails and clears only its own claim.
    EXPECT_EQ(wall.TryLock(1, 2), 0);
    EXPECT_EQ(wall.BeginAccess(1, 0), 1);
    wall.EndAccess();
    std::atomic<int> lockResult{-1};
    std::thread rebuild([&] {
        lockResult = wall.TryLock(10, 200);
        if (lockResult == 1) {
            // New drawers are refused after one try while the layout is held.
            const displaytest::Yv12 picture = displaytest::Quadrants(64, 48);
            EXPECT_EQ(wall.DrawFrame(10, false, picture.data.data(), "", Frame(64, 48), "", 0), 1);  // its own
            wall.EndExclusive();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lockResult.load(), -1);  // still waiting for the player
    const displaytest::Yv12 picture = displaytest::Quadrants(64, 48);
    EXPECT_EQ(wall.DrawFrame(11, false, picture.data.data(), "", Frame(64, 48), "", 0), 0);
    leave.set_value();
    player.join();
    rebuild.join();
    EXPECT_EQ(lockResult.load(), 1);
    // Leaving more often than entering keeps the count at 0: an exclusive try succeeds at once.
    wall.EndAccess();
    wall.EndAccess();
    EXPECT_EQ(wall.TryLock(10, 100), 1);
    // The holder may enter again, shared and exclusive.
    EXPECT_EQ(wall.BeginAccess(1, 0), 1);
    wall.EndAccess();
    EXPECT_EQ(wall.TryLock(1, 0), 1);
    wall.EndExclusive();
    wall.EndExclusive();
    auto other = std::async(std::launch::async, [&] {
        const int got = wall.TryLock(10, 100);
        wall.EndExclusive();
        return got;
    });
    EXPECT_EQ(other.get(), 1);
}

// A player thread that entered and never leaves does not hold the program's exit: the window goes after a few
// tries, leaving the layout to that thread, and says so.
TEST(D3Display, AWallAThreadNeverLeavesIsDestroyedInBoundedTime)
{
    QWidget parent;
    parent.resize(320, 240);
    auto wall = std::make_unique<CD3Display>();
    wall->Layout().SetAdapterChoice(AdapterChoice::Raster);
    ASSERT_EQ(wall->Create(4, 25, &parent, 7, nullptr), 1);
    std::thread player([&wall] { EXPECT_EQ(wall->BeginAccess(1, 0), 1); });
    player.join();
    const auto start = std::chrono::steady_clock::now();
    wall.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    EXPECT_NE(zemtest::ReadFile(logger->GetFilePath()).find("ERROR - the wall is still in use after 3 tries"),
              std::string::npos);
}

TEST(D3Display, ClicksSelectAndReportInOrder)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    const POINT cell1{500, 100};  // position 1
    const POINT cell2{100, 400};  // position 2
    wall.OnLButtonDown(cell1, Qt::NoModifier);
    wall.OnLButtonUp(cell1);
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"layout 80000002 pos 1", "event 0 ch 11 cell 1 pos 1",
                                                         "event 1 ch 11 cell 1 pos 1"}));
    // The points are screen points.
    {
        std::lock_guard guard(f.owner.lock);
        const QPoint global = wall.mapToGlobal(QPoint(500, 100));
        EXPECT_EQ(f.owner.points.back(), (POINT{global.x(), global.y()}));
    }
    wall.OnLButtonDown(cell2, Qt::ControlModifier);
    wall.OnLButtonUp(cell2);
    EXPECT_EQ(wall.Layout().GetCell(1)->marked, 1);
    wall.OnLButtonDown(cell1, Qt::NoModifier);
    EXPECT_EQ(wall.Layout().GetCell(1)->marked, 0);
    wall.OnLButtonUp(cell1);
    f.owner.Take();
    // A right press selects too.
    wall.OnRButtonDown(POINT{799, 599});
    EXPECT_EQ(wall.Layout().GetSelectedPosition(), 3);
    wall.OnRButtonDown(cell2);
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"layout 80000002 pos 3", "event 2 ch 13 cell 3 pos 3",
                                                         "layout 80000002 pos 2", "event 2 ch 12 cell 2 pos 2"}));
}

TEST(D3Display, ADoubleClickTogglesTheSingleCellLayout)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    const POINT cell3{600, 450};
    wall.OnLButtonDown(cell3, Qt::NoModifier);
    wall.OnLButtonUp(cell3);
    wall.OnLButtonDblClk(cell3);
    wall.OnLButtonUp(cell3);
    CLayoutList& list = wall.Layout();
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    EXPECT_EQ(list.GetFirstPosition(), 3);
    EXPECT_EQ(list.GetChannelOfCell(0), 13);
    EXPECT_EQ(f.owner.Take(),
              (std::vector<std::string>{"layout 80000002 pos 3", "event 0 ch 13 cell 3 pos 3",
                                        "event 1 ch 13 cell 3 pos 3", "layout 80000001 pos 3",
                                        "event 4 ch 13 cell 3 pos 3", "event 1 ch 13 cell 0 pos 3"}));
    // Again: back to the 2x2 at its first position, the same position still selected.
    wall.OnLButtonDblClk(POINT{10, 10});
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_2x2");
    EXPECT_EQ(list.GetFirstPosition(), 0);
    EXPECT_EQ(list.GetSelectedPosition(), 3);
    // The key of the toggle does the same.
    wall.OnGuiCommand(kGuiLayoutToggle);
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_1x1");
    // A double-click on a cell whose channel shows its check box does nothing.
    wall.OnGuiCommand(kGuiLayoutToggle);
    list.SetCheckBox(12, 1);
    f.owner.Take();
    wall.OnLButtonDblClk(POINT{100, 400});
    EXPECT_EQ(list.GetCurrentLayout().name, "#Fixed#_2x2");
    EXPECT_TRUE(f.owner.Take().empty());
    // A single click there advances the check box instead.
    wall.OnLButtonDown(POINT{100, 400}, Qt::NoModifier);
    wall.OnLButtonUp(POINT{100, 400});
    EXPECT_EQ(list.GetCheckBoxState(12), 1);
}

TEST(D3Display, ADragInSwapModeAsksTheOwnerToExchangeCells)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    {
        std::lock_guard guard(wall.Layout().ViewLock());
        wall.Layout().Pointer().cellSwapMode = 1;
    }
    wall.OnLButtonDown(POINT{100, 100}, Qt::NoModifier);
    wall.OnMouseMove(POINT{300, 300});
    wall.OnMouseMove(POINT{500, 400});
    wall.OnLButtonUp(POINT{500, 400});
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"event 0 ch 10 cell 0 pos 0", "swap 10@0 -> 13@3",
                                                         "event 1 ch 13 cell 3 pos 3"}));
    // Released where it started: nothing to exchange, and the source is forgotten.
    wall.OnLButtonDown(POINT{100, 100}, Qt::NoModifier);
    wall.OnLButtonUp(POINT{120, 120});
    EXPECT_EQ(f.owner.Take().size(), 2u);
    EXPECT_EQ(wall.Layout().Pointer().swapSourceCell, -1);
    // Released outside every cell: nothing happens at all, the source stays.
    wall.OnLButtonDown(POINT{100, 100}, Qt::NoModifier);
    wall.OnLButtonUp(POINT{5000, 5000});
    EXPECT_EQ(f.owner.Take().size(), 2u);
    EXPECT_EQ(wall.Layout().Pointer().swapSourceCell, 0);
}

TEST(D3Display, ADroppedPressLeavesTheButtonAloneAndAReleaseAlwaysEndsTheGesture)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    PointerState& p = wall.Layout().Pointer();
    std::promise<void> held;
    std::promise<void> done;
    std::thread rebuild([&] {
        ASSERT_EQ(wall.TryLock(10, 100), 1);
        held.set_value();
        done.get_future().wait();
        wall.EndExclusive();
    });
    held.get_future().wait();
    wall.OnLButtonDown(POINT{100, 100}, Qt::NoModifier);
    EXPECT_EQ(p.buttonHeld, 0);
    EXPECT_TRUE(f.owner.Take().empty());
    done.set_value();
    rebuild.join();
    wall.OnLButtonDown(POINT{100, 100}, Qt::NoModifier);
    EXPECT_EQ(p.buttonHeld, 1);
    std::promise<void> held2;
    std::promise<void> done2;
    std::thread rebuild2([&] {
        ASSERT_EQ(wall.TryLock(10, 100), 1);
        held2.set_value();
        done2.get_future().wait();
        wall.EndExclusive();
    });
    held2.get_future().wait();
    wall.OnLButtonUp(POINT{100, 100});
    EXPECT_EQ(p.buttonHeld, 0);
    done2.set_value();
    rebuild2.join();
}

// Key events reach the PTZ map first and the GUI map only when it declines; an auto-repeated release is no
// key-up; when the wall loses the focus both maps are told the keys went up, so that no command stays held.
TEST(D3Display, KeyEventsGoToThePtzMapFirstAndFocusLossEndsTheHeldCommands)
{
    WallFixture f;
    struct Map : IWallKeyMap {
        Map(std::vector<std::string>& log, std::string name, uint32_t takes)
            : log(log), name(std::move(name)), takes(takes)
        {
        }
        bool HandleKey(QWidget*, uint32_t message, uint32_t key, uint32_t flags) override
        {
            log.push_back(name + (message == kWallKeyDown ? " down " : " up ") + std::to_string(key) +
                          (flags & kWallKeyAlt ? " alt" : ""));
            return key == takes;
        }
        void SetHandler(std::function<void(int)>) override {}
        std::vector<std::string>& log;
        std::string name;
        uint32_t takes;
    };
    std::vector<std::string> log;
    f.wall.SetKeyMaps(std::make_shared<Map>(log, "ptz", 0x25), std::make_shared<Map>(log, "gui", 0x47));
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&f.wall, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Left));
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier));
    send(QEvent::KeyRelease, Qt::Key_G, {}, true);
    send(QEvent::KeyRelease, Qt::Key_G);
    EXPECT_EQ(log, (std::vector<std::string>{"ptz down 37", "ptz down 71 alt", "gui down 71 alt", "ptz up 71",
                                             "gui up 71"}));
    log.clear();
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&f.wall, &out);
    EXPECT_EQ(log, (std::vector<std::string>{"ptz up 0", "gui up 0"}));
}

TEST(D3Display, KeysGoThroughTheKeyMapsToTheCommands)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    // A GUI map that knows Tab as LayoutSelNext, Backspace as LayoutSelPrev and F11 as LayoutToggle.
    struct GuiMap : IWallKeyMap {
        std::function<void(int)> handler;
        bool HandleKey(QWidget*, uint32_t message, uint32_t key, uint32_t) override
        {
            const int command = key == 0x09 ? 6 : key == 0x08 ? 7 : key == 0x7A ? 3 : 0;
            if (!command) {
                return false;
            }
            if (message == kWallKeyDown && handler) {
                handler(command);
            }
            return true;
        }
        void SetHandler(std::function<void(int)> h) override { handler = std::move(h); }
    };
    auto gui = std::make_shared<GuiMap>();
    wall.SetKeyMaps(nullptr, gui);
    EXPECT_FALSE(wall.PreTranslateKey(kWallKeyDown, 0x41, 0));
    EXPECT_TRUE(wall.PreTranslateKey(kWallKeyDown, VirtualKeyOfQtKey(Qt::Key_Tab), 0));
    EXPECT_TRUE(wall.PreTranslateKey(kWallKeyUp, VirtualKeyOfQtKey(Qt::Key_Tab), 0));
    EXPECT_EQ(wall.Layout().GetSelectedPosition(), 1);
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"layout 80000002 pos 1", "layout 6 pos 1"}));
    wall.PreTranslateKey(kWallKeyDown, 0x08, 0);
    wall.PreTranslateKey(kWallKeyDown, 0x08, 0);
    EXPECT_EQ(wall.Layout().GetSelectedPosition(), 3);  // wrapped
    // In the single-cell view the selection stays, and the command is still passed on.
    wall.PreTranslateKey(kWallKeyDown, VirtualKeyOfQtKey(Qt::Key_F11), 0);
    f.owner.Take();
    wall.PreTranslateKey(kWallKeyDown, 0x09, 0);
    EXPECT_EQ(wall.Layout().GetSelectedPosition(), 3);
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"layout 6 pos 3"}));
    // Without selection nothing is handled or passed on.
    wall.EnableSelection(0);
    f.owner.Take();
    wall.PreTranslateKey(kWallKeyDown, 0x09, 0);
    EXPECT_TRUE(f.owner.Take().empty());
    wall.EnableSelection(1);
    EXPECT_EQ(f.owner.Take(), (std::vector<std::string>{"layout 80000002 pos 0"}));
    wall.EnableSelection(1);  // already at 0: nothing sent
    EXPECT_TRUE(f.owner.Take().empty());
}

TEST(D3Display, OverlayOperationsKeepTheirLimits)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    EXPECT_EQ(wall.SetLineCross(10, 10, POINT{1, 1}, POINT{2, 2}, SIZE{1920, 1080}), 1);
    EXPECT_EQ(wall.Layout().Channel(10)->lineMask, 0u);
    EXPECT_EQ(wall.SetLineCross(100, 0, POINT{1, 1}, POINT{2, 2}, SIZE{1920, 1080}), 0);
    LineCrossAppearance look;
    EXPECT_EQ(wall.GetLineCrossStyle(10, 10, &look), 0);
    RegionOverlay area;
    area.thresholds = {1, 2, 3, 4, 5};
    ASSERT_EQ(wall.SetRegion(10, 0, area), 1);
    ASSERT_EQ(wall.ClearRegions(10), 1);
    EXPECT_EQ(wall.Layout().Channel(10)->areas[0].thresholds, (std::array<int, 5>{20, 40, 60, 80, 100}));
    EXPECT_EQ(GetCodecName(0x44, 1), "H265 HW");
    EXPECT_EQ(GetCodecName(0x99, 0), "Unknown");
    EXPECT_EQ(GetCodecName(0x99, 1), "Unknown HW");
    EXPECT_EQ(GetCodecName(0x43, 0), "H264");
    EXPECT_EQ(GetCodecName(0x21, 0), "MJPEG");
}

// Players draw from their threads while the render thread runs and the window thread rebuilds the layout.
TEST(D3Display, PlayersRenderAndRebuildsRunSideBySide)
{
    WallFixture f;
    CD3Display& wall = f.wall;
    for (int p = 0; p < 4; ++p) {
        wall.SetChannelCaption(10 + p, "Cam" + std::to_string(p));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::vector<std::thread> players;
    for (int p = 0; p < 4; ++p) {
        players.emplace_back([&, p] {
            const displaytest::Yv12 picture = displaytest::Quadrants(320, 240);
            while (!stop) {
                drawn += wall.DrawFrame(10 + p, false, picture.data.data(), "Cam" + std::to_string(p), Frame(320, 240), "",
                                        0);
                wall.SetROI(10 + p, 1, 0, nullptr, SIZE{}, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(1500);
    // On a busy machine (and under a sanitizer) the first render pass can take longer than the rounds: they go
    // on until it came, within a generous limit.
    const auto limit = start + std::chrono::seconds(30);
    int rounds = 0;
    const char* layouts[] = {"#Fixed#_3x3", "#Fixed#_2x2", "#Fixed#_1x1"};
    for (auto now = start; now < until || (wall.GetRenderPassCount() == 0 && now < limit);
         now = std::chrono::steady_clock::now()) {
        if (wall.TryLock(10, 10)) {
            wall.Layout().SelectLayout(layouts[rounds % 3], 0);
            wall.EndExclusive();
        }
        wall.AssignChannel(10 + rounds % 4, rounds % 4, "CameraName=Cam" + std::to_string(rounds % 4));
        wall.OnLButtonDown(POINT{50 + rounds % 700, 50}, Qt::NoModifier);
        wall.OnMouseMove(POINT{60 + rounds % 700, 60});
        wall.OnLButtonUp(POINT{60 + rounds % 700, 60});
        QCoreApplication::processEvents();
        ++rounds;
    }
    stop = true;
    for (std::thread& t : players) {
        t.join();
    }
    EXPECT_GT(drawn.load(), 0);
    EXPECT_GT(wall.GetRenderPassCount(), 0u);
    EXPECT_EQ(wall.Destroy(), 1);
}

}  // namespace

namespace {

// The wall as the window shows it (the view's picture included), for looking at; run again with
// QT_SCALE_FACTOR=2 (display_qt_wall_dpr2) it shows the wall at device pixel ratio 2.
TEST(WallScreenshot, TheWindowShowsTheScene)
{
    QWidget parent;
    parent.resize(960, 540);
    CD3Display wall;
    wall.Layout().SetAdapterChoice(AdapterChoice::Raster);
    ASSERT_EQ(wall.Create(16, 30, &parent, 1, nullptr), 1);
    uint64_t tick = 0;
    ASSERT_EQ(wall.TryLock(10, 100), 1);
    walltest::BuildScene(wall.Layout(), &tick);
    wall.EndExclusive();
    const uint64_t passes = wall.GetRenderPassCount();
    ASSERT_TRUE(walltest::WaitFor([&] { return wall.GetRenderPassCount() > passes + 1; }));
    QCoreApplication::processEvents();
    const QImage shot = wall.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.width(), static_cast<int>(960 * ratio));
    displaytest::SaveShot(shot, ratio > 1 ? "wall-window-dpr2" : "wall-window");
    // The caption's white text is where the scene puts it, whatever the ratio.
    const QImage scaled = shot.scaled(960, 540);
    EXPECT_TRUE(displaytest::PixelNear(scaled, 30, 500, qRgb(0x20, 0x20, 0x20), 8));
}

}  // namespace
