// The suite program launcher and the command clients against a fake suite program (tools/suiteprogram), which
// deciphers its arguments with the openssl command line and logs what it gets.

#include "MgmtTestSupport.h"

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "data/DataStore.h"
#include "entity/TracePoints.h"
#include "entity/XmlSerializer.h"
#include "management/AppInfo.h"
#include "management/TovarinAppExecuter.h"
#include "management/TovarinDataAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mgmttest;

namespace suitetest {

std::atomic<uintptr_t> g_activatedWindow{0};

void RecordActivatedWindow(uintptr_t window)
{
    g_activatedWindow.store(window);
}

class SuiteProgramTest : public MgmtTest {
protected:
    void SetUp() override
    {
        MgmtTest::SetUp();
        m_folder = Dir() + "/gis";
        m_program = m_folder + "/gis";
        m_log = Dir() + "/suite.jsonl";
        ASSERT_TRUE(CreateDirectoryRecursive(m_folder));
        ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);  // an installation's folder, whatever the umask
        std::string script;
        ASSERT_TRUE(ReadFileData(ZEM_SUITE_PROGRAM, script));
        ASSERT_TRUE(WriteDataToFile(m_program, script.data(), script.size()));
        ASSERT_EQ(chmod(m_program.c_str(), 0755), 0);
        m_key = std::make_unique<zemtest::ScopedEnv>("FAKE_SUITE_KEY_HEX", kCipherKeyHex);
        m_logEnv = std::make_unique<zemtest::ScopedEnv>("FAKE_SUITE_LOG", m_log);
        m_executer.SetName("GIS");
        m_executer.SetExecutablePath(m_program);
        m_executer.SetLoginID("op%er");
        m_executer.SetPassword("p%w d&=x");
        m_executer.SetStartWaitSeconds(60);
    }
    void TearDown() override
    {
        if (m_executer.IsRunning()) {
            m_executer.Stop();
            WaitForEvent("exit", 1, 10);
        }
        MgmtTest::TearDown();
    }

    // The fake's log records of the event.
    std::vector<Json::Value> Events(const std::string& event) const
    {
        std::vector<Json::Value> found;
        std::istringstream lines(zemtest::ReadFile(m_log));
        std::string line;
        while (std::getline(lines, line)) {
            Json::Value record;
            Json::CharReaderBuilder builder;
            std::istringstream in(line);
            std::string errors;
            if (Json::parseFromStream(builder, in, &record, &errors) && record["event"].asString() == event) {
                found.push_back(record);
            }
        }
        return found;
    }
    // Waits until the fake logged the event `count` times.
    bool WaitForEvent(const std::string& event, size_t count, int seconds) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Events(event).size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    uint16_t CommandPort() const
    {
        auto starts = Events("start");
        return starts.empty() ? 0 : static_cast<uint16_t>(starts.back()["port"].asInt());
    }

    std::string m_folder;
    std::string m_program;
    std::string m_log;
    std::unique_ptr<zemtest::ScopedEnv> m_key;
    std::unique_ptr<zemtest::ScopedEnv> m_logEnv;
    CTovarinAppExecuter m_executer;
};

}  // namespace suitetest

using namespace suitetest;

