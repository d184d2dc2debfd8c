// A whole run of the client in this process against the management-server fixture, the test MariaDB and the
// GStreamer test cameras: start-up with a command-line login, the client's row and user-log rows, every service
// running, both monitors shown, and a shut-down that stops every service and loses no log row.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "app/CenterMonitorController.h"
#include "app/ZemApp.h"
#include "management/Upgrade.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "local/LocalFile.h"
#include "local/DatabaseChecker.h"
#include "management/DBStore.h"
#include "player/SyncPlayerPB.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/events/TBLEventLog.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;

namespace {

std::vector<std::vector<std::string>> Query(mgmttest::SeededDatabase& db, const std::string& sql)
{
    SqlColumnMap columns;
    SqlRows rows;
    EXPECT_TRUE(db.Adapter().ExecuteQuery(sql, columns, rows)) << sql;
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rows) {
        out.push_back(row);
    }
    return out;
}

}  // namespace

class StartupRunTest : public LoadingClientTest {};

TEST_F(StartupRunTest, CommandLineLoginRunsEveryServiceAndShutsDownCleanly)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    LiveCameras cameras;
    std::string error;
    ASSERT_TRUE(cameras.Start(2, &error)) << error;
    SeedInstallation(db, 2, cameras.Port());
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    // An own analytics server (that does not answer) with a device, and a recorder with no status stream.
    db.Insert("TBL_Qel", {{"QelID", "31"}, {"Name", "Own"}, {"Type", "1"}, {"Addr", "127.0.0.1"},
                          {"WebPort", std::to_string(zemtest::FreeTcpPort())}});
    db.Insert("TBL_QelDevice",
              {{"QelDeviceID", "41"}, {"QelID", "31"}, {"DeviceID", "1"}, {"ChannelNo", "1"}, {"Enable", "1"}});
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083));

    std::set<std::string> threadsBefore = [] {
        const auto names = ThreadNames();
        return std::set<std::string>(names.begin(), names.end());
    }();
    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = std::make_unique<CZemApp>(OperatorLogin(), std::make_unique<RecordingUi>(ui));
    {
        // Another client holds the camera table for a second and a half: the load waits for it, the
        // user-interface thread must not.
        auto hold = std::make_unique<TableHold>(db, "TBL_Camera", std::chrono::milliseconds(1500));
        ASSERT_TRUE(hold->Held());
        CHeartbeat heartbeat;
        const bool started = app->StartUp();
        hold.reset();
        ASSERT_TRUE(started) << (ui->messages.empty() ? "" : ui->messages[0]);
        // Logging in and loading ran beside the user-interface thread, which kept handling its events.
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    EXPECT_TRUE(ui->messages.empty()) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(ui->dialogs.empty());
    const std::vector<std::string> progress = {"progress 5",         "step LOAD_USER_INFO", "step LOAD_SYSTEM_SETTING_INFO",
                                               "step LOAD_CAMERA_INFO", "step LOAD_XUN_INFO",  "step LOAD_QEL_INFO",
                                               "close"};
    EXPECT_TRUE(std::search(ui->progress.begin(), ui->progress.end(), progress.begin(), progress.end()) !=
                ui->progress.end());

    // This computer's row: an online client of kind 5 at the interop port, and the start's user-log rows.
    const auto client = Query(db, "SELECT kind, IsOnline, web_port, IsDeleted, Version FROM TBL_Client");
    ASSERT_EQ(client.size(), 1u);
    EXPECT_EQ(client[0][0], "5");
    EXPECT_EQ(client[0][1], "1");
    EXPECT_EQ(client[0][2], "18083");
    EXPECT_NE(client[0][3], "1");
    EXPECT_FALSE(client[0][4].empty());

    // The monitors: the event monitor and the detail monitor shown.
    UseTestEventMonitor();
    CCenterMonitorController* controller = app->CreateController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetMainWindow(), nullptr);
    EXPECT_TRUE(controller->GetEventMonitor()->isVisible());
    ASSERT_NE(controller->GetDetailMonitor(), nullptr);
    EXPECT_TRUE(controller->GetDetailMonitor()->isVisible());
    EXPECT_TRUE(controller->GetDetailMonitor()->IsCreated());

    // Every service of the run is running.
    const auto allRun = [](const ServiceStates& states) {
        return std::all_of(states.begin(), states.end(), [](const auto& state) { return state.second; });
    };
    for (int i = 0; i < 200 && !allRun(ReadServiceStates(*app)); ++i) {
        QTest::qWait(50);
    }
    const ServiceStates expected = {
        {"metadata storage", true},       {"recorded-day index", true},      {"stored-overlay search", true},
        {"event-log writer", true},       {"failover history check", true}, {"analytics-server status", true},
        {"user-log writer", true},        {"database checker", true},        {"analytics database", true},
        {"live analytics adapter", true}, {"recorder status", true},
    };
    EXPECT_EQ(ReadServiceStates(*app), expected);
    EXPECT_TRUE(CSyncPlayerPB::HasSearcherFactory());

    // The test mode's camera list is replaced whole: a link planted at its name is replaced, its target untouched.
    const std::string cameraList = Dir() + "/camera_info.txt";
    const std::string planted = Dir() + "/planted.txt";
    ASSERT_TRUE(WriteLocalFile(planted, "someone else's"));
    ASSERT_EQ(symlink(planted.c_str(), cameraList.c_str()), 0);
    ASSERT_TRUE(app->WriteCameraInfoFile(cameraList));
    EXPECT_EQ(zemtest::ReadFile(planted), "someone else's");
    struct stat written {};
    ASSERT_EQ(lstat(cameraList.c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_NE(zemtest::ReadFile(cameraList).find("camera_name:"), std::string::npos);

    // Rows queued right before the shut-down are written all the same.
    constexpr int kLateRows = 25;
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    for (int i = 0; i < kLateRows; ++i) {
        auto row = std::make_shared<CTBLEventLog>();
        row->SetMemo("late " + std::to_string(i));
        row->SetEventType(3);
        EXPECT_TRUE(app->GetServices().GetEventLogWriter().Write(store.GetStoreID(), row));
    }
    app->EndRun();
    app->ExitInstance();
    app.reset();

    EXPECT_FALSE(CSyncPlayerPB::HasSearcherFactory());
    EXPECT_FALSE(CDatabaseChecker::GetInstance().IsRunning());
    const auto userLog = Query(db, "SELECT EventTypeID FROM TBL_UserLog WHERE UserID = 7 ORDER BY UserLogID");
    std::vector<std::string> types;
    for (const auto& row : userLog) {
        types.push_back(row[0]);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"19", "1", "2"}));
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM TBL_Event_Log WHERE memo LIKE 'late %'"),
              (std::vector<std::vector<std::string>>{{std::to_string(kLateRows)}}));
    // The row stays, marked offline: other programs count the clients that were here.
    EXPECT_EQ(Query(db, "SELECT IsOnline FROM TBL_Client"), (std::vector<std::vector<std::string>>{{"0"}}));
    // The login of this start is kept for the next one.
    const std::string connection = zemtest::ReadFile(Dir() + "/Setting/ConnectionInfo.xml");
    EXPECT_NE(connection.find("<UserLoginID>op</UserLoginID>"), std::string::npos);

    // No thread of the run is left but the process-wide ones: the hardware decoder's deferred-frame manager
    // (made once, for the process) and Qt's own pool.
    threadsBefore.insert({"CQSV::DeferredF", "Thread (pooled)"});
    std::vector<std::string> left;
    for (int i = 0; i < 100; ++i) {
        left.clear();
        for (const std::string& name : ThreadNames()) {
            if (threadsBefore.count(name) == 0) {
                left.push_back(name);
            }
        }
        if (left.empty()) {
            break;
        }
        QTest::qWait(50);
    }
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

