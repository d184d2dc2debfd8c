// The monitor controller: both monitors made and shown, the monitoring-group filter, the automatic log-off with
// the re-login, the exit routine, the restart box, a reconnect, the map program's target, the start-up search, and
// the hand-off of live analytics records while the monitors open and close.

#include "AppTestSupport.h"
#include "HostilePeer.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "XkbTestSupport.h"
#include "XvfbRunner.h"

#include "analytics/records/VAR.h"
#include "app/AppExecuterRegistry.h"
#include "app/CenterMonitorController.h"
#include "app/ClientMessages.h"
#include "app/DlgLogin.h"
#include "core/FileUtil.h"
#include "core/StringCipher.h"
#include "core/SystemTime.h"
#include "display/qt/tests/TsanQt.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/tests/MapProgramFixture.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/servers/TBLXUN.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/HookManager.h"
#include "ui/windows/WMManager.h"

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using namespace apptest;

namespace controllertest {

// The application around the controller: a store in memory, a login that takes the password "right", scripted
// answers of the login dialog (none: cancel), and counters of what the controller asked.
class FakeHost : public IControllerHost {
public:
    FakeHost() { RegisterTableEntities(); }
    IDataStore& GetMainStore() override { return store; }
    void ClearMainStore() override { ++clears; }
    void ClearFaceStore() override { ++faceClears; }
    void SetRestart(bool value) override { restart = value; }
    bool IsRestart() const override { return restart; }
    bool RunLoginDialog(LoginDialogValues& values) override
    {
        ++dialogs;
        lockedID = values.lockLoginID;
        if (answers.empty() || !answers.front()) {
            if (!answers.empty()) {
                answers.pop_front();
            }
            return false;
        }
        values.password = *answers.front();
        answers.pop_front();
        return true;
    }
    bool Login(const std::string&, uint16_t, const std::string&, const std::string& password) override
    {
        ++logins;
        return password == "right";
    }
    bool InitDatabase(const std::string&, uint16_t, const std::string&, const std::string&) override
    {
        ++initAttempts;
        {
            std::lock_guard guard(lock);
            attemptTimes.push_back(std::chrono::steady_clock::now());
        }
        if (initDelay.count() > 0) {
            std::this_thread::sleep_for(initDelay);
        }
        return initResult;
    }
    std::function<void()> ReadMainStoreAgain() override
    {
        if (readDelay.count() > 0) {
            std::this_thread::sleep_for(readDelay);
        }
        return IControllerHost::ReadMainStoreAgain();
    }
    std::string GetPlainPassword() override { return "right"; }
    std::string GetServerPassword() override { return "right"; }
    IQelMetaStorage* GetMetaStorage() override { return nullptr; }
    std::string GetOwnAddress() override { return "127.0.0.1"; }
    void StartCompletedEventPublisher(const std::string&) override { ++publisherStarts; }
    void StopCompletedEventPublisher() override {}
    void QuitLoop() override { ++quits; }

    CDataStore store;
    std::deque<std::optional<std::string>> answers;
    bool restart = false;
    bool lockedID = false;
    bool initResult = true;
    std::chrono::milliseconds initDelay{0};  // a slow server: each attempt takes this long
    std::chrono::milliseconds readDelay{0};  // a slow database: reading the tables again takes this long
    int dialogs = 0;
    int logins = 0;
    int clears = 0;
    int faceClears = 0;
    int initAttempts = 0;
    // When each reconnect attempt started (attempts run on workers).
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> attemptTimes;
    int publisherStarts = 0;
    int quits = 0;
};

void SetAppSettings(const std::function<void(CAppSettings&)>& change)
{
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& values) { change(values.AppSettings); });
}

// A left click on the window, as the window system gives it.
void ClickWindow(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
}

std::shared_ptr<CVAR> Record(int32_t camera, const std::string& time)
{
    auto record = std::make_shared<CVAR>();
    record->m_nCameraID = camera;
    record->m_nQelDeviceID = 1;
    record->SetTime(time);
    return record;
}

}  // namespace controllertest

using namespace controllertest;

class MonitorControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        records = UseTestEventMonitor();
        UseMonitorRects("", MonitorRect{20, 20, 1300, 790, false}, MonitorRect{40, 40, 1320, 810, false});
        host = std::make_shared<FakeHost>();
        SetAppSettings([](CAppSettings& s) {
            s.EnableAutoLogoff = false;
            s.LoginEnd = false;
            s.AutoLogoffTimeoutSeconds = 60;
        });
    }
    void TearDown() override
    {
        SetAppSettings([](CAppSettings& s) {
            s.EnableAutoLogoff = false;
            s.LoginEnd = false;
            s.AutoLogoffTimeoutSeconds = 60;
        });
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
            v.StartUpEventSearchPeriods = 0;
            v.StartUpEventSearchWaitSeconds = 60;
        });
    }

    std::unique_ptr<CCenterMonitorController> MakeController()
    {
        auto controller = std::make_unique<CCenterMonitorController>(host);
        controller->SetAnalyticsOpener([](CLiveAnalyticsAdapter&) { return false; });
        return controller;
    }

    std::shared_ptr<EventMonitorRecords> records;
    std::shared_ptr<FakeHost> host;
};

