// The playback bar and the playback panel against a player of the test's: speed classes, drags through the
// bar's drag thread, the slider following the frame time, the stop position, and what the panels look like.

#include "FileDialogAnswer.h"
#include "QtTestEnvironment.h"

#include "app/StoredOverlaySearcher.h"
#include "core/DateTime.h"
#include "core/WindowMessageHub.h"
#include "display/qt/wall/D3Display.h"
#include "data/DataStore.h"
#include "panels/PBBottom.h"
#include "panels/PBVideoPanel.h"
#include "player/SyncPlayerPB.h"
#include "tables/RegisterTableEntities.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Slider.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace playbacktest {

// Records what the panel asks of a player.
class CFakePlayer : public IPBPanelPlayer {
public:
    struct PlayCall {
        SystemTime time;
        int direction;
        int speed;
        bool restart;
    };

    bool Open(IPlayerDisplay*, IDataStore*) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool ConnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return true; }
    void SetRequest(const PB_PLAY_PARM&, bool) override {}
    bool Play(const SystemTime& time, int direction, int speed, bool restart) override
    {
        plays.push_back({time, direction, speed, restart});
        state = 1;
        return true;
    }
    bool Preview(const SystemTime& time) override
    {
        previews.push_back(time);
        return true;
    }
    void StepOrPause(int, const SystemTime&) override { ++steps; }
    void ClearBuffers() override { ++clears; }
    void SetPlayState(int value) override { state = value; }
    int GetPlayState() const override { return state; }
    void SetDirection(int value) override { direction = value; }
    int GetDirection() const override { return direction; }
    void SetSpeed(int value) override { speed = value; }
    void SetFrameCallback(FrameTimeFn fn, void* context) override
    {
        callback = fn;
        callbackContext = context;
    }
    void RequestEventMeta(int32_t qelDeviceID, const SystemTime& detected, int32_t syncPoint) override
    {
        eventMetaAsked.push_back({qelDeviceID, detected, syncPoint});
        eventMetaDone = false;
    }
    bool IsEventMetaDone() const override { return eventMetaDone; }
    void SetActive(bool value) override { active = value; }
    bool IsActive() const override { return active; }
    void ApplySettings(const PBPlayerSettings& value) override
    {
        settings = value;
        settingsBeforeOpen = !open;
    }
    // A frame drawn on the player's thread.
    void Frame(const SystemTime& time, uint16_t sync)
    {
        std::thread([&] {
            if (callback != nullptr) {
                callback(time, sync, callbackContext);
            }
        }).join();
    }

    bool open = false;
    int state = 3;
    int direction = 1;
    int speed = 2;
    int clears = 0;
    int steps = 0;
    std::vector<PlayCall> plays;
    std::vector<SystemTime> previews;
    FrameTimeFn callback = nullptr;
    void* callbackContext = nullptr;
    struct EventMetaCall {
        int32_t device;
        SystemTime detected;
        int32_t sync;
    };
    std::vector<EventMetaCall> eventMetaAsked;
    std::atomic<bool> eventMetaDone{true};
    bool active = true;
    PBPlayerSettings settings;
    bool settingsBeforeOpen = false;
};

// Counts the bar's hub messages by number, with the last position of each.
class CHubRecorder : public QObject {
public:
    CHubRecorder()
    {
        for (uint32_t message : {UM_TIMEBAR_DRAG_BEGIN, UM_TIMEBAR_DRAG_MOVE, UM_TIMEBAR_DRAG_END, UM_PLAYBACK_SPEED}) {
            CWMManagerEx::GetInstance()->Register(this, message);
        }
    }
    ~CHubRecorder() override { CWMManagerEx::GetInstance()->Unregister(this); }
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event)) {
            received.emplace_back(hub->Message(), static_cast<int>(hub->WParam()));
            return true;
        }
        return QObject::event(event);
    }
    int Count(uint32_t message) const
    {
        int n = 0;
        for (const auto& [number, value] : received) {
            n += number == message ? 1 : 0;
        }
        return n;
    }
    std::vector<std::pair<uint32_t, int>> received;
};

SystemTime At(int hour, int minute, int second)
{
    return SystemTime{2026, 3, 0, 14, static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                      static_cast<uint16_t>(second), 0};
}

void Seed(CDataStore& store)
{
    RegisterTableEntities();
    CTBLCamera camera;
    camera.SetNo(11);
    camera.SetNameColumn("Gate");
    ASSERT_TRUE(store.AddEntity(camera));
    CTBLQelDevice device;
    device.SetQelDeviceID(41);
    device.SetQelID(31);
    device.SetDeviceID(11);
    ASSERT_TRUE(store.AddEntity(device));
}

