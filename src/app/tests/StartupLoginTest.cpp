// The start-up's login against the management-server fixture and the test MariaDB: the values of a start, the
// message of every refusal (and no monitor after it), the wait of a start the program ordered itself for a
// management server that does not answer, the stored login, the single-instance lock, the watchdog marker and
// the relaunch arguments.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "BusyMariaDb.h"
#include "app/LoginMessages.h"
#include "app/CenterMonitorController.h"
#include "app/DlgLoginWaiting.h"
#include "app/LoadResourceWnd.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/NamedMutex.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "data/tests/DataTestSupport.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "tables/servers/TBLXUN.h"
#include "ui/windows/UiThreadRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace apptest;

namespace {

// A language text of the tests.
std::string T(int number)
{
    return ClientTexts().at(number);
}

CCmdLineName CommandLine(const std::vector<std::string>& arguments)
{
    CCmdLineName line;
    for (const std::string& argument : arguments) {
        const bool option = argument[0] == '-';
        line.ParseParam(option ? argument.substr(1) : argument, option, false);
    }
    return line;
}

// The statuses the management-server fixture answered the requests with, in order.
std::vector<int> Statuses(const std::vector<Json::Value>& requests)
{
    std::vector<int> statuses;
    for (const Json::Value& request : requests) {
        statuses.push_back(request["status"].asInt());
    }
    return statuses;
}

}  // namespace

class StartupLoginTest : public ClientTest {
protected:
    void TearDown() override
    {
        EndApp();
        ClientTest::TearDown();
    }
    CZemApp& MakeApp(const std::vector<std::string>& arguments)
    {
        EndApp();
        m_ui = std::make_shared<RecordingUi::Shared>();
        m_app = std::make_unique<CZemApp>(CommandLine(arguments), std::make_unique<RecordingUi>(m_ui));
        return *m_app;
    }
    void EndApp()
    {
        if (m_app) {
            m_app->EndRun();
            m_app->ExitInstance();
            m_app.reset();
        }
    }
    std::string SettingFile(const std::string& name) { return zemtest::ReadFile(Dir() + "/Setting/" + name); }

    std::shared_ptr<RecordingUi::Shared> m_ui;
    std::unique_ptr<CZemApp> m_app;
};

TEST_F(StartupLoginTest, RefusalMessages)
{
    const struct {
        int code;
        int useTry;
        int remain;
        int useDaily;
        int remainDaily;
        std::string message;
    } cases[] = {
        {-100, 0, 0, 0, 0, T(147)},
        {-101, 0, 0, 0, 0, T(148)},
        {-102, 0, 0, 0, 0, T(149)},
        {-103, 0, 0, 0, 0, T(151)},
        {-104, 0, 0, 0, 0, T(141)},
        {-105, 0, 0, 0, 0, ""},
        {-106, 0, 0, 0, 0, T(489)},
        {-107, 0, 0, 0, 0, T(491)},
        {-1, 0, 0, 0, 0, T(150)},
        {-2, 0, 0, 0, 0, T(150)},
        {100, 0, 0, 0, 0, T(144)},
        {100, 1, 3, 0, 0, "Login failed\r\nTries left: 3"},
        {100, 1, 1, 0, 0, "Login failed\r\nLast try"},
        {100, 1, 1, 1, 1, "Login failed\r\nLast try (today)"},
        {100, 1, 4, 1, 2, "Login failed\r\nTries left: 4\r\nTries left today: 2"},
        {100, 0, 0, 1, 5, "Login failed\r\nTries left today: 5"},
    };
    for (const auto& c : cases) {
        CLoginResult result;
        result.ResultCode = c.code;
        result.UseAuthFailPolicy = c.useTry;
        result.RemainTryCount = c.remain;
        result.UseDailyAuthFailPolicy = c.useDaily;
        result.RemainDailyTryCount = c.remainDaily;
        EXPECT_EQ(BuildLoginFailureText(result), c.message) << c.code << " " << c.useTry << c.useDaily;
    }
}

TEST_F(StartupLoginTest, EachFailureShowsItsMessageAndNoMonitor)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    const std::string entry = "[" + MakeDatabaseEntry(maria, db.Name()) + "]";
    const struct {
        const char* name;
        std::string users;
        std::string databases;
        bool serverDown;
        std::string message;
        bool atLogin;
    } cases[] = {
        {"locked", R"([{"id": "op", "password": "x", "hashed": true, "status": 3}])", entry, false, T(148), true},
        {"expired", R"([{"id": "op", "password": "x", "hashed": true, "status": 4}])", entry, false, T(149), true},
        {"wrong password", R"([{"id": "op", "password": "other", "hashed": true}])", entry, false, T(147), true},
        {"no database", "", "[]", false, "DB list size is 0!", false},
        {"two databases", "", "[" + MakeDatabaseEntry(maria, db.Name()) + "," + MakeDatabaseEntry(maria, db.Name()) + "]",
         false, "DB list size is greater than 1!", false},
        {"server down", "", entry, true, T(150), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgmttest::MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(&c - cases),
                                 MakeScenario(maria, db.Name(), c.users, c.databases)));
        const int port = c.serverDown ? zemtest::FreeTcpPort() : server.Port();
        ASSERT_TRUE(WriteSettings(Dir(), port, 18083));
        CZemApp& app = MakeApp({"-loginid=op", "-password=x"});
        EXPECT_FALSE(app.StartUp());
        EXPECT_EQ(app.GetController(), nullptr);
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0], c.message);
        const bool refusedAtLogin = c.atLogin;
        // A refused automatic login goes on with the dialog (the operator cancels it here), showing the server.
        EXPECT_EQ(m_ui->dialogs.size(), refusedAtLogin ? 1u : 0u);
        if (refusedAtLogin) {
            EXPECT_TRUE(m_ui->dialogs[0].showAddress);
            EXPECT_EQ(m_ui->dialogs[0].loginID, "op");
            EXPECT_EQ(m_ui->dialogs[0].password, "");
        }
        EndApp();
        // A server that did not answer is remembered at once, so that the next start shows its fields.
        EXPECT_EQ(SettingFile("ConnectionInfo.xml").find("<ManagementServerConnFailed>1") != std::string::npos,
                  c.serverDown);
    }
}

