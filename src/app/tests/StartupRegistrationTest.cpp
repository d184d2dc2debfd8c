// What the program's own start-up makes available before anything runs (the entity kinds of the local layouts, the
// remote data adapter, the device types of the audio servers, the broadcast group and the recorder playback, the
// talk-back audio), a client whose configuration database is reached only through the management server, and the
// installation's allowance of a login in the URL over plain HTTP.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "app/CenterMonitorController.h"
#include "app/ProcessObjects.h"
#include "app/StartupUi.h"
#include "app/ZemApp.h"
#include "data/DataAdapter.h"
#include "device/TalkAudio.h"
#include "device/VDL.h"
#include "entity/EntityFactory.h"
#include "local/LocalLayout.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/JovDataAdapter.h"
#include "tables/devices/TBLCamera.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace apptest;

TEST(StartupRegistration, TheProgramsStartUpMakesEveryKindItCreatesByName)
{
    BuildProcessWideObjects();

    DataAdapterPtr remote = CreateDataAdapter("remotedb");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->GetAdapterType(), "REMOTEDB");
    EXPECT_TRUE(std::dynamic_pointer_cast<CLocalLayout>(CreateEntity("Layouts")));
    EXPECT_TRUE(std::dynamic_pointer_cast<CLayoutCell>(CreateEntity("LayoutCells")));
    EXPECT_TRUE(GetTalkAudio()) << "the cameras' talk-back has its capture, wave reader and codec";

    const struct {
        const char* key;
        int32_t type;
        int32_t command;
    } cases[] = {
        {"cellinx-audio", VDL_DEV_CELLINX_AUDIO, VDL_CMD_GLB_ADD_DEV},
        {"axis-audio", VDL_DEV_AXIS_AUDIO, VDL_CMD_GLB_ADD_DEV},
        {"hitron-playback", VDL_DEV_HITRON_PB, VDL_CMD_GLB_ADD_DEV},
        {"group", VDL_DEV_GROUP_AUDIO, VDL_CMD_GLB_ADD_AUDIO_GROUP},
    };
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(VDL_CALLBACK_INFO{}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        VDL_DEVICE_INFO info;
        CopyVdlText(info.key, c.key);
        CopyVdlText(info.name, c.key);
        CopyVdlText(info.address, "127.0.0.1");
        info.type = c.type;
        info.streamCount = 1;
        ASSERT_EQ(vdl.Command("", c.command, reinterpret_cast<int64_t>(&info)), 1);
        VDL_DEVICE_INFO found;
        ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_GET_DEV_INFO, reinterpret_cast<int64_t>(c.key),
                              reinterpret_cast<int64_t>(&found)),
                  1);
        EXPECT_EQ(found.type, c.type);
    }
    // A broadcast takes the speakers into its group.
    EXPECT_EQ(vdl.Command("group", VDL_CMD_GLB_ADD_TO_GROUP, reinterpret_cast<int64_t>("axis-audio")), 1);
    vdl.Close();
}

namespace {

// The management-server fixture's user "op" (password "x", sent as its SHA-256 digest).
const char* const kHashedOperator = R"([{"id": "op", "password": "x", "hashed": true}])";

// The client started with the operator's login on its command line, the start-up's windows recorded (with
// `windows`, the load and the waits on the server shown in the program's own).
std::unique_ptr<CZemApp> MakeOperatorApp(const std::shared_ptr<RecordingUi::Shared>& ui, bool skipUpgrade,
                                         bool windows = false)
{
    CCmdLineName line;
    line.ParseParam(std::string("loginid=") + kLoginID, true, false);
    line.ParseParam(std::string("password=") + kPassword, true, false);
    if (skipUpgrade) {
        line.ParseParam("skipupgrade", true, true);
    }
    return std::make_unique<CZemApp>(
        line, windows ? std::make_unique<RecordingUi>(ui, MakeStartupUi()) : std::make_unique<RecordingUi>(ui));
}

}  // namespace

class RemoteDatabaseStartupTest : public ClientTest {
protected:
    void SetUp() override
    {
        // The configuration store is the process's, opened once: this start-up needs a process of its own.
        if (CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore)) {
            GTEST_SKIP() << "another start-up ran in this process; run this test on its own";
        }
        ClientTest::SetUp();
    }
};