PB_PLAY_PARM Request(int seconds)
{
    PB_PLAY_PARM request;
    request.key = {0, 41};
    request.start = At(10, 0, 0);
    request.end = AddSecondsToSystemTime(request.start, seconds);
    request.eventTime = AddSecondsToSystemTime(request.start, 2);
    return request;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct PanelFixture {
    PanelFixture()
    {
        Seed(store);
        auto fake = std::make_unique<CFakePlayer>();
        player = fake.get();
        panel = std::make_unique<CPBVideoPanel>(std::move(fake), &store);
        host.resize(900, 600);
        EXPECT_TRUE(panel->Create(&host, 40002));
        panel->setGeometry(0, 0, 900, 600);
    }
    CDataStore store;
    QWidget host;
    CFakePlayer* player = nullptr;
    std::unique_ptr<CPBVideoPanel> panel;
};

TEST(PlaybackBarTest, SpeedButtonsStopAtTheEndsAndLabelTheIndex)
{
    QWidget host;
    CPBBottom bar;
    ASSERT_TRUE(bar.Create(&host));
    CHubRecorder hub;
    EXPECT_EQ(CPBBottom::SpeedLabel(bar.GetSpeedIndex()), "x2");
    EXPECT_EQ(CPBBottom::SpeedLabel(0), "x0.5");
    EXPECT_EQ(CPBBottom::SpeedLabel(8), "x8");
    for (int i = 0; i < 12; ++i) {
        bar.SpeedUp();
    }
    EXPECT_EQ(bar.GetSpeedIndex(), 8);
    EXPECT_EQ(hub.Count(UM_PLAYBACK_SPEED), 6);  // 3 .. 8, nothing past the top
    for (int i = 0; i < 12; ++i) {
        bar.SpeedDown();
    }
    EXPECT_EQ(bar.GetSpeedIndex(), 0);
    EXPECT_EQ(hub.Count(UM_PLAYBACK_SPEED), 14);
    EXPECT_EQ(hub.received.back().second, 0);
}

TEST(PlaybackBarTest, TheToggleButtonsActWhenClicked)
{
    // Zoom and the two directions are toggles, which report a click as "on" or "off".
    QWidget host;
    host.resize(1000, 100);
    CPBBottom bar;
    ASSERT_TRUE(bar.Create(&host));
    host.show();
    std::vector<std::pair<std::string, uintptr_t>> published;
    bar.Subscribe(
        [](const PublishedMessage& m) {
            static_cast<std::vector<std::pair<std::string, uintptr_t>>*>(m.context)->emplace_back(m.topic, m.first);
        },
        &published, 0);
    const std::vector<std::pair<int, std::pair<std::string, uintptr_t>>> clicks = {
        {CPBBottom::kDigitalZoom, {"DZOOM_CLICKED", 1}},
        {CPBBottom::kDigitalZoom, {"DZOOM_CLICKED", 0}},
        {CPBBottom::kBackward, {"DIRECTION_CHANGED", 0}},
        {CPBBottom::kForward, {"DIRECTION_CHANGED", 1}},
    };
    for (const auto& [id, expected] : clicks) {
        CIButton* button = bar.Button(id);
        ASSERT_NE(button, nullptr) << id;
        const size_t before = published.size();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(uitest::WaitFor([&] { return published.size() > before; })) << id;
        EXPECT_EQ(published.back(), expected) << id;
    }
}

TEST(PlaybackBarTest, ARunOfDragMovesCollapsesIntoItsLast)
{
    QWidget host;
    CPBBottom bar;
    ASSERT_TRUE(bar.Create(&host));
    CHubRecorder hub;
    // Everything queued before the user-interface thread runs: the press waits for it, the moves pile up
    // behind it and collapse into the last.
    ASSERT_TRUE(bar.QueueSliderNotification(10, CPBBottom::kPressed));
    for (int position = 11; position <= 60; ++position) {
        ASSERT_TRUE(bar.QueueSliderNotification(position, CPBBottom::kMoved));
    }
    ASSERT_TRUE(WaitFor([&] { return hub.Count(UM_TIMEBAR_DRAG_MOVE) == 1; }));
    ASSERT_TRUE(bar.QueueSliderNotification(60, CPBBottom::kReleased));
    ASSERT_TRUE(WaitFor([&] { return hub.Count(UM_TIMEBAR_DRAG_END) == 1; }));
    ASSERT_EQ(hub.received.size(), 3u);
    EXPECT_EQ(hub.received[0], std::make_pair(uint32_t(UM_TIMEBAR_DRAG_BEGIN), 10));
    EXPECT_EQ(hub.received[1], std::make_pair(uint32_t(UM_TIMEBAR_DRAG_MOVE), 60));
    EXPECT_EQ(hub.received[2], std::make_pair(uint32_t(UM_TIMEBAR_DRAG_END), 60));
    // A release already waiting behind the moves leaves none of them to send.
    hub.received.clear();
    ASSERT_TRUE(bar.QueueSliderNotification(5, CPBBottom::kPressed));
    for (int position = 6; position <= 20; ++position) {
        ASSERT_TRUE(bar.QueueSliderNotification(position, CPBBottom::kMoved));
    }
    ASSERT_TRUE(bar.QueueSliderNotification(20, CPBBottom::kReleased));
    ASSERT_TRUE(WaitFor([&] { return hub.Count(UM_TIMEBAR_DRAG_END) == 1; }));
    EXPECT_EQ(hub.Count(UM_TIMEBAR_DRAG_BEGIN), 1);
    EXPECT_EQ(hub.Count(UM_TIMEBAR_DRAG_MOVE), 0);
}

TEST(PlaybackBarTest, AFullQueueDropsAndDestructionWhileWaitingEnds)
{
    QWidget host;
    auto bar = std::make_unique<CPBBottom>();
    ASSERT_TRUE(bar->Create(&host));
    // Without an event loop the first delivery waits; the queue fills behind it.
    int accepted = 0;
    for (int i = 0; i < 150; ++i) {
        accepted += bar->QueueSliderNotification(i, CPBBottom::kPressed) ? 1 : 0;
    }
    EXPECT_GE(accepted, CPBBottom::kQueueLimit);
    EXPECT_LT(accepted, 150);
    bar.reset();  // joins the drag thread although its delivery never ran
}

TEST(PlaybackBarTest, TimeRangePutsTheSliderInTheMiddleOnlyWhenItChanges)
{
    QWidget host;
    CPBBottom bar;
    ASSERT_TRUE(bar.Create(&host));
    // Longer than 18 hours: positions past 65535 s stay exact.
    const SystemTime from = At(0, 0, 0);
    const SystemTime to = AddSecondsToSystemTime(from, 100000);
    bar.SetTimeRange(from, to, AddSecondsToSystemTime(from, 70000));
    EXPECT_EQ(bar.GetRange(), 100000);
    EXPECT_EQ(bar.GetEventOffset(), 70000);
    EXPECT_EQ(bar.GetSliderPosition(), 50000);
    bar.Slider().SetPosition(80000);
    bar.SetTimeRange(from, to, AddSecondsToSystemTime(from, 70000));
    EXPECT_EQ(bar.GetSliderPosition(), 80000);
}

TEST(PlaybackPanelTest, SpeedChangesClearTheBuffersOnlyWhenCrossingFourGoingForward)
{
    struct Case {
        int from;
        int to;
        bool forward;
        bool clears;
    };
    const Case cases[] = {
        {3, 4, true, true}, {4, 8, true, false}, {4, 3, true, true},   {2, 3, true, false},
        {0, 8, true, true}, {3, 4, false, false}, {5, 1, false, false}, {4, 4, true, false},
    };
    for (const Case& c : cases) {
        PanelFixture fixture;
        ASSERT_TRUE(fixture.panel->OpenPlayback(Request(60), false));
        if (!c.forward) {
            fixture.panel->SetDirection(false);
        }
        fixture.panel->SetSpeed(c.from);
        const int before = fixture.player->clears;
        fixture.panel->SetSpeed(c.to);
        EXPECT_EQ(fixture.player->clears - before, c.clears ? 1 : 0) << c.from << "->" << c.to << " " << c.forward;
        EXPECT_EQ(fixture.panel->GetSpeedIndex(), c.to);
        EXPECT_EQ(fixture.player->speed, c.to);
        EXPECT_EQ(fixture.panel->GetPlayState(), CPBVideoPanel::kStatePlaying);
    }
}

TEST(PlaybackPanelTest, ADragPausesAndTheReleaseResumesWithTheRememberedDirectionAndSpeed)
{
    PanelFixture fixture;
    CPBVideoPanel& panel = *fixture.panel;
    ASSERT_TRUE(panel.OpenPlayback(Request(120), true));
    ASSERT_EQ(fixture.player->plays.size(), 1u);
    EXPECT_TRUE(SystemTimeEqual(fixture.player->plays[0].time, At(10, 0, 2)));  // at the event
    EXPECT_TRUE(fixture.player->plays[0].restart);
    panel.SetSpeed(5);
    panel.Bottom().QueueSliderNotification(30, CPBBottom::kPressed);
    for (int position = 31; position <= 90; ++position) {
        panel.Bottom().QueueSliderNotification(position, CPBBottom::kMoved);
    }
    panel.Bottom().QueueSliderNotification(90, CPBBottom::kReleased);
    ASSERT_TRUE(WaitFor([&] { return !panel.IsDragging() && panel.GetPlayState() == CPBVideoPanel::kStatePlaying &&
                                     fixture.player->plays.size() >= 3; }));
    const CFakePlayer::PlayCall& last = fixture.player->plays.back();
    EXPECT_TRUE(SystemTimeEqual(last.time, At(10, 1, 30)));
    EXPECT_EQ(last.direction, 1);
    EXPECT_EQ(last.speed, 5);
    EXPECT_TRUE(panel.Bottom().IsPlaying());
}

TEST(PlaybackPanelTest, AWindowShorterThanASecondOrAnUnknownDeviceIsRefused)
{
    PanelFixture fixture;
    EXPECT_FALSE(fixture.panel->OpenPlayback(Request(0), false));
    PB_PLAY_PARM unknown = Request(60);
    unknown.key = {0, 99};
    EXPECT_FALSE(fixture.panel->OpenPlayback(unknown, false));
    EXPECT_TRUE(fixture.player->plays.empty());
    EXPECT_TRUE(fixture.panel->ClosePlayback());
    EXPECT_TRUE(fixture.panel->ClosePlayback());
}

TEST(PlaybackPanelTest, AnEventWindowRunsFromBeforeToAfterItsDetection)
{
    PanelFixture fixture;
    _EVENT_KEY key;
    key.m_nDBIndex = 0;
    key.m_nQelDeviceID = 41;
    key.m_stDetected = At(10, 0, 3);
    key.m_stCreated = key.m_stDetected;
    key.m_nNumber = 0;
    const PB_PLAY_PARM request = CPBVideoPanel::InitPlaybackRequest(key, 5, 10, META_SEARCH_PARM{});
    EXPECT_TRUE(SystemTimeEqual(request.start, At(9, 59, 58)));
    EXPECT_TRUE(SystemTimeEqual(request.end, At(10, 0, 13)));
    EXPECT_TRUE(SystemTimeEqual(request.eventTime, At(10, 0, 3)));
    ASSERT_TRUE(fixture.panel->OpenEventPlayback(key, 5, 10, META_SEARCH_PARM{}));
    ASSERT_EQ(fixture.player->plays.size(), 1u);
    EXPECT_TRUE(SystemTimeEqual(fixture.player->plays[0].time, At(9, 59, 58)));  // from the window's start
    EXPECT_EQ(fixture.panel->Bottom().GetRange(), 15);
    // Only a valid key opens: a negative device, a key without its second time or without its number.
    for (const auto& spoil : std::vector<std::function<void(_EVENT_KEY&)>>{
             [](_EVENT_KEY& k) { k.m_nQelDeviceID = -1; }, [](_EVENT_KEY& k) { k.m_stCreated = SystemTime{}; },
             [](_EVENT_KEY& k) { k.m_nNumber = -1; }}) {
        _EVENT_KEY spoilt = key;
        spoil(spoilt);
        EXPECT_FALSE(fixture.panel->OpenEventPlayback(spoilt, 5, 10, META_SEARCH_PARM{}));
    }
}

TEST(PlaybackPanelTest, TheSliderFollowsTheFrameTimeOfThePlayerThread)
{
    PanelFixture fixture;
    ASSERT_TRUE(fixture.panel->OpenPlayback(Request(120), false));
    fixture.player->Frame(At(10, 0, 42), 0);
    ASSERT_TRUE(WaitFor([&] { return fixture.panel->Bottom().GetSliderPosition() == 42; }));
    EXPECT_TRUE(SystemTimeEqual(fixture.panel->Bottom().GetCurrentTime(), At(10, 0, 42)));
}

TEST(PlaybackPanelTest, TheStopPositionComparesSyncPointsAsNumbersAndPausesOnce)
{
    PanelFixture fixture;
    CPBVideoPanel& panel = *fixture.panel;
    ASSERT_TRUE(panel.OpenPlayback(Request(120), false));
    std::vector<std::string> published;
    panel.Subscribe([](const PublishedMessage& m) { static_cast<std::vector<std::string>*>(m.context)->push_back(m.topic); },
                    &published, 0);
    const SystemTime stop = At(10, 0, 5);
    panel.SetStopPosition(CPBVideoPanel::MakeStopStamp(stop, 10), true);
    fixture.player->Frame(stop, 9);  // as text "_9" sorts after "_10"; as a number it is before
    QTest::qWait(50);
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePlaying);
    fixture.player->Frame(stop, 10);
    ASSERT_TRUE(WaitFor([&] { return panel.GetPlayState() == CPBVideoPanel::kStatePaused; }));
    EXPECT_EQ(published, std::vector<std::string>{"MESSAGE_VIDEO_CAPTURE_CLICKED"});
    panel.Play();
    fixture.player->Frame(At(10, 0, 6), 0);
    QTest::qWait(50);
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePlaying);  // playing on past the stop
    EXPECT_EQ(CPBVideoPanel::MakeStopStamp(At(9, 5, 7), 3), "20260314090507000_3");
}

