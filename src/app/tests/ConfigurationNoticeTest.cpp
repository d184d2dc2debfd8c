// Configuration notices against the running client (the management-server fixture, the test MariaDB): the
// notices the interop server posts for other programs' changes, a thousand at once, reload the configuration
// beside the user-interface thread (which never waits for the database's read) and only once or twice; a
// notice that names no table reloads it too; and a notice of the analytics database tears no connection down
// when its settings did not change, and never restarts the program when the management server cannot be
// reached.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "app/CenterMonitorController.h"
#include "app/ClientMessages.h"
#include "app/ZemApp.h"
#include "core/WindowMessageHub.h"
#include "management/DBStore.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace apptest;

namespace {

CCmdLineName NoticeLogin()
{
    CCmdLineName line;
    line.ParseParam("loginid=op", true, false);
    line.ParseParam("password=x", true, false);
    line.ParseParam("skipupgrade", true, true);
    return line;
}

// Posts the notices as the interop server's workers do: from another thread, each with its own copy of the
// name (none: the notice that names no table).
void PostNotices(const std::vector<std::string>& names)
{
    std::thread server([&names] {
        std::shared_ptr<IWindowMessageHub> hub = GetWindowMessageHub();
        for (const std::string& name : names) {
            if (name.empty()) {
                hub->PostToAll(UM_TABLE_CHANGED, 0, 0);
                continue;
            }
            auto copy = std::make_shared<const std::string>(name);
            hub->PostToAll(UM_TABLE_CHANGED, reinterpret_cast<uintptr_t>(copy->c_str()), 0, std::any(copy));
        }
    });
    server.join();
}

size_t CountOf(const std::vector<uint32_t>& seen, uint32_t message)
{
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), message));
}

// Handles events until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && !done(); waited += 20) {
        QTest::qWait(20);
    }
    return done();
}

// The controller's own services (the live analytics and the recorder status watch) run.
bool ControllerServicesRun(CZemApp& app)
{
    const auto states = app.GetServiceStates();
    return std::count_if(states.begin(), states.end(), [](const ClientServiceState& s) {
               return s.running && (s.name == CCenterMonitorController::kLiveAnalytics ||
                                    s.name == CCenterMonitorController::kXunStatus);
           }) == 2;
}

}  // namespace

class ConfigurationNoticeTest : public ClientTest {
protected:
    void SetUp() override
    {
        // The configuration store is the process's, opened once for the run.
        if (CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore)) {
            GTEST_SKIP() << "another start-up ran in this process; run this test on its own";
        }
        ClientTest::SetUp();
    }

    // The client started against an installation in a database of its own, its monitors shown; false when it
    // did not start.
    bool StartClient(const zemtest::MariaDbService& maria)
    {
        m_db = std::make_unique<mgmttest::SeededDatabase>(maria);
        if (!m_db->Open()) {
            return false;
        }
        mgmttest::SeededDatabase& db = *m_db;
        SeedInstallation(db, 2, 0);
        db.Insert("TBL_QelDatabase", {{"QelDatabaseID", "1"}, {"DBName", db.Name()}, {"Address", "127.0.0.1"},
                                      {"Port", std::to_string(maria.address.port)}, {"LoginID", maria.user}});
        m_face = std::make_unique<FaceDatabase>(db);
        m_server = std::make_unique<mgmttest::MgmtServer>();
        if (!m_face->Create() || !m_server->Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())) ||
            !WriteSettings(Dir(), m_server->Port(), 18083)) {
            return false;
        }
        m_app = std::make_unique<CZemApp>(NoticeLogin(), std::make_unique<RecordingUi>(m_ui));
        if (!m_app->StartUp()) {
            return false;
        }
        UseTestEventMonitor();
        m_controller = m_app->CreateController();
        if (m_controller == nullptr || !WaitUntil([this] { return ControllerServicesRun(*m_app); }, 10000)) {
            return false;
        }
        m_states = m_app->GetServiceStates();
        return true;
    }

    void TearDown() override
    {
        if (m_app) {
            m_app->EndRun();
            m_app->ExitInstance();
            m_app.reset();
        }
        m_server.reset();
        m_face.reset();
        m_db.reset();
        ClientTest::TearDown();
    }

    std::shared_ptr<RecordingUi::Shared> m_ui = std::make_shared<RecordingUi::Shared>();
    std::unique_ptr<mgmttest::SeededDatabase> m_db;
    std::unique_ptr<FaceDatabase> m_face;
    std::unique_ptr<mgmttest::MgmtServer> m_server;
    std::unique_ptr<CZemApp> m_app;
    CCenterMonitorController* m_controller = nullptr;
    // The services running once the client had started.
    std::vector<ClientServiceState> m_states;

    // The services that ran at the start run again.
    bool RunAsAtTheStart()
    {
        return WaitUntil([this] { return m_app->GetServiceStates() == m_states; }, 10000);
    }
};