namespace {

// What start-up asked of the client's other parts.
struct HookCalls {
    std::vector<std::string> calls;
    ZemAppHooks Install()
    {
        ZemAppHooks hooks;
        hooks.startInteropServer = [this](int32_t port) {
            calls.push_back("interop " + std::to_string(port));
            return true;
        };
        hooks.stopInteropServer = [this] { calls.push_back("interop stop"); };
        hooks.stopCompletedEventPublisher = [this] { calls.push_back("publisher stop"); };
        hooks.setIncidentDefaults = [this](const std::string& address, int32_t port, const std::string& certificate) {
            calls.push_back("incident " + address + ":" + std::to_string(port) + " " + certificate);
        };
        hooks.startIntegratedPlatformSender = [this](const CTBLCamera& row) {
            calls.push_back("platform " + std::to_string(row.GetKey()));
        };
        hooks.stopIntegratedPlatformSender = [this] { calls.push_back("platform stop"); };
        hooks.addBroadcastDevice = [this](const std::shared_ptr<CTBLCamera>& row) {
            calls.push_back("bell " + std::to_string(row->GetKey()));
        };
        hooks.setBroadcastApi = [this](bool use) { calls.push_back(use ? "bell api on" : "bell api off"); };
        hooks.installKeyboardHook = [this](const std::string&) {
            calls.push_back("keys");
            return true;
        };
        hooks.removeKeyboardHook = [this] { calls.push_back("keys off"); };
        return hooks;
    }
};

// The installation with an integrated platform of the incident kind and an emergency bell the operator sees.
void SeedPlatformAndBell(mgmttest::SeededDatabase& db)
{
    db.Insert("TBL_Camera", {{"no", "90"}, {"name", "Platform"}, {"device_type", "Integrated Platform"},
                             {"vendor", "TESMAL"}, {"addr", "10.1.1.1"}, {"web_port", "8088"}, {"id", "CERT-1"}});
    db.Insert("TBL_Camera", {{"no", "91"}, {"name", "Bell"}, {"device_type", "IP Emergency Bell"}});
    db.Insert("TBL_SystemSettings", {{"Category", "2"}, {"Key", "ZEMUseEventStatus"}, {"Setting", "1"}});
    db.Insert("TBL_SystemSettings", {{"Category", "2"}, {"Key", "ZEMUseITPFBroadcastAPI"}, {"Setting", "1"}});
    EXPECT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET camera_list = '1,2,90,91' WHERE no = 7"));
}

}  // namespace

