// Configuration notices against the running client (the management-server fixture, the test MariaDB): the
// notices the interop server posts for other programs' changes, a thousand at once, reload the configuration
// beside the user-interface thread (which never waits for the database's read) and only once or twice; a
// notice that names no table reloads it too; a notice of the analytics database tears no connection down when
// its settings did not change; a change to another analytics database that the management server refuses to
// reconnect is reconnected at the next notice once it answers, and the search then reads the other database;
// a change to an analytics database that is down at that moment leaves the client on its databases until a
// notice finds it up, and a database as it was that is down at a reconnect keeps its search; the attempts of
// a reconnect wait out a management server away for two seconds; and a change that cannot be reconnected at all
// restarts the program, once.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "analytics/search/QelMetaSearcherEvent.h"
#include "app/CenterMonitorController.h"
#include "app/ClientMessages.h"
#include "app/ZemApp.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "core/WindowMessageHub.h"
#include "data/tests/DataTestSupport.h"
#include "management/DBStore.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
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

// One event of 2020-10-08 of the analytics device in the database's day table.
bool SeedEvent(IDataAdapter& adapter, int device)
{
    return adapter.Execute("CREATE TABLE IF NOT EXISTS TBL_QelMeta_20201008 LIKE TBL_QelMeta") &&
           adapter.Execute("INSERT INTO TBL_QelMeta_20201008 (QelDeviceID, QelIntelligentEventID, DateTimeDetected, "
                           "DetectionTrigger, BaseWidth, BaseHeight, ClassListEvent) VALUES (" +
                           std::to_string(device) + ", 7, '2020-10-08 08:00:00', 1, 1920, 1080, '2')");
}

// The analytics devices of the events a search of 2020-10-08 finds, in order; {-1} when it could not run.
std::vector<int32_t> SearchDevices(CQelMetaSearcherEvent& searcher)
{
    META_SEARCH_PARM request;
    request.m_stStart.wYear = 2020;
    request.m_stStart.wMonth = 10;
    request.m_stStart.wDay = 8;
    request.m_stEnd = request.m_stStart;
    request.m_stEnd.wHour = 23;
    request.m_stEnd.wMinute = 59;
    request.m_stEnd.wSecond = 59;
    request.m_bAllDevices = 1;
    if (!searcher.AddSearch(request) || !WaitUntil([&searcher] { return searcher.IsIdle(); }, 30000)) {
        return {-1};
    }
    std::vector<std::shared_ptr<CVAR>> found;
    searcher.TakeResults(found);
    std::vector<int32_t> devices;
    for (const auto& record : found) {
        devices.push_back(record->m_nQelDeviceID);
    }
    return devices;
}

// The database the face-recognition store is connected to.
std::string FaceStoreDatabase()
{
    auto* service = dynamic_cast<CDBDataStore*>(CDBStore::GetInstance().GetFRClientDataStore().GetDataService());
    return service != nullptr ? service->GetConnectionManager().GetDatabaseName() : std::string();
}

// The database the program's analytics connection reads ("" without one).
std::string AnalyticsConnectionDatabase()
{
    const auto adapter = CGlobalAnalyticDBAdapter::GetInstance().GetConnectedAdapter();
    SqlColumnMap columns;
    SqlRows rows;
    if (!adapter || !adapter->ExecuteQuery("SELECT DATABASE()", columns, rows) || rows.empty() || rows[0].empty()) {
        return std::string();
    }
    return rows[0][0];
}

// The start has settled: the controller's own services (the live analytics and the recorder status watch) run,
// and the analytics databases' day index, which a quick start reads on a thread of its own, is in. What runs
// then is what runs at the start; noted earlier, a busy machine could find the index still being read.
bool StartSettled(CZemApp& app)
{
    CCenterMonitorController* controller = app.GetController();
    return controller != nullptr && controller->IsAnalyticsStarted() && controller->GetXunStatusHandler().IsRunning() &&
           app.GetServices().GetMetaStorage().IsDateInfoLoaded();
}

}  // namespace