TEST(PlaybackPanelTest, SeekWhilePausedPreviewsAndStepsStopAtTheEnds)
{
    PanelFixture fixture;
    CPBVideoPanel& panel = *fixture.panel;
    ASSERT_TRUE(panel.OpenPlayback(Request(60), false));
    panel.Pause(false);
    panel.SeekTo(20);
    ASSERT_EQ(fixture.player->previews.size(), 1u);
    EXPECT_TRUE(SystemTimeEqual(fixture.player->previews[0], At(10, 0, 20)));
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePaused);
    panel.SeekTo(60);  // not inside the window
    EXPECT_EQ(fixture.player->previews.size(), 1u);
    panel.Bottom().Slider().SetPosition(0);
    panel.Step(-1);
    EXPECT_EQ(fixture.player->steps, 0);
    panel.Step(1);
    EXPECT_EQ(fixture.player->steps, 1);
}

// What the bar and the panel look like (saved under ZEM_UI_SCREENSHOT_DIR when set).
TEST(ScreenshotPanelsTest, PlaybackPanelAndBar)
{
    PanelFixture fixture;
    CTBLQelIntelligentEvent rule;  // its name leads the caption
    rule.SetQelIntelligentEventID(7);
    rule.SetNameColumn("Loitering");
    ASSERT_TRUE(fixture.store.AddEntity(rule));
    fixture.panel->SetIntelligentEventID(7);
    fixture.host.show();
    ASSERT_TRUE(fixture.panel->OpenPlayback(Request(600), true));
    fixture.panel->Bottom().SpeedUp();
    QCoreApplication::processEvents();
    const QImage image = fixture.panel->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(2, 2), image.pixel(image.width() / 2, image.height() - 25));  // frame and bar drawn
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/playback_panel_dpr%1.png").arg(image.devicePixelRatio()));
    }
}

}  // namespace playbacktest

