// The global load from login to the lookups, the process-wide store, the facades, the intelligent-search
// records and the analytics connection with its day index, against the management-server fixture and MariaDB.

#include "MgmtTestSupport.h"

#include "core/MultiLang.h"
#include "core/StringCipher.h"
#include "core/ZemError.h"
#include "data/tests/DataTestSupport.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"
#include "tables/accounts/TBLSystemSetting.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelDatabase.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace mgmttest;

namespace {

// What the operator would have seen.
struct RecordingView : IGlobalLoadView {
    std::vector<std::string> events;
    LoadStepFollower ShowProgress(const std::vector<std::string>& steps) override
    {
        events.push_back("progress " + std::to_string(steps.size()));
        return {&RecordStep, this};
    }
    static void RecordStep(const PublishedMessage& message)
    {
        static_cast<RecordingView*>(message.context)->events.push_back("step " + message.topic);
    }
    void CloseProgress() override { events.push_back("close"); }
    void ShowMessage(const std::string&, const std::string& text) override { events.push_back("message " + text); }
    void ShowNotice(const std::string& text) override { events.push_back("notice " + text); }
};

// Collects the topics published on the load.
void RecordTopic(const PublishedMessage& message)
{
    static_cast<std::vector<std::string>*>(message.context)->push_back(message.topic);
}

const std::vector<std::string> kAllSteps = {"LOAD_USER_INFO", "LOAD_SYSTEM_SETTING_INFO", "LOAD_CAMERA_INFO",
                                            "LOAD_XUN_INFO", "LOAD_QEL_INFO"};

// Language texts "text N" for N up to 520, so that numbered texts can be told apart.
void LoadNumberedTexts(const std::string& folder)
{
    std::ofstream out(folder + "/ZEM_ENG.txt");
    for (int i = 0; i <= 520; ++i) {
        out << "text " << i << "\n";
    }
    out.close();
    CMultiLang::GetInstance().LoadTextFile(folder, "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish);
}

class GlobalLoadTest : public MgmtTest {
protected:
    void SetUp() override
    {
        MgmtTest::SetUp();
        ResetLocal();
        LoadNumberedTexts(Dir());
    }
    void TearDown() override
    {
        ResetLocal();
        CMultiLang::GetInstance().RemoveAll();
        MgmtTest::TearDown();
    }
    static void ResetLocal()
    {
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
            v.MainDBConnection = {};
            v.AnalyticsDBConnection = {};
            v.TestMode = 0;
            v.ProductName = "Zem";
        });
    }
    // The installation every load test reads: users, settings, cameras in groups, a recorder, analytics
    // servers, devices, class groups and rules. Passwords are kept enciphered. The operator (user 3) may see
    // cameras 11 to 14 and group 61: camera 14 belongs to no group it sees, camera 15 is not its own.
    static void Seed(SeededDatabase& db)
    {
        db.Insert("TBL_User", {{"no", "1"}, {"id", "admin"}, {"username", "Admin"}});
        db.Insert("TBL_User", {{"no", "2"}, {"id", "Admin"}, {"username", "Other case"}});
        db.Insert("TBL_User", {{"no", "3"}, {"id", "operator"}, {"password", AriaEncryptString("op-secret")},
                               {"camera_list", "11,12,13,14"}, {"camera_group_list", "61"}});
        db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "saveANALYTICSdata"}, {"Setting", "1"}});
        db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "PasswordEncrypted"}, {"Setting", "1"}});
        db.Insert("TBL_Camera", {{"no", "11"}, {"name", "Gate"}, {"device_type", "Box"}});
        db.Insert("TBL_Camera", {{"no", "12"}, {"name", "Lobby"}, {"device_type", "ptz"}});
        db.Insert("TBL_Camera", {{"no", "13"}, {"name", "Platform"}, {"device_type", "integrated platform"}});
        db.Insert("TBL_Camera", {{"no", "14"}, {"name", "Yard"}, {"device_type", "Box"}});
        db.Insert("TBL_Camera", {{"no", "15"}, {"name", "Back"}, {"device_type", "Box"}});
        db.Insert("TBL_Camera_Group", {{"no", "61"}, {"group_name", "Site"}});
        db.Insert("TBL_Camera_Group", {{"no", "62"}, {"group_name", "Hidden"}});
        const char* const members[][2] = {{"61", "11"}, {"61", "12"}, {"61", "15"}, {"62", "14"}};
        for (const auto& member : members) {
            db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", member[0]}, {"camera_no", member[1]}});
        }
        db.Insert("TBL_Xun", {{"no", "21"}, {"name", "Recorder"}});
        db.Insert("TBL_Qel", {{"QelID", "31"}, {"Name", "Own"}, {"Type", "1"}});
        db.Insert("TBL_Qel", {{"QelID", "32"}, {"Name", "Inference"}, {"Type", "2"}, {"Addr", "LocalHost"}});
        db.Insert("TBL_QelDevice", {{"QelDeviceID", "41"}, {"QelID", "31"}, {"DeviceID", "11"}});
        db.Insert("TBL_QelDevice", {{"QelDeviceID", "42"}, {"QelID", "31"}, {"DeviceID", "12"}});
        db.Insert("TBL_QelDevice", {{"QelDeviceID", "43"}, {"QelID", "32"}, {"DeviceID", "12"}});
        db.Insert("TBL_QelDevice", {{"QelDeviceID", "45"}, {"QelID", "31"}, {"DeviceID", "15"}});
        db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "51"}, {"QelDeviceID", "43"}});
        db.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "7"}, {"Name", "Walk"},
                                              {"AutoBroadcastNumber", "4"}});
        db.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "100000"}, {"Name", "Last rule"}});
    }
    static LocalDBConnection Main() { return CGlobalLocalInfo::GetInstance().Values()->MainDBConnection; }
    static LocalDBConnection Analytics() { return CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection; }
};