TEST_F(ConfigurationNoticeTest, AThousandNoticesReloadOnceBesideTheWindowsAndANoticeWithoutATableReloadsToo)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    mgmttest::SeededDatabase& db = *m_db;
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    auto camera = [&store] { return std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 1)); };
    ASSERT_TRUE(camera());
    ASSERT_EQ(camera()->GetNameColumn(), "Camera 1");

    // Another program renamed a camera and tells every client that everything changed, a thousand times over.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET name = 'Renamed' WHERE no = 1"));
    CHubRecorder hub({UM_CONFIGURATION_RELOADED, UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION});
    {
        // Another client holds the camera table for a second and a half: the reload's read waits for it, the
        // windows must not.
        auto hold = std::make_unique<TableHold>(db, "TBL_Camera", std::chrono::milliseconds(1500));
        ASSERT_TRUE(hold->Held());
        CHeartbeat heartbeat;
        PostNotices(std::vector<std::string>(1000, "All"));
        const bool reloaded =
            WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) > 0; }, 30000);
        hold.reset();
        ASSERT_TRUE(reloaded);
        // Whatever else comes of the burst comes within a second or two.
        QTest::qWait(2000);
        RecordProperty("LongestStallMs", static_cast<int>(heartbeat.LongestStallMs()));
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    RecordProperty("Reloads", static_cast<int>(CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED)));
    // At most one reload running and one more waiting.
    EXPECT_LE(CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED), 2u);
    EXPECT_EQ(CountOf(hub.Seen(), UM_RELOAD_CONFIGURATION), 0u);
    EXPECT_EQ(CountOf(hub.Seen(), UM_RESTART_APPLICATION), 0u);
    ASSERT_TRUE(camera());
    EXPECT_EQ(camera()->GetNameColumn(), "Renamed");
    EXPECT_TRUE(RunAsAtTheStart());

    // A notice that names no table (the route's "table" left out) is the notice of every table.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET name = 'Renamed again' WHERE no = 1"));
    hub.Clear();
    PostNotices({""});
    EXPECT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) == 1; }, 30000));
    ASSERT_TRUE(camera());
    EXPECT_EQ(camera()->GetNameColumn(), "Renamed again");
}

TEST_F(ConfigurationNoticeTest, AnAnalyticsDatabaseNoticeKeepsTheConnectionsAndNeverRestartsTheProgram)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    mgmttest::SeededDatabase& db = *m_db;
    // The management server goes away: a reconnect could not log in again.
    m_server.reset();
    CHubRecorder hub({UM_CONFIGURATION_RELOADED, UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION});
    const size_t unchanged = mgmttest::LogLinesWith("The analytics database settings did not change").size();

    // The settings are those the client connected with: nothing is torn down.
    PostNotices({"TBL_QelDatabase"});
    EXPECT_TRUE(WaitUntil(
        [&] {
            return mgmttest::LogLinesWith("The analytics database settings did not change").size() > unchanged ||
                   !hub.Seen().empty();
        },
        30000));
    QTest::qWait(500);
    EXPECT_TRUE(hub.Seen().empty()) << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(m_app->GetServiceStates(), m_states);

    // Changed settings are applied by a reconnect; the management server does not answer it, and the client
    // goes on with the database it has, its services running again, without a restart.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Address = 'localhost' WHERE QelDatabaseID = 1"));
    PostNotices({"TBL_QelDatabase"});
    EXPECT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) > 0; }, 60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(CountOf(hub.Seen(), UM_RELOAD_CONFIGURATION), 1u);
    EXPECT_EQ(CountOf(hub.Seen(), UM_RESTART_APPLICATION), 0u);
    EXPECT_FALSE(m_app->IsRestart());
    EXPECT_TRUE(RunAsAtTheStart());
}
