// The client program itself, run from installation folders under a private X server against the
// management-server fixture, the test MariaDB and the GStreamer test cameras: a command-line login to the monitors,
// the watchdog marker, SIGTERM, a crash with its stack report and the watchdog's restart, the watchdog's hang check
// of the monitors (answers heard, a stopped client dumped, ended and restarted), the single instance per
// installation folder, and the report of an abort at the very start.

#include "ClientTest.h"
#include "DemoInstallation.h"
#include "ScopedEnv.h"
#include "core/FileUtil.h"
#include "core/HashCalculator.h"
#include "core/StringCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace apptest;

// Built only where the program and its watchdog are (not in the sanitizer builds of the libraries).
#if defined(ZEM_PROGRAM_PATH) && defined(ZEM_WATCHDOG_PATH)

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::vector<std::string> CommandLineOf(int pid)
{
    const std::string text = zemtest::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

// The last 4,000 bytes of a log, for a failure's message.
std::string Tail(const std::string& text)
{
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}

// A copy of the folder's client, other than `old`, that the watchdog started (ByWatchdog=1); 0 when there is none.
int FindWatchdogStart(const std::string& folder, int old)
{
    for (int candidate : apptest::FindProcesses(folder + "/zem")) {
        const auto args = CommandLineOf(candidate);
        if (candidate != old && std::find(args.begin(), args.end(), "ByWatchdog=1") != args.end()) {
            return candidate;
        }
    }
    return 0;
}

// A process that is not this test's child: asked to end by its id, then waited for.
bool EndProcess(int pid, int signal, int timeoutMs)
{
    kill(pid, signal);
    return WaitFor([pid] { return !Exists("/proc/" + std::to_string(pid)) ||
                                  zemtest::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") !=
                                      std::string::npos; },
                   timeoutMs);
}

}  // namespace

class ClientProcessTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        auto maria = zemtest::FindMariaDb();
        if (!maria) {
            GTEST_SKIP() << zemtest::MissingServiceMessage("ZEM_TEST_MARIADB");
        }
        ASSERT_TRUE(m_x.Start()) << "Xvfb did not start";
        std::string error;
        ASSERT_TRUE(m_cameras.Start(2, &error)) << error;
        m_db = std::make_unique<mgmttest::SeededDatabase>(*maria);
        ASSERT_TRUE(m_db->Open()) << m_db->Error();
        SeedInstallation(*m_db, 2, m_cameras.Port());
        m_face = std::make_unique<FaceDatabase>(*m_db);
        ASSERT_TRUE(m_face->Create());
        ASSERT_TRUE(m_server.Start(Dir() + "/mgmt", MakeScenario(*maria, m_db->Name())));
        // The clients draw on the private X server.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        m_savedPlatform = platform != nullptr ? platform : "";
        setenv("DISPLAY", m_x.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override
    {
        m_face.reset();
        for (const std::string& folder : m_folders) {
            for (const char* program : {"/zem", "/watchdog"}) {
                for (int pid : FindProcesses(folder + program)) {
                    EndProcess(pid, SIGKILL, 5000);
                }
            }
        }
        setenv("QT_QPA_PLATFORM", m_savedPlatform.c_str(), 1);
        ClientTest::TearDown();
    }
    // Each installation's interop server gets a free port: clients of tests running side by side must not
    // find their port taken (a client that cannot listen on it does not start).
    std::string Install(const std::string& name)
    {
        const std::string folder = Dir() + "/" + name;
        const int interopPort = zemtest::FreeTcpPort();
        EXPECT_TRUE(MakeInstallation(folder, ZEM_PROGRAM_PATH, ZEM_WATCHDOG_PATH, m_server.Port(), interopPort));
        m_folders.push_back(folder);
        m_interopPorts[folder] = interopPort;
        return folder;
    }
    std::string Log(const std::string& folder) { return zemtest::ReadFile(folder + "/Log/zem.log"); }
    std::string Marker(const std::string& folder, int pid) { return folder + "/safe_" + std::to_string(pid); }
    std::vector<std::vector<std::string>> Query(const std::string& sql)
    {
        SqlColumnMap columns;
        SqlRows rows;
        EXPECT_TRUE(m_db->Adapter().ExecuteQuery(sql, columns, rows)) << sql;
        return rows;
    }

    zemtest::XvfbServer m_x;
    LiveCameras m_cameras;
    std::unique_ptr<mgmttest::SeededDatabase> m_db;
    std::unique_ptr<FaceDatabase> m_face;
    mgmttest::MgmtServer m_server;
    std::string m_savedPlatform;
    std::vector<std::string> m_folders;
    std::map<std::string, int> m_interopPorts;
};