TEST_F(StartupLoginTest, DialogLoginHashesForTheServerAndStoresThePasswordTyped)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083));

    CZemApp& app = MakeApp({});
    app.LoadLocalSettings();
    LoginDialogValues wrong;
    wrong.serverAddress = "127.0.0.1";
    wrong.serverPort = static_cast<uint16_t>(server.Port());
    wrong.loginID = kLoginID;
    wrong.password = "not-it";
    LoginDialogValues right = wrong;
    right.password = kPassword;
    m_ui->answers = {wrong, right};
    StartupLogin login = app.ChooseLoginValues();
    EXPECT_FALSE(login.automatic);
    ASSERT_TRUE(app.Login(login));
    EXPECT_EQ(m_ui->messages, (std::vector<std::string>{T(147)}));
    ASSERT_EQ(m_ui->dialogs.size(), 2u);
    // The stored server was known: the first dialog hides its fields, the one after a failure shows them.
    EXPECT_FALSE(m_ui->dialogs[0].showAddress);
    EXPECT_TRUE(m_ui->dialogs[1].showAddress);
    // The server takes hashed passwords: it was sent the SHA-256 text.
    EXPECT_EQ(login.password, CZemApp::HashPassword(kPassword));
    EXPECT_EQ(login.password.size(), 64u);
    EXPECT_EQ(login.plainPassword, kPassword);
    const auto logins = server.Answered("/system/login.cgi");
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(logins.back()["status"].asInt(), 200);
    EXPECT_NE(logins.back()["path"].asString().find("kind=5"), std::string::npos);

    ASSERT_TRUE(app.GetUserInfo(login));
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    EXPECT_EQ(values->LoginUserNo, kUserNo);
    EXPECT_EQ(values->ConnectionInfo.UserLoginID, kLoginID);
    // What is stored is the password typed, so that the next automatic login digests it once again.
    EXPECT_EQ(AriaDecryptString(values->ConnectionInfo.UserPW), kPassword);
    EXPECT_EQ(CPathEnvironments::GetInstance().GetUserName(), kLoginID);
    struct stat folder {};
    EXPECT_EQ(stat((Dir() + "/Setting/op").c_str(), &folder), 0);

    // An automatic login with that stored password (a start by the watchdog) passes.
    CGlobalLocalInfo::GetInstance().Values()->ConnectionInfo.SaveToFile();
    CZemApp& again = MakeApp({"ByWatchdog=1"});
    CGlobalLocalInfo::GetInstance().Load(Dir() + "/Setting");
    StartupLogin automatic = again.ChooseLoginValues();
    EXPECT_TRUE(automatic.automatic);
    EXPECT_TRUE(again.Login(automatic));
    EXPECT_TRUE(m_ui->dialogs.empty());
}

TEST_F(StartupLoginTest, LoginValuesOfAStart)
{
    const std::string stored = AriaEncryptString("stored-pw");
    const struct {
        std::vector<std::string> arguments;
        bool loginStart;
        const char* loginID;
        const char* password;
    } cases[] = {
        {{}, true, "saved", ""},
        {{}, false, "saved", "stored-pw"},
        {{"ByWatchdog=1"}, true, "saved", "stored-pw"},
        {{"-loginid=cli", "-password=typed"}, true, "cli", "typed"},
        {{"-loginid=cli"}, true, "cli", ""},
        {{"-restart", "-password=given"}, true, "saved", "given"},
        // A restart of the same login takes the stored password; another login's restart does not.
        {{"-restart", "-loginid=saved"}, true, "saved", "stored-pw"},
        {{"-restart", "-loginid=cli"}, true, "cli", ""},
    };
    for (const auto& c : cases) {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.ConnectionInfo.UserLoginID = "saved";
            v.ConnectionInfo.UserPW = stored;
            v.ConnectionInfo.ManagementServerAddress = "10.1.2.3";
            v.ConnectionInfo.ManagementServerPort = 8080;
            v.AppSettings.LoginStart = c.loginStart;
        });
        const StartupLogin login = MakeApp(c.arguments).ChooseLoginValues();
        EXPECT_EQ(login.loginID, c.loginID);
        EXPECT_EQ(login.plainPassword, c.password);
        EXPECT_EQ(login.automatic, std::string(c.password) != "");
        EXPECT_EQ(login.serverAddress, "10.1.2.3");
        EXPECT_EQ(login.serverPort, 8080);
    }
}

TEST_F(StartupLoginTest, RelaunchCarriesNoPassword)
{
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.ConnectionInfo.UserLoginID = "op";
        v.ConnectionInfo.UserPW = AriaEncryptString("pw");
    });
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    EXPECT_EQ(MakeApp({}).BuildRelaunchArguments(), (std::vector<std::string>{program, "-restart", "-loginid=op"}));
    // The relaunch starts the program itself with them (here a stand-in that records its arguments).
    const std::string record = Dir() + "/relaunched.txt";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$@\" > '" << record << "'\n";
    }
    chmod(program.c_str(), 0755);
    ASSERT_TRUE(MakeApp({}).Relaunch());
    for (int i = 0; i < 100 && zemtest::ReadFile(record).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(zemtest::ReadFile(record), "-restart -loginid=op\n");

    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.ConnectionInfo.UserLoginID.clear(); });
    EXPECT_EQ(MakeApp({}).BuildRelaunchArguments(), (std::vector<std::string>{program, "-restart"}));
}

TEST_F(StartupLoginTest, SingleInstancePerInstallationFolder)
{
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.ProductName = "Zem"; });
    // Another process of this installation holds the lock (a second lock file description stands for it).
    CNamedMutex running;
    ASSERT_TRUE(running.Create(CZemApp::GetInstanceLockName()));

    EXPECT_FALSE(MakeApp({}).CheckMultiInstance(false, false));
    EXPECT_EQ(m_ui->messages, (std::vector<std::string>{"Zem is running"}));
    // The watchdog's start gives way silently; a restart goes on while the old instance ends.
    EXPECT_FALSE(MakeApp({}).CheckMultiInstance(true, false));
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_TRUE(MakeApp({}).CheckMultiInstance(false, true));

    // The same program in another folder is another installation.
    zemtest::TempDir other;
    CPathEnvironments::GetInstance().Init(other.Path() + "/zem");
    EXPECT_TRUE(MakeApp({}).CheckMultiInstance(false, false));
    EXPECT_TRUE(m_ui->messages.empty());
    EndApp();
    CPathEnvironments::GetInstance().Init(Dir() + "/zem");

    running.Release();
    EXPECT_TRUE(MakeApp({}).CheckMultiInstance(false, false));
}

TEST_F(StartupLoginTest, ALockThatCannotBeTakenEndsStartUpWithAMessage)
{
    // A link where the lock file belongs: the lock cannot be opened, and nothing tells whether another copy runs.
    const std::string lock = CNamedMutex::GetLockPath(CZemApp::GetInstanceLockName());
    ASSERT_FALSE(lock.empty());
    std::filesystem::remove(lock);
    ASSERT_EQ(symlink((Dir() + "/elsewhere.lock").c_str(), lock.c_str()), 0);
    const bool goesOn = MakeApp({}).CheckMultiInstance(false, false);
    std::filesystem::remove(lock);
    EXPECT_FALSE(goesOn);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_NE(m_ui->messages[0].find("cannot make sure that no other copy of it runs here"), std::string::npos);
    EXPECT_NE(m_ui->messages[0].find(lock), std::string::npos) << m_ui->messages[0];
    EXPECT_FALSE(mgmttest::LogLinesWith("ERROR - The program cannot make sure").empty());
}