TEST_F(MonitorControllerTest, StartUpShowsBothMonitorsAndStartsThePublisher)
{
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    ASSERT_NE(controller->GetEventMonitor(), nullptr);
    EXPECT_TRUE(controller->GetEventMonitor()->isVisible());
    EXPECT_TRUE(controller->GetDetailMonitor()->isVisible());
    EXPECT_EQ(controller->GetDetailMonitor()->GetCurrentArea(), 0);
    EXPECT_EQ(host->publisherStarts, 1);
    // The hub messages reach the controller: the monitors' question is answered.
    bool active = true;
    CWMManagerEx::GetInstance()->SendToAll(UM_QUERY_MONITOR_ACTIVE, reinterpret_cast<uintptr_t>(&active), 0);
    EXPECT_EQ(active, controller->IsMonitorActive());
    controller->Close();
    EXPECT_EQ(controller->GetEventMonitor(), nullptr);
}

TEST_F(MonitorControllerTest, WithoutAnEventMonitorTheStartUpFails)
{
    CCenterMonitorController::SetEventMonitorFactory(nullptr);
    auto controller = MakeController();
    EXPECT_FALSE(controller->Create());
}

TEST_F(MonitorControllerTest, MonitoringGroupFilterTable)
{
    // Group 1 holds cameras 5 and 7; its subgroup 2 holds camera 8; group 3 is empty.
    for (int32_t key : {5, 7, 8, 9}) {
        CTBLCamera camera;
        camera.SetNo(key);
        ASSERT_TRUE(host->store.AddEntity(camera));
    }
    const struct {
        int32_t no, parent;
    } groups[] = {{1, 0}, {2, 1}, {3, 0}};
    for (const auto& g : groups) {
        CTBLCameraGroup group;
        group.SetNo(g.no);
        group.SetParentNo(g.parent);
        ASSERT_TRUE(host->store.AddEntity(group));
    }
    for (const auto& [group, camera] : std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {1, 7}, {2, 8}}) {
        CTBLCameraList member;
        member.SetCameraGroupNo(group);
        member.SetCameraNo(camera);
        ASSERT_TRUE(host->store.AddEntity(member));
    }
    auto controller = MakeController();
    const struct {
        std::vector<int32_t> groups;
        bool active;
        std::vector<int32_t> pass;
        std::vector<int32_t> drop;
    } cases[] = {
        {{1}, true, {5, 7, 8}, {9}},
        {{}, false, {5, 7, 8, 9}, {}},
        {{1}, false, {5, 7, 8, 9}, {}},
        {{3}, true, {}, {5, 7, 8, 9}},
        {{99, 2}, true, {8}, {5, 7, 9}},  // a group that does not exist is skipped
    };
    for (const auto& c : cases) {
        controller->OnMonitoringGroupsChanged(c.groups, c.active);
        for (int32_t camera : c.pass) {
            EXPECT_TRUE(controller->Accept(*Record(camera, "t"))) << camera;
        }
        for (int32_t camera : c.drop) {
            EXPECT_FALSE(controller->Accept(*Record(camera, "t"))) << camera;
        }
    }
    // The tool bar's post reaches the handler.
    const std::vector<int32_t> list = {2};
    CWMManagerEx::GetInstance()->PostToAll(UM_MONITORING_GROUPS_CHANGED, reinterpret_cast<uintptr_t>(&list), 1);
    ASSERT_TRUE(controller->Create());
    QTest::qWait(50);
    EXPECT_TRUE(controller->IsGroupFilterActive());
    EXPECT_EQ(controller->GetGroupFilter(), (std::set<int32_t>{8}));
}

TEST_F(MonitorControllerTest, AutomaticLogOffDisablesBothMonitorsAndTheReloginEnablesThem)
{
    SetAppSettings([](CAppSettings& s) {
        s.EnableAutoLogoff = true;
        s.AutoLogoffTimeoutSeconds = 2;
    });
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    CBaseMonitor* eventMonitor = controller->GetEventMonitor();
    CBaseMonitor* detailMonitor = controller->GetDetailMonitor();
    CHubRecorder hub({UM_AUTO_LOGOFF, UM_USER_RESUMED});

    // Keys alone do not count as activity.
    const auto start = std::chrono::steady_clock::now();
    while (!controller->IsSuspended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
        QTest::keyClick(eventMonitor, Qt::Key_A);
        QTest::qWait(100);
    }
    ASSERT_TRUE(controller->IsSuspended());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_FALSE(eventMonitor->isEnabled());
    EXPECT_FALSE(detailMonitor->isEnabled());
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_AUTO_LOGOFF}));

    // A wrong password, then the operator gives up: still logged off, both monitors disabled.
    host->answers = {std::string("wrong"), std::nullopt};
    ClickWindow(*eventMonitor);
    QTest::qWait(100);
    EXPECT_EQ(host->dialogs, 2);
    EXPECT_TRUE(host->lockedID);
    EXPECT_EQ(host->logins, 1);
    EXPECT_TRUE(controller->IsSuspended());
    EXPECT_FALSE(eventMonitor->isEnabled());
    EXPECT_FALSE(controller->IsReloginPending());

    // The next click on the detail monitor offers the re-login again; the right password resumes.
    host->answers = {std::string("right")};
    ClickWindow(*detailMonitor);
    QTest::qWait(100);
    EXPECT_EQ(host->dialogs, 3);
    EXPECT_FALSE(controller->IsSuspended());
    EXPECT_TRUE(eventMonitor->isEnabled());
    EXPECT_TRUE(detailMonitor->isEnabled());
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_AUTO_LOGOFF, UM_USER_RESUMED}));
    controller->Close();
}