// The program run from an installation folder of its own, without its peers: what happens before it logs in.
class ClientAbortTest : public ClientTest {
protected:
    std::string Log(const std::string& folder) { return zemtest::ReadFile(folder + "/Log/zem.log"); }
};

TEST_F(ClientProcessTest, CommandLineLoginShowsTheMonitorsAndEndsOnTerm)
{
    const std::string folder = Install("site");
    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
    const int pid = client.Pid();
    ASSERT_TRUE(WaitFor([&] { return Exists(Marker(folder, pid)); }, 60000)) << Log(folder);
    // The marker names the program for the watchdog: its full path and one zero byte.
    EXPECT_EQ(zemtest::ReadFile(Marker(folder, pid)), folder + "/zem" + std::string(1, '\0'));
    // The password no longer shows on the process's command line.
    for (const std::string& arg : CommandLineOf(pid)) {
        EXPECT_NE(arg, "-password=x");
    }
    ASSERT_TRUE(WaitFor([&] { return Log(folder).find("The monitors are shown") != std::string::npos; }, 60000))
        << Log(folder);

    // What the X server shows, kept when asked (ZEM_UI_SCREENSHOT_DIR), for a look.
    if (const char* shots = std::getenv("ZEM_UI_SCREENSHOT_DIR")) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        zemtest::RunProgram({"import", "-display", m_x.Display(), "-window", "root",
                             std::string(shots) + "/client_process_monitors.png"});
    }
    // The detail monitor's caption on the X server.
    std::string windows;
    EXPECT_EQ(zemtest::RunProgram({"xdotool", "search", "--name", "Detail Monitor"}, &windows), 0);
    EXPECT_FALSE(windows.empty());
    const auto client_rows = Query("SELECT kind, IsOnline, web_port FROM TBL_Client");
    ASSERT_EQ(client_rows.size(), 1u);
    EXPECT_EQ(client_rows[0], (std::vector<std::string>{"5", "1", std::to_string(m_interopPorts[folder])}));
    EXPECT_TRUE(WaitFor([&] { return Query("SELECT COUNT(*) FROM TBL_UserLog WHERE UserID = 7")[0][0] == "2"; }, 10000));

    // SIGTERM ends it as closing it does: within 10 s, marker gone, the exit's user-log row written.
    const auto asked = Clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(client.WaitExit(10000), 0);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10));
    EXPECT_FALSE(Exists(Marker(folder, pid)));
    EXPECT_EQ(Query("SELECT EventTypeID FROM TBL_UserLog WHERE UserID = 7 ORDER BY UserLogID"),
              (std::vector<std::vector<std::string>>{{"19"}, {"1"}, {"2"}}));
    EXPECT_EQ(Query("SELECT IsOnline FROM TBL_Client")[0][0], "0");
    // The watchdog finds no marker at its next pass and ends, having started nothing again.
    EXPECT_TRUE(WaitFor([&] { return FindProcesses(folder + "/watchdog").empty(); }, 20000));
    EXPECT_TRUE(FindProcesses(folder + "/zem").empty());
}