TEST_F(StartupLoginTest, ARestartTakesTheLockOnceTheEndingInstanceLetsItGo)
{
    CNamedMutex ending;
    ASSERT_TRUE(ending.Create(CZemApp::GetInstanceLockName()));
    CZemApp& restarted = MakeApp({"-restart"});
    EXPECT_TRUE(restarted.CheckMultiInstance(false, true));
    ending.Release();
    // Once the old instance has gone, a third start finds the lock held by the restarted one.
    CNamedMutex third;
    bool held = false;
    for (int i = 0; i < 100 && !held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held = CNamedMutex::IsHeld(CZemApp::GetInstanceLockName());
    }
    EXPECT_TRUE(held) << "the restarted instance never took the lock";
    EXPECT_FALSE(third.Create(CZemApp::GetInstanceLockName()));
    EXPECT_TRUE(third.AlreadyExists());
    EndApp();
    EXPECT_TRUE(third.Create(CZemApp::GetInstanceLockName())) << "given up at the end of the run";
}

// An export's folder confirmed just before the exit, its save still queued behind a slow one: the exit writes it
// before the settings' last whole save, so the user's settings file keeps it.
TEST_F(StartupLoginTest, ASettingsSaveStillQueuedAtTheExitIsWrittenFirst)
{
    CZemApp& app = MakeApp({});
    std::atomic<bool> slowEnded{false};
    LocalFileSaves().AddJob([&slowEnded] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        slowEnded = true;
    });
    const std::string folder = (std::filesystem::temp_directory_path() / "confirmed-before-exit").string();
    LocalFileSaves().AddJob([folder] { CGlobalLocalInfo::GetInstance().SetTargetFolder(folder); });
    app.ExitInstance();
    EXPECT_TRUE(slowEnded.load());
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().GetTargetFolder(), folder);
    m_app.reset();
}

TEST_F(StartupLoginTest, AControllerWithoutWindowsEndsTheRunWithAnErrorCode)
{
    CCenterMonitorController::SetEventMonitorFactory(nullptr);
    CZemApp& app = MakeApp({});
    // Should the loop run all the same, it is ended after a while (the test then fails); the timer goes with the
    // test, so that it never reaches a later test's loop.
    Later(5000, [&app] { app.RequestExit(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(app.RunController());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "an event loop without windows";
    EXPECT_EQ(app.GetController(), nullptr);
    EXPECT_EQ(m_ui->messages, (std::vector<std::string>{"The program's windows could not be made. The program ends."}));
    app.EndRun();
    EXPECT_EQ(app.ExitInstance(), 1);
    m_app.reset();
}

TEST_F(StartupLoginTest, ADumpFolderThatIsALinkIsNeitherCleanedNorWrittenInto)
{
    const std::string other = Dir() + "/other-dumps";
    ASSERT_TRUE(CreateDirectoryRecursive(other));
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(WriteDataToFile(other + "/zem-2024010" + std::to_string(i) + ".dmp", "x", 1));
    }
    const std::string dump = CPathEnvironments::GetInstance().GetDumpFolder();
    std::filesystem::remove_all(dump);
    ASSERT_EQ(symlink(other.c_str(), dump.c_str()), 0);
    CZemApp& app = MakeApp({});
    app.InstallDumpHandler();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), std::filesystem::directory_iterator()), 8);
    EXPECT_EQ(mgmttest::LogLinesWith("ERROR - The dump folder '" + dump + "' is not used (a symbolic link)").size(), 1u);
    std::filesystem::remove(dump);
}

