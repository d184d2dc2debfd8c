// The watchdog program end to end, against the probe that stands in for a watched program. Each test runs
// copies of both programs in a folder of its own (the watchdog watches the markers of its own folder), with
// short timings from the environment.

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct ProbeStart {
    pid_t pid = 0;
    int64_t ms = 0;      // monotonic
    std::string args;    // as given, joined by blanks
};

}  // namespace

class WatchdogScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Probes restarted by a watchdog that the test ends become this process's children, to be reaped here.
        prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
        folder = dir.Path();
        watchdog = folder + "/watchdog";
        probe = folder + "/watchdog_probe";
        probeLog = folder + "/probe.log";
        // Installed as programs are (mode 0755 whatever the umask): the watchdog runs only what nobody else may change.
        zemtest::InstallCopy(WATCHDOG_PROGRAM_PATH, folder, "watchdog");
        zemtest::InstallCopy(WATCHDOG_PROBE_PATH, folder, "watchdog_probe");
        std::filesystem::create_directory(folder + "/runtime", ec);
        Env("XDG_RUNTIME_DIR", folder + "/runtime");
        Env("DISPLAY", std::nullopt);
        // Quick timings; a test changes what it is about.
        Env("ZEM_WATCHDOG_PASS_MS", "100");
        Env("ZEM_WATCHDOG_LOCK_RETRY_MS", "100");
        Env("ZEM_WATCHDOG_PING_TIMEOUT_MS", "300");
        Env("ZEM_WATCHDOG_RECHECK_MS", "300");
        Env("ZEM_WATCHDOG_HANG_MS", "1500");
        Env("ZEM_WATCHDOG_LIVENESS_FRESH_MS", "600");
        Env("ZEM_WATCHDOG_DUMP_TIMEOUT_MS", "60000");
    }

    void TearDown() override
    {
        watchdogProcess.Stop();
        // Restarted probes are the watchdog's children in sessions of their own: end every copy of ours.
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") == std::string::npos &&
                ReadLinkTarget(entry.path().string() + "/exe") == probe) {
                kill(std::stoi(pid), SIGKILL);
            }
        }
        firstProbe.Stop();
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(-1, &status, WNOHANG) >= 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void Env(const char* name, std::optional<std::string> value)
    {
        env.push_back(std::make_unique<zemtest::ScopedEnv>(name, std::move(value)));
    }

    // Starts the first probe (this test's child) and waits for its marker.
    void StartProbe(std::vector<std::string> args)
    {
        args.insert(args.begin(), {probe, "-log", probeLog});
        ASSERT_TRUE(firstProbe.Start(args, folder + "/probe.out"));
        ASSERT_TRUE(WaitFor([&] { return FileExists(Marker(firstProbe.Pid())); }, 10000));
    }

    void StartWatchdog(std::vector<std::string> args = {"watchdog_probe", "-v", "1"})
    {
        args.insert(args.begin(), watchdog);
        ASSERT_TRUE(watchdogProcess.Start(args, WatchdogOutputPath()));
    }

    std::string WatchdogOutputPath() const { return folder + "/watchdog.out"; }
    std::string WatchdogOutput() const { return zemtest::ReadFile(WatchdogOutputPath()); }
    std::string Marker(pid_t pid) const { return folder + "/safe_" + std::to_string(pid); }
    static bool FileExists(const std::string& path) { return GetFileLength(path) >= 0; }

    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::vector<ProbeStart> ProbeStarts() const
    {
        std::vector<ProbeStart> starts;
        for (const std::string& line : zemtest::LinesWith(probeLog, "start ")) {
            std::istringstream in(line);
            std::string word;
            ProbeStart start;
            in >> word >> start.pid >> start.ms;
            std::getline(in, start.args);
            start.args = start.args.substr(start.args.find_first_not_of(' '));
            starts.push_back(start);
        }
        return starts;
    }

    bool WaitForStarts(size_t count, int timeoutMs) const
    {
        return WaitFor([&] { return ProbeStarts().size() >= count; }, timeoutMs);
    }

    // Processes whose parent is the watchdog and that only wait to be reaped.
    std::vector<pid_t> ZombieChildrenOfWatchdog() const
    {
        std::vector<pid_t> zombies;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            std::string stat;
            if (!ReadFileData(entry.path().string() + "/stat", stat) || stat.rfind(')') == std::string::npos) {
                continue;
            }
            std::istringstream in(stat.substr(stat.rfind(')') + 2));
            char state = 0;
            pid_t parent = 0;
            in >> state >> parent;
            if (parent == watchdogProcess.Pid() && state == 'Z') {
                zombies.push_back(std::stoi(entry.path().filename().string()));
            }
        }
        return zombies;
    }

    std::vector<std::string> FindMarkers() const
    {
        std::vector<std::string> markers;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("safe_")) {
                markers.push_back(entry.path().string());
            }
        }
        return markers;
    }

    std::vector<std::string> HangDumps() const
    {
        std::vector<std::string> dumps;
        const std::regex name("watchdog_probe-Hang[0-9]{8}-[0-9]{6}\\.dmp");
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (std::regex_match(entry.path().filename().string(), name)) {
                dumps.push_back(entry.path().string());
            }
        }
        return dumps;
    }

    // The hang scenario: the probe answers once, freezes, and is dumped, ended and restarted.
    void ExpectHangDumpedEndedAndRestarted(const char* livenessChoice)
    {
        ZEM_REQUIRE_PROGRAM(gcore, "gcore");
        StartProbe({"-hang-check", "-x", "5"});
        StartWatchdog();
        const std::string ping = "ping " + std::to_string(firstProbe.Pid());
        if (std::string(livenessChoice).find("_NET_WM_PING") != std::string::npos) {
            ASSERT_TRUE(WaitFor([&] { return !zemtest::LinesWith(probeLog, ping).empty(); }, 10000));
        } else {
            // The watchdog's first pass has asked: the liveness file was fresh then.
            ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        const pid_t frozen = firstProbe.Pid();
        ASSERT_EQ(kill(frozen, SIGSTOP), 0);

        ASSERT_TRUE(WaitForStarts(2, 30000)) << WatchdogOutput();
        const std::vector<std::string> dumps = HangDumps();
        ASSERT_EQ(dumps.size(), 1u);
        const std::string dump = zemtest::ReadFile(dumps[0]);
        ASSERT_GT(dump.size(), 64u);
        EXPECT_EQ(dump.substr(0, 4), "\x7f" "ELF");
        EXPECT_EQ(dump[16], 4);  // e_type ET_CORE
        struct stat info {};
        ASSERT_EQ(stat(dumps[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(firstProbe.WaitExit(5000), 128 + SIGKILL);  // ended while frozen
        const ProbeStart restarted = ProbeStarts()[1];
        EXPECT_EQ(restarted.args.rfind("ByWatchdog=1 ", 0), 0u) << restarted.args;
        EXPECT_NE(restarted.args.find("-x 5"), std::string::npos);
        EXPECT_TRUE(WaitFor([&] { return !FileExists(Marker(frozen)); }, 10000));
        EXPECT_NE(zemtest::ReadFile(folder + "/Log/watchdog.log").find(livenessChoice), std::string::npos);
    }

    zemtest::TempDir dir;
    std::string folder;
    std::string watchdog;
    std::string probe;
    std::string probeLog;
    std::error_code ec;
    std::vector<std::unique_ptr<zemtest::ScopedEnv>> env;
    zemtest::ChildProcess firstProbe;
    zemtest::ChildProcess watchdogProcess;
};

TEST_F(WatchdogScenario, AKilledProgramIsRestartedWithinFourSeconds)
{
    Env("ZEM_WATCHDOG_PASS_MS", std::nullopt);  // the real pace: a pass every 2 s
    StartProbe({"-x", "5"});
    StartWatchdog();
    const pid_t first = firstProbe.Pid();
    ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));

    ASSERT_EQ(kill(first, SIGKILL), 0);
    const auto killedAt = Clock::now();
    ASSERT_TRUE(WaitForStarts(2, 10000));
    EXPECT_LE(Clock::now() - killedAt, std::chrono::seconds(4));

    const ProbeStart restarted = ProbeStarts()[1];
    EXPECT_EQ(restarted.args, "ByWatchdog=1 -log " + probeLog + " -x 5");
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker(restarted.pid)); }, 10000));
    // The old marker goes right after the start (and its console lines).
    EXPECT_TRUE(WaitFor([&] { return !FileExists(Marker(first)); }, 10000));
    const std::string output = WatchdogOutput();
    EXPECT_EQ(output.rfind("Start Program...\r\nArguments : watchdog_probe -v 1 \r\n'" + Marker(first) +
                               "' file check\r\n",
                           0),
              0u)
        << output;
    EXPECT_NE(output.find(std::to_string(first) + " process is not exist.\r\n'" + probe + "' program executed.\r\n"),
              std::string::npos)
        << output;
}