TEST_F(SuiteProgramTest, StartsTheProgramWithItsEncipheredLogin)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    const std::string expected =
        "-hiddenstart -loginid=op%er -password=p%w d&=x -owner=" + std::to_string(getpid());
    EXPECT_EQ(m_executer.BuildArguments(), expected);
    const std::vector<std::string> command = m_executer.BuildCommandLine();
    ASSERT_EQ(command.size(), 2u);
    EXPECT_EQ(command[0], m_program);
    EXPECT_EQ(command[1], "-enc_args=" + AriaEncryptString(expected, kCipherFormHex, kCipherKeyInstallation));
    EXPECT_EQ(m_executer.GetAppInfoPath(), m_folder + "/xml/App_GIS.xml");

    EXPECT_FALSE(m_executer.IsRunning());
    m_executer.Start(1);
    ASSERT_TRUE(m_executer.IsRunning());
    auto starts = Events("start");
    ASSERT_EQ(starts.size(), 1u);
    // The fake deciphered the very text, and runs in its own folder.
    EXPECT_EQ(starts[0]["arguments"].asString(), expected);
    EXPECT_EQ(starts[0]["values"]["owner"].asString(), std::to_string(getpid()));
    EXPECT_EQ(starts[0]["cwd"].asString(), m_folder);
    CAppInfo info;
    ASSERT_TRUE(info.Load(m_executer.GetAppInfoPath()));
    EXPECT_EQ(info.GetProcessId(), starts[0]["pid"].asUInt());
    EXPECT_EQ(info.GetOwnerProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_NE(info.GetMainWindowHandle(), 0);

    // A second start while it runs starts nothing.
    m_executer.Start(1);
    EXPECT_EQ(Events("start").size(), 1u);

    // It comes to the front, hides, and our own window is brought back.
    m_executer.Activate(0);
    EXPECT_TRUE(WaitForEvent("activate", 1, 10));
    m_executer.SetHideOnDeactivate(1);
    m_executer.Deactivate(0x77);
    EXPECT_TRUE(WaitForEvent("hide", 1, 10));
    CTovarinAppExecuter::SetWindowActivator(&RecordActivatedWindow);
    m_executer.SetHideOnDeactivate(0);
    m_executer.Deactivate(0x77);
    EXPECT_EQ(g_activatedWindow.load(), 0x77u);
    CTovarinAppExecuter::SetWindowActivator(nullptr);

    // Told to stop, it exits; afterwards it no longer counts as running.
    m_executer.Stop();
    ASSERT_TRUE(WaitForEvent("exit", 1, 10));
    for (int i = 0; i < 500 && m_executer.IsRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(m_executer.IsRunning());
}

// The map program gets the operator's login: it is started only from a file nobody but this user or root could have
// put there or changed. One its group or others may write, or a link, is not started, and one line names the file
// and why; restored, it starts.
TEST_F(SuiteProgramTest, AProgramFileOthersCouldChangeIsNotStarted)
{
    const std::string sound = Dir() + "/sound-gis";
    ASSERT_TRUE(std::filesystem::copy_file(m_program, sound));
    for (const zemtest::UntrustedLibrary& file : zemtest::UntrustedLibraries(sound)) {
        SCOPED_TRACE(file.what);
        file.make(m_program);
        const std::string line = "ERROR - The program '" + m_program + "' is not run: " + file.why;
        const size_t before = LogLinesWith(line).size();
        m_executer.Start(1);
        EXPECT_FALSE(m_executer.IsRunning());
        EXPECT_EQ(LogLinesWith(line).size(), before + 1);
        EXPECT_TRUE(Events("start").empty());
        std::filesystem::remove(m_program);
        ASSERT_TRUE(std::filesystem::copy_file(sound, m_program));
        ASSERT_EQ(chmod(m_program.c_str(), 0755), 0);
    }
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    m_executer.Start(1);
    EXPECT_TRUE(m_executer.IsRunning());
    EXPECT_EQ(Events("start").size(), 1u);
}

TEST_F(SuiteProgramTest, CommandClientsReachTheProgram)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    m_executer.Start(1);
    ASSERT_TRUE(m_executer.IsRunning());
    const uint16_t port = CommandPort();
    ASSERT_NE(port, 0);

    CTovarinDataAdapter commands;
    std::string reply;
    EXPECT_EQ(commands.DoAction("127.0.0.1", port, "op%er", "p%w d&=x", "ActionType=SelectCamera&Camera=7", "",
                                &reply),
              1);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u);
    auto requests = Events("request");
    ASSERT_FALSE(requests.empty());
    const Json::Value action = requests.back();
    EXPECT_EQ(action["query"]["ActionType"].asString(), "SelectCamera");
    EXPECT_EQ(action["query"]["Camera"].asString(), "7");
    EXPECT_EQ(action["query"]["id"].asString(), "op%er");
    EXPECT_EQ(action["query"]["password"].asString(), "p%w d&=x");
    EXPECT_EQ(action["query"]["SystemKey"].asString(), "");

    // A wrong login is refused by the program: 0, and no reply kept.
    std::string refused;
    EXPECT_EQ(commands.DoAction("127.0.0.1", port, "op%er", "other", "ActionType=SelectCamera&Camera=7", "x",
                                &refused),
              0);
    EXPECT_TRUE(refused.empty());

    // Text values cannot add parameters.
    EXPECT_EQ(commands.CheckDatabase("127.0.0.1", port, "TBL_Camera,TBL_User&client=99", 3), 1);
    EXPECT_EQ(Events("request").back()["query"]["table"].asString(), "TBL_Camera,TBL_User&client=99");
    EXPECT_EQ(Events("request").back()["query"]["client"].asString(), "3");
    EXPECT_EQ(commands.Upgrade("127.0.0.1", port, 30), 1);
    EXPECT_EQ(Events("request").back()["path"].asString(), "/system/upgrade.cgi?WaitSeconds=30");
    EXPECT_EQ(commands.CheckFRDatabase("127.0.0.1", port, "TBL_FRPerson", 1), 1);
    EXPECT_EQ(commands.RestartApplication("127.0.0.1", port, "op%er", "p%w d&=x", 4, 2), 1);
    EXPECT_EQ(commands.RestartApplicationEx("127.0.0.1", port, "op%er", "p%w d&=x", 4, 2, "next", "pw"), 1);
    EXPECT_EQ(Events("request").back()["query"]["restartloginid"].asString(), "next");
    EXPECT_EQ(commands.LiveCameras("127.0.0.1", port, "op%er", "p%w d&=x", "1,2,3", 1), 1);
    EXPECT_EQ(Events("request").back()["path"].asString(),
              "/control/live_cameras.cgi?id=op%25er&password=p%25w+d%26%3dx&cameras=1%2c2%2c3&noclear=1");
    EXPECT_EQ(commands.PlaybackCameras("127.0.0.1", port, "op%er", "p%w d&=x", "4"), 1);

    // Routes: a new id from the map program, then the same id extended.
    CTovarinGISDataAdapter map;
    CTracePoints points;
    for (int camera : {7, 9}) {
        CTracePoint point;
        point.SetDateTime("2020-10-08 13:04:05");
        point.SetRelatedEntityID(camera);
        point.SetRelatedEntityKind("TBL_Camera");
        points.GetPoints().push_back(point);
    }
    const int route = map.ShowRoutePath("127.0.0.1", port, points);
    EXPECT_EQ(route, 41);
    const Json::Value shown = Events("request").back();
    EXPECT_EQ(shown["method"].asString(), "POST");
    EXPECT_EQ(shown["path"].asString(), "/map/showroutepath.cgi?show=1");
    EXPECT_EQ(shown["body"].asString(), UrlEncodeText(CXmlSerializer::ToXml(points)) + "\r\n\r\n");
    EXPECT_EQ(map.AddRoutePath("127.0.0.1", port, points, static_cast<uint32_t>(route)), 41);
    EXPECT_EQ(Events("request").back()["path"].asString(), "/map/addroutepath.cgi?routepathid=41");
}