// The management server names a "remotedb" database: the whole start-up reads and writes the configuration
// through the server's data service, and the operator's cameras are those the server's database holds.
TEST_F(RemoteDatabaseStartupTest, TheStoreIsOpenedThroughTheManagementServer)
{
    mgmttest::MgmtServer server;
    // The operator of the server's demonstration cameras: granted all four through a group he sees.
    ASSERT_TRUE(StartRemoteStoreServer(server, Dir() + "/mgmt"));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), zemtest::FreeTcpPort()));

    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = MakeOperatorApp(ui, true);
    const bool started = app->StartUp();
    EXPECT_TRUE(started) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(ui->messages.empty()) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore));
    EXPECT_EQ(app->GetMainDatabase().GetDBKind(), "remotedb");

    std::vector<std::string> names;
    for (const auto& camera : CGlobalDBInfo::GetInstance().GetCameraInfo().GetCameraList()) {
        names.push_back(camera->GetNameColumn());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Camera 1", "Camera 2", "Camera 3", "Camera 4"}));
    // Read through a session of the server's data service.
    EXPECT_FALSE(server.Answered("/system/opensession.cgi").empty());
    const auto lists = server.Answered("/data/getentitylist");
    EXPECT_TRUE(std::any_of(lists.begin(), lists.end(), [](const Json::Value& request) {
        const std::string path = request["path"].asString();
        return path.find("tablename=TBL_Camera&") != std::string::npos && path.find("sessionkey=") != std::string::npos;
    }));

    app->EndRun();
    app->ExitInstance();
    // This computer's row and the run's user-log rows were written through the server too.
    EXPECT_EQ(server.Query("SELECT kind, IsOnline FROM TBL_Client"), (std::vector<std::string>{"5|0"}));
    EXPECT_EQ(server.Query("SELECT EventTypeID FROM TBL_UserLog WHERE UserID = 7 ORDER BY UserLogID"),
              (std::vector<std::string>{"19", "1", "2"}));
}

// A management server whose store answers the clients table slowly and then refuses it, every time (as a table that
// drips its bytes, or one its bound refuses): the start-up's registration, and the database checker after it, ask
// for this client's row again and again (and, not knowing whether it is there, add none). From the start to the
// shown monitors and after, while those lists wait, the user-interface thread keeps answering (it reads and starts
// what the monitors need beside them), and while the start waits a window of the program shows it does.
class RemoteSlowListStartupTest : public RemoteDatabaseStartupTest {};

TEST_F(RemoteSlowListStartupTest, TheWindowsKeepAnsweringWhileTheClientsListIsSlow)
{
    // Each list of the clients table is answered this late, and refused.
    constexpr int kSlowListMs = 2 * uitest::kGuardedWaitMs;
    mgmttest::MgmtServer server;
    ASSERT_TRUE(StartRemoteStoreServer(server, Dir() + "/mgmt",
                                       R"(, "slow": {"seconds": )" + std::to_string(kSlowListMs / 1000.0) +
                                           R"(, "paths": ["/data/getentitylist.cgi"], "tables": ["TBL_Client"],)"
                                           R"( "status": 503})"));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), zemtest::FreeTcpPort()));
    const auto clientLists = [&server] { return TableListsAsked(server, "TBL_Client"); };

    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = MakeOperatorApp(ui, true, true);
    // The longest time the start shows no window (a wait on the server shows one after a moment).
    QElapsedTimer clock;
    clock.start();
    qint64 lastShown = 0;
    qint64 longestUnshown = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.begin(), windows.end(), [](QWidget* window) { return window->isVisible(); })) {
            lastShown = clock.elapsed();
        }
        longestUnshown = std::max(longestUnshown, clock.elapsed() - lastShown);
    });
    look.start(20);
    CHeartbeat heartbeat;
    ASSERT_TRUE(app->StartUp()) << ::testing::PrintToString(ui->messages);
    look.stop();
    const qint64 startStall = heartbeat.LongestStallMs();
    EXPECT_LT(longestUnshown, kSlowListMs) << "the start showed no window while it waited";
    UseTestEventMonitor();
    CCenterMonitorController* controller = app->CreateController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->GetEventMonitor()->isVisible());
    ASSERT_NE(controller->GetDetailMonitor(), nullptr);
    EXPECT_TRUE(controller->GetDetailMonitor()->isVisible());
    const qint64 monitorsStall = heartbeat.LongestStallMs();
    // And after: the database checker asks for the client's row again while the windows run.
    const size_t shown = clientLists();
    EXPECT_TRUE(uitest::WaitFor([&] { return clientLists() >= shown + 2; }, 60000));
    EXPECT_LT(startStall, uitest::kStallBoundMs) << "the start-up";
    EXPECT_LT(monitorsStall, uitest::kStallBoundMs) << "the monitors' creation";
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "after the monitors";
    std::printf("longest stalls: start-up %lld ms, monitors %lld ms, after %lld ms; start unshown %lld ms\n",
                static_cast<long long>(startStall), static_cast<long long>(monitorsStall),
                static_cast<long long>(heartbeat.LongestStallMs()), static_cast<long long>(longestUnshown));
    app->EndRun();
    app->ExitInstance();
    // A clients table that could not be listed is not taken for one without this client: no row was added.
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM TBL_Client"), (std::vector<std::string>{"0"}));
}