TEST_F(GlobalLoadTest, FromLoginToTheLookups)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    Seed(db);
    // A soft-deleted device of the own server.
    db.Insert("TBL_QelDevice", {{"QelDeviceID", "44"}, {"QelID", "31"}, {"DeviceID", "11"}, {"IsDeleted", "1"}});

    // The database is listed at "localhost": the client reaches it at the management server's address.
    const std::string entry = R"({"DBKind": "MARIADB", "Name": "main", "Address": "localhost", "Port": )" +
                              std::to_string(maria.address.port) + R"(, "ID": ")" + maria.user +
                              R"(", "Password": ")" + AriaEncryptString(maria.password) + R"(", "DBName": ")" +
                              db.Name() + R"("})";
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", R"({"users": [{"id": "operator", "password": "op-secret"}],
                                                  "databases": [)" + entry + "]}"));
    ASSERT_EQ(CJovDataAdapter::Login("127.0.0.1", server.Port(), "operator", "op-secret", "kind=5").ResultCode, 0);

    // The login names the operator's row as the store's user before the load, so every table is read as the
    // operator's working set.
    CDBStore store;
    store.GetClientDataStore().SetCurrentUserID(3);
    CGlobalDBInfo info(store);
    info.SetRetryPause(std::chrono::milliseconds(0));
    RecordingView view;
    info.SetView(&view);
    std::vector<std::string> topics;
    info.Subscribe("test", &RecordTopic, &topics, 0);

    ASSERT_TRUE(info.InitDatabase("127.0.0.1", server.Port(), "operator", "op-secret"));
    EXPECT_EQ(topics, kAllSteps);
    // The progress followed every step and went; no subscription of it is left behind. The face-recognition
    // database does not exist: the operator is told, and the load still succeeds.
    std::vector<std::string> shown = {"progress 5"};
    for (const std::string& step : kAllSteps) {
        shown.push_back("step " + step);
    }
    shown.insert(shown.end(), {"close", "message text 442"});
    EXPECT_EQ(view.events, shown);
    EXPECT_EQ(info.GetSubscriberCount(), 1);
    EXPECT_TRUE(store.IsConnectionOpened(CDBStore::kMainStore));
    EXPECT_FALSE(store.IsConnectionOpened(CDBStore::kFRStore));

    const LocalDBConnection main = Main();
    EXPECT_EQ(main.Address, "127.0.0.1");
    EXPECT_EQ(main.Port, static_cast<uint32_t>(maria.address.port));
    EXPECT_EQ(main.Kind, "MARIADB");
    EXPECT_EQ(main.DBName, db.Name());
    EXPECT_EQ(main.Password, maria.password);
    // Without an analytics row or setting the analytics database is the main one.
    EXPECT_EQ(Analytics().DBName, db.Name());
    EXPECT_EQ(store.GetClientDataStore().GetManagementServerAddress(), "127.0.0.1");
    EXPECT_EQ(store.GetClientDataStore().GetManagementServerPort(), server.Port());

    // The lookups answer from the loaded rows.
    auto admin = info.GetUserInfo().GetUserByLoginID("admin");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->GetKey(), 1);
    EXPECT_EQ(info.GetUserInfo().GetUserByLoginID("Admin")->GetKey(), 2);
    EXPECT_EQ(info.GetUserInfo().GetUserList().size(), 3u);
    // The operator's cameras: 14 (in no group it sees) and 15 (not its own) are left out, with the analytics
    // device of 15 and the group it may not see; each camera kept has its status row.
    EXPECT_EQ(info.GetCameraInfo().GetCameraList().size(), 3u);
    EXPECT_FALSE(info.GetCameraInfo().GetCamera(14));
    EXPECT_FALSE(info.GetCameraInfo().GetCamera(15));
    EXPECT_TRUE(info.GetCameraInfo().GetCameraGroup(61));
    EXPECT_FALSE(info.GetCameraInfo().GetCameraGroup(62));
    EXPECT_FALSE(info.GetQelInfo().GetQelDevice(45));
    std::vector<int32_t> statusKeys;
    for (const auto& [key, row] : store.GetClientDataStore().GetEntityList("LTBL_DeviceStatus")) {
        statusKeys.push_back(key);
    }
    EXPECT_EQ(statusKeys, (std::vector<int32_t>{11, 12, 13}));
    ASSERT_EQ(info.GetCameraInfo().GetNonCameraDeviceList().size(), 1u);
    EXPECT_EQ(info.GetCameraInfo().GetNonCameraDeviceList()[0]->GetKey(), 13);
    EXPECT_EQ(info.GetCameraInfo().GetCameraListWithoutPlatform().size(), 2u);
    EXPECT_EQ(info.GetCameraInfo().GetCamera(12)->GetNameColumn(), "Lobby");
    EXPECT_FALSE(info.GetCameraInfo().GetCamera(99));
    // The servers are reached with the operator's login and plain password (the database keeps it
    // enciphered); a server on the database's computer at the address the database was opened with.
    const auto recorders = info.GetXunInfo().GetXunList();
    ASSERT_EQ(recorders.size(), 1u);
    EXPECT_EQ(recorders[0]->GetLoginID(), "operator");
    EXPECT_EQ(recorders[0]->GetLoginPassword(), "op-secret");

    CGlobalQelInfo& qel = info.GetQelInfo();
    CGlobalQelInfo::QelDeviceList devices{nullptr};
    qel.GetQelDevicesOfServer(31, devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->GetKey(), 41);
    EXPECT_EQ(devices[1]->GetKey(), 42);
    qel.GetQelDeviceList(devices);
    EXPECT_EQ(devices.size(), 3u);
    CGlobalQelInfo::QelList servers;
    qel.GetQelList(servers);
    ASSERT_EQ(servers.size(), 2u);
    for (const auto& server : servers) {
        EXPECT_EQ(server->GetAccessUser(), "operator");
        EXPECT_EQ(server->GetAccessPassword(), "op-secret");
    }
    EXPECT_EQ(servers[0]->GetLoopbackSubstitute(), "");
    EXPECT_EQ(servers[1]->GetLoopbackSubstitute(), "127.0.0.1");
    EXPECT_EQ(qel.GetCameraIdOfQelDevice(43), 12);
    EXPECT_EQ(qel.GetCameraIdOfQelDevice(999), -1);
    EXPECT_FALSE(qel.GetClassGroupOfDevice(41));
    ASSERT_TRUE(qel.GetClassGroupOfDevice(43));
    EXPECT_EQ(qel.GetClassGroupOfDevice(43)->GetKey(), 51);
    EXPECT_EQ(qel.GetAutoBroadcastNumber(7), 4);
    EXPECT_EQ(qel.GetAutoBroadcastNumber(8), 0);
    EXPECT_TRUE(info.GetSystemSettingInfo().IsSaveAnalyticsData());
    ASSERT_TRUE(info.GetSystemSettingManager());

    // Loading again (settings applied) publishes every step again and keeps working.
    topics.clear();
    view.events.clear();
    ASSERT_TRUE(info.InitDatabase("127.0.0.1", server.Port(), "operator", "op-secret"));
    EXPECT_EQ(topics, kAllSteps);
    EXPECT_EQ(info.GetSubscriberCount(), 1);
}