namespace playbacktest {

// The logged-in user's row (backup right as given), or none.
void SeedUser(CDataStore& store, int32_t number, int backup)
{
    CTBLUser user;
    user.SetNo(number);
    user.SetId("operator" + std::to_string(number));
    user.SetBackup(backup);
    ASSERT_TRUE(store.AddEntity(user));
}

void LogIn(int32_t number)
{
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.LoginUserNo = number; });
}

}  // namespace playbacktest

TEST(PlaybackPanelTest, DownloadVideoNeedsTheLoggedInUsersExportRightAndHandsTheCameraAndRangeToTheExportHook)
{
    struct Case {
        const char* name;
        bool request;
        int32_t loggedIn;  // users 5 (may export) and 6 (may not) exist
        bool exported;
        bool refused;  // text 365 shown
    };
    const Case cases[] = {
        {"no request", false, 5, false, false},
        {"unknown user", true, 9, false, false},
        {"no export right", true, 6, false, true},
        {"export right", true, 5, true, false},
    };
    for (const Case& c : cases) {
        playbacktest::PanelFixture fixture;
        playbacktest::SeedUser(fixture.store, 5, 1);
        playbacktest::SeedUser(fixture.store, 6, 0);
        playbacktest::LogIn(c.loggedIn);
        std::vector<std::string> messages;
        int32_t exported = 0;
        SystemTime from{}, to{};
        CPBVideoPanel::DownloadVideoHook() = [&](QWidget*, int32_t cameraNo, const SystemTime& f,
                                                 const SystemTime& t) {
            exported = cameraNo;
            from = f;
            to = t;
        };
        fixture.panel->m_showMessage = [&](const std::string& text) { messages.push_back(text); };
        if (c.request) {
            ASSERT_TRUE(fixture.panel->OpenPlayback(playbacktest::Request(60), false));
        }
        // The bar's download button.
        fixture.panel->Bottom().Publish("DOWNLOAD_CLICKED", 0, 0);
        EXPECT_EQ(exported, c.exported ? 11 : 0) << c.name;
        EXPECT_EQ(messages, c.refused ? std::vector<std::string>{LangText(365)} : std::vector<std::string>{})
            << c.name;
        if (c.exported) {
            EXPECT_TRUE(SystemTimeEqual(from, playbacktest::At(10, 0, 0)));
            EXPECT_EQ(SystemTimeDiffMs(to, from), 60000);
        }
        CPBVideoPanel::DownloadVideoHook() = nullptr;
    }
    playbacktest::LogIn(-1);
}