class ConfigurationNoticeTest : public LoadingClientTest {
protected:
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
        // While the file exists the management server refuses every request.
        std::string scenario = MakeScenario(maria, db.Name());
        scenario.insert(scenario.rfind('}'), R"(, "refuse_while": {"file": ")" + RefuseFile() + R"("})");
        if (!m_face->Create() || !m_server->Start(Dir() + "/mgmt", scenario) ||
            !WriteSettings(Dir(), m_server->Port(), 18083)) {
            return false;
        }
        m_app = std::make_unique<CZemApp>(NoticeLogin(), std::make_unique<RecordingUi>(m_ui));
        if (!m_app->StartUp()) {
            return false;
        }
        UseTestEventMonitor();
        m_controller = m_app->CreateController();
        if (m_controller == nullptr || !WaitUntil([this] { return StartSettled(*m_app); }, 10000)) {
            return false;
        }
        m_states = ReadServiceStates(*m_app);
        return true;
    }

    // A second analytics database beside the configuration database (where the row points once it has its
    // password), each with an event of its own device (101 there, 202 here) of an analytics server of a kind the
    // live analytics leave alone, told as another program tells them. Then notices reach the controller, and a
    // restart it asks for reaches only the recorder. False when something could not be made.
    bool SeedTwoAnalyticsDatabases(const zemtest::MariaDbService& maria)
    {
        mgmttest::SeededDatabase& db = *m_db;
        m_second = std::make_unique<mgmttest::SeededDatabase>(maria);
        if (!m_second->Open()) {
            return false;
        }
        m_secondFace = std::make_unique<FaceDatabase>(*m_second);
        if (!m_secondFace->Create() || !SeedEvent(db.Adapter(), 101) || !SeedEvent(m_second->Adapter(), 202) ||
            !db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "Inference"}, {"Type", "2"}}) ||
            !db.Insert("TBL_QelDevice", {{"QelDeviceID", "101"}, {"QelID", "1"}, {"DeviceID", "1"}}) ||
            !db.Insert("TBL_QelDevice", {{"QelDeviceID", "202"}, {"QelID", "1"}, {"DeviceID", "2"}})) {
            return false;
        }
        PostNotices({"TBL_Qel", "TBL_QelDevice"});
        CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
        if (!WaitUntil([&store] { return store.GetEntity("TBL_QelDevice", 202) != nullptr; }, 30000)) {
            return false;
        }
        CWMManagerEx::GetInstance()->Unregister(m_controller);
        CWMManagerEx::GetInstance()->Register(m_controller, UM_TABLE_CHANGED);
        return true;
    }

    void TearDown() override
    {
        if (m_app) {
            m_app->EndRun();
            m_app->ExitInstance();
            m_app.reset();
        }
        m_secondFace.reset();
        m_second.reset();
        m_server.reset();
        m_face.reset();
        m_db.reset();
        ClientTest::TearDown();
    }

    std::shared_ptr<RecordingUi::Shared> m_ui = std::make_shared<RecordingUi::Shared>();
    std::unique_ptr<mgmttest::SeededDatabase> m_db;
    std::unique_ptr<FaceDatabase> m_face;
    std::unique_ptr<mgmttest::SeededDatabase> m_second;
    std::unique_ptr<FaceDatabase> m_secondFace;
    std::unique_ptr<mgmttest::MgmtServer> m_server;
    std::unique_ptr<CZemApp> m_app;
    CCenterMonitorController* m_controller = nullptr;
    // The services running once the client had started.
    ServiceStates m_states;

    std::string RefuseFile() const { return Dir() + "/refuse"; }
    // The management server refuses (or answers again).
    void Refuse(bool refuse) const
    {
        if (refuse) {
            std::ofstream(RefuseFile()) << "refused\n";
        } else {
            std::remove(RefuseFile().c_str());
        }
    }
    // The database information requests the management server refused.
    size_t RefusedDatabaseRequests() const { return RefusedDatabaseRequestTimes().size(); }
    // When it refused them (seconds since 1970).
    std::vector<double> RefusedDatabaseRequestTimes() const
    {
        std::vector<double> times;
        for (const Json::Value& request : m_server->Requests("/system/databaseinfo.cgi")) {
            if (request["status"].asInt() == 503) {
                times.push_back(request["time"].asDouble());
            }
        }
        return times;
    }
    // Attempts that fail all eleven times need not wait out the pauses meant for a server away for a moment.
    void ShortenReconnectPauses() { m_controller->SetReconnectPauses(20, 80); }

    // The services that ran at the start run again.
    bool RunAsAtTheStart()
    {
        return WaitUntil([this] { return ReadServiceStates(*m_app) == m_states; }, 10000);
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

// Two analytics databases: the configuration database itself, where the row points at the start, and one of
// its own; each holds an event of its own device. The row gets its password: the reconnect opens the first
// database, and a search (its searcher kept, as a search window keeps it) reads it. The row then moves to the
// second while the management server refuses: the reconnect fails all eleven attempts and asks for the restart
// (here answered by nobody, so that the client goes on); the same notice once the management server answers
// again reconnects, and the search reads the second database, as do the face-recognition store and the
// analytics connection. A move to another port of the same server is a move too.
TEST_F(ConfigurationNoticeTest, AMovedAnalyticsDatabaseIsReconnectedByTheNextNoticeOnceTheManagementServerAnswers)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    ShortenReconnectPauses();
    mgmttest::SeededDatabase& db = *m_db;
    ASSERT_TRUE(SeedTwoAnalyticsDatabases(maria));
    mgmttest::SeededDatabase& second = *m_second;
    CHubRecorder hub({UM_CONFIGURATION_RELOADED, UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION});
    const std::vector<uint32_t> reconnected{UM_RELOAD_CONFIGURATION, UM_CONFIGURATION_RELOADED};

    // The row gets the password of the first database: reconnected, and a search window's searcher over the
    // program's storage finds the first database's event.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Password = '" + AriaEncryptString(maria.password) +
                                     "' WHERE QelDatabaseID = 1"));
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) > 0; }, 60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), reconnected);
    EXPECT_TRUE(CDBStore::GetInstance().IsConnectionOpened(CDBStore::kFRStore));
    EXPECT_EQ(FaceStoreDatabase(), db.Name() + "_fr");
    // The analytics connection, which could not be made at the start without the password, is made on first
    // use; from here on it runs as the other services do.
    EXPECT_EQ(AnalyticsConnectionDatabase(), db.Name());
    m_states = ReadServiceStates(*m_app);
    CQelMetaStorageManager& storage = m_app->GetServices().GetMetaStorage();
    CQelMetaSearcherEvent searcher;
    searcher.Open(&storage);
    EXPECT_EQ(SearchDevices(searcher), std::vector<int32_t>{101});

    // It moves to the second while the management server refuses.
    hub.Clear();
    Refuse(true);
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET DBName = '" + second.Name() +
                                     "' WHERE QelDatabaseID = 1"));
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_RESTART_APPLICATION) > 0; }, 60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(RefusedDatabaseRequests(), static_cast<size_t>(CCenterMonitorController::kReconnectAttempts));
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION}));

    // The management server answers again: the same rows are still a change.
    Refuse(false);
    hub.Clear();
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) > 0; }, 60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), reconnected);
    EXPECT_TRUE(RunAsAtTheStart());
    EXPECT_EQ(SearchDevices(searcher), std::vector<int32_t>{202});
    EXPECT_TRUE(CDBStore::GetInstance().IsConnectionOpened(CDBStore::kFRStore));
    EXPECT_EQ(FaceStoreDatabase(), second.Name() + "_fr");
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection.DBName, second.Name());
    EXPECT_EQ(AnalyticsConnectionDatabase(), second.Name());

    // It moves to another port of the same server (a relay), nothing else changed: reconnected, and the
    // analytics connection is the relay's, so it ends with the relay and comes back with it.
    datatest::TcpProxy relay(maria.address.host, maria.address.port);
    ASSERT_TRUE(relay.Start());
    hub.Clear();
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Port = " + std::to_string(relay.Port()) +
                                     " WHERE QelDatabaseID = 1"));
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED) > 0; }, 60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), reconnected);
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection.Port,
              static_cast<uint32_t>(relay.Port()));
    EXPECT_EQ(AnalyticsConnectionDatabase(), second.Name());
    relay.Stop();
    EXPECT_EQ(AnalyticsConnectionDatabase(), "");
    ASSERT_TRUE(relay.Start());
    EXPECT_EQ(AnalyticsConnectionDatabase(), second.Name());

    // Now they are the client's: the notice again changes nothing.
    hub.Clear();
    const size_t unchanged = mgmttest::LogLinesWith("The analytics database settings did not change").size();
    PostNotices({"TBL_QelDatabase"});
    EXPECT_TRUE(WaitUntil(
        [&] { return mgmttest::LogLinesWith("The analytics database settings did not change").size() > unchanged; },
        30000));
    QTest::qWait(500);
    EXPECT_TRUE(hub.Seen().empty()) << ::testing::PrintToString(hub.Seen());
    searcher.CloseAndClear();
    CWMManagerEx::GetInstance()->Unregister(m_controller);
}