TEST_F(GlobalLoadTest, AFailingStepPublishesOnlyTheStepsBefore)
{
    // A store that is open for the first two facades only.
    struct FlakyStore : CClientDataStore {
        std::atomic<int> left{2};
        bool IsOpen(int32_t) override { return left.fetch_sub(1) > 0; }
    };
    FlakyStore flaky;
    struct AlwaysOpen : CClientDataStore {
        bool IsOpen(int32_t) override { return true; }
    } good;

    CDBStore store;
    CGlobalDBInfo info(store);
    std::vector<std::string> topics;
    info.Subscribe("test", &RecordTopic, &topics, 0);
    EXPECT_FALSE(info.Load(nullptr));
    EXPECT_TRUE(topics.empty());
    const size_t failedBefore = LogLinesWith("Failed to load global camera DB info").size();
    EXPECT_FALSE(info.Load(&flaky));
    EXPECT_EQ(topics, std::vector<std::string>(kAllSteps.begin(), kAllSteps.begin() + 2));
    EXPECT_EQ(LogLinesWith("Failed to load global camera DB info").size(), failedBefore + 1);

    // The analytics step reads the process's main store, which is not open here.
    topics.clear();
    EXPECT_FALSE(info.Load(&good));
    EXPECT_EQ(topics, std::vector<std::string>(kAllSteps.begin(), kAllSteps.begin() + 4));
    // Without a screen_osd.xml the cell lines are 3 pixels.
    EXPECT_EQ(info.GetSystemSettingInfo().GetScreenOSD().GetCellLineSize(), 3);
}