// A crashed program whose last thread still ends holds its single-instance lock for that while. The copy the
// watchdog starts must find the lock free: one that finds it taken gives way, and nothing starts the program again.
TEST_F(WatchdogScenario, ACrashedProgramIsRestartedOnlyOnceItsLastThreadHasLetGoOfItsLock)
{
    StartProbe({"-no-window", "-lock", "probe.lock", "-crash", "300", "-linger", "1500"});
    StartWatchdog();
    ASSERT_TRUE(WaitForStarts(2, 20000)) << WatchdogOutput();
    const std::string second = std::to_string(ProbeStarts()[1].pid);
    const auto said = [&](const std::string& what) { return !zemtest::LinesWith(probeLog, what + second).empty(); };
    ASSERT_TRUE(WaitFor([&] { return said("lock ") || said("gave way "); }, 10000)) << zemtest::ReadFile(probeLog);
    EXPECT_TRUE(said("lock ")) << zemtest::ReadFile(probeLog);
    EXPECT_GE(ProbeStarts()[1].ms - ProbeStarts()[0].ms, 300 + 1500);
}

TEST_F(WatchdogScenario, ASecondWatchdogOfTheFolderEnds)
{
    StartProbe({});
    StartWatchdog();
    ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));

    std::string output;
    EXPECT_EQ(zemtest::RunProgram({watchdog, "-v", "1"}, &output, 30), 0);
    EXPECT_EQ(output, "Start Program...\r\nArguments : -v 1 \r\nAlready watchdog running\r\n");
    EXPECT_EQ(watchdogProcess.WaitExit(0), -1);
    EXPECT_EQ(kill(watchdogProcess.Pid(), 0), 0);
}