TEST(PlaybackPanelTest, AnEventMetaKeyHoldsPlayingUntilItsRecordIsLoaded)
{
    playbacktest::PanelFixture fixture;
    CPBVideoPanel& panel = *fixture.panel;
    playbacktest::CFakePlayer& player = *fixture.player;
    const _EVENT_KEY key(0, 41, playbacktest::At(10, 0, 2), 7);

    // Armed: the record is asked for and nothing plays until the player has it.
    panel.SetEventMetaKey(key);
    ASSERT_TRUE(panel.OpenPlayback(playbacktest::Request(60), true));
    ASSERT_EQ(player.eventMetaAsked.size(), 1u);
    EXPECT_EQ(player.eventMetaAsked[0].device, 41);
    EXPECT_TRUE(SystemTimeEqual(player.eventMetaAsked[0].detected, playbacktest::At(10, 0, 2)));
    EXPECT_EQ(player.eventMetaAsked[0].sync, 7);
    EXPECT_TRUE(panel.IsWaitingForEventMeta());
    QTest::qWait(350);
    EXPECT_TRUE(player.plays.empty());
    player.eventMetaDone = true;
    ASSERT_TRUE(playbacktest::WaitFor([&] { return !player.plays.empty(); }));
    EXPECT_TRUE(SystemTimeEqual(player.plays[0].time, playbacktest::At(10, 0, 2)));  // at the event
    EXPECT_FALSE(panel.IsWaitingForEventMeta());
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePlaying);

    // A key set for the next event survives the close of the one playing.
    panel.SetEventMetaKey(key);
    ASSERT_TRUE(panel.OpenPlayback(playbacktest::Request(90), false));
    EXPECT_EQ(player.eventMetaAsked.size(), 2u);
    EXPECT_TRUE(panel.IsWaitingForEventMeta());
    EXPECT_EQ(player.plays.size(), 1u);

    // Closed while waiting: the wait ends, and the next playback without a key plays at once, once.
    ASSERT_TRUE(panel.ClosePlayback());
    EXPECT_FALSE(panel.IsWaitingForEventMeta());
    ASSERT_TRUE(panel.OpenPlayback(playbacktest::Request(60), false));
    EXPECT_EQ(player.eventMetaAsked.size(), 2u);
    ASSERT_EQ(player.plays.size(), 2u);
    EXPECT_TRUE(SystemTimeEqual(player.plays[1].time, playbacktest::At(10, 0, 0)));
    player.eventMetaDone = true;
    QTest::qWait(300);
    EXPECT_EQ(player.plays.size(), 2u);
}