TEST_F(MonitorControllerTest, WhileLoggedOffAClickElsewhereOpensNoRelogin)
{
    SetAppSettings([](CAppSettings& s) {
        s.EnableAutoLogoff = true;
        s.AutoLogoffTimeoutSeconds = 60;
    });
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    controller->SetLastInputMs(0);  // long idle
    controller->CheckIdle();
    ASSERT_TRUE(controller->IsSuspended());
    QWidget other;
    other.resize(300, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ClickWindow(other);
    QTest::qWait(50);
    EXPECT_EQ(host->dialogs, 0);
    controller->Close();
}

// The idle watch takes the program's input through the hook manager under its two names while the automatic
// log-off is on: a subscriber's call counts as activity; switched off in the settings, or with the controller
// closed, the mouse hook is gone and nothing counts any more.
TEST_F(MonitorControllerTest, TheIdleWatchListensThroughTheHookManagerWhileTheLogOffIsOn)
{
    SetAppSettings([](CAppSettings& s) { s.EnableAutoLogoff = true; });
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    // A mouse move as the hook manager hands it to its subscribers: activity or not.
    const auto moveCounts = [&] {
        controller->SetLastInputMs(0);
        CHookManager::MouseHookProc(0, kHookMouseMove, HookMouseRecord{});
        return controller->GetLastInputMs() > 0;
    };
    const auto saveLogOff = [](bool on) {
        SetAppSettings([on](CAppSettings& s) { s.EnableAutoLogoff = on; });
        CWMManagerEx::GetInstance()->SendToAll(UM_SETTINGS_CHANGED, 0, 0);
    };
    EXPECT_TRUE(CHookManager::IsMouseHookInstalled());
    EXPECT_TRUE(CHookManager::IsKeyboardHookInstalled());
    EXPECT_TRUE(moveCounts());

    saveLogOff(false);
    EXPECT_FALSE(CHookManager::IsMouseHookInstalled());
    EXPECT_FALSE(moveCounts());

    saveLogOff(true);
    EXPECT_TRUE(CHookManager::IsMouseHookInstalled());
    EXPECT_TRUE(moveCounts());
    controller->Close();
    EXPECT_FALSE(CHookManager::IsMouseHookInstalled());
}

TEST_F(MonitorControllerTest, ExitWithTheLoginEndPasswordCancelledKeepsTheProgramRunning)
{
    SetAppSettings([](CAppSettings& s) { s.LoginEnd = true; });
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    host->answers = {std::nullopt};
    CWMManagerEx::GetInstance()->SendToAll(UM_EXIT_REQUEST, 0, 0);
    EXPECT_EQ(host->dialogs, 1);
    EXPECT_EQ(host->quits, 0);
    EXPECT_FALSE(controller->IsExited());
    EXPECT_TRUE(controller->GetEventMonitor()->isVisible());

    host->answers = {std::string("right")};
    EXPECT_TRUE(controller->ExitApplication());
    EXPECT_EQ(host->quits, 1);
    EXPECT_TRUE(controller->IsExited());
}

TEST_F(MonitorControllerTest, TheRestartBoxCountsDownTenSecondsAndEndsWithoutAskingThePassword)
{
    SetAppSettings([](CAppSettings& s) { s.LoginEnd = true; });
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    std::vector<std::string> countdown;
    std::function<void()> watch = [&] {
        if (auto* box = FindVisible<CDlgMessageBox>()) {
            const std::string last = box->Lines().empty() ? "" : box->Lines().back();
            if (countdown.empty() || countdown.back() != last) {
                countdown.push_back(last);
            }
        }
        if (!controller->IsExited()) {
            Later(200, watch);
        }
    };
    Later(50, watch);
    const auto start = std::chrono::steady_clock::now();
    CWMManagerEx::GetInstance()->SendToAll(UM_RESTART_APPLICATION, 1, 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(9500));
    EXPECT_LE(elapsed, std::chrono::milliseconds(13000));
    EXPECT_TRUE(host->restart);
    EXPECT_EQ(host->dialogs, 0);  // no password at a restart
    EXPECT_EQ(host->quits, 1);
    // The countdown line changed every second.
    EXPECT_GE(countdown.size(), 8u) << ::testing::PrintToString(countdown);
}

// A reconnect that fails eleven times, its attempts spaced by pauses that double up to the longest, asks for the
// restart once and leaves the analytics and the status watch stopped for it.
TEST_F(MonitorControllerTest, AReconnectThatFailsElevenTimesAsksForARestart)
{
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    // The program's pauses (1 s doubling to 4 s) scaled down twenty times.
    controller->SetReconnectPauses(CCenterMonitorController::kFirstReconnectPauseMs / 20,
                                   CCenterMonitorController::kLongestReconnectPauseMs / 20);
    host->initResult = false;
    host->initDelay = std::chrono::milliseconds(80);
    CHubRecorder hub({UM_RELOAD_CONFIGURATION, UM_CONFIGURATION_RELOADED, UM_RESTART_APPLICATION});
    // Handled on the user-interface thread, whatever thread asks.
    std::thread checker([&] { controller->OnApplyChangedSettings(1); });
    checker.join();
    // The restart box would hold the test ten seconds: the restart message is answered by the recorder only.
    CWMManagerEx::GetInstance()->Unregister(controller.get());
    CHeartbeat heartbeat;
    // Eleven attempts and a waiting window of half a second: a loaded machine needs a while.
    for (int i = 0; i < 500 && hub.Seen().size() < 2; ++i) {
        QTest::qWait(20);
    }
    QTest::qWait(200);
    EXPECT_EQ(host->initAttempts, CCenterMonitorController::kReconnectAttempts);
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION}));
    EXPECT_EQ(host->clears, 1);
    {
        // Each attempt began one attempt (80 ms) and a pause after the one before: 50, 100, then 200 ms.
        std::lock_guard guard(host->lock);
        ASSERT_EQ(host->attemptTimes.size(), static_cast<size_t>(CCenterMonitorController::kReconnectAttempts));
        for (size_t i = 1; i < host->attemptTimes.size(); ++i) {
            const auto pause = std::chrono::milliseconds(std::min<int>(50 << (i - 1), 200));
            EXPECT_GE(host->attemptTimes[i] - host->attemptTimes[i - 1], host->initDelay + pause) << i;
        }
    }
    EXPECT_FALSE(controller->IsAnalyticsStarted());
    EXPECT_FALSE(controller->GetXunStatusHandler().IsRunning());
    // Eleven slow attempts on this thread would hold it 880 ms; the waiting window and the stopped threads
    // alone take up to a few hundred on a machine busy with other tests.
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);

    // Nobody ended the program here: a change of all tables that comes later only reloads.
    hub.Clear();
    controller->OnApplyChangedSettings(0);
    for (int i = 0; i < 500 && hub.Seen().empty(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_CONFIGURATION_RELOADED}));
    EXPECT_EQ(host->clears, 2);
    EXPECT_TRUE(controller->GetXunStatusHandler().IsRunning());
}