TEST_F(GlobalLoadTest, AStoreThatDoesNotOpenEndsTheLoadWithoutLeftovers)
{
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.TestMode = 1; });
    const size_t unknownBefore = LogLinesWith("Unknown type").size();
    // The store read through the management server, whose sessions it does not answer or refuses.
    RegisterRemoteDataAdapter();
    MgmtServer unanswering;
    ASSERT_TRUE(unanswering.Start(Dir() + "/unanswering",
                                  R"({"force_status": {"/system/opensession.cgi": 503}})"));
    MgmtServer refusing;
    ASSERT_TRUE(refusing.Start(Dir() + "/refusing", R"({"refuse_session": true})"));
    // A caller that waits for a database that does not answer is told so, and the operator nothing; one that
    // refuses is told as before.
    const struct {
        const char* name;
        int port;  // nothing listens on port 1
        const char* kind;
        bool waits;  // the caller waits for a database that does not answer
        std::vector<std::string> shown;
        bool unanswered;
    } cases[] = {
        {"nothing listens", 1, "MARIADB", false, {"progress 5", "close", "message text 140"}, false},
        {"nothing listens, the caller waits", 1, "MARIADB", true, {"progress 5", "close"}, true},
        {"the session is not answered, the caller waits", unanswering.Port(), "remotedb", true,
         {"progress 5", "close"}, true},
        {"the session is refused, the caller waits", refusing.Port(), "remotedb", true,
         {"progress 5", "close", "message text 140"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDBStore store;
        CGlobalDBInfo info(store);
        info.SetRetryPause(std::chrono::milliseconds(0));
        RecordingView view;
        info.SetView(&view);
        const size_t tracedBefore = LogLinesWith("Open DBStore! - id:zem").size();
        bool unanswered = !c.unanswered;
        EXPECT_FALSE(info.LoadWithProgress("zem", "db-secret", "127.0.0.1", c.port, c.kind, "zem",
                                           c.waits ? &unanswered : nullptr));
        EXPECT_EQ(view.events, c.shown);
        if (c.waits) {
            EXPECT_EQ(unanswered, c.unanswered);
        }
        EXPECT_EQ(info.GetSubscriberCount(), 0);
        // Each attempt is traced in the test mode, without the password.
        const auto lines = LogLinesWith("Open DBStore! - id:zem");
        EXPECT_EQ(lines.size(), tracedBefore + 10);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("db-secret"), std::string::npos) << line;
            EXPECT_NE(line.find("pw:****"), std::string::npos) << line;
        }
    }

    CDBStore store;
    // Missing texts are refused before any connection is tried.
    EXPECT_FALSE(store.Open("zem", "", "", 3306, "MARIADB", "zem"));
    EXPECT_EQ(CZemError::GetInstance().GetLastError(), "Failed to open DB store");
    EXPECT_FALSE(store.OpenFR("zem", "", "127.0.0.1", 3306, "MARIADB", ""));
    EXPECT_EQ(CZemError::GetInstance().GetLastError(), "Failed to open FR DB store");
    EXPECT_FALSE(store.IsConnectionOpened(CDBStore::kFRStore));
    EXPECT_EQ(LogLinesWith("Unknown type").size(), unknownBefore);
    EXPECT_FALSE(store.IsConnectionOpened(2));
    EXPECT_EQ(LogLinesWith("Unknown type (2)").size(), unknownBefore + 1);
}

TEST_F(GlobalLoadTest, TheDatabaseListMustHoldExactlyOneEntry)
{
    const std::string entry = R"({"DBKind": "MARIADB", "Name": "x", "Address": "db.example", "Port": 1,
                                  "ID": "zem", "Password": ")" + AriaEncryptString("pw") + R"(", "DBName": "zem"})";
    const struct {
        std::string databases;
        const char* error;
    } cases[] = {
        {"[]", "DB list size is 0!"},
        {"[" + entry + "," + entry + "]", "DB list size is greater than 1!"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/m" + std::to_string(n++),
                                 R"({"users": [{"id": "ok", "password": "ok-pass"}], "databases": )" + c.databases +
                                     "}"));
        CDBStore store;
        CGlobalDBInfo info(store);
        EXPECT_FALSE(info.InitDatabase("127.0.0.1", server.Port(), "ok", "ok-pass"));
        EXPECT_EQ(CZemError::GetInstance().GetLastError(), c.error);
        EXPECT_FALSE(store.IsConnectionOpened(CDBStore::kMainStore));
    }
}

// A store opened on a seeded database, for the tests that read it without the management server.
struct OpenedInstallation {
    SeededDatabase db;
    CDBStore store;
    CGlobalDBInfo info{store};
    explicit OpenedInstallation(const zemtest::MariaDbService& maria) : db(maria) {}
    bool Open(const zemtest::MariaDbService& maria)
    {
        if (!db.Open()) {
            return false;
        }
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.MainDBConnection = {maria.address.host, static_cast<uint32_t>(maria.address.port), "MARIADB",
                                  db.Name(), maria.user, maria.password};
        });
        return store.Open(maria.user, maria.password, maria.address.host, maria.address.port, "MARIADB", db.Name());
    }
    CClientDataStore& Client() { return store.GetClientDataStore(); }
};