TEST(PlaybackPanelTest, OpenPlaybackAtStartsAtTheEventAndRefusesANegativeKey)
{
    playbacktest::PanelFixture fixture;
    const PB_PLAY_PARM request = playbacktest::Request(60);
    EXPECT_FALSE(fixture.panel->OpenPlaybackAt({-1, 41}, request.start, request.end, request.eventTime, {}));
    EXPECT_FALSE(fixture.panel->OpenPlaybackAt({0, -1}, request.start, request.end, request.eventTime, {}));
    EXPECT_TRUE(fixture.player->plays.empty());
    ASSERT_TRUE(fixture.panel->OpenPlaybackAt({0, 41}, request.start, request.end, request.eventTime, {}));
    ASSERT_EQ(fixture.player->plays.size(), 1u);
    EXPECT_TRUE(SystemTimeEqual(fixture.player->plays[0].time, playbacktest::At(10, 0, 2)));
}

TEST(PlaybackPanelTest, TheDeviceNameIsTheStoredIntelligentEventsName)
{
    playbacktest::PanelFixture fixture;
    CTBLQelIntelligentEvent rule;
    rule.SetQelIntelligentEventID(7);
    rule.SetNameColumn("Loitering");
    ASSERT_TRUE(fixture.store.AddEntity(rule));
    struct Case {
        int32_t id;
        std::string name;
    };
    const Case cases[] = {{0, LangText(314)}, {7, "Loitering"}, {8, LangText(314)}};
    for (const Case& c : cases) {
        fixture.panel->SetIntelligentEventID(c.id);
        EXPECT_EQ(fixture.panel->GetDeviceName(), c.name) << c.id;
    }
}