// A thousand changes of all tables from the database checker's thread: one reload runs and one more waits for
// it, whatever else comes meanwhile, and the user-interface thread keeps answering while the reload reads a slow
// database.
TEST_F(MonitorControllerTest, ChangesWhileAReloadRunsMakeOneMoreReload)
{
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    host->readDelay = std::chrono::milliseconds(uitest::kGuardedWaitMs);
    CHubRecorder hub({UM_CONFIGURATION_RELOADED});
    CHeartbeat heartbeat;
    std::thread checker([&] {
        for (int i = 0; i < 1000; ++i) {
            controller->OnApplyChangedSettings(0);
        }
    });
    checker.join();
    for (int i = 0; i < 500 && hub.Seen().empty(); ++i) {
        QTest::qWait(20);
    }
    QTest::qWait(1000);
    EXPECT_GE(hub.Seen().size(), 1u);
    EXPECT_LE(hub.Seen().size(), 2u);
    EXPECT_EQ(host->clears, static_cast<int>(hub.Seen().size()));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_TRUE(controller->GetXunStatusHandler().IsRunning());
}

TEST(MonitorControllerGisTest, TargetAndAction)
{
    EXPECT_EQ(CCenterMonitorController::GetGisTarget("", 0), (std::pair<std::string, uint16_t>{"127.0.0.1", 82}));
    EXPECT_EQ(CCenterMonitorController::GetGisTarget("10.1.2.3", 8082),
              (std::pair<std::string, uint16_t>{"10.1.2.3", 8082}));
    EXPECT_EQ(CCenterMonitorController::MakeGisSelectAction(7), "ActionType=SelectCamera&Camera=7");
}

TEST_F(MonitorControllerTest, GisSelectSendsOnlyForACameraOnTheMap)
{
    CTBLCamera placed;
    placed.SetNo(3);
    placed.SetGisLatitude("37.5");
    placed.SetGisLongitude("127.0");
    ASSERT_TRUE(host->store.AddEntity(placed));
    CTBLCamera unplaced;
    unplaced.SetNo(4);
    ASSERT_TRUE(host->store.AddEntity(unplaced));
    auto controller = MakeController();
    // The map program answers slowly: the action waits for it beside the user-interface thread.
    std::mutex lock;
    std::vector<std::string> sent;
    controller->SetGisActionSender([&](const std::string& address, uint16_t port, const std::string& action) {
        std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs));
        std::lock_guard guard(lock);
        sent.push_back(address + ":" + std::to_string(port) + " " + action);
    });
    const auto sentSoFar = [&] {
        std::lock_guard guard(lock);
        return sent;
    };
    CHeartbeat heartbeat;
    controller->OnGisSelectCamera(true, 4);
    controller->OnGisSelectCamera(true, 99);
    controller->OnGisSelectCamera(true, 3);
    EXPECT_TRUE(sentSoFar().empty());
    ASSERT_TRUE(uitest::WaitFor([&] { return !sentSoFar().empty(); }, 20000));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_EQ(sentSoFar(), (std::vector<std::string>{"127.0.0.1:82 ActionType=SelectCamera&Camera=3"}));
    // A request still waiting when the controller closes is dropped.
    controller->OnGisSelectCamera(true, 3);
    controller->OnGisSelectCamera(true, 3);
    controller->Close();
    EXPECT_LE(sentSoFar().size(), 2u);
}