// The program as its restart starts it ("-restart" and the stored login's id, the password stored) while the
// management server refuses every request: it waits, tries its login again and again, and shows the monitors by
// itself once the server answers; nothing asks anyone anything meanwhile.
TEST_F(ClientProcessTest, ARestartWhileTheManagementServerRefusesShowsTheMonitorsOnceItAnswers)
{
    auto maria = zemtest::FindMariaDb();
    ASSERT_TRUE(maria);
    const std::string refuseFile = Dir() + "/refuse";
    std::string scenario = MakeScenario(*maria, m_db->Name());
    scenario.insert(scenario.rfind('}'), R"(, "refuse_while": {"file": ")" + refuseFile + R"("})");
    mgmttest::MgmtServer refusing;
    ASSERT_TRUE(refusing.Start(Dir() + "/mgmt-refusing", scenario));
    std::ofstream(refuseFile) << "refused\n";
    const std::string folder = Install("site");
    ASSERT_TRUE(WriteSettings(folder, refusing.Port(), m_interopPorts[folder], kLoginID, AriaEncryptString(kPassword)));

    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", "-restart", std::string("-loginid=") + kLoginID}, folder + "/out.txt"));
    // Each try asks first whether hashed passwords are taken; no login goes before that is answered.
    const auto refusedTries = [&refusing] {
        const auto asked = refusing.Requests("/system/support.cgi");
        return std::count_if(asked.begin(), asked.end(), [](const Json::Value& r) { return r["status"].asInt() == 503; });
    };
    ASSERT_TRUE(WaitFor([&] { return refusedTries() >= 3; }, 60000)) << Log(folder);
    EXPECT_NE(Log(folder).find("does not answer; the login is tried again"), std::string::npos) << Log(folder);
    if (const char* shots = std::getenv("ZEM_UI_SCREENSHOT_DIR")) {
        zemtest::RunProgram({"import", "-display", m_x.Display(), "-window", "root",
                             std::string(shots) + "/client_process_restart_waiting.png"});
    }
    std::remove(refuseFile.c_str());
    ASSERT_TRUE(WaitFor([&] { return Log(folder).find("The monitors are shown") != std::string::npos; }, 60000))
        << Log(folder);
    const auto logins = refusing.Answered("/system/login.cgi");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["status"].asInt(), 200);
    kill(client.Pid(), SIGTERM);
    EXPECT_EQ(client.WaitExit(10000), 0);
}

TEST_F(ClientProcessTest, ALogFileThatIsAFifoOrALinkedLogFolderIsNotUsedAndTheClientStillStarts)
{
    const struct {
        const char* name;
        bool fifo;  // else the Log folder is a link to another program's folder
        const char* why;
    } cases[] = {
        {"fifo-log", true, "not a regular file"},
        {"linked-log", false, "its folder: a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Install(c.name);
        const std::string log = folder + "/Log/zem.log";
        // Another program's folder with its 60-day-old dated logs, one of them named as this program's.
        const std::string other = Dir() + "/" + c.name + "-other";
        std::filesystem::create_directories(other);
        const timespec old[2] = {{std::time(nullptr) - 60 * 86400, 0}, {std::time(nullptr) - 60 * 86400, 0}};
        for (const char* name : {"other_20240101.log", "zem_20240101.log", "DBG20240101.txt"}) {
            std::ofstream(other + "/" + name) << "theirs";
            ASSERT_EQ(utimensat(AT_FDCWD, (other + "/" + name).c_str(), old, 0), 0);
        }
        if (c.fifo) {
            std::filesystem::create_directories(folder + "/Log");
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink(other.c_str(), (folder + "/Log").c_str()), 0);
        }
        zemtest::ChildProcess client;
        ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
        const int pid = client.Pid();
        // Started without its log: the marker of a finished start-up and the monitors on the screen.
        ASSERT_TRUE(WaitFor([&] { return Exists(Marker(folder, pid)); }, 60000))
            << zemtest::ReadFile(folder + "/out.txt");
        std::string windows;
        EXPECT_TRUE(WaitFor([&] { return zemtest::RunProgram({"xdotool", "search", "--pid", std::to_string(pid),
                                                              "--name", "Detail Monitor"},
                                                             &windows) == 0; },
                            60000));
        const std::string output = zemtest::ReadFile(folder + "/out.txt");
        EXPECT_NE(output.find("zem: the log file '" + log + "' is not written (" + c.why +
                              "); going on without a file log.\n"),
                  std::string::npos)
            << output;
        kill(pid, SIGTERM);
        EXPECT_EQ(client.WaitExit(10000), 0);
        struct stat info {};
        EXPECT_TRUE(c.fifo ? stat(log.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)
                           : lstat((folder + "/Log").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(other)) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"DBG20240101.txt", "other_20240101.log", "zem_20240101.log"}));
    }
}