TEST_F(GlobalLoadTest, SystemSettingsAndScreenFiles)
{
    ZEM_REQUIRE_MARIADB(maria);
    OpenedInstallation installation(maria);
    ASSERT_TRUE(installation.Open(maria)) << installation.db.Error();
    SeededDatabase& db = installation.db;
    db.Insert("TBL_SystemSettings", {{"Category", "2"}, {"Key", "SaveAnalyticsData"}, {"Setting", "0"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Empty"}, {"Setting", ""}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Number"}, {"Setting", "12abc"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Word"}, {"Setting", "yes"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Minus"}, {"Setting", "-1"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Blank"}, {"Setting", " 1"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Sign"}, {"Setting", "-"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "Twice"}, {"Setting", "first"}});
    db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "TWICE"}, {"Setting", "second"}});
    CGlobalSystemSettingInfo settings(false);
    ASSERT_TRUE(settings.Load(&installation.Client()));

    // A row of another category does not count; a setting never written reads as on.
    EXPECT_TRUE(settings.IsSaveAnalyticsData());
    const struct {
        const char* key;
        bool on;
    } flags[] = {{"Empty", true},  {"Number", true}, {"Word", false}, {"Minus", true},
                 {"Blank", false}, {"Sign", false},  {"Missing", true}};
    for (const auto& f : flags) {
        EXPECT_EQ(settings.GetBool(1, f.key), f.on) << f.key;
    }
    EXPECT_EQ(settings.GetString(1, "twice"), "first");
    EXPECT_EQ(settings.GetString(3, "twice"), "");

    // Sharp video: on without any row, off with the installation's category-2 row at "0", on again with the
    // screen setting.
    EXPECT_EQ(settings.GetSharpVideoMode(), 6);
    CTBLSystemSetting sharp;
    sharp.SetCategoryColumn(2);
    sharp.SetKeyColumn("UseSharpVideo");
    sharp.SetSetting("0");
    ASSERT_TRUE(installation.Client().AddEntity(sharp));
    EXPECT_EQ(settings.GetSharpVideoMode(), 2);

    // Without hardware decoding there is no hardware codec, whatever the screen settings say.
    EXPECT_TRUE(settings.IsD3DSubversionInUse());
    EXPECT_FALSE(settings.LoadScreenOSD());
    EXPECT_EQ(settings.GetScreenOSD().GetCellLineSize(), 3);
    EXPECT_FALSE(settings.LoadScreenVideo());
    CLocalScreenVideo video;
    video.SetUseSharpVideo(1);
    video.SetHWCodec("h264_vaapi");
    ASSERT_TRUE(settings.SaveScreenVideo(&video));
    EXPECT_FALSE(settings.SaveScreenVideo(nullptr));
    EXPECT_EQ(settings.GetSharpVideoMode(), 6);
    EXPECT_EQ(settings.GetHWCodecName(), "");

    CGlobalSystemSettingInfo hardware(true);
    ASSERT_TRUE(hardware.LoadScreenVideo());
    EXPECT_FALSE(hardware.IsD3DSubversionInUse());
    EXPECT_EQ(hardware.GetHWCodecName(), "h264_vaapi");
    CLocalScreenOSD osd;
    osd.SetCellLineSize(5);
    ASSERT_TRUE(hardware.SaveScreenOSD(&osd));
    CGlobalSystemSettingInfo reread;
    ASSERT_TRUE(reread.LoadScreenOSD());
    EXPECT_EQ(reread.GetScreenOSD().GetCellLineSize(), 5);
}

TEST_F(GlobalLoadTest, TheAnalyticsConnectionComesFromTheRowTheSettingOrTheMainDatabase)
{
    ZEM_REQUIRE_MARIADB(maria);
    OpenedInstallation installation(maria);
    ASSERT_TRUE(installation.Open(maria)) << installation.db.Error();
    ASSERT_TRUE(installation.info.Load(&installation.Client()));

    // The setting: a loopback address means the main database's computer; the password is enciphered.
    CTBLSystemSetting setting;
    setting.SetCategoryColumn(1);
    setting.SetKeyColumn("VADBConnection");
    setting.SetSetting("Address|localhost,Port|4406,DBName|va,ID|vauser,Password|" + AriaEncryptString("va secret"));
    ASSERT_TRUE(installation.Client().AddEntity(setting));
    installation.info.ReadQelDBConnection();
    LocalDBConnection analytics = Analytics();
    EXPECT_EQ(analytics.Address, maria.address.host);
    EXPECT_EQ(analytics.Port, 4406u);
    EXPECT_EQ(analytics.DBName, "va");
    EXPECT_EQ(analytics.Login, "vauser");
    EXPECT_EQ(analytics.Password, "va secret");
    EXPECT_EQ(analytics.Kind, "MARIADB");

    // Without a Port item the port is 0.
    setting.SetSetting("Address|va.example,DBName|va,ID|vauser");
    ASSERT_TRUE(installation.Client().UpdateEntity(setting));
    installation.info.ReadQelDBConnection();
    analytics = Analytics();
    EXPECT_EQ(analytics.Address, "va.example");
    EXPECT_EQ(analytics.Port, 0u);
    EXPECT_EQ(analytics.Password, "");

    // The analytics database row wins over the setting.
    CTBLQelDatabase row;
    row.SetDBName("qel");
    row.SetAddress("qel.example");
    row.SetLoginID("qeluser");
    row.SetPassword(AriaEncryptString("qel secret"));
    ASSERT_TRUE(installation.Client().AddEntity(row));
    installation.info.ReadQelDBConnection();
    analytics = Analytics();
    EXPECT_EQ(analytics.Address, "qel.example");
    EXPECT_EQ(analytics.Port, 4406u);
    EXPECT_EQ(analytics.DBName, "qel");
    EXPECT_EQ(analytics.Login, "qeluser");
    EXPECT_EQ(analytics.Password, "qel secret");
}