// A notice of the settings the client connected with tears nothing down; a real change that the management
// server refuses to reconnect restarts the program: the restart box with its countdown, the exit routine, and
// the program started again with "-restart", once, whatever notices come meanwhile.
TEST_F(ConfigurationNoticeTest, AnAnalyticsDatabaseThatCannotBeReconnectedRestartsTheProgramOnce)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    ShortenReconnectPauses();
    mgmttest::SeededDatabase& db = *m_db;
    Refuse(true);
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
    EXPECT_EQ(ReadServiceStates(*m_app), m_states);

    // The program started again is a stand-in that writes down its arguments.
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    const std::string relaunched = Dir() + "/relaunched.txt";
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" >> '" << relaunched << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    // Changed settings: the reconnect fails every attempt and the program restarts. Notices that come while it
    // tries and while the restart box counts down ask nothing more.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Address = 'localhost' WHERE QelDatabaseID = 1"));
    std::vector<std::vector<std::string>> boxes;
    std::function<void()> watch = [&] {
        if (auto* box = FindVisible<CDlgMessageBox>()) {
            if (boxes.empty()) {
                PostNotices({"TBL_QelDatabase"});
            }
            if (boxes.empty() || boxes.back() != box->Lines()) {
                boxes.push_back(box->Lines());
            }
        }
        if (!m_controller->IsExited()) {
            Later(200, watch);
        }
    };
    Later(50, watch);
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(hub.Seen(), UM_RELOAD_CONFIGURATION) > 0; }, 30000));
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return m_controller->IsExited(); }, 60000)) << ::testing::PrintToString(hub.Seen());
    QTest::qWait(1000);
    EXPECT_EQ(CountOf(hub.Seen(), UM_RESTART_APPLICATION), 1u) << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(CountOf(hub.Seen(), UM_RELOAD_CONFIGURATION), 1u);
    EXPECT_EQ(CountOf(hub.Seen(), UM_CONFIGURATION_RELOADED), 0u);
    EXPECT_EQ(RefusedDatabaseRequests(), static_cast<size_t>(CCenterMonitorController::kReconnectAttempts));
    EXPECT_TRUE(m_app->IsRestart());
    // The restart box: text 120 over a countdown that changed every second.
    ASSERT_GE(boxes.size(), 8u) << ::testing::PrintToString(boxes);
    for (const std::vector<std::string>& lines : boxes) {
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.front(), "The program restarts now.");
        EXPECT_EQ(lines.back().rfind("This message closes in ", 0), 0u) << lines.back();
    }

    m_app->EndRun();
    m_app->ExitInstance();
    m_app.reset();
    ASSERT_TRUE(WaitUntil([&] { return !zemtest::ReadFile(relaunched).empty(); }, 10000));
    QTest::qWait(500);
    const std::string arguments = zemtest::ReadFile(relaunched);
    EXPECT_EQ(arguments.rfind("-restart", 0), 0u) << arguments;
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), '\n'), 1) << arguments;
}