TEST_F(ClientProcessTest, TheXServerGoingAwayEndsTheClientInOrderWithoutACrash)
{
    const std::string folder = Install("site");
    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
    const int pid = client.Pid();
    ASSERT_TRUE(WaitFor([&] { return Log(folder).find("The monitors are shown") != std::string::npos; }, 60000))
        << Log(folder);
    // The walls draw (their render threads run) while the display goes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(m_x.Pid(), SIGKILL);

    EXPECT_EQ(client.WaitExit(20000), 1) << zemtest::ReadFile(folder + "/out.txt");
    const std::string log = Log(folder);
    EXPECT_NE(log.find("The connection to the display was lost"), std::string::npos);
    EXPECT_NE(log.find("Exit Program (no display)"), std::string::npos);
    EXPECT_EQ(log.find("did not stop within"), std::string::npos) << "the end work finished before the deadline";
    // Ended as the program ends itself: no crash report, no marker, the exit's user-log row, offline.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/Dump", ec) || !Exists(folder + "/Dump"));
    EXPECT_FALSE(Exists(Marker(folder, pid)));
    EXPECT_EQ(Query("SELECT EventTypeID FROM TBL_UserLog WHERE UserID = 7 ORDER BY UserLogID"),
              (std::vector<std::vector<std::string>>{{"19"}, {"1"}, {"2"}}));
    EXPECT_EQ(Query("SELECT IsOnline FROM TBL_Client")[0][0], "0");
}