// With an analytics metadata storage installed, the load opens it over the main store (in the background,
// as StartUpEventSearchPeriods is 0 here), and the analytics connection is its latest database.
TEST_F(GlobalLoadTest, TheLoadOpensTheMetadataStorage)
{
    struct Storage : IQelMetaStorageHost {
        bool Open(const std::map<int32_t, IDataStore*>& stores, bool background) override
        {
            opened.push_back({stores, background});
            return true;
        }
        std::shared_ptr<CTBLQelDatabase> GetLatestDatabase() override
        {
            auto row = std::make_shared<CTBLQelDatabase>();
            row->SetDBName("latest");
            row->SetAddress("va.example");
            return row;
        }
        std::vector<std::pair<std::map<int32_t, IDataStore*>, bool>> opened;
    } storage;
    ZEM_REQUIRE_MARIADB(maria);
    OpenedInstallation installation(maria);
    ASSERT_TRUE(installation.Open(maria)) << installation.db.Error();
    installation.info.SetQelMetaStorage(&storage);
    ASSERT_TRUE(installation.info.Load(&installation.Client()));
    ASSERT_EQ(storage.opened.size(), 1u);
    EXPECT_EQ(storage.opened[0].first, (std::map<int32_t, IDataStore*>{{0, &installation.Client()}}));
    EXPECT_TRUE(storage.opened[0].second);
    installation.info.ReadQelDBConnection();
    EXPECT_EQ(Analytics().DBName, "latest");
    EXPECT_EQ(Analytics().Address, "va.example");
    installation.info.SetQelMetaStorage(nullptr);
}

TEST_F(GlobalLoadTest, EventNames)
{
    ZEM_REQUIRE_MARIADB(maria);
    OpenedInstallation installation(maria);
    ASSERT_TRUE(installation.Open(maria)) << installation.db.Error();
    Seed(installation.db);
    CGlobalDBInfo& info = installation.info;
    ASSERT_TRUE(info.Load(&installation.Client()));

    EXPECT_EQ(info.GetIntelligentEventName(100000), "Last rule");
    EXPECT_EQ(info.GetIntelligentEventName(7), "Walk");
    EXPECT_EQ(info.GetIntelligentEventName(8), "");
    // The inference server (Type 2) offers the built-in kinds, marked with the circled three.
    EXPECT_EQ(info.GetIntelligentEventName(100001), "text 504\xE2\x91\xA2");
    EXPECT_EQ(info.GetIntelligentEventName(100008), "text 511\xE2\x91\xA2");
    EXPECT_EQ(info.GetIntelligentEventName(100009), "");
    auto names = info.GetIntelligentEventNameMap(true);
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names[7], "Walk");

    // With only own servers no built-in kind is offered.
    auto inference = std::dynamic_pointer_cast<CTBLQel>(installation.Client().GetEntity("TBL_Qel", 32));
    ASSERT_TRUE(inference);
    inference->SetType(1);
    ASSERT_TRUE(installation.Client().UpdateEntity(*inference));
    EXPECT_EQ(info.GetIntelligentEventName(100001), "");
    names = info.GetIntelligentEventNameMap(true);
    EXPECT_EQ(names.size(), 2u);
    // Without an own server the configured rules are not offered.
    EXPECT_TRUE(info.GetIntelligentEventNameMap(false).empty());
}