TEST_F(StartupRunTest, StartUpAndShutDownCallTheClientsOtherParts)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    SeedPlatformAndBell(db);
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18090));

    HookCalls hooks;
    GetZemAppHooks() = hooks.Install();
    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = std::make_unique<CZemApp>(OperatorLogin(), std::make_unique<RecordingUi>(ui));
    const bool started = app->StartUp();
    EXPECT_TRUE(started);
    const std::vector<std::string> atStart = {"keys", "interop 18090", "incident 10.1.1.1:8088 CERT-1", "platform 90",
                                              "bell 91", "bell api on"};
    EXPECT_EQ(hooks.calls, atStart);
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    EXPECT_EQ(values->IntegratedPlatformMode, 1);
    EXPECT_TRUE(values->UseEventStatus);
    // The event-status option takes the place of the second result option.
    EXPECT_FALSE(values->AlarmPanelExtras);

    hooks.calls.clear();
    app->EndRun();
    app->ExitInstance();
    app.reset();
    GetZemAppHooks() = ZemAppHooks();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"publisher stop", "platform stop", "interop stop", "keys off"}));
}

TEST_F(StartupRunTest, InteropServerThatCannotListenEndsStartUp)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 83));

    GetZemAppHooks().startInteropServer = [](int32_t) { return false; };
    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = std::make_unique<CZemApp>(OperatorLogin(), std::make_unique<RecordingUi>(ui));
    EXPECT_FALSE(app->StartUp());
    GetZemAppHooks() = ZemAppHooks();
    EXPECT_EQ(app->GetController(), nullptr);
    // Nothing of the run was started: no client row, no user-log row.
    EXPECT_TRUE(Query(db, "SELECT * FROM TBL_Client").empty());
    app->EndRun();
    app->ExitInstance();
    EXPECT_TRUE(Query(db, "SELECT * FROM TBL_UserLog").empty());
    EXPECT_FALSE(mgmttest::LogLinesWith("InteropServerPort").empty());
}

TEST_F(StartupRunTest, TheUpgradeWorkerStopsBeforeTheMonitorsGoAndAsksNoWindow)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    // A newer version of this program: the upgrade check queues its download and keeps its worker.
    db.Insert("TBL_Applications", {{"ApplicationID", "1"}, {"ResourceID", "1"}, {"ApplicationKind", "5"},
                                   {"PlatformType", "2"}, {"Version", "999.0.0.0"}});
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), zemtest::FreeTcpPort()));
    // The program file the check reads its kind from: a 64-bit program.
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    ASSERT_TRUE(WriteDataToFile(program, "\x7f" "ELF\x02", 5));

    CCmdLineName line;
    line.ParseParam("loginid=op", true, false);
    line.ParseParam("password=x", true, true);
    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = std::make_unique<CZemApp>(line, std::make_unique<RecordingUi>(ui));
    ASSERT_TRUE(app->StartUp()) << (ui->messages.empty() ? "" : ui->messages[0]);
    ASSERT_NE(app->GetUpgrader(), nullptr);
    EXPECT_TRUE(app->GetUpgrader()->IsRunning());
    UseTestEventMonitor();
    CCenterMonitorController* controller = app->CreateController();
    ASSERT_NE(controller, nullptr);
    const uint64_t mainWindow = static_cast<uint64_t>(controller->GetMainWindow()->winId());

    // The worker's questions, asked from a thread of its own as the upgrade worker asks them.
    const auto ask = [&app] {
        int32_t notReady = 0;
        uint64_t owner = 0;
        std::thread([&] {
            CZemApp::OnUpgradeQuery(PublishedMessage{CUpgrade::kMsgQueryReadyDownload,
                                                     reinterpret_cast<uintptr_t>(&notReady), 0, 0, app.get(), 0});
            CZemApp::OnUpgradeQuery(PublishedMessage{CUpgrade::kMsgQueryOwnerWindow,
                                                     reinterpret_cast<uintptr_t>(&owner), 0, 0, app.get(), 0});
        }).join();
        return std::make_pair(notReady, owner);
    };
    EXPECT_EQ(ask(), std::make_pair(0, mainWindow));

    app->EndRun();
    EXPECT_FALSE(app->GetUpgrader()->IsRunning()) << "the upgrade worker outlived the monitors";
    EXPECT_EQ(ask(), std::make_pair(1, uint64_t{0}));
    app->ExitInstance();
    app.reset();
}