TEST_F(StartupLoginTest, WatchdogMarker)
{
    CZemApp& app = MakeApp({});
    // Without the watchdog program: no marker, no watchdog.
    EXPECT_FALSE(app.RunWatchdog());
    EXPECT_TRUE(app.GetMarkerPath().empty());

    // A stand-in watchdog that records how it was started.
    const std::string record = Dir() + "/watchdog-args.txt";
    {
        std::ofstream script(Dir() + "/watchdog");
        script << "#!/bin/sh\necho \"$@\" > '" << record << "'\n";
    }
    // One that others may change is not run, with the file and why.
    chmod((Dir() + "/watchdog").c_str(), 0757);
    EXPECT_FALSE(app.RunWatchdog());
    EXPECT_EQ(mgmttest::LogLinesWith("ERROR - The program '" + Dir() +
                                     "/watchdog' is not run: group or others may write it (mode 0757)")
                  .size(),
              1u);
    chmod((Dir() + "/watchdog").c_str(), 0755);
    // A link planted at the marker's name is replaced, and the file it points to keeps its content.
    const std::string marker = Dir() + "/safe_" + std::to_string(getpid());
    const std::string target = Dir() + "/target";
    ASSERT_TRUE(WriteDataToFile(target, "untouched", 9));
    std::filesystem::remove(marker);
    ASSERT_EQ(symlink(target.c_str(), marker.c_str()), 0);
    ASSERT_TRUE(app.RunWatchdog());
    EXPECT_EQ(zemtest::ReadFile(target), "untouched");
    EXPECT_EQ(app.GetMarkerPath(), marker);
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    // The program's full path and one zero byte, nothing else; only its user may change it.
    EXPECT_EQ(zemtest::ReadFile(marker), program + std::string(1, '\0'));
    struct stat info {};
    ASSERT_EQ(lstat(marker.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
    for (int i = 0; i < 100 && zemtest::ReadFile(record).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(zemtest::ReadFile(record), "zem -v 1\n");
    app.DeleteWatchdogMarker();
    EXPECT_NE(stat(marker.c_str(), &info), 0);
}

TEST_F(StartupLoginTest, RecorderOutsideAddressProbe)
{
    // A port that listens, and one that does not.
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int open = ntohs(address.sin_port);
    const int closed = zemtest::FreeTcpPort();

    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> pairs;
        int defaultIndex;
        int chosen;
    } cases[] = {
        {"first answers", {{"127.0.0.1", open}, {"127.0.0.1", closed}}, 3, 0},
        {"second answers after a failed first", {{"127.0.0.1", closed}, {"127.0.0.1", open}}, 3, 1},
        // Pairs without an address or a port are skipped.
        {"empty pairs skipped", {{"", open}, {"127.0.0.1", 0}, {"127.0.0.1", open}}, 0, 2},
        {"none answers: the default", {{"127.0.0.1", closed}}, 2, 2},
    };
    int key = 100;
    for (const auto& c : cases) {
        CTBLXUN recorder;
        recorder.SetNo(++key);
        recorder.SetUseExternalAddress(1);
        recorder.SetDefaultAddressIndex(c.defaultIndex);
        const auto pair = [&c](size_t i) { return i < c.pairs.size() ? c.pairs[i] : std::pair<std::string, int>{}; };
        recorder.SetExternalAddress(pair(0).first);
        recorder.SetExternalPort(pair(0).second);
        recorder.SetExternalAddress2(pair(1).first);
        recorder.SetExternalPort2(pair(1).second);
        recorder.SetExternalAddress3(pair(2).first);
        recorder.SetExternalPort3(pair(2).second);
        EXPECT_EQ(CZemApp::ProbeRecorder(recorder, 3), c.chosen) << c.name;
        EXPECT_EQ(CTBLXUN::GetSelectedAddressIndex(3, key), c.chosen) << c.name;
    }
    close(listening);
}

TEST_F(StartupLoginTest, UpgraderQueries)
{
    CZemApp& app = MakeApp({});
    // Without a main window the installer waits.
    int32_t notReady = 0;
    std::string topic = CUpgrade::kMsgQueryReadyDownload;
    CZemApp::OnUpgradeQuery({topic, reinterpret_cast<uintptr_t>(&notReady), 0, 0, &app, 0});
    EXPECT_EQ(notReady, 1);
    uint64_t window = 0;
    topic = CUpgrade::kMsgQueryOwnerWindow;
    CZemApp::OnUpgradeQuery({topic, reinterpret_cast<uintptr_t>(&window), 0, 0, &app, 0});
    EXPECT_EQ(window, 0u);
    topic = CUpgrade::kMsgQueryResource;
    const struct {
        uintptr_t kind;
        int text;
    } resources[] = {{1, 381}, {2, 383}, {3, 382}};
    for (const auto& r : resources) {
        std::string text = "unchanged";
        CZemApp::OnUpgradeQuery({topic, r.kind, reinterpret_cast<uintptr_t>(&text), 0, &app, 0});
        EXPECT_EQ(text, CMultiLang::GetInstance().GetText(r.text)) << r.kind;
    }
    std::string text = "unchanged";
    CZemApp::OnUpgradeQuery({topic, 4, reinterpret_cast<uintptr_t>(&text), 0, &app, 0});
    EXPECT_EQ(text, "unchanged");
}

// A start the program ordered itself (its restart with the stored login, the watchdog's) waits while the
// management server does not answer (it refuses every request with a 5xx status, or the question whether it
// takes hashed passwords, or nothing listens) instead of showing a refusal, and offers the login dialog only
// when the operator asks for it (here at once). A server that answers with a refusal, and any start the operator
// made, show the refusal and the dialog as before. Whatever the start, no login is sent before the server said
// whether it takes hashed passwords: the password typed might go where the digest is wanted, refused and counted.
TEST_F(StartupLoginTest, AStartTheProgramOrderedWaitsForAManagementServerThatDoesNotAnswer)
{
    const std::string refuseFile = Dir() + "/refuse";
    const std::string operatorUser = R"([{"id": "op", "password": "x", "hashed": true}])";
    const std::vector<std::string> restart = {"-restart", "-loginid=op"};
    const std::string support = "/system/support.cgi";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string storedPassword;
        std::string refused;  // the path refused ("*" every path, "" none)
        int status;           // its refusal (0: no answer)
        bool down;
        bool waits;
        std::string message;
    } cases[] = {
        {"restart, refusing", restart, "x", "*", 503, false, true, ""},
        {"restart, refusing with 500", restart, "x", "*", 500, false, true, ""},
        {"restart, nothing listens", restart, "x", "", 0, true, true, ""},
        {"watchdog, refusing", {"ByWatchdog=1"}, "x", "*", 503, false, true, ""},
        {"restart, hashed passwords refused", restart, "x", support, 503, false, true, ""},
        {"restart, hashed passwords unanswered", restart, "x", support, 0, false, true, ""},
        // The server gave up waiting for the request, or is asked too often: no answer either.
        {"restart, hashed passwords question timed out (408)", restart, "x", support, 408, false, true, ""},
        {"restart, hashed passwords question asked too often (429)", restart, "x", support, 429, false, true, ""},
        {"restart, login timed out (408)", restart, "x", "/system/login.cgi", 408, false, true, ""},
        {"restart, login asked too often (429)", restart, "x", "/system/login.cgi", 429, false, true, ""},
        {"restart, wrong stored password", restart, "not-it", "", 0, false, false, T(147)},
        {"operator's command line, login refused", {"-loginid=op", "-password=x"}, "x", "/system/login.cgi", 503,
         false, false, T(144)},
        {"operator's command line, hashed passwords refused", {"-loginid=op", "-password=x"}, "x", support, 503,
         false, false, T(150)},
        {"operator's command line, hashed passwords question asked too often", {"-loginid=op", "-password=x"}, "x",
         support, 429, false, false, T(150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgmttest::MgmtServer server;
        const std::string paths = c.refused == "*" ? "" : R"(, "paths": [")" + c.refused + R"("])";
        const std::string scenario = R"({"hash_support": true, "users": )" + operatorUser +
                                     R"(, "refuse_while": {"file": ")" + refuseFile + R"(", "status": )" +
                                     std::to_string(c.status) + paths + "}}";
        ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(&c - cases), scenario));
        if (!c.refused.empty()) {
            std::ofstream(refuseFile) << "refused\n";
        }
        const int port = c.down ? zemtest::FreeTcpPort() : server.Port();
        EndApp();  // the last start's exit saves its settings
        ASSERT_TRUE(WriteSettings(Dir(), port, 18083, "op", AriaEncryptString(c.storedPassword)));
        CZemApp& app = MakeApp(c.arguments);
        app.LoadLocalSettings();
        StartupLogin login = app.ChooseLoginValues();
        ASSERT_TRUE(login.automatic);
        EXPECT_FALSE(app.Login(login));  // the dialog is cancelled
        EXPECT_EQ(m_ui->serverWaits, c.waits ? 1 : 0);
        EXPECT_EQ(m_ui->messages, c.message.empty() ? std::vector<std::string>() : std::vector<std::string>{c.message});
        ASSERT_EQ(m_ui->dialogs.size(), 1u);
        EXPECT_TRUE(m_ui->dialogs[0].showAddress);
        if (c.refused == support) {
            EXPECT_TRUE(server.Requests("/system/login.cgi").empty());
        }
        std::remove(refuseFile.c_str());
    }
}

// The question whether the server takes hashed passwords does not answer, on a restart: the login waits for the
// answer, and then logs in by itself with the digest the server wants; the password typed is never sent.
TEST_F(StartupLoginTest, ARestartWaitsForTheAnswerWhetherHashedPasswordsAreTakenAndThenLogsInByItself)
{
    const std::string refuseFile = Dir() + "/refuse";
    for (const int status : {503, 0, 408, 429}) {
        SCOPED_TRACE(status);
        mgmttest::MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(status),
                                 R"({"hash_support": true, "users": [{"id": "op", "password": "x", "hashed": true}],)"
                                 R"( "refuse_while": {"file": ")" + refuseFile + R"(", "status": )" +
                                     std::to_string(status) + R"(, "paths": ["/system/support.cgi"]}})"));
        std::ofstream(refuseFile) << "refused\n";
        EndApp();
        ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, "op", AriaEncryptString("x")));
        CZemApp& app = MakeApp({"-restart", "-loginid=op"});
        m_ui->waitScripts.push_back([&](const std::function<bool()>& tryAgain) {
            EXPECT_FALSE(tryAgain());
            std::remove(refuseFile.c_str());
            EXPECT_TRUE(tryAgain());
            return LoginWaitEnd::Answered;
        });
        app.LoadLocalSettings();
        StartupLogin login = app.ChooseLoginValues();
        ASSERT_TRUE(app.Login(login));
        EXPECT_TRUE(login.automatic);
        EXPECT_EQ(m_ui->serverWaits, 1);
        EXPECT_TRUE(m_ui->messages.empty()) << ::testing::PrintToString(m_ui->messages);
        EXPECT_TRUE(m_ui->dialogs.empty());
        EXPECT_EQ(login.password, CZemApp::HashPassword("x"));
        // One login, accepted: nothing was sent while the question went unanswered.
        EXPECT_EQ(Statuses(server.Answered("/system/login.cgi")), std::vector<int>{200});
        EXPECT_EQ(Statuses(server.Requests("/system/support.cgi")), (std::vector<int>{status, status, 200}));
    }
}