// Whether the first window is above the second in the X server's stacking order.
bool StackedAbove(const QWidget& upper, const QWidget& lower)
{
    const std::vector<uint64_t> order = StackingOrder();
    const auto up = std::find(order.begin(), order.end(), static_cast<uint64_t>(upper.winId()));
    const auto low = std::find(order.begin(), order.end(), static_cast<uint64_t>(lower.winId()));
    return up != order.end() && low != order.end() && up > low;
}

// A deselect on the map (the map program, started as the program starts it, gives the focus back): the client's
// main window, the event monitor, comes to the front of the window that took it meanwhile and is the active
// window again; the map program is not asked to hide.
TEST(UnderXvfb, ADeselectOnTheMapBringsTheClientsMainWindowToTheFront)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    zemtest::TempDir dir;
    mgmttest::MapProgram map(dir.Path());
    ASSERT_TRUE(map.Start());
    CreateAppExecuterRegistry();
    RegisterAppExecuter(CCenterMonitorController::kGisProgram, map.Executer());
    UseTestEventMonitor();
    UseMonitorRects("", MonitorRect{20, 20, 620, 470, false}, MonitorRect{660, 20, 1260, 470, false});
    CCenterMonitorController controller(std::make_shared<FakeHost>());
    controller.SetAnalyticsOpener([](CLiveAnalyticsAdapter&) { return false; });
    ASSERT_TRUE(controller.Create());
    QWidget* main = controller.GetMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(uitest::WaitFor([&] { return main->windowHandle()->isExposed() && main->isActiveWindow(); }, 5000));

    // Another window over the monitors takes the front and the focus, as the map program's does.
    QWidget other(nullptr, Qt::Window | Qt::FramelessWindowHint);
    other.setGeometry(0, 0, 1280, 500);
    other.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return other.windowHandle()->isExposed(); }, 5000));
    other.raise();
    other.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return other.isActiveWindow() && StackedAbove(other, *main); }, 5000));

    CWMManagerEx::GetInstance()->SendToAll(UM_GIS_SELECT_CAMERA, 0, 0);
    EXPECT_TRUE(uitest::WaitFor([&] { return main->isActiveWindow() && StackedAbove(*main, other); }, 5000));
    EXPECT_EQ(map.ReadLog().find("\"hide\""), std::string::npos);
    controller.Close();
    StopAppExecuters();
}

TEST_F(MonitorControllerTest, TheStartUpSearchSendsEachEventBeforeTheAnalyticsOpen)
{
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.StartUpEventSearchPeriods = 600; });
    auto controller = MakeController();
    std::vector<std::string> order;
    controller->SetStartupSearch([](int periods, const std::atomic<bool>&) {
        EXPECT_EQ(periods, 600);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // a slow analytics database
        return std::vector<std::shared_ptr<CVAR>>{Record(1, "20260302100000123_0"), Record(1, "20260302100001000_2"),
                                                  Record(2, "20260302100002000_0")};
    });
    controller->SetAnalyticsOpener([&](CLiveAnalyticsAdapter&) {
        order.push_back("open");
        return false;
    });
    class Receiver : public QObject {
    public:
        explicit Receiver(std::vector<std::string>& seen) : m_seen(seen) {}

    protected:
        bool event(QEvent* event) override
        {
            if (CHubEvent* hub = CHubEvent::From(event)) {
                const auto* message = reinterpret_cast<const VAREventMessage*>(hub->WParam());
                m_seen.push_back(message->m_pVAR->GetTimeText() + " dup " + std::to_string(message->m_key.m_nNumber) +
                                 " ms " + std::to_string(message->m_key.m_stDetected.wMilliseconds));
                return true;
            }
            return QObject::event(event);
        }

    private:
        std::vector<std::string>& m_seen;
    } receiver(order);
    CWMManagerEx::GetInstance()->Register(&receiver, UM_STARTUP_EVENT);
    CHeartbeat heartbeat;
    ASSERT_TRUE(controller->Create());
    EXPECT_EQ(order, (std::vector<std::string>{"20260302100000123_0 dup 0 ms 123", "20260302100001000_2 dup 2 ms 0",
                                               "20260302100002000_0 dup 0 ms 0", "open"}));
    // The search on this thread would hold it 800 ms; making both monitors takes up to a few hundred on a
    // machine busy with other tests.
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    CWMManagerEx::GetInstance()->Unregister(&receiver);
}