TEST_F(WatchdogScenario, AHungWindowIsDumpedEndedAndRestarted)
{
    zemtest::XvfbServer xvfb;
    if (!xvfb.Start()) {
        ZEM_REQUIRE_PROGRAM(xvfbProgram, "Xvfb");
        FAIL() << "Xvfb did not start";
    }
    Env("DISPLAY", xvfb.Display());
    ExpectHangDumpedEndedAndRestarted(("_NET_WM_PING on display " + xvfb.Display()).c_str());
}

TEST_F(WatchdogScenario, WithoutADisplayAHangIsSeenThroughTheLivenessFile)
{
    ExpectHangDumpedEndedAndRestarted("No X display: the hang check uses liveness files");
}

TEST_F(WatchdogScenario, AProgramThatNeverAnsweredIsNeverDumped)
{
    Env("ZEM_WATCHDOG_HANG_MS", "500");  // a third of the other tests': the wait below is three times it
    StartProbe({"-hang-check", "-no-window"});
    StartWatchdog();
    ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));
    ASSERT_EQ(kill(firstProbe.Pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(HangDumps().empty());
    EXPECT_EQ(firstProbe.WaitExit(0), -1);
    EXPECT_EQ(ProbeStarts().size(), 1u);
}

TEST_F(WatchdogScenario, ACleanExitEndsTheWatchdog)
{
    StartProbe({"-exit", "500"});
    StartWatchdog();
    EXPECT_EQ(watchdogProcess.WaitExit(20000), 0);
    EXPECT_EQ(firstProbe.WaitExit(5000), 0);
    EXPECT_EQ(ProbeStarts().size(), 1u);
}

TEST_F(WatchdogScenario, AnEmptyFolderEndsTheWatchdogAtOnce)
{
    std::string output;
    EXPECT_EQ(zemtest::RunProgram({watchdog}, &output, 30), 0);
    EXPECT_EQ(output, "Start Program...\r\nArguments : \r\n");
}

TEST_F(WatchdogScenario, StaleMissingAndForeignMarkers)
{
    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    zemtest::ChildProcess other;
    ASSERT_TRUE(other.Start({sleep, "30"}));
    // A marker whose process runs another program: the program is started.
    const std::string stale = Marker(other.Pid());
    const std::string staleText = probe + "\n-log " + probeLog + " -x 5\n";
    ASSERT_TRUE(WriteDataToFile(stale, staleText.data(), staleText.size()));
    const std::string missing = folder + "/safe_999999";
    const std::string missingText = folder + "/gone\n";
    ASSERT_TRUE(WriteDataToFile(missing, missingText.data(), missingText.size()));
    ASSERT_TRUE(WriteDataToFile(folder + "/safe_", "", 0));
    std::filesystem::create_directory(folder + "/safe_1");
    const std::string foreign = folder + "/safe_2";  // others could have written it
    ASSERT_TRUE(WriteDataToFile(foreign, staleText.data(), staleText.size()));
    chmod(foreign.c_str(), 0666);

    StartWatchdog();
    ASSERT_TRUE(WaitForStarts(1, 10000));
    EXPECT_EQ(ProbeStarts()[0].args, "ByWatchdog=1 -log " + probeLog + " -x 5");
    EXPECT_TRUE(WaitFor([&] { return !FileExists(stale) && !FileExists(missing); }, 10000));
    EXPECT_TRUE(FileExists(folder + "/safe_"));
    EXPECT_TRUE(FileIsDirectory(folder + "/safe_1"));
    EXPECT_TRUE(FileExists(foreign));
    const std::string output = WatchdogOutput();
    EXPECT_NE(output.find("'" + folder + "/gone' file is not exist.\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("'" + folder + "/safe_' file check"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ProbeStarts().size(), 1u);  // the untrusted marker started nothing
}

TEST_F(WatchdogScenario, NoZombiesAfterFiveRestarts)
{
    Env("ZEM_WATCHDOG_BACKOFF_MS", "50");
    Env("ZEM_WATCHDOG_BACKOFF_MAX_MS", "100");
    StartProbe({});
    StartWatchdog();
    ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));
    for (size_t restarts = 0; restarts < 5; ++restarts) {
        const pid_t running = ProbeStarts().back().pid;
        ASSERT_TRUE(WaitFor([&] { return FileExists(Marker(running)); }, 10000));
        ASSERT_EQ(kill(running, SIGKILL), 0);
        ASSERT_TRUE(WaitForStarts(restarts + 2, 10000)) << WatchdogOutput();
    }
    EXPECT_TRUE(WaitFor([&] { return ZombieChildrenOfWatchdog().empty(); }, 5000));
    EXPECT_EQ(kill(ProbeStarts().back().pid, 0), 0);
}

TEST_F(WatchdogScenario, ATightCrashLoopBacksOff)
{
    Env("ZEM_WATCHDOG_PASS_MS", "50");
    Env("ZEM_WATCHDOG_BACKOFF_MS", "300");
    Env("ZEM_WATCHDOG_BACKOFF_MAX_MS", "5000");
    Env("ZEM_WATCHDOG_STABLE_MS", "10000");
    StartProbe({"-crash", "0"});  // writes its marker and crashes at once, every time
    StartWatchdog();
    ASSERT_TRUE(WaitForStarts(5, 30000)) << WatchdogOutput();
    const std::vector<ProbeStart> starts = ProbeStarts();
    // The first restart comes at once; each later one waits at least twice as long as the one before.
    int64_t delay = 300;
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_GE(starts[i].ms - starts[i - 1].ms, delay) << i;
        delay *= 2;
    }
}