// The controller's login after an automatic log-off takes the start-up's rule for the form of the password:
// while the question whether the server takes hashed passwords gets no answer or a 5xx, no login is sent (the
// operator is told that the server did not answer, and the dialog comes again); once it answers, the password
// typed goes as the digest the server wants. Only a clear no sends the password as typed.
TEST_F(StartupLoginTest, TheReloginSendsNoPasswordWhileTheServerDoesNotSayHowItTakesThem)
{
    const std::string refuseFile = Dir() + "/refuse";
    const struct {
        const char* name;
        std::string hashSupport;  // the fixture's answer to the question
        bool digest;              // the server takes the password's digest
        int refusal;              // the question's refusal while the first dialog's try runs (0: no answer; -1: none)
        std::vector<std::string> messages;
    } cases[] = {
        {"the question refused with 503", "true", true, 503, {T(150)}},
        {"the question refused with 500", "true", true, 500, {T(150)}},
        {"the question timed out (408)", "true", true, 408, {T(150)}},
        {"the question asked too often (429)", "true", true, 429, {T(150)}},
        {"the question not answered", "true", true, 0, {T(150)}},
        {"digests taken", "true", true, -1, {}},
        {"a clear no", "false", false, -1, {}},
        {"200 with a result code", R"("coded")", false, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgmttest::MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(&c - cases),
                                 R"({"hash_support": )" + c.hashSupport +
                                     R"(, "users": [{"id": "op", "password": "x", "hashed": )" +
                                     (c.digest ? "true" : "false") + R"(}], "refuse_while": {"file": ")" + refuseFile +
                                     R"(", "status": )" + std::to_string(std::max(c.refusal, 0)) +
                                     R"(, "paths": ["/system/support.cgi"]}})"));
        if (c.refusal >= 0) {
            std::ofstream(refuseFile) << "refused\n";
        }
        EndApp();
        ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, "op", AriaEncryptString("x")));
        MakeApp({});
        m_app->LoadLocalSettings();
        LoginDialogValues typed;
        typed.password = "x";
        m_ui->answers = {typed, typed};
        // The server answers again before the second dialog: what was sent until then was sent while it did not.
        size_t loginsBeforeTheAnswer = 0;
        m_ui->onDialog = [&](size_t shownBefore) {
            if (shownBefore == 1) {
                loginsBeforeTheAnswer = server.Requests("/system/login.cgi").size();
                std::remove(refuseFile.c_str());
            }
        };
        CCenterMonitorController controller(*m_app);
        EXPECT_TRUE(controller.Relogin());
        EXPECT_EQ(m_ui->messages, c.messages);
        ASSERT_EQ(m_ui->dialogs.size(), c.refusal >= 0 ? 2u : 1u);
        EXPECT_TRUE(m_ui->dialogs[0].lockLoginID);
        EXPECT_EQ(loginsBeforeTheAnswer, 0u);
        // One login, accepted: the fixture takes only the form it wants.
        EXPECT_EQ(Statuses(server.Answered("/system/login.cgi")), std::vector<int>{200});
        const std::vector<int> asked = Statuses(server.Requests("/system/support.cgi"));
        EXPECT_EQ(asked.size(), c.refusal >= 0 ? 2u : 1u);
        if (c.refusal >= 0) {
            EXPECT_EQ(asked.front(), c.refusal);
        }
        std::remove(refuseFile.c_str());
    }
}