TEST_F(SuiteProgramTest, StopLeavesAProgramAnotherProcessStarted)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    // Started by hand as another program would: the owner named in its handshake is not this process.
    const std::string arguments = "-hiddenstart -loginid=a -password=b -owner=1";
    zemtest::ChildProcess other;
    ASSERT_TRUE(other.Start(
        {m_program, "-enc_args=" + AriaEncryptString(arguments, kCipherFormHex, kCipherKeyInstallation)},
        Dir() + "/other.log"));
    for (int i = 0; i < 1000 && !m_executer.IsRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(m_executer.IsRunning());
    m_executer.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Events("exit").empty());
    EXPECT_TRUE(m_executer.IsRunning());
    // Started by anyone, it is running: no second start.
    m_executer.Start(0);
    EXPECT_EQ(Events("start").size(), 1u);
    other.Stop();
}

TEST_F(SuiteProgramTest, HandshakeLeftOverOrMissingProgram)
{
    // A handshake file naming this very process (which is no suite program) is not a running program.
    ASSERT_TRUE(CreateDirectoryRecursive(m_folder + "/xml"));
    const std::string stale = "<?xml version=\"1.0\"?>\r\n<AppInfo>\r\n\t<ProcessId>" + std::to_string(getpid()) +
                              "</ProcessId>\r\n\t<MainWindowHandle>5</MainWindowHandle>\r\n\t<OwnerProcessId>" +
                              std::to_string(getpid()) + "</OwnerProcessId>\r\n</AppInfo>\r\n";
    ASSERT_TRUE(WriteDataToFile(m_executer.GetAppInfoPath(), stale.data(), stale.size()));
    EXPECT_FALSE(m_executer.IsRunning());
    m_executer.Stop();  // sends nothing: the named process is not the program

    // A program that ends at once: the waiting start returns when it has ended.
    CTovarinAppExecuter quick;
    quick.SetName("Quick");
    quick.SetExecutablePath("/bin/false");
    quick.SetStartWaitSeconds(60);
    quick.Start(1);
    EXPECT_FALSE(quick.IsRunning());

    // No such file: nothing happens.
    CTovarinAppExecuter missing;
    missing.SetName("Missing");
    missing.SetExecutablePath(Dir() + "/no-such-program");
    missing.Start(1);
    missing.Activate(1);
    EXPECT_FALSE(missing.IsRunning());
    EXPECT_EQ(missing.GetFolder(), Dir());

    // An empty template gives the default; a user number without a row keeps the fields.
    CDataStore empty;
    missing.SetDataStore(&empty);
    missing.SetUserNo(5);
    missing.SetLoginID("x");
    missing.SetArguments("-u=[LOGINID] [LOGINID] -p=[PASSWORD]");
    EXPECT_EQ(missing.BuildArguments(), "-u=x x -p=");
}