TEST(PlaybackPanelTest, CreateGivesThePlayerThisComputersSettingsBeforeItOpens)
{
    struct Case {
        bool doSync;
        bool showConfidence;
        bool showTrackID;
    };
    const LocalInfoValues saved = *CGlobalLocalInfo::GetInstance().Values();
    for (const Case& c : {Case{false, true, true}, Case{true, false, false}, Case{true, true, false}}) {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.DoSync = c.doSync;
            v.ShowConfidence = c.showConfidence;
            v.ShowTrackID = c.showTrackID;
        });
        playbacktest::PanelFixture fixture;
        const PBPlayerSettings& given = fixture.player->settings;
        EXPECT_TRUE(fixture.player->settingsBeforeOpen);
        EXPECT_TRUE(fixture.player->open);
        EXPECT_EQ(given.doSync, c.doSync);
        EXPECT_EQ(given.showConfidence, c.showConfidence);
        EXPECT_EQ(given.showTrackID, c.showTrackID);
        EXPECT_EQ(given.decoderName, CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetHWCodecName());
        EXPECT_EQ(given.faceStore, &CDBStore::GetInstance().GetFRClientDataStore());
        // The recorded cell shows its name and its recorded time.
        EXPECT_EQ(fixture.panel->Area()->GetDisplay().Layout().GetOptions() & 0x6u, 0x6u);
    }
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v = saved; });
}

// Closing the playback, or a step to another picture, leaves none of the analytics the player drew on the wall.
TEST(PlaybackPanelTest, ClosingThePlaybackOrSteppingClearsTheAnalyticsLeftOnTheWall)
{
    const std::pair<const char*, std::function<void(CPBVideoPanel&)>> cases[] = {
        {"close", [](CPBVideoPanel& panel) { ASSERT_TRUE(panel.ClosePlayback()); }},
        {"step forward", [](CPBVideoPanel& panel) { panel.Step(1); }},
        {"step back", [](CPBVideoPanel& panel) { panel.Step(-1); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        playbacktest::PanelFixture fixture;
        ASSERT_TRUE(fixture.panel->OpenPlayback(playbacktest::Request(60), false));
        // The player drew records of the event on the wall's channels.
        auto record = std::make_shared<CQelMeta>();
        record->items.push_back(QelMetaObject{});
        CD3Display& display = fixture.panel->Area()->GetDisplay();
        for (int channel : {0, 5}) {
            display.SetObjectMeta(channel, record);
            display.SetCountMeta(channel, record);
            display.SetFaceMeta(channel, record);
        }
        ASSERT_EQ(display.Layout().HasAnalyticsRecord(0, 0), 1);
        act(*fixture.panel);
        for (int channel : {0, 5}) {
            for (int slot : {0, 1, 2}) {
                EXPECT_EQ(display.Layout().HasAnalyticsRecord(channel, slot), 0) << channel << " " << slot;
            }
        }
    }
}

TEST(PlaybackPanelTest, ThePauseKeyRemembersAndResumeOnlyPlaysWhatWasPlaying)
{
    struct Case {
        bool playing;
        bool resumePlay;
        bool playsAgain;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        playbacktest::PanelFixture fixture;
        CPBVideoPanel& panel = *fixture.panel;
        ASSERT_TRUE(panel.OpenPlayback(playbacktest::Request(60), false));
        if (!c.playing) {
            panel.Pause(false);
        }
        panel.TogglePauseByShortcut();
        EXPECT_FALSE(fixture.player->active);
        EXPECT_EQ(panel.GetRememberedPlayState(), c.playing ? CPBVideoPanel::kStatePlaying : CPBVideoPanel::kStatePaused);
        EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePaused);
        EXPECT_FALSE(panel.Bottom().IsPlaying());
        panel.Bottom().Slider().SetPosition(25);
        const size_t plays = fixture.player->plays.size();
        panel.Resume(c.resumePlay);
        EXPECT_TRUE(fixture.player->active);
        EXPECT_EQ(fixture.player->plays.size(), plays + (c.playsAgain ? 1 : 0)) << c.playing << c.resumePlay;
        EXPECT_EQ(panel.GetPlayState(), c.playsAgain ? CPBVideoPanel::kStatePlaying : CPBVideoPanel::kStatePaused);
        if (c.playsAgain) {
            EXPECT_TRUE(SystemTimeEqual(fixture.player->plays.back().time, playbacktest::At(10, 0, 25)));
        }
    }
}

TEST(PlaybackPanelTest, TheReportButtonReportsTheRequestsDeviceOrSaysThereIsNoEvent)
{
    playbacktest::PanelFixture fixture;
    std::vector<std::string> messages;
    std::vector<int32_t> reported;
    fixture.panel->m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    fixture.panel->m_reportRisk = [&](int32_t device) {
        reported.push_back(device);
        return true;
    };
    fixture.panel->Bottom().Publish("REPORT_CLICKED", 0, 0);
    EXPECT_EQ(messages, std::vector<std::string>{LangText(333)});
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(fixture.panel->OpenPlayback(playbacktest::Request(60), false));
    fixture.panel->Bottom().Publish("REPORT_CLICKED", 0, 0);
    EXPECT_EQ(reported, std::vector<int32_t>{41});
    EXPECT_EQ(messages.size(), 1u);
}

TEST(PlaybackPanelTest, WithoutAPictureNoSnapshotIsSavedAndNothingIsAsked)
{
    playbacktest::PanelFixture fixture;
    ASSERT_TRUE(fixture.panel->OpenPlayback(playbacktest::Request(60), false));
    int asked = 0;
    CLayoutOutputArea::SetMessageBoxHook([&](const std::string&, const std::string&, int) { return ++asked; });
    uitest::CFileDialogAnswer dialogs;
    EXPECT_FALSE(fixture.panel->Snapshot(false));
    EXPECT_FALSE(fixture.panel->Snapshot(true));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialogs.Count(), 0);
    CLayoutOutputArea::SetMessageBoxHook(nullptr);
}