// The database list does not answer after the login, or the database it names does not (nothing listens at its
// port, or the server answers every connection with its refusal for now: too many connections, going down, too
// many connections of the user). A start the operator made ends with the failure's message, as any failure of the user information does; a
// start the program ordered waits in its window, saying whom it waits for, and the operator may ask there for the
// login dialog (the start then goes on as one the operator made) or end the start.
TEST_F(StartupLoginTest, ADatabaseListThatDoesNotAnswerEndsOnlyAStartTheOperatorMadeWithItsMessage)
{
    const std::string refuseFile = Dir() + "/refuse";
    const std::string sessionFile = Dir() + "/refuse-session";
    const std::string findFile = Dir() + "/drop-find";
    const int databasePort = zemtest::FreeTcpPort();
    const zemtest::MariaDbService absent{{"127.0.0.1", databasePort}, "zemuser", "zempass"};
    const auto openMessage = [](int port, const char* login) {
        return "Failed to open data adapter - addr:127.0.0.1, port:" + std::to_string(port) + ", dbname:zem, id:" +
               login;
    };
    // The configuration store read through the management server itself, as the operator.
    const std::string remoteEntry = R"({"DBKind": "remotedb", "Name": "main", "Address": "127.0.0.1", "Port": "self",
                                        "ID": "op", "Password": ")" +
                                    AriaEncryptString(CZemApp::HashPassword("x")) + R"(", "DBName": "zem"})";
    // What the management server lists: nothing (the list refused), a database where nothing listens, or the store
    // read through the server ("remotedb") whose sessions it does not answer (503) or refuses (403), from the start
    // or only once the user has been read (from the configuration load's progress window on), or whose session
    // opens but the find of the user is dropped.
    enum class Listed {
        Nothing,
        AbsentDatabase,
        BusyDatabase,  // the stand-in answers the row's code
        RemoteUnanswered,
        RemoteRefused,
        RemoteUnansweredAtLoad,
        RemoteFindDropped
    };
    const std::vector<std::string> restart = {"-restart", "-loginid=op"};
    const std::vector<std::string> typed = {"-loginid=op", "-password=x"};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Listed listed;
        LoginWaitEnd waitEnd;
        std::vector<WaitedPeer> waits;
        bool message;  // the failure's message is shown
        size_t dialogs;
        int busyCode = 0;  // BusyDatabase: the server's refusal
    } cases[] = {
        {"operator's command line", typed, Listed::Nothing, LoginWaitEnd::Answered, {}, true, 0},
        {"restart, the operator asks for the dialog", restart, Listed::Nothing, LoginWaitEnd::LoginByHand,
         {WaitedPeer::ManagementServer}, false, 1},
        {"restart, the operator ends the start", restart, Listed::Nothing, LoginWaitEnd::Cancelled,
         {WaitedPeer::ManagementServer}, false, 0},
        {"operator's command line, the database does not answer", typed, Listed::AbsentDatabase,
         LoginWaitEnd::Answered, {}, true, 0},
        {"restart, the database does not answer, the operator asks for the dialog", restart, Listed::AbsentDatabase,
         LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1},
        {"restart, the database does not answer, the operator ends the start", restart, Listed::AbsentDatabase,
         LoginWaitEnd::Cancelled, {WaitedPeer::Database}, false, 0},
        {"operator's command line, the database has too many connections", typed, Listed::BusyDatabase,
         LoginWaitEnd::Answered, {}, true, 0, 1040},
        {"restart, the database has too many connections, the operator asks for the dialog", restart,
         Listed::BusyDatabase, LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1, 1040},
        {"operator's command line, the database is going down", typed, Listed::BusyDatabase, LoginWaitEnd::Answered,
         {}, true, 0, 1053},
        {"restart, the database is going down, the operator ends the start", restart, Listed::BusyDatabase,
         LoginWaitEnd::Cancelled, {WaitedPeer::Database}, false, 0, 1053},
        {"restart, the user has too many connections, the operator asks for the dialog", restart,
         Listed::BusyDatabase, LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1, 1203},
        {"operator's command line, the remote store's session is not answered", typed, Listed::RemoteUnanswered,
         LoginWaitEnd::Answered, {}, true, 0},
        {"restart, the remote store's session is not answered, the operator asks for the dialog", restart,
         Listed::RemoteUnanswered, LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1},
        {"restart, the remote store's session is refused", restart, Listed::RemoteRefused, LoginWaitEnd::Answered, {},
         true, 0},
        {"operator's command line, the remote store stops answering before the load", typed,
         Listed::RemoteUnansweredAtLoad, LoginWaitEnd::Answered, {}, true, 0},
        {"restart, the remote store stops answering before the load, the operator asks for the dialog", restart,
         Listed::RemoteUnansweredAtLoad, LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1},
        {"operator's command line, the find of the user is dropped", typed, Listed::RemoteFindDropped,
         LoginWaitEnd::Answered, {}, true, 0},
        {"restart, the find of the user is dropped, the operator asks for the dialog", restart,
         Listed::RemoteFindDropped, LoginWaitEnd::LoginByHand, {WaitedPeer::Database}, false, 1},
    };
    // A load opens the process's store once for the run: after another test's, the rows that reach it cannot run.
    const bool loadable = !CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore);
    bool leftOut = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.listed == Listed::RemoteUnansweredAtLoad && !loadable) {
            leftOut = true;
            continue;
        }
        const bool remote = c.listed >= Listed::RemoteUnanswered;
        std::string scenario =
            R"({"hash_support": true, "users": [{"id": "op", "password": "x", "hashed": true}], "refuse_while": [)"
            R"({"file": ")" + refuseFile + R"(", "paths": ["/system/databaseinfo.cgi"]}, {"file": ")" + sessionFile +
            R"(", "status": )" + (c.listed == Listed::RemoteRefused ? "403" : "503") +
            R"(, "paths": ["/system/opensession.cgi"]}, {"file": ")" + findFile +
            R"(", "status": 0, "paths": ["/data/findentity.cgi"]}])";
        zemtest::BusyMariaDb busy;
        zemtest::MariaDbService busyService = absent;
        if (c.listed == Listed::BusyDatabase) {
            // Busy for the whole row: nothing behind it is ever reached.
            std::ofstream(Dir() + "/busy") << "busy\n";
            ASSERT_TRUE(busy.Start(Dir(), absent.address, {c.busyCode}, 0, Dir() + "/busy"));
            busyService.address.port = busy.Port();
        }
        if (c.listed == Listed::AbsentDatabase || c.listed == Listed::BusyDatabase) {
            scenario += R"(, "databases": [)" + MakeDatabaseEntry(busyService, "zem") + "]";
        } else if (remote) {
            scenario += R"(, "databases": [)" + remoteEntry + "]";
        }
        mgmttest::MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(&c - cases), scenario + "}"));
        server.Query("INSERT INTO TBL_User (no, id, username) VALUES (7, 'op', 'Operator One')");
        if (c.listed == Listed::Nothing) {
            std::ofstream(refuseFile) << "refused\n";
        } else if (c.listed == Listed::RemoteUnanswered || c.listed == Listed::RemoteRefused) {
            std::ofstream(sessionFile) << "refused\n";
        } else if (c.listed == Listed::RemoteFindDropped) {
            std::ofstream(findFile) << "dropped\n";
        }
        EndApp();
        ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, "op", AriaEncryptString("x")));
        CZemApp& app = MakeApp(c.arguments);
        m_ui->waitEnd = c.waitEnd;
        if (c.listed == Listed::RemoteUnansweredAtLoad) {
            m_ui->onProgress = [&sessionFile](const std::string& line) {
                if (line.rfind("progress", 0) == 0) {
                    std::ofstream(sessionFile) << "refused\n";
                }
            };
        }
        EXPECT_FALSE(app.StartUp());
        EXPECT_EQ(m_ui->waitedPeers, c.waits);
        std::vector<std::string> messages;
        if (c.message) {
            messages.push_back(c.listed == Listed::Nothing                  ? "DB list size is 0!"
                               : c.listed == Listed::AbsentDatabase         ? openMessage(databasePort, "zemuser")
                               : c.listed == Listed::BusyDatabase           ? openMessage(busy.Port(), "zemuser")
                               : c.listed == Listed::RemoteUnansweredAtLoad ? T(140)
                               : c.listed == Listed::RemoteFindDropped      ? "Failed to find current user - id:op"
                                                                            : openMessage(server.Port(), "op"));
        }
        EXPECT_EQ(m_ui->messages, messages);
        EXPECT_EQ(m_ui->dialogs.size(), c.dialogs);
        if (c.dialogs > 0 && !m_ui->dialogs.empty()) {
            EXPECT_EQ(m_ui->dialogs[0].loginID, "op");
        }
        EXPECT_EQ(Statuses(server.Answered("/system/login.cgi")), std::vector<int>{200});
        if (c.listed == Listed::RemoteUnansweredAtLoad) {
            // The user was read through a session; the load's ten attempts at one were not answered.
            EXPECT_EQ(Statuses(server.Requests("/system/opensession.cgi")),
                      (std::vector<int>{401, 200, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503}));
        }
        if (c.listed == Listed::BusyDatabase) {
            EXPECT_FALSE(busy.Refused().empty());
            EXPECT_EQ(busy.Relayed(), 0u);
        }
        std::remove(refuseFile.c_str());
        std::remove(sessionFile.c_str());
        std::remove(findFile.c_str());
        std::remove((Dir() + "/busy").c_str());
    }
    if (leftOut) {
        GTEST_SKIP() << "the rows of the configuration load need a process of their own (another start-up loaded)";
    }
}