// Only a program this executer is starting is waited for: a second start while it starts (2 s) makes no second
// process, and a waiting activation returns once it announced itself. A running program whose handshake file has
// gone since is started again at once, as the launcher says of a missing handshake file, rather than waited for
// the whole start wait.
TEST_F(SuiteProgramTest, OnlyAProgramStillStartingIsWaitedForAndOneWhoseHandshakeWentIsStartedAgain)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    using Clock = std::chrono::steady_clock;
    {
        zemtest::ScopedEnv delay("FAKE_SUITE_DELAY", "2");
        m_executer.Start(0);
        m_executer.Start(0);
        const auto asked = Clock::now();
        m_executer.Activate(1);
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(20));
        EXPECT_TRUE(m_executer.IsRunning());
        EXPECT_EQ(Events("start").size(), 1u);
        EXPECT_TRUE(WaitForEvent("activate", 1, 10));
    }
    const int first = Events("start").back()["pid"].asInt();
    ASSERT_TRUE(std::filesystem::remove(m_executer.GetAppInfoPath()));
    EXPECT_FALSE(m_executer.IsRunning());
    const auto asked = Clock::now();
    m_executer.Activate(1);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(20)) << "waited for the program that had announced itself";
    ASSERT_EQ(Events("start").size(), 2u);
    EXPECT_NE(Events("start").back()["pid"].asInt(), first);
    EXPECT_TRUE(m_executer.IsRunning());
    kill(first, SIGTERM);
}

TEST_F(SuiteProgramTest, CommandFailures)
{
    CTovarinDataAdapter commands;
    commands.SetTimeout(1);
    // Nothing listens.
    const auto closed = static_cast<uint16_t>(zemtest::FreeTcpPort());
    EXPECT_EQ(commands.Upgrade("127.0.0.1", closed, 1), 0);
    EXPECT_FALSE(LogLinesWith(FormatText("[127.0.0.1:%d] Error raised when request message.", closed)).empty());
    EXPECT_EQ(commands.DoAction("127.0.0.1", closed, "a", "b", "x=1", ""), 0);
    EXPECT_FALSE(LogLinesWith(FormatText("[127.0.0.1:%d] Error raised when request message (File", closed)).empty());
    // A peer that never answers: 0 after the time-out.
    CannedPeer silent("");
    EXPECT_EQ(commands.Upgrade("127.0.0.1", static_cast<uint16_t>(silent.Port()), 1), 0);
    // The login goes to another computer only when the settings allow it.
    EXPECT_EQ(commands.DoAction("192.0.2.1", 82, "a", "b", "x=1", ""), 0);
    EXPECT_FALSE(LogLinesWith("[192.0.2.1:82] The login is not sent in the URL").empty());

    CTovarinGISDataAdapter map;
    map.SetTimeout(1);
    CTracePoints points;
    EXPECT_EQ(map.ShowRoutePath("127.0.0.1", closed, points), -1);
    CannedPeer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(map.ShowRoutePath("127.0.0.1", static_cast<uint16_t>(notFound.Port()), points), -2);
    CannedPeer notXml("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nnot xml <");
    EXPECT_EQ(map.ShowRoutePath("127.0.0.1", static_cast<uint16_t>(notXml.Port()), points), -3);
    CannedPeer noId("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n<Other>1</Other>");
    EXPECT_EQ(map.AddRoutePath("127.0.0.1", static_cast<uint16_t>(noId.Port()), points, 3), 0);
}

TEST(LoopbackAddress, Forms)
{
    for (const char* address : {"127.0.0.1", "127.1.2.3", "LocalHost", "::1"}) {
        EXPECT_TRUE(IsLoopbackAddress(address)) << address;
    }
    for (const char* address : {"10.0.0.1", "128.0.0.1", "localhost.example", "", "::2"}) {
        EXPECT_FALSE(IsLoopbackAddress(address)) << address;
    }
}