TEST_F(GlobalLoadTest, IntelligentSearchRecords)
{
    ZEM_REQUIRE_MARIADB(maria);
    OpenedInstallation installation(maria);
    ASSERT_TRUE(installation.Open(maria)) << installation.db.Error();
    SeededDatabase& db = installation.db;
    db.Insert("TBL_Statute", {{"StatuteID", "5"}, {"Name", "privacy"}});
    db.Insert("TBL_Statute", {{"StatuteID", "3"}, {"Name", "Privacy"}});
    db.Insert("TBL_Department", {{"DepartmentID", "2"}, {"Name", "Traffic"}});
    db.Insert("TBL_IntelligentSearchEventResult", {{"SearchEventResultID", "9"}, {"Name", "Found"}});
    CGlobalIntelligentSearchInfo& search = installation.info.GetIntelligentSearchInfo();
    ASSERT_TRUE(search.Load(&installation.Client()));

    EXPECT_EQ(search.GetStatuteID("PRIVACY"), 3);
    EXPECT_EQ(search.GetStatuteNames(), (std::vector<std::string>{"Privacy", "privacy"}));
    EXPECT_EQ(search.GetDepartmentID("traffic"), 2);
    EXPECT_EQ(search.GetDepartmentID("Fire"), -1);
    EXPECT_FALSE(search.FindAffiliatedInstitution("x"));
    ASSERT_TRUE(search.AddDepartment("Fire"));
    EXPECT_GT(search.GetDepartmentID("fire"), 2);
    ASSERT_TRUE(search.GetEventResult(9));
    EXPECT_EQ(search.GetEventResult(9)->GetNameColumn(), "Found");
    EXPECT_FALSE(search.GetEventResult(10));

    // A reason written on a connection of its own becomes the current one, key included.
    CTBLIntelligentSearchReason reason;
    reason.SetSearcherName("Kim");
    const int32_t key = search.AddSearchReason(reason);
    ASSERT_GT(key, 0);
    EXPECT_EQ(search.GetCurrentReason().GetKey(), key);
    reason.SetSearcherName("Lee");
    EXPECT_TRUE(search.SaveEntity(&reason));

    // A result added so shows in the list at once.
    CTBLIntelligentSearchEventResult result;
    result.SetNameColumn("Not found");
    ASSERT_GT(search.AddEventResult(result), 0);
    EXPECT_EQ(search.GetEventResultList().size(), 2u);
    EXPECT_EQ(search.GetCurrentEventResult().GetNameColumn(), "Not found");

    // A record the database does not take becomes the current one all the same, with the values that were not
    // stored: the search in progress is never described by an earlier search's or evaluation's record.
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.MainDBConnection.Port = 1; });
    CTBLIntelligentSearchReason lost;
    lost.SetSearcherName("Park");
    EXPECT_EQ(search.AddSearchReason(lost), -1);
    EXPECT_EQ(search.GetCurrentReason().GetKey(), lost.GetKey());
    EXPECT_EQ(search.GetCurrentReason().GetSearcherName(), "Park");
    CTBLIntelligentSearchEventResult lostResult;
    lostResult.SetNameColumn("Unclear");
    EXPECT_EQ(search.AddEventResult(lostResult), -1);
    EXPECT_EQ(search.GetCurrentEventResult().GetNameColumn(), "Unclear");
    CTBLIntelligentSearchUnuseReason lostUnuse;
    lostUnuse.SetUnuseReason("Too dark");
    EXPECT_EQ(search.AddUnuseReason(lostUnuse), -1);
    EXPECT_EQ(search.GetCurrentUnuseReason().GetUnuseReason(), "Too dark");
    EXPECT_EQ(search.GetEventResultList().size(), 2u) << "nothing was added to the list";
    EXPECT_FALSE(search.SaveEntity(&reason));
    EXPECT_EQ(search.AddEntity(nullptr), -1);
}

// ---- The analytics database connection.

class AnalyticsConnectionTest : public GlobalLoadTest {
protected:
    // History tables of two days: the 8th with IsProcessed, the 9th without.
    static bool MakeDayTables(SeededDatabase& db)
    {
        return db.Adapter().Execute("CREATE TABLE TBL_QelEventActionHistory_20201008 LIKE TBL_QelEventActionHistory") &&
               db.Adapter().Execute("CREATE TABLE TBL_QelEventActionHistory_20201009 LIKE TBL_QelEventActionHistory") &&
               db.Adapter().Execute("ALTER TABLE TBL_QelEventActionHistory_20201009 DROP COLUMN IsProcessed");
    }
};