// The restart's login with the program's own windows while the management server refuses: the waiting window
// counts down, tries again a second and then two seconds later, and logs in by itself once the server answers;
// no message and no login dialog, and the user-interface thread never waits meanwhile.
// While a try runs the window says so, and keeps painting and counting; the countdown comes back, doubled, once
// the try returned without an answer. The try here waits until the window was seen trying, so that a fast
// refusal cannot hide the line.
TEST_F(StartupLoginTest, TheWaitingWindowSaysThatATryRunsUntilItReturns)
{
    std::atomic<bool> release{false};
    std::atomic<int> tries{0};
    CDlgLoginWaiting dialog(
        [&] {
            ++tries;
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        },
        // The pause after the first try (twice the first) outlasts a stall of the user-interface thread on a busy
        // machine: the cancel, a queued command, is taken before a second try can start.
        LoginRetryPlan{std::chrono::milliseconds(1000), std::chrono::seconds(30)});
    std::vector<std::string> whileTrying;
    std::vector<std::string> afterwards;
    std::function<void()> watch = [&] {
        if (dialog.IsTrying() && whileTrying.empty()) {
            whileTrying = dialog.Lines();
            release = true;
        }
        if (dialog.GetTries() == 1 && afterwards.empty()) {
            afterwards = dialog.Lines();
            QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
            return;
        }
        Later(10, watch);
    };
    Later(0, watch);
    CHeartbeat heartbeat;
    EXPECT_EQ(dialog.Run(), LoginWaitEnd::Cancelled);
    release = true;
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_EQ(whileTrying, (std::vector<std::string>{T(535), T(537)}));
    EXPECT_EQ(afterwards, (std::vector<std::string>{T(535), "The login is tried again in 2 s."}));
    EXPECT_EQ(tries, 1);
}

TEST_F(StartupLoginTest, ARestartWaitsInItsWindowAndLogsInOnceTheManagementServerAnswers)
{
    const std::string refuseFile = Dir() + "/refuse";
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", R"({"hash_support": true, "users": [{"id": "op", "password": "x",)"
                                              R"( "hashed": true}], "refuse_while": {"file": ")" + refuseFile + R"("}})"));
    std::ofstream(refuseFile) << "refused\n";
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, "op", AriaEncryptString("x")));
    EndApp();
    CZemApp app(CommandLine({"-restart", "-loginid=op"}), MakeStartupUi());
    app.LoadLocalSettings();
    StartupLogin login = app.ChooseLoginValues();
    ASSERT_TRUE(login.automatic);

    std::vector<std::vector<std::string>> shown;
    int unexpected = 0;
    bool shot = false;
    std::function<void()> watch = [&] {
        if (auto* waiting = FindVisible<CDlgLoginWaiting>()) {
            if (shown.empty() || shown.back() != waiting->Lines()) {
                shown.push_back(waiting->Lines());
            }
            if (!shot && !waiting->IsTrying()) {
                SaveShot(*waiting, "login_waiting_running");
                shot = true;
            }
            // Answered again after the second try was refused.
            if (waiting->GetTries() >= 2) {
                std::remove(refuseFile.c_str());
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible() && dynamic_cast<CDlgLoginWaiting*>(dialog) == nullptr) {
                ++unexpected;
                dialog->reject();
            }
        }
        Later(50, watch);
    };
    Later(0, watch);
    CHeartbeat heartbeat;
    EXPECT_TRUE(app.Login(login));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_EQ(unexpected, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (std::vector<std::string>{T(535), "The login is tried again in 1 s."}));
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        std::vector<std::string>{T(535), "The login is tried again in 2 s."}),
              shown.end());

    // Each try asks first whether hashed passwords are taken: refused at once, a second later and two seconds
    // after that; then answered, and the one login sent is accepted.
    std::vector<double> refused;
    for (const Json::Value& request : server.Requests("/system/support.cgi")) {
        if (request["status"].asInt() == 503) {
            refused.push_back(request["time"].asDouble());
        }
    }
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_GE(refused[1] - refused[0], 0.9);
    EXPECT_GE(refused[2] - refused[1], 1.9);
    EXPECT_EQ(Statuses(server.Answered("/system/login.cgi")), std::vector<int>{200});
    EXPECT_EQ(login.password, CZemApp::HashPassword("x"));
    app.EndRun();
    app.ExitInstance();
}

// A management server that answers slowly: while the start waits on it, the operator sees the loading window
// saying that the start is logging in (not nothing at all); it goes once the login is through. One that answers
// at once leaves no window behind: the window's timer stops with the answer.
TEST_F(StartupLoginTest, WhileASlowManagementServerAnswersTheStartShowsThatItIsLoggingIn)
{
    const struct {
        const char* name;
        const char* folder;  // the fixture's
        const char* slow;    // its slow answers
        bool shown;          // the window shows while the start waits
    } cases[] = {
        {"slow", "mgmt-slow", R"(, "slow": {"seconds": 1.5, "paths": ["/system/support.cgi"]})", true},
        {"at once", "mgmt-quick", "", false},
    };
    // What the first loading window of a login said.
    std::vector<std::string> shown;
    std::function<void()> watch = [&] {
        if (auto* window = FindVisible<CLoadResourceWnd>(); window != nullptr && shown.empty()) {
            for (const auto& [id, step] : window->Steps()) {
                shown.push_back(step.text);
            }
            SaveShot(*window, "loading_logging_in");
        }
        Later(20, watch);
    };
    Later(0, watch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgmttest::MgmtServer server;
        const std::string scenario =
            std::string(R"({"hash_support": true, "users": [{"id": "op", "password": "x", "hashed": true}])") + c.slow +
            "}";
        ASSERT_TRUE(server.Start(Dir() + "/" + c.folder, scenario));
        ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083));
        EndApp();
        CZemApp app(CommandLine({"-loginid=op", "-password=x"}), MakeStartupUi());
        app.LoadLocalSettings();
        StartupLogin login = app.ChooseLoginValues();
        shown.clear();
        CHeartbeat heartbeat;
        ASSERT_TRUE(app.Login(login));
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
        if (c.shown) {
            EXPECT_EQ(shown, std::vector<std::string>{T(537)});
        }
        // Past the time a wait goes unshown, after the last answer: no window comes.
        QTest::qWait(3 * kServerWaitShownAfterMs);
        EXPECT_EQ(FindVisible<CLoadResourceWnd>(), nullptr);
        app.EndRun();
        app.ExitInstance();
    }
}

// A restart whose management server answers none of the three requests of the start at first, each refused in
// turn with each kind of no answer: the question whether it takes hashed passwords (503, 429, 408), the database
// list of the user information (no answer, 408) and then the database list of the configuration load (503, 429);
// between the last two, the database the list names does not answer either (its port refuses) until it is back,
// and once the load's list answers, the database goes again before the store opens, until it is back once more.
// The start waits at each, saying whom it waits for, and goes on by itself, with no message and no dialog, once
// each answers.
class UnattendedStartTest : public LoadingClientTest {};