TEST_F(ClientProcessTest, CrashIsReportedAndTheWatchdogRestartsTheClient)
{
    const std::string folder = Install("site");
    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
    const int pid = client.Pid();
    ASSERT_TRUE(WaitFor([&] { return Exists(Marker(folder, pid)); }, 60000)) << Log(folder);
    ASSERT_TRUE(WaitFor([&] { return !FindProcesses(folder + "/watchdog").empty(); }, 10000));
    // Running, with this start's login stored for the restart.
    ASSERT_TRUE(WaitFor([&] { return Log(folder).find("The monitors are shown") != std::string::npos; }, 60000))
        << Log(folder);

    // To the main thread: a signal sent to the process may be taken by any of its threads, and only the main
    // thread's stack holds main.
    ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
    EXPECT_EQ(client.WaitExit(20000), 128 + SIGSEGV);
    // The stack report of the interrupted thread, readable by its user only; the marker stays for the watchdog.
    std::vector<std::filesystem::path> reports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Dump", ec)) {
        reports.push_back(entry.path());
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].filename().string().rfind("zem-", 0), 0u);
    const std::string report = zemtest::ReadFile(reports[0]);
    EXPECT_NE(report.find("Signal 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("sent by process"), std::string::npos) << report;
    EXPECT_NE(report.find("main+"), std::string::npos) << report;
    EXPECT_EQ(report.find("#0 0x0000000000000000"), std::string::npos) << report;

    // The watchdog starts the client again, marked as its start, and it logs in with the stored login.
    int restarted = 0;
    ASSERT_TRUE(WaitFor([&] { return (restarted = FindWatchdogStart(folder, pid)) != 0; }, 30000))
        << "watchdog's log:\n" << Tail(zemtest::ReadFile(folder + "/Log/watchdog.log")) << "client's log:\n"
        << Tail(Log(folder));
    EXPECT_TRUE(WaitFor([&] { return Exists(Marker(folder, restarted)); }, 60000))
        << Tail(Log(folder));
    EXPECT_TRUE(EndProcess(restarted, SIGTERM, 10000));
    EXPECT_FALSE(Exists(Marker(folder, restarted)));
}

TEST_F(ClientProcessTest, TheWatchdogHearsTheMonitorsAndRestartsAHungClient)
{
    // Quick timings for the watchdog the client starts (it inherits them through the client): a pass every
    // 200 ms, an unanswered check repeated 300 ms later, hung after 2.5 s without an answer. The question waits
    // for its answer as long as it does in an installation.
    const std::vector<std::pair<const char*, const char*>> timings = {
        {"ZEM_WATCHDOG_PASS_MS", "200"},          {"ZEM_WATCHDOG_LOCK_RETRY_MS", "100"},
        {"ZEM_WATCHDOG_RECHECK_MS", "300"},       {"ZEM_WATCHDOG_HANG_MS", "2500"},
        {"ZEM_WATCHDOG_PING_TIMEOUT_MS", "1000"}, {"ZEM_WATCHDOG_DUMP_TIMEOUT_MS", "60000"}};
    std::vector<std::unique_ptr<zemtest::ScopedEnv>> env;
    for (const auto& [name, value] : timings) {
        env.push_back(std::make_unique<zemtest::ScopedEnv>(name, value));
    }
    const std::string folder = Install("site");
    const std::string watchdogLog = folder + "/Log/watchdog.log";
    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
    const int pid = client.Pid();
    ASSERT_TRUE(WaitFor([&] { return Exists(Marker(folder, pid)); }, 60000)) << Log(folder);
    ASSERT_TRUE(WaitFor([&] { return Log(folder).find("The monitors are shown") != std::string::npos; }, 60000))
        << Log(folder);
    // The client's own marker does not ask for the hang check (one line); a program that wants it writes 1 on the
    // third line. The test asks for it in the client's name, replacing the marker whole as a program would.
    const std::string marker = Marker(folder, pid);
    const std::string asking = folder + "/.asking";
    const std::string text = folder + "/zem\n\n1\n";
    ASSERT_TRUE(WriteDataToFile(asking, text.data(), text.size()));
    ASSERT_EQ(chmod(asking.c_str(), 0600), 0);
    ASSERT_EQ(rename(asking.c_str(), marker.c_str()), 0);

    // A sound client: its monitors answer, and over more than the hang time it is left alone.
    const std::string answers = "Process " + std::to_string(pid) + " answers";
    ASSERT_TRUE(WaitFor([&] { return zemtest::ReadFile(watchdogLog).find(answers) != std::string::npos; }, 10000))
        << Tail(zemtest::ReadFile(watchdogLog));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(client.WaitExit(0), -1);
    EXPECT_TRUE(Exists(marker));
    const std::regex dumpName("zem-Hang[0-9]{8}-[0-9]{6}\\.dmp");
    const auto hangDumps = [&] {
        std::vector<std::string> dumps;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (std::regex_match(entry.path().filename().string(), dumpName)) {
                dumps.push_back(entry.path().string());
            }
        }
        return dumps;
    };
    EXPECT_TRUE(hangDumps().empty());

    // Hung: stopped, it answers no more. A whole memory image of the client would take gigabytes (its threads'
    // stacks and heaps) and a minute; gcore honours the process's core dump filter, and with every kind of
    // memory left out the dump keeps the threads' registers and the list of mappings.
    std::ofstream(std::string("/proc/") + std::to_string(pid) + "/coredump_filter") << "0";
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    EXPECT_EQ(client.WaitExit(60000), 128 + SIGKILL) << Tail(zemtest::ReadFile(watchdogLog));
    const std::string log = zemtest::ReadFile(watchdogLog);
    EXPECT_NE(log.find("Process " + std::to_string(pid) + " gave no answer"), std::string::npos) << Tail(log);
    // The hang dump in the program's folder, readable by its user only: the memory image, or where the
    // system does not let the watchdog trace the client, the reason alone.
    const std::vector<std::string> dumps = hangDumps();
    ASSERT_EQ(dumps.size(), 1u) << Tail(log);
    const std::string dump = zemtest::ReadFile(dumps[0]);
    EXPECT_TRUE(dump.rfind("\x7f" "ELF", 0) == 0 || dump.find("gcore Error: ") != std::string::npos)
        << dump.substr(0, 200);
    struct stat info {};
    ASSERT_EQ(stat(dumps[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next pass finds it gone and starts it again, marked as the watchdog's start.
    int restarted = 0;
    ASSERT_TRUE(WaitFor([&] { return (restarted = FindWatchdogStart(folder, pid)) != 0; }, 30000))
        << "watchdog's log:\n" << Tail(zemtest::ReadFile(watchdogLog)) << "client's log:\n" << Tail(Log(folder));
    // The hung client's marker goes with the restart; the new copy is ended with the test.
    EXPECT_TRUE(WaitFor([&] { return !Exists(marker); }, 5000));
}

TEST_F(ClientProcessTest, SecondStartInTheFolderGivesWayAnotherFolderRunsBeside)
{
    const std::string first = Install("site");
    const std::string second = Install("other-site");
    zemtest::ChildProcess running;
    ASSERT_TRUE(running.Start({first + "/zem", "-loginid=op", "-password=x"}, first + "/out.txt"));
    ASSERT_TRUE(WaitFor([&] { return Exists(Marker(first, running.Pid())); }, 60000)) << Log(first);

    // A second start in the same folder finds the lock taken and says so (its message box waits for the
    // operator; SIGTERM closes it), without a marker of its own.
    zemtest::ChildProcess again;
    ASSERT_TRUE(again.Start({first + "/zem", "-loginid=op", "-password=x"}, first + "/again.txt"));
    ASSERT_TRUE(WaitFor([&] { return Log(first).find("create mutex : 183") != std::string::npos; }, 30000)) << Log(first);
    std::string windows;
    EXPECT_TRUE(WaitFor([&] { return zemtest::RunProgram({"xdotool", "search", "--pid", std::to_string(again.Pid())},
                                                         &windows) == 0; },
                        10000));
    kill(again.Pid(), SIGTERM);
    EXPECT_EQ(again.WaitExit(10000), 0);
    EXPECT_FALSE(Exists(Marker(first, again.Pid())));

    // Another installation runs beside the first.
    zemtest::ChildProcess beside;
    ASSERT_TRUE(beside.Start({second + "/zem", "-loginid=op", "-password=x"}, second + "/out.txt"));
    ASSERT_TRUE(WaitFor([&] { return Exists(Marker(second, beside.Pid())); }, 60000)) << Log(second);
    EXPECT_TRUE(Exists(Marker(first, running.Pid())));

    kill(running.Pid(), SIGTERM);
    kill(beside.Pid(), SIGTERM);
    EXPECT_EQ(running.WaitExit(10000), 0);
    EXPECT_EQ(beside.WaitExit(10000), 0);
}

// The client program with its configuration store read through the management server, whose clients table is a
// 60 MB list the client's bound refuses: the start-up registers the client, and the database checker refreshes its
// row, each reading that list (the server's lists of the table counted). The client's peak stays within the
// bound's 300 MiB above the peak of the same run with a clients table of one row, each run in a process of its own.
class RemoteStoreProcessTest : public ClientTest {};

TEST_F(RemoteStoreProcessTest, AClientsListPastItsBoundKeepsTheClientsPeakWithinTheBound)
{
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kPeakGrowth = 300 * kMiB;
    const struct {
        const char* what;
        const char* bigList;
    } runs[] = {
        {"a clients table of one row", ""},
        {"a clients table of 60 MB", R"(, "big_list": {"bytes": 62914560, "tables": ["TBL_Client"]})"},
    };
    size_t peaks[std::size(runs)] = {};
    for (size_t n = 0; n < std::size(runs); ++n) {
        SCOPED_TRACE(runs[n].what);
        mgmttest::MgmtServer server;
        ASSERT_TRUE(StartRemoteStoreServer(server, Dir() + "/mgmt" + std::to_string(n), runs[n].bigList));
        const std::string folder = Dir() + "/site" + std::to_string(n);
        ASSERT_TRUE(MakeInstallation(folder, ZEM_PROGRAM_PATH, "", server.Port(), zemtest::FreeTcpPort()));
        const auto clientLists = [&server] { return TableListsAsked(server, "TBL_Client"); };
        zemtest::ChildProcess client;
        ASSERT_TRUE(client.Start({folder + "/zem", std::string("-loginid=") + kLoginID,
                                  std::string("-password=") + kPassword, "-skipupgrade"},
                                 folder + "/out.txt"));
        const std::string log = folder + "/Log/zem.log";
        ASSERT_TRUE(WaitFor([&] { return zemtest::ReadFile(log).find("The monitors are shown") != std::string::npos; },
                            120000))
            << zemtest::ReadFile(log);
        // The refused lists of the registration and of the checker, which asks again after the monitors (a table of
        // one row is read by the registration, and the checker's refresh then goes through).
        if (*runs[n].bigList != '\0') {
            const size_t shown = clientLists();
            EXPECT_TRUE(WaitFor([&] { return clientLists() >= shown + 2; }, 60000));
        }
        const std::string status = zemtest::ReadFile("/proc/" + std::to_string(client.Pid()) + "/status");
        const size_t at = status.find("VmHWM:");
        ASSERT_NE(at, std::string::npos);
        peaks[n] = std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
        std::printf("%s: %zu lists of the clients table, the client's peak %zu MiB\n", runs[n].what, clientLists(),
                    peaks[n] / kMiB);
        kill(client.Pid(), SIGTERM);
        EXPECT_EQ(client.WaitExit(20000), 0);
    }
    EXPECT_LT(peaks[1], peaks[0] + kPeakGrowth) << "peaks " << peaks[0] / kMiB << " and " << peaks[1] / kMiB << " MiB";
}

// The client program with its configuration store read through the management server, which answers the database
// checker's streamed list of the clients table with an empty page every 2.5 s and never its end: SIGTERM while
// such a list runs ends the client within 3 s (the stop ends the list under way).
TEST_F(RemoteStoreProcessTest, SigtermEndsTheClientWithin3sWhileAStreamedListOfEmptyPagesRuns)
{
    mgmttest::MgmtServer server;
    ASSERT_TRUE(StartRemoteStoreServer(
        server, Dir() + "/mgmt",
        R"(, "stream_rows": {"rows": 0, "endless": true, "interval": 2.5, "tables": ["TBL_Client"]})"));
    const std::string folder = Dir() + "/site";
    ASSERT_TRUE(MakeInstallation(folder, ZEM_PROGRAM_PATH, "", server.Port(), zemtest::FreeTcpPort()));
    zemtest::ChildProcess client;
    ASSERT_TRUE(client.Start({folder + "/zem", std::string("-loginid=") + kLoginID,
                              std::string("-password=") + kPassword, "-skipupgrade"},
                             folder + "/out.txt"));
    const std::string log = folder + "/Log/zem.log";
    ASSERT_TRUE(WaitFor([&] { return zemtest::ReadFile(log).find("The monitors are shown") != std::string::npos; },
                        120000))
        << zemtest::ReadFile(log);
    // A streamed list of the clients table under way: the checker's probe.
    const auto streamed = [&server] {
        size_t lists = 0;
        for (const Json::Value& request : server.Requests("/data/getentitylistex.cgi")) {
            lists += request["path"].asString().find("tablename=TBL_Client&") != std::string::npos ? 1 : 0;
        }
        return lists;
    };
    const size_t before = streamed();
    ASSERT_TRUE(WaitFor([&] { return streamed() > before; }, 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto asked = Clock::now();
    kill(client.Pid(), SIGTERM);
    EXPECT_EQ(client.WaitExit(10000), 0);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3)) << zemtest::ReadFile(log);
}

// The program ended at its start by an abort of each kind, before it has logged in: an exception nothing caught
// (thrown where the program opens its single-instance lock), std::terminate and abort(). Each leaves its report in
// the Dump folder, saying what ended the program, as a crash does; of the older reports the newest five are kept.
TEST_F(ClientAbortTest, AnAbortAtTheStartLeavesItsReportInTheDumpFolder)
{
    const struct {
        const char* mode;
        std::string note;  // "": none
    } cases[] = {
        {"throw", "Uncaught exception of type std::runtime_error: the test's shim refused to open "},
        {"terminate", "std::terminate called without an exception"},
        {"abort", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string folder = Dir() + "/site-" + c.mode;
        ASSERT_TRUE(MakeInstallation(folder, ZEM_PROGRAM_PATH, std::string(), zemtest::FreeTcpPort(),
                                     zemtest::FreeTcpPort()));
        // Seven reports of earlier crashes.
        std::filesystem::create_directories(folder + "/Dump");
        std::vector<std::string> old;
        for (int i = 1; i <= 7; ++i) {
            old.push_back("zem-20200101-00000" + std::to_string(i) + ".dmp");
            std::ofstream(folder + "/Dump/" + old.back()) << "an earlier crash\n";
        }
        // The single-instance lock of this folder (named after the program and its folder).
        const std::string base = std::filesystem::canonical(folder).string() + "/";
        const std::string lock =
            "/zem-" + CHashCalculator(CHashCalculator::Algorithm::MD5).GetHash(base).substr(0, 16) + ".lock";
        zemtest::ChildProcess client;
        {
            const zemtest::ScopedEnv preload("LD_PRELOAD", std::string(ZEM_ABORT_SHIM_PATH));
            const zemtest::ScopedEnv at("ZEM_ABORT_SHIM_PATH_END", lock);
            const zemtest::ScopedEnv mode("ZEM_ABORT_SHIM_MODE", std::string(c.mode));
            const zemtest::ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
            ASSERT_TRUE(client.Start({folder + "/zem", "-loginid=op", "-password=x"}, folder + "/out.txt"));
        }
        ASSERT_EQ(client.WaitExit(60000), 128 + SIGABRT) << zemtest::ReadFile(folder + "/out.txt") << Log(folder);

        std::vector<std::string> kept;
        std::vector<std::string> reports;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/Dump")) {
            const std::string name = entry.path().filename().string();
            (std::find(old.begin(), old.end(), name) != old.end() ? kept : reports).push_back(name);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, std::vector<std::string>(old.begin() + 2, old.end()));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(std::regex_match(reports[0], std::regex("zem-[0-9]{8}-[0-9]{6}\\.dmp"))) << reports[0];
        const std::string report = zemtest::ReadFile(folder + "/Dump/" + reports[0]);
        EXPECT_NE(report.find("Signal 6 (SIGABRT)"), std::string::npos) << report;
        if (!c.note.empty()) {
            EXPECT_NE(report.find("\n" + c.note), std::string::npos) << report;
        } else {
            EXPECT_EQ(report.find("Uncaught"), std::string::npos) << report;
        }
        // The stack from the program's own start.
        EXPECT_NE(report.find("main+"), std::string::npos) << report;
        EXPECT_NE(report.find("End of report"), std::string::npos) << report;
    }
}

#endif