class LoginInUrlTest : public ClientTest {
protected:
    void TearDown() override
    {
        if (m_app) {
            m_app->EndRun();
            m_app->ExitInstance();
            m_app.reset();
        }
        CJovDataAdapter::ResetSettings();
        ClientTest::TearDown();
    }

    std::unique_ptr<CZemApp> m_app;
};

// A management server that takes only the login in the query string, over plain HTTP: refused (nothing sent,
// the log naming the allowance) unless the installation's buyer.xml allows it.
TEST_F(LoginInUrlTest, OnlyTheInstallationsAllowanceSendsIt)
{
    const char* const kAllowance = "Functions|AllowLoginInUrlWithoutTls";
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        mgmttest::MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + (allowed ? "/mgmt-allowed" : "/mgmt-refused"),
                                 std::string(R"({"auth": "uri", "hash_support": true, "users": )") + kHashedOperator +
                                     "}"));
        ASSERT_TRUE(WriteSettings(Dir(), server.Port(), zemtest::FreeTcpPort()));
        {
            std::ofstream connection(Dir() + "/Setting/ConnectionInfo.xml", std::ios::trunc);
            connection << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConnectionInfo>\n"
                          "  <ManagementServerAddress>127.0.0.1</ManagementServerAddress>\n"
                          "  <ManagementServerPort>" << server.Port() << "</ManagementServerPort>\n"
                          "  <AuthInfo>URI</AuthInfo>\n  <UseSecureSession>0</UseSecureSession>\n"
                          "</ConnectionInfo>\n";
            std::ofstream buyer(Dir() + "/Setting/buyer.xml", std::ios::trunc);
            buyer << "<?xml version=\"1.0\"?>\n<Buyer>\n  <Company>OVIX</Company>\n  <Functions>\n"
                     "    <AllowLoginInUrlWithoutTls>" << (allowed ? 1 : 0) << "</AllowLoginInUrlWithoutTls>\n"
                     "  </Functions>\n</Buyer>\n";
        }
        const size_t logged = mgmttest::LogLinesWith(kAllowance).size();

        auto ui = std::make_shared<RecordingUi::Shared>();
        m_app = MakeOperatorApp(ui, false);
        m_app->LoadLocalSettings();
        EXPECT_EQ(CJovDataAdapter::GetAuthMode(), CJovDataAdapter::kAuthQuery);
        StartupLogin login = m_app->ChooseLoginValues();
        ASSERT_TRUE(login.automatic);
        // Refused, the automatic login goes on with the dialog, which the operator cancels here.
        EXPECT_EQ(m_app->Login(login), allowed);
        const auto logins = server.Requests("/system/login.cgi");
        if (allowed) {
            ASSERT_FALSE(logins.empty());
            EXPECT_EQ(logins.back()["status"].asInt(), 200);
            EXPECT_NE(logins.back()["path"].asString().find("id=op"), std::string::npos);
            EXPECT_EQ(mgmttest::LogLinesWith(kAllowance).size(), logged);
        } else {
            EXPECT_TRUE(logins.empty()) << "the login was never sent";
            EXPECT_GT(mgmttest::LogLinesWith(kAllowance).size(), logged);
            EXPECT_EQ(ui->dialogs.size(), 1u);
        }
        m_app->EndRun();
        m_app->ExitInstance();
        m_app.reset();
    }
}