TEST_F(UnattendedStartTest, ARestartWaitsAtEachRequestTheManagementServerDoesNotAnswerAndStartsByItself)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    // The database is reached through a relay, away until the start has waited for it.
    datatest::TcpProxy relay(maria.address.host, maria.address.port);
    ASSERT_TRUE(relay.Start());
    relay.Stop();
    zemtest::MariaDbService relayed = maria;
    relayed.address.port = relay.Port();
    // Each refusal while its file exists, the first existing one of a request first (0: no answer at all).
    const struct {
        std::string file;
        const char* path;
        int status;
    } refusals[] = {
        {Dir() + "/hash-503", "/system/support.cgi", 503},       {Dir() + "/hash-429", "/system/support.cgi", 429},
        {Dir() + "/hash-408", "/system/support.cgi", 408},       {Dir() + "/list-0", "/system/databaseinfo.cgi", 0},
        {Dir() + "/list-408", "/system/databaseinfo.cgi", 408},  {Dir() + "/load-503", "/system/databaseinfo.cgi", 503},
        {Dir() + "/load-429", "/system/databaseinfo.cgi", 429},
    };
    std::string rules;
    for (const auto& r : refusals) {
        rules += std::string(rules.empty() ? "" : ", ") + R"({"file": ")" + r.file + R"(", "status": )" +
                 std::to_string(r.status) + R"(, "paths": [")" + r.path + R"("]})";
    }
    std::string scenario = MakeScenario(relayed, db.Name());
    scenario.insert(scenario.rfind('}'), R"(, "refuse_while": [)" + rules + "]");
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", scenario));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, kLoginID, AriaEncryptString(kPassword)));
    const auto refuse = [](const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            std::ofstream(file) << "refused\n";
        }
    };
    refuse({refusals[0].file, refusals[1].file, refusals[2].file, refusals[3].file, refusals[4].file});

    auto ui = std::make_shared<RecordingUi::Shared>();
    // Each wait: every try goes unanswered while a refusal is left (each try taking the next one), then the peer
    // answers and the try goes through.
    const auto answerAgain = [](const std::vector<std::string>& files) {
        return [files](const std::function<bool()>& tryAgain) {
            for (const std::string& file : files) {
                EXPECT_FALSE(tryAgain()) << file;
                std::remove(file.c_str());
            }
            EXPECT_TRUE(tryAgain());
            return LoginWaitEnd::Answered;
        };
    };
    // The database: two tries while it is away, then it is back; what is refused next is set then.
    const auto databaseBack = [&relay, &refuse](const std::vector<std::string>& next) {
        return [&relay, &refuse, next](const std::function<bool()>& tryAgain) {
            EXPECT_FALSE(tryAgain());
            EXPECT_FALSE(tryAgain());
            EXPECT_TRUE(relay.Start());
            EXPECT_TRUE(tryAgain());
            refuse(next);
            return LoginWaitEnd::Answered;
        };
    };
    // The load's list answers again, and the database goes before the store opens.
    const auto thenDatabaseGone = [&relay](const std::function<LoginWaitEnd(const std::function<bool()>&)>& wait) {
        return [&relay, wait](const std::function<bool()>& tryAgain) {
            const LoginWaitEnd end = wait(tryAgain);
            relay.Stop();
            return end;
        };
    };
    ui->waitScripts = {answerAgain({refusals[0].file, refusals[1].file, refusals[2].file}),
                       answerAgain({refusals[3].file, refusals[4].file}),
                       databaseBack({refusals[5].file, refusals[6].file}),
                       thenDatabaseGone(answerAgain({refusals[5].file, refusals[6].file})), databaseBack({})};
    CCmdLineName line;
    line.ParseParam("restart", true, true);
    line.ParseParam("loginid=" + std::string(kLoginID), true, false);
    line.ParseParam("skipupgrade", true, true);
    auto app = std::make_unique<CZemApp>(line, std::make_unique<RecordingUi>(ui));
    EXPECT_TRUE(app->StartUp()) << ::testing::PrintToString(ui->messages);
    EXPECT_EQ(ui->waitedPeers, (std::vector<WaitedPeer>{WaitedPeer::ManagementServer, WaitedPeer::ManagementServer,
                                                         WaitedPeer::Database, WaitedPeer::ManagementServer,
                                                         WaitedPeer::Database}));
    EXPECT_TRUE(ui->messages.empty()) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(ui->dialogs.empty());
    EXPECT_EQ(app->GetLogin().password, CZemApp::HashPassword(kPassword));

    // One login, accepted, after the question was answered; each list asked again until it answered (0: the
    // request got no answer), and also while the database did not answer: the user information's, and the load's
    // (once its store did not open, then the list of each try, then the load again).
    EXPECT_EQ(Statuses(server.Requests("/system/support.cgi")), (std::vector<int>{503, 503, 429, 408, 200}));
    EXPECT_EQ(Statuses(server.Answered("/system/login.cgi")), std::vector<int>{200});
    EXPECT_EQ(Statuses(server.Answered("/system/databaseinfo.cgi")),
              (std::vector<int>{0, 0, 408, 200, 200, 200, 200, 503, 503, 429, 200, 200, 200, 200, 200, 200}));
    EXPECT_TRUE(CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore));
    app->EndRun();
    app->ExitInstance();
}

// The configuration database answers every connection with "Too many connections" (1040) and then with "Server
// shutdown in progress" (1053), for 25 s, and then is the real one again. A restart waits in the program's own
// waiting window, trying again as it does, and completes by itself: no message, no dialog.
class BusyDatabaseStartTest : public LoadingClientTest {};

TEST_F(BusyDatabaseStartTest, ARestartWaitsOutABusyAndThenClosingDatabaseInItsWindowAndCompletes)
{
    ZEM_REQUIRE_MARIADB(maria);
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 2, 0);
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    zemtest::BusyMariaDb busy;
    ASSERT_TRUE(busy.Start(Dir(), maria.address, {1040, 1053}, 25));
    const auto started = std::chrono::steady_clock::now();
    zemtest::MariaDbService standIn = maria;
    standIn.address.port = busy.Port();
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(standIn, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), 18083, kLoginID, AriaEncryptString(kPassword)));

    auto ui = std::make_shared<RecordingUi::Shared>();
    ui->waitInWindow = true;
    std::vector<std::string> firstLines;
    std::function<void()> watch = [&] {
        if (auto* waiting = FindVisible<CDlgLoginWaiting>(); waiting != nullptr && firstLines.empty()) {
            firstLines = waiting->Lines();
            SaveShot(*waiting, "login_waiting_database_busy");
        }
        Later(50, watch);
    };
    Later(0, watch);
    CCmdLineName line;
    line.ParseParam("restart", true, true);
    line.ParseParam("loginid=" + std::string(kLoginID), true, false);
    line.ParseParam("skipupgrade", true, true);
    auto app = std::make_unique<CZemApp>(line, std::make_unique<RecordingUi>(ui, MakeStartupUi()));
    CHeartbeat heartbeat;
    EXPECT_TRUE(app->StartUp()) << ::testing::PrintToString(ui->messages);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
    EXPECT_EQ(ui->waitedPeers, std::vector<WaitedPeer>{WaitedPeer::Database});
    ASSERT_FALSE(firstLines.empty());
    EXPECT_EQ(firstLines.front(), T(540));
    EXPECT_TRUE(ui->messages.empty()) << ::testing::PrintToString(ui->messages);
    EXPECT_TRUE(ui->dialogs.empty());
    // Both refusals were met, the first before the second, and then the real database was reached.
    const std::vector<int> refused = busy.Refused();
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), 1040);
    EXPECT_EQ(refused.back(), 1053);
    EXPECT_GE(busy.Relayed(), 1u);
    EXPECT_TRUE(CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore));
    app->EndRun();
    app->ExitInstance();
}