// The recorder status watch stops beside the user-interface thread when the program exits, reconnects or puts read
// tables in place: a recorder slow to answer its system information (3 s here) holds the stop, not the thread.
TEST_F(MonitorControllerTest, StoppingTheRecorderStatusWatchLeavesTheUserInterfaceThreadFree)
{
    ZEM_REQUIRE_RECORDER(service);
    enum class Step { Exit, Reconnect, Reload };
    for (const Step step : {Step::Exit, Step::Reconnect, Step::Reload}) {
        SCOPED_TRACE(static_cast<int>(step));
        host = std::make_shared<FakeHost>();
        static int n = 0;
        const std::string login = "slowinfo.controller-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
        CTBLXUN recorder;
        recorder.SetNo(1);
        recorder.SetNameColumn("recorder 1");
        recorder.SetAddr(service.http.host);
        recorder.SetWebPort(service.http.port);
        recorder.SetLoginID(login);
        recorder.SetLoginPassword(service.password);
        ASSERT_TRUE(host->store.AddEntity(recorder));
        auto controller = MakeController();
        ASSERT_TRUE(controller->Create());
        const std::string asked = login + " request GET /system/information.cgi";
        ASSERT_TRUE(uitest::WaitFor([&] { return !zemtest::LinesWith(service.wireLog, asked).empty(); }, 15000))
            << "the recorder was asked for its system information";
        CHubRecorder hub({UM_CONFIGURATION_RELOADED});
        CHeartbeat heartbeat;
        switch (step) {
        case Step::Exit:
            controller->Exit();
            EXPECT_EQ(host->quits, 1);
            EXPECT_FALSE(controller->GetXunStatusHandler().IsRunning());
            break;
        case Step::Reconnect:
            controller->OnApplyChangedSettings(1);
            EXPECT_TRUE(uitest::WaitFor([&] { return host->initAttempts == 1 && !hub.Seen().empty(); }, 15000));
            break;
        case Step::Reload:
            controller->OnApplyChangedSettings(0);
            EXPECT_TRUE(uitest::WaitFor([&] { return !hub.Seen().empty(); }, 15000));
            break;
        }
        QTest::qWait(50);
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
        if (step != Step::Exit) {
            EXPECT_TRUE(controller->GetXunStatusHandler().IsRunning());
        }
    }
}

TEST_F(MonitorControllerTest, WithoutStartUpPeriodsNoSearchRuns)
{
    auto controller = MakeController();
    bool searched = false;
    controller->SetStartupSearch([&](int, const std::atomic<bool>&) {
        searched = true;
        return std::vector<std::shared_ptr<CVAR>>{};
    });
    ASSERT_TRUE(controller->Create());
    EXPECT_FALSE(searched);
}