TEST_F(WatchdogScenario, MutexModeStartsTheProgramWhileItsLockIsFreeAndSafeExists)
{
    Env("ZEM_WATCHDOG_BACKOFF_MS", "60000");  // one start in this test
    ASSERT_TRUE(WriteDataToFile(folder + "/safe", "", 0));
    CNamedMutex programLock;
    ASSERT_TRUE(programLock.Create("watchdog_probe"));
    StartWatchdog({"watchdog_probe"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(FindMarkers().empty());  // the program holds its lock: nothing is started

    programLock.Release();
    ASSERT_TRUE(WaitFor([&] { return !FindMarkers().empty(); }, 10000));
    const std::string marker = FindMarkers()[0];
    const std::string cmdline = zemtest::ReadFile("/proc/" + marker.substr(marker.rfind('_') + 1) + "/cmdline");
    EXPECT_EQ(cmdline, probe + std::string(1, '\0') + "ByWatchdog=1" + std::string(1, '\0'));
    EXPECT_TRUE(CNamedMutex::IsHeld("watchdog_probe Watchdog"));

    std::filesystem::remove(folder + "/safe");
    EXPECT_EQ(watchdogProcess.WaitExit(10000), 0);
}

// The program of a marker is started again only from a file nobody but this user or root could have put there or
// changed: one its group or others may write, or a link, is not run, and the watchdog's log names the file and why.
TEST_F(WatchdogScenario, AProgramFileOthersCouldChangeIsNotRestarted)
{
    zemtest::TempDir elsewhere;
    const std::string sound = zemtest::InstallCopy(WATCHDOG_PROBE_PATH, elsewhere.Path(), "watchdog_probe");
    for (const zemtest::UntrustedLibrary& file : zemtest::UntrustedLibraries(sound)) {
        SCOPED_TRACE(file.what);
        std::filesystem::remove(probe, ec);
        zemtest::InstallCopy(WATCHDOG_PROBE_PATH, folder, "watchdog_probe");
        StartProbe({});
        StartWatchdog();
        ASSERT_TRUE(WaitFor([&] { return WatchdogOutput().find("file check") != std::string::npos; }, 10000));
        const size_t starts = ProbeStarts().size();
        file.make(probe);
        const pid_t first = firstProbe.Pid();
        ASSERT_EQ(kill(first, SIGKILL), 0);
        const std::string refused = "ERROR - The program '" + probe + "' is not run: " + file.why;
        ASSERT_TRUE(WaitFor([&] { return !zemtest::LinesWith(folder + "/Log/watchdog.log", refused).empty(); }, 10000))
            << zemtest::ReadFile(folder + "/Log/watchdog.log");
        // Nothing left to watch: the watchdog ends without having started anything.
        EXPECT_EQ(watchdogProcess.WaitExit(10000), 0);
        EXPECT_EQ(ProbeStarts().size(), starts);
        EXPECT_FALSE(FileExists(Marker(first)));
    }
}