// Two analytics databases, each with an event of its own device: the configuration database itself, where the
// row points once it has its password, and one of its own behind a relay. The row moves to the second while the
// relay is down: every attempt of the reconnect fails and it asks for the restart (answered by nobody here), the
// client staying on the first database: its search, face-recognition store and analytics connection. The next
// notice once the relay is up moves all of them. Then a second row is added while the relay (the first row,
// unchanged) is down: the reconnect goes through, and the first row keeps its storage, so that once the relay
// is up again a search reads both databases.
TEST_F(ConfigurationNoticeTest, AnAnalyticsDatabaseDownAtTheChangeLeavesTheClientOnItsDatabasesUntilANoticeFindsItUp)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    ShortenReconnectPauses();
    mgmttest::SeededDatabase& db = *m_db;
    ASSERT_TRUE(SeedTwoAnalyticsDatabases(maria));
    mgmttest::SeededDatabase& second = *m_second;
    CHubRecorder hub({UM_CONFIGURATION_RELOADED, UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION});
    const std::vector<uint32_t> reconnected{UM_RELOAD_CONFIGURATION, UM_CONFIGURATION_RELOADED};
    const auto notice = [&hub](uint32_t awaited) {
        hub.Clear();
        PostNotices({"TBL_QelDatabase"});
        return WaitUntil([&] { return CountOf(hub.Seen(), awaited) > 0; }, 60000);
    };
    const auto onDatabase = [](const std::string& name) {
        EXPECT_EQ(FaceStoreDatabase(), name + "_fr");
        EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection.DBName, name);
        EXPECT_EQ(AnalyticsConnectionDatabase(), name);
    };

    // The row gets its password: the client works on the first database.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Password = '" + AriaEncryptString(maria.password) +
                                     "' WHERE QelDatabaseID = 1"));
    ASSERT_TRUE(notice(UM_CONFIGURATION_RELOADED)) << ::testing::PrintToString(hub.Seen());
    onDatabase(db.Name());
    m_states = ReadServiceStates(*m_app);
    CQelMetaStorageManager& storage = m_app->GetServices().GetMetaStorage();
    CQelMetaSearcherEvent searcher;
    searcher.Open(&storage);
    ASSERT_EQ(SearchDevices(searcher), std::vector<int32_t>{101});

    // It moves to the second, behind a relay that is down: the change fails, the client stays where it was.
    datatest::TcpProxy relay(maria.address.host, maria.address.port);
    ASSERT_TRUE(relay.Start());
    relay.Stop();
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET DBName = '" + second.Name() +
                                     "', Port = " + std::to_string(relay.Port()) + " WHERE QelDatabaseID = 1"));
    ASSERT_TRUE(notice(UM_RESTART_APPLICATION)) << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION}));
    EXPECT_EQ(SearchDevices(searcher), std::vector<int32_t>{101});
    onDatabase(db.Name());

    // Up again: the next notice moves the search, the face-recognition store and the analytics connection.
    ASSERT_TRUE(relay.Start());
    ASSERT_TRUE(notice(UM_CONFIGURATION_RELOADED)) << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), reconnected);
    EXPECT_TRUE(RunAsAtTheStart());
    EXPECT_EQ(SearchDevices(searcher), std::vector<int32_t>{202});
    onDatabase(second.Name());
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection.Port, static_cast<uint32_t>(relay.Port()));

    // A second row while the first's database, unchanged, does not answer: it keeps its search.
    relay.Stop();
    ASSERT_TRUE(db.Insert("TBL_QelDatabase", {{"QelDatabaseID", "2"}, {"DBName", db.Name()}, {"Address", "127.0.0.1"},
                                              {"Port", std::to_string(maria.address.port)}, {"LoginID", maria.user},
                                              {"Password", AriaEncryptString(maria.password)}}));
    ASSERT_TRUE(notice(UM_CONFIGURATION_RELOADED)) << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), reconnected);
    ASSERT_TRUE(relay.Start());
    std::vector<int32_t> both = SearchDevices(searcher);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<int32_t>{101, 202}));
    searcher.CloseAndClear();
    CWMManagerEx::GetInstance()->Unregister(m_controller);
}