// Records from four analytics threads for ten seconds while the monitors are made and destroyed again and again:
// every record the controller reports delivered reached the event monitor exactly once.
TEST_F(MonitorControllerTest, RecordsFromFourThreadsWhileMonitorsOpenAndClose)
{
    constexpr int kThreads = 4;
    const auto duration = std::chrono::seconds(10);
    std::atomic<bool> stop{false};
    std::atomic<CCenterMonitorController*> current{nullptr};
    std::mutex controllerLock;  // the test's own: a controller is not destroyed while a thread uses it
    std::atomic<int> delivered{0};
    std::atomic<int> sent{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int n = 0;
            while (!stop.load()) {
                {
                    std::lock_guard guard(controllerLock);
                    if (CCenterMonitorController* controller = current.load()) {
                        const auto record = Record(5, std::to_string(t) + "-" + std::to_string(n++));
                        ++sent;
                        if (controller->Accept(*record) && controller->Deliver(record) == 1) {
                            ++delivered;
                        }
                    }
                }
                std::this_thread::yield();
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    while (std::chrono::steady_clock::now() - start < duration) {
        auto controller = MakeController();
        {
            std::lock_guard guard(controllerLock);
            current = controller.get();
        }
        ASSERT_TRUE(controller->Create());
        controller->OnMonitoringGroupsChanged({}, rounds % 2 == 1);  // the filter swapped under the readers
        QTest::qWait(100);
        controller->Close();  // the monitors go while records come
        QTest::qWait(20);
        {
            std::lock_guard guard(controllerLock);
            current = nullptr;
        }
        ++rounds;
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(rounds, 5);
    EXPECT_GT(delivered.load(), 0);
    std::lock_guard guard(records->lock);
    EXPECT_EQ(records->count.load(), delivered.load());
    for (const auto& [time, count] : records->seen) {
        ASSERT_EQ(count, 1) << time;
    }
}

namespace reloadtest {

using Clock = std::chrono::steady_clock;

// Stands for the configuration database: open, its rows held in memory.
struct OpenDatabase : CDataStore {
    bool IsOpen(int32_t) override { return true; }
};

// A host whose main store reads its tables from another store standing for the database, and reads them again as
// the program does: on the reload worker, put in place on the user-interface thread. Each read and each put is
// noted with its time. The main store is the host's own unless another is given (the program's).
class ReloadingHost : public FakeHost {
public:
    explicit ReloadingHost(CDataStore* mainStore = nullptr) : main(mainStore != nullptr ? *mainStore : store)
    {
        main.SetDataService(&database);
    }
    ~ReloadingHost() override { main.SetDataService(nullptr); }
    IDataStore& GetMainStore() override { return main; }
    std::function<void()> ReadMainStoreAgain() override
    {
        const Clock::time_point started = Clock::now();
        if (beforeRead) {
            beforeRead();
        }
        auto tables = std::make_shared<CDataStore::ReloadedTables>(main.ReadCachedTablesAgain());
        if (afterRead) {
            afterRead();
        }
        {
            std::lock_guard guard(lock);
            reads.push_back(started);
        }
        return [this, tables] {
            main.SwapInTables(*tables);
            std::lock_guard guard(lock);
            puts.push_back(Clock::now());
        };
    }
    size_t Puts()
    {
        std::lock_guard guard(lock);
        return puts.size();
    }
    // Each reload started no sooner than the pause after the one before had put its tables in place.
    void ExpectPausesOf(std::chrono::milliseconds pause)
    {
        std::lock_guard guard(lock);
        for (size_t i = 1; i < reads.size() && i <= puts.size(); ++i) {
            if (reads[i] - puts[i - 1] < pause) {
                ADD_FAILURE() << "reload " << i + 1 << " of " << reads.size() << " started "
                              << std::chrono::duration_cast<std::chrono::microseconds>(reads[i] - puts[i - 1]).count()
                              << " us after the one before, not " << pause.count() << " ms";
                return;
            }
        }
    }

    CDataStore& main;
    OpenDatabase database;
    // On the reload worker, around the read.
    std::function<void()> beforeRead;
    std::function<void()> afterRead;
    std::mutex lock;
    std::vector<Clock::time_point> reads;
    std::vector<Clock::time_point> puts;
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && !done(); waited += 20) {
        QTest::qWait(20);
    }
    return done();
}

}  // namespace reloadtest

// A change noticed while a reload still reads (a slow database) is in place when the reloads end: the reload
// that read before it puts its tables in place, and exactly one more reads the change, once the program's pause
// after the first has passed.
TEST_F(MonitorControllerTest, AChangeNoticedDuringAReloadIsInPlaceWhenTheReloadsEnd)
{
    using namespace reloadtest;
    auto reloading = std::make_shared<ReloadingHost>();
    host = reloading;
    CTBLCamera camera;
    camera.SetNo(1);
    camera.SetNameColumn("Before");
    ASSERT_TRUE(reloading->database.AddEntity(camera));
    const auto name = [&reloading] {
        auto row = std::dynamic_pointer_cast<CTBLCamera>(reloading->store.GetEntity("TBL_Camera", 1));
        return row ? row->GetNameColumn() : std::string("(none)");
    };
    ASSERT_EQ(name(), "Before");  // cached: a reload reads it again
    auto controller = MakeController();
    ASSERT_TRUE(controller->Create());
    CHubRecorder hub({UM_CONFIGURATION_RELOADED});
    std::atomic<bool> read{false};
    std::atomic<bool> release{false};
    reloading->afterRead = [&] {
        if (!read.exchange(true)) {
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    };
    std::thread([&] { controller->OnApplyChangedSettings(0); }).join();
    ASSERT_TRUE(PumpUntil([&] { return read.load(); }, 10000));
    // Another program renames the camera and says so while the first reload has not put its tables in place.
    CTBLCamera renamed;
    renamed.SetNo(1);
    renamed.SetNameColumn("After");
    ASSERT_TRUE(reloading->database.UpdateEntity(renamed));
    std::thread([&] { controller->OnApplyChangedSettings(0); }).join();
    QTest::qWait(100);
    release = true;
    EXPECT_TRUE(PumpUntil([&] { return reloading->Puts() >= 2; }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(reloading->Puts(), 2u);
    const std::vector<uint32_t> seen = hub.Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), UM_CONFIGURATION_RELOADED), 2);
    EXPECT_EQ(name(), "After");
    reloading->ExpectPausesOf(std::chrono::milliseconds(CCenterMonitorController::kReloadPauseMs));
}

// Changes noticed without end, as a flood of notices makes them: each reload starts no sooner than the pause
// after the one before ended, and the last change noticed is read by the last reload.
TEST_F(MonitorControllerTest, AFloodOfChangesReloadsOncePerPauseAndLosesNone)
{
    using namespace reloadtest;
    constexpr int kPauseMs = 500;
    constexpr int kFloodMs = 3000;
    auto reloading = std::make_shared<ReloadingHost>();
    host = reloading;
    auto controller = MakeController();
    controller->SetReloadPauseMs(kPauseMs);
    ASSERT_TRUE(controller->Create());
    std::atomic<int> change{0};
    std::mutex lock;
    std::vector<int> changesRead;
    reloading->beforeRead = [&] {
        std::lock_guard guard(lock);
        changesRead.push_back(change.load());
    };
    std::atomic<bool> stop{false};
    const Clock::time_point floodStart = Clock::now();
    std::thread flood([&] {
        for (int i = 1; !stop.load(); ++i) {
            change = i;
            controller->OnApplyChangedSettings(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTest::qWait(kFloodMs);
    stop = true;
    flood.join();
    const auto floodMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - floodStart).count();
    const int last = change.load();
    EXPECT_TRUE(PumpUntil(
        [&] {
            std::lock_guard guard(lock);
            return !changesRead.empty() && changesRead.back() == last && reloading->Puts() == changesRead.size();
        },
        10000));
    const size_t reloads = reloading->Puts();
    RecordProperty("Reloads", static_cast<int>(reloads));
    EXPECT_GE(reloads, 2u);
    // One at the first notice, one per pause while they came, and one for the last.
    EXPECT_LE(reloads, static_cast<size_t>(floodMs / kPauseMs + 2));
    reloading->ExpectPausesOf(std::chrono::milliseconds(kPauseMs));
}

// The live analytics through reloads (the program's adapter over the program's store and lookups, an analytics
// server of the hostile peer streaming a few parts a second and counting its connections): the parser count of the
// application settings and the login of the connection settings reach the adapter; reloads of the same tables keep
// the stream and its records coming; a reload after the analytics configuration changed opens it again.
TEST_F(MonitorControllerTest, AReloadOfTheSameTablesKeepsTheAnalyticsStreamAndAChangedOneReconnects)
{
    using namespace reloadtest;
    ZEM_REQUIRE_HOSTILE(hostile);
    zemtest::TempDir dir;
    const std::string part = R"({"T":"a","C":1,"S":"20240304091500123_0","N":[{"o":3,"t":7,"e":[1]}]})";
    const std::string body = dir.Path() + "/part";
    ASSERT_TRUE(WriteDataToFile(body, part.data(), part.size()));
    const int port = zemtest::HostileServe(hostile, "parts", "body=" + body + " count=3000 rate=1000");
    ASSERT_GT(port, 0);
    const auto connections = [&] { return zemtest::HostileConnections(hostile, port); };
    const size_t logged = zemtest::ReadFile(hostile.wireLog).size();

    // The login and the settings as the start-up leaves them; as they were, and the program's store emptied, at
    // the end.
    CClientDataStore& programStore = CDBStore::GetInstance().GetClientDataStore();
    const std::string loginID = "watcher" + std::to_string(port);
    struct Restore {
        CClientDataStore& store;
        LocalInfoValues before = *CGlobalLocalInfo::GetInstance().Values();
        ~Restore()
        {
            store.Clear();
            CGlobalLocalInfo::GetInstance().Update([this](LocalInfoValues& v) {
                v.ConnectionInfo = before.ConnectionInfo;
                v.AppSettings.MetaParserCount = before.AppSettings.MetaParserCount;
            });
        }
    } restore{programStore};
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.ConnectionInfo.UserLoginID = loginID;
        v.ConnectionInfo.UserPW = AriaEncryptString("watch word");
    });
    programStore.Clear();
    auto reloading = std::make_shared<ReloadingHost>(&programStore);
    host = reloading;
    CTBLQel server;
    server.SetQelID(1);
    server.SetNameColumn("qel");
    server.SetAuthType(0);
    server.SetAddr("127.0.0.1");
    server.SetWebPort(port);
    ASSERT_TRUE(reloading->database.AddEntity(server));
    CTBLCamera camera;
    camera.SetNo(5);
    ASSERT_TRUE(reloading->database.AddEntity(camera));
    CTBLQelDevice device;
    device.SetQelDeviceID(10);
    device.SetQelID(1);
    device.SetDeviceID(5);
    device.SetChannelNo(1);
    device.SetEnable(1);
    ASSERT_TRUE(reloading->database.AddEntity(device));
    CTBLQelClassGroup classes;
    classes.SetQelClassGroupID(71);
    classes.SetQelDeviceID(10);
    classes.SetClassList("3");
    ASSERT_TRUE(reloading->database.AddEntity(classes));

    // The program's lookups over its store, as the start-up's load leaves them; the program's opener.
    ASSERT_TRUE(CGlobalDBInfo::GetInstance().Load(&programStore));
    SetAppSettings([](CAppSettings& s) { s.MetaParserCount = 3; });
    auto controller = std::make_unique<CCenterMonitorController>(host);
    controller->SetReloadPauseMs(100);
    ASSERT_TRUE(controller->Create());
    SetAppSettings([](CAppSettings& s) { s.MetaParserCount = 0; });
    EXPECT_EQ(controller->GetAnalyticsAdapter().GetParserCount(), 3);
    ASSERT_TRUE(PumpUntil([&] { return records->count.load() > 0; }, 20000));
    EXPECT_EQ(connections(), 1);
    // The server's login kind sends the login in the query: the connection settings', the password deciphered.
    const std::string wire = zemtest::ReadFile(hostile.wireLog).substr(logged);
    EXPECT_NE(wire.find("GET /stream/meta.cgi?channel=1&"), std::string::npos) << wire.substr(0, 2000);
    EXPECT_NE(wire.find("&id=" + loginID + "&password=watch+word HTTP/1.1"), std::string::npos)
        << wire.substr(0, 2000);

    for (size_t reload = 1; reload <= 3; ++reload) {
        const int before = records->count.load();
        controller->OnApplyChangedSettings(0);
        ASSERT_TRUE(PumpUntil([&] { return reloading->Puts() == reload; }, 10000));
        EXPECT_TRUE(PumpUntil([&] { return records->count.load() > before; }, 10000)) << "after reload " << reload;
    }
    EXPECT_EQ(connections(), 1);
    EXPECT_TRUE(controller->GetAnalyticsAdapter().IsServerConnected(1));

    // Another program gives the device another class list: the next reload opens the stream again with it.
    CTBLQelClassGroup changed;
    changed.SetQelClassGroupID(71);
    changed.SetQelDeviceID(10);
    changed.SetClassList("3,5");
    ASSERT_TRUE(reloading->database.UpdateEntity(changed));
    controller->OnApplyChangedSettings(0);
    ASSERT_TRUE(PumpUntil([&] { return reloading->Puts() == 4; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return connections() == 2; }, 10000)) << connections();
    const int before = records->count.load();
    EXPECT_TRUE(PumpUntil([&] { return records->count.load() > before; }, 10000));
}