TEST_F(AnalyticsConnectionTest, DayIndexAndReconnection)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    ASSERT_TRUE(MakeDayTables(db)) << db.Adapter().GetLastError().ErrorText;
    datatest::TcpProxy proxy(maria.address.host, maria.address.port);
    ASSERT_TRUE(proxy.Start());

    std::atomic<int> day{14};
    CGlobalAnalyticDBAdapter analytics(
        [&] {
            return LocalDBConnection{"127.0.0.1", static_cast<uint32_t>(proxy.Port()), "MARIADB", db.Name(),
                                     maria.user, maria.password};
        },
        [&] { return LocalDate{2026, 12, day.load()}; });
    EXPECT_FALSE(analytics.IsOpen());
    EXPECT_FALSE(analytics.GetConnectedAdapter() == nullptr);
    EXPECT_TRUE(analytics.IsActionHistoryReady({2020, 10, 8}));
    EXPECT_FALSE(analytics.IsActionHistoryReady({2020, 10, 9}));
    EXPECT_TRUE(analytics.IsActionHistoryReady({2020, 10, 10}));
    EXPECT_EQ(CGlobalAnalyticDBAdapter::GetDateKey({2020, 10, 8}), 20201008u);

    // A table made later that day is seen on the next day.
    ASSERT_TRUE(db.Adapter().Execute("CREATE TABLE TBL_QelEventActionHistory_20201010 LIKE TBL_QelEventActionHistory_20201009"));
    EXPECT_TRUE(analytics.IsActionHistoryReady({2020, 10, 10}));
    day = 15;
    EXPECT_FALSE(analytics.IsActionHistoryReady({2020, 10, 10}));

    // The database goes away and comes back: the connection is made again.
    auto before = analytics.GetConnectedAdapter();
    ASSERT_TRUE(before);
    const std::string refused =
        "Error raised when connect to analytics database.(127.0.0.1:" + std::to_string(proxy.Port()) + ")";
    const size_t refusedBefore = LogLinesWith(refused).size();
    proxy.Stop();
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    EXPECT_FALSE(analytics.IsOpen());
    EXPECT_EQ(LogLinesWith(refused).size(), refusedBefore + 1);
    ASSERT_TRUE(proxy.Start());
    auto after = analytics.GetConnectedAdapter();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(analytics.Probe());
    EXPECT_EQ(analytics.GetConnectedAdapter(), after);
    // The index came back with the connection.
    EXPECT_FALSE(analytics.IsActionHistoryReady({2020, 10, 9}));
}

TEST_F(AnalyticsConnectionTest, TheBackgroundOpenerAndEightThreadsShareOneConnection)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    CGlobalAnalyticDBAdapter analytics([&] {
        return LocalDBConnection{maria.address.host, static_cast<uint32_t>(maria.address.port), "MARIADB", db.Name(),
                                 maria.user, maria.password};
    });
    ASSERT_TRUE(analytics.StartBackgroundOpen());
    auto first = analytics.GetConnectedAdapter();
    ASSERT_TRUE(first);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // One thread also reconnects now and then: the others' connections stay usable meanwhile.
                if (t == 0 && i % 5 == 4) {
                    analytics.Open();
                }
                auto adapter = analytics.GetConnectedAdapter();
                SqlColumnMap columns;
                SqlRows rows;
                if (!adapter || !adapter->ExecuteQuery("SELECT 1", columns, rows) || rows.size() != 1) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(analytics.IsOpen());
}

TEST_F(AnalyticsConnectionTest, ADatabaseDownAtStartUpIsTriedAgainLater)
{
    CGlobalAnalyticDBAdapter analytics(
        [] { return LocalDBConnection{"127.0.0.1", 1, "MARIADB", "va", "zem", "pw"}; });
    const std::string refused = "Error raised when connect to analytics database.(127.0.0.1:1)";
    const size_t before = LogLinesWith(refused).size();
    ASSERT_TRUE(analytics.StartBackgroundOpen());
    // The caller waits for the background attempt, then tries once more itself; the failure is told once.
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    EXPECT_EQ(LogLinesWith(refused).size(), before + 1);
    // A day nobody indexed counts as ready.
    EXPECT_TRUE(analytics.IsActionHistoryReady({2020, 10, 9}));
}

// A database that is away is dialled again after a pause, not at each call, and told once; settings changed
// meanwhile are dialled at once.
TEST_F(AnalyticsConnectionTest, ADatabaseAwayIsDialledAfterAPauseAndToldOnce)
{
    // A peer that closes every connection at once: each dial fails quickly, and the peer counts them.
    nettest::CannedPeer away([](int) {});
    ASSERT_GT(away.Port(), 0);
    std::atomic<uint32_t> port{static_cast<uint32_t>(away.Port())};
    CGlobalAnalyticDBAdapter analytics(
        [&] { return LocalDBConnection{"127.0.0.1", port.load(), "MARIADB", "va", "zem", "pw"}; });
    const std::string refused =
        "Error raised when connect to analytics database.(127.0.0.1:" + std::to_string(away.Port()) + ")";
    const size_t before = LogLinesWith(refused).size();
    // The connections the peer took once those of the calls so far have reached it.
    const auto dials = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return away.Accepted();
    };
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    const int first = dials();
    ASSERT_GT(first, 0);
    // The second call dials at once, the calls after it wait for the pause.
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    const int second = dials();
    EXPECT_EQ(second, 2 * first);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(analytics.GetConnectedAdapter());
    }
    EXPECT_EQ(dials(), second) << "dialled within the pause";
    std::this_thread::sleep_for(std::chrono::milliseconds(CGlobalAnalyticDBAdapter::kRedialFirstMs));
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    EXPECT_EQ(dials(), 3 * first);
    EXPECT_EQ(LogLinesWith(refused).size(), before + 1);

    // Other settings within the pause: dialled at once, and told.
    const std::string elsewhere = "Error raised when connect to analytics database.(127.0.0.1:1)";
    const size_t elsewhereBefore = LogLinesWith(elsewhere).size();
    port = 1;
    EXPECT_FALSE(analytics.GetConnectedAdapter());
    EXPECT_EQ(LogLinesWith(elsewhere).size(), elsewhereBefore + 1);
}

}  // namespace