// The management server refuses for two seconds while a reconnect runs: the attempts, a second and then two
// seconds apart, wait it out; the client reconnects and nothing restarts.
TEST_F(ConfigurationNoticeTest, TheAttemptsOfAReconnectWaitOutAManagementServerAwayForTwoSeconds)
{
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(StartClient(maria));
    mgmttest::SeededDatabase& db = *m_db;
    CWMManagerEx::GetInstance()->Unregister(m_controller);
    CWMManagerEx::GetInstance()->Register(m_controller, UM_TABLE_CHANGED);
    CHubRecorder hub({UM_CONFIGURATION_RELOADED, UM_RELOAD_CONFIGURATION, UM_RESTART_APPLICATION});

    Refuse(true);
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelDatabase SET Password = '" + AriaEncryptString(maria.password) +
                                     "' WHERE QelDatabaseID = 1"));
    // The refusal ends two seconds after the first refused request: from a timer, as the reconnect handles the
    // events while it waits.
    std::function<void()> watch = [&] {
        if (RefusedDatabaseRequests() > 0) {
            Later(2000, [this] { Refuse(false); });
            return;
        }
        Later(20, watch);
    };
    Later(0, watch);
    CHeartbeat heartbeat;
    PostNotices({"TBL_QelDatabase"});
    ASSERT_TRUE(WaitUntil([&] { return !hub.Seen().empty() && hub.Seen().back() != UM_RELOAD_CONFIGURATION; },
                          60000))
        << ::testing::PrintToString(hub.Seen());
    EXPECT_EQ(hub.Seen(), (std::vector<uint32_t>{UM_RELOAD_CONFIGURATION, UM_CONFIGURATION_RELOADED}));
    EXPECT_TRUE(RunAsAtTheStart());
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);

    // Refused at once and a second later (and perhaps once more two seconds after that).
    const std::vector<double> refused = RefusedDatabaseRequestTimes();
    ASSERT_GE(refused.size(), 2u);
    EXPECT_LE(refused.size(), 3u);
    EXPECT_GE(refused[1] - refused[0], 0.9);
    if (refused.size() == 3) {
        EXPECT_GE(refused[2] - refused[1], 1.9);
    }
    EXPECT_TRUE(m_controller != nullptr && !m_controller->IsExited());
    CWMManagerEx::GetInstance()->Unregister(m_controller);
}
