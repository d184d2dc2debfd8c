// A whole run of the client in this process against the management-server fixture, the test MariaDB and the
// GStreamer test cameras: start-up with a command-line login, the client's row and user-log rows, every service
// running, both monitors shown, and a shut-down that stops every service and loses no log row.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "app/CenterMonitorController.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "local/DatabaseChecker.h"
#include "management/DBStore.h"
#include "player/SyncPlayerPB.h"
#include "tables/client/ClientDataStore.h"
#include "tables/events/TBLEventLog.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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

class StartupRunTest : public ClientTest {
};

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
    db.Insert("TBL_QelDevice", {{"QelDeviceID", "41"}, {"QelID", "31"}, {"DeviceID", "1"}, {"ChannelNo", "1"}});
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083));

    std::set<std::string> threadsBefore = [] {
        const auto names = ThreadNames();
        return std::set<std::string>(names.begin(), names.end());
    }();
    auto ui = std::make_shared<RecordingUi::Shared>();
    CCmdLineName line;
    line.ParseParam("loginid=op", true, false);
    line.ParseParam("password=x", true, false);
    line.ParseParam("skipupgrade", true, true);
    auto app = std::make_unique<CZemApp>(line, std::make_unique<RecordingUi>(ui));
    {
        CHeartbeat heartbeat;
        ASSERT_TRUE(app->StartUp()) << (ui->messages.empty() ? "" : ui->messages[0]);
        // Logging in and loading ran beside the user-interface thread, which kept handling its events.
        EXPECT_LT(heartbeat.LongestStallMs(), 100);
    }
    EXPECT_TRUE(ui->messages.empty()) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(ui->dialogs.empty());
    const std::vector<std::string> progress = {"progress 5", "step 0", "step 1", "step 2", "step 3", "step 4", "close"};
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
    for (int i = 0; i < 200; ++i) {
        const auto states = app->GetServiceStates();
        if (std::all_of(states.begin(), states.end(), [](const ClientServiceState& s) { return s.running; })) {
            break;
        }
        QTest::qWait(50);
    }
    const std::vector<ClientServiceState> expected = {
        {CClientServices::kMetaStorage, true},   {CClientServices::kDayIndex, true},
        {CClientServices::kOverlaySearch, true}, {CClientServices::kEventLog, true},
        {CClientServices::kFailover, true},      {CClientServices::kQelStatus, true},
        {"user-log writer", true},               {"database checker", true},
        {"analytics database", true},            {CCenterMonitorController::kLiveAnalytics, true},
        {CCenterMonitorController::kXunStatus, true},
    };
    EXPECT_EQ(app->GetServiceStates(), expected);
    EXPECT_TRUE(CSyncPlayerPB::HasSearcherFactory());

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