namespace playbacktest {

// What a play searcher was asked for an event lookup, and whether it has run it.
struct EventLookups {
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> asked;  // (device, sync point)
    std::atomic<bool> done{true};
};

class CLookupSearcher : public CNullMetaSearcherPlay {
public:
    explicit CLookupSearcher(EventLookups& lookups) : m_lookups(lookups) {}
    void RequestEventMeta(int32_t qelDeviceID, const SystemTime&, int32_t syncPoint) override
    {
        std::lock_guard guard(m_lookups.lock);
        m_lookups.asked.emplace_back(qelDeviceID, syncPoint);
        m_lookups.done = false;
    }
    bool IsEventMetaDone() const override { return m_lookups.done.load(); }

private:
    EventLookups& m_lookups;
};

}  // namespace playbacktest

TEST(PlaybackPanelTest, TheEnginesPlayerHandsTheEventLookupToItsSearcherAndIsDoneOnlyAfterIt)
{
    playbacktest::EventLookups lookups;
    CSyncPlayerPB::SetSearcherFactory(
        [&lookups] { return std::make_unique<playbacktest::CLookupSearcher>(lookups); });
    std::unique_ptr<IPBPanelPlayer> player = MakeSyncPlayerPB(nullptr);
    CSyncPlayerPB::SetSearcherFactory(nullptr);
    EXPECT_TRUE(player->IsEventMetaDone());
    player->RequestEventMeta(41, playbacktest::At(10, 0, 2), 7);
    EXPECT_FALSE(player->IsEventMetaDone());  // at once, before the control thread has handed it on
    ASSERT_TRUE(playbacktest::WaitFor([&] {
        std::lock_guard guard(lookups.lock);
        return !lookups.asked.empty();
    }));
    EXPECT_FALSE(player->IsEventMetaDone());
    {
        std::lock_guard guard(lookups.lock);
        EXPECT_EQ(lookups.asked, (std::vector<std::pair<int32_t, int32_t>>{{41, 7}}));
    }
    // The control thread counts the lookup as handed on just after the searcher has it.
    lookups.done = true;
    EXPECT_TRUE(playbacktest::WaitFor([&] { return player->IsEventMetaDone(); }));
    player.reset();

    // The program's stored-overlay searcher that never started (no metadata storage) has nothing to wait for.
    CStoredOverlaySearcher idle(nullptr);
    idle.RequestEventMeta(41, playbacktest::At(10, 0, 2), 7);
    EXPECT_TRUE(idle.IsEventMetaDone());
}
