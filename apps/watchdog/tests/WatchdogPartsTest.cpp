// The watchdog's pieces on their own: command line, marker files, process matching, hang check and restart
// pacing with a fake clock.

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "watchdog/HangChecker.h"
#include "watchdog/HangDumper.h"
#include "watchdog/Liveness.h"
#include "watchdog/MarkerFile.h"
#include "watchdog/MarkerWatcher.h"
#include "watchdog/ProcessInfo.h"
#include "watchdog/RestartBackoff.h"
#include "watchdog/WatchdogArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct ArgumentsCase {
    std::vector<std::string> args;
    int mode;
    std::string programName;
    std::string echo;
};

}  // namespace

TEST(WatchdogArguments, ModeNameAndEcho)
{
    const ArgumentsCase cases[] = {
        {{}, 1, "", "Arguments : \r\n"},
        {{"", ""}, 1, "", "Arguments : \r\n"},
        {{"Main", "-v", "1"}, 1, "Main", "Arguments : Main -v 1 \r\n"},
        {{"Main"}, 0, "Main", "Arguments : Main \r\n"},
        {{"My", "", "Program"}, 0, "My Program", "Arguments : My Program \r\n"},
        {{"-v", "0", "Main"}, 0, "Main", "Arguments : -v 0 Main \r\n"},
        {{"-v", "-3"}, -3, "", "Arguments : -v -3 \r\n"},
        {{"-v", "", "2"}, 2, "", "Arguments : -v 2 \r\n"},
        {{"Main", "-v"}, 0, "Main", "Arguments : Main -v \r\n"},  // -v last: the mode stays
        {{"-V", "5", "-x"}, 0, "5", "Arguments : -V 5 -x \r\n"},  // only "-v" selects, case-sensitively
        {{"-vv", "1"}, 0, "1", "Arguments : -vv 1 \r\n"},
        {{"-v", "abc"}, 0, "", "Arguments : -v abc \r\n"},
    };
    for (const auto& c : cases) {
        const WatchdogArguments parsed = ParseWatchdogArguments(c.args);
        EXPECT_EQ(parsed.mode, c.mode) << c.echo;
        EXPECT_EQ(parsed.programName, c.programName) << c.echo;
        EXPECT_EQ(parsed.echo, c.echo);
    }
}

TEST(WatchdogMarkerFile, LinesAsATextModeReaderSplitsThem)
{
    const std::string longLine(8195, 'a');
    const struct {
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {std::string("/opt/zem/zem\0", 13), {"/opt/zem/zem"}},  // the client's marker
        {"/p\n-x 5\n1\n", {"/p", "-x 5", "1"}},
        {"/p\r\n-x 5\r\n1", {"/p", "-x 5", "1"}},
        {"/p\n\n\n", {"/p", "", ""}},
        {"a\rb\n", {"a\rb"}},  // a lone carriage return stays
        {std::string("ab\0cd\nef", 8), {"ab", "ef"}},
        {longLine + "\n", {std::string(8190, 'a'), "aaaaa"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitTextLines(c.data), c.lines) << c.data.size();
    }
}

TEST(WatchdogMarkerFile, ArgumentsSplitAtBlanksWithQuotes)
{
    EXPECT_EQ(SplitArguments(""), std::vector<std::string>{});
    EXPECT_EQ(SplitArguments("  -x   5\t"), (std::vector<std::string>{"-x", "5"}));
    EXPECT_EQ(SplitArguments("-log \"/tmp/a b/c.log\" -x"), (std::vector<std::string>{"-log", "/tmp/a b/c.log", "-x"}));
    EXPECT_EQ(SplitArguments("\"\" x"), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(SplitArguments("a\"b c\"d"), (std::vector<std::string>{"ab cd"}));
    EXPECT_EQ(SplitArguments("; rm -rf /"), (std::vector<std::string>{";", "rm", "-rf", "/"}));  // no shell
}

TEST(WatchdogMarkerFile, ReadMarkerFile)
{
    zemtest::TempDir dir;
    const std::string program = dir.Path() + "/program";
    ASSERT_TRUE(WriteDataToFile(program, "x", 1));
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = dir.Path() + "/" + name;
        EXPECT_TRUE(WriteDataToFile(path, text.data(), text.size()));
        return path;
    };

    MarkerContent client = ReadMarkerFile(write("safe_1", program + std::string(1, '\0')));
    EXPECT_EQ(client.result, MarkerContent::Result::Read);
    EXPECT_EQ(client.program, program);
    EXPECT_EQ(client.arguments, std::vector<std::string>{"ByWatchdog=1"});
    EXPECT_FALSE(client.hangCheck);

    MarkerContent full = ReadMarkerFile(write("safe_2", program + "\r\n-x 5\r\n1\r\n"));
    EXPECT_EQ(full.arguments, (std::vector<std::string>{"ByWatchdog=1", "-x", "5"}));
    EXPECT_TRUE(full.hangCheck);
    EXPECT_FALSE(ReadMarkerFile(write("safe_3", program + "\n\n0\n")).hangCheck);
    EXPECT_FALSE(ReadMarkerFile(write("safe_4", program + "\n\nno\n")).hangCheck);

    MarkerContent empty = ReadMarkerFile(write("safe_5", ""));
    EXPECT_EQ(empty.result, MarkerContent::Result::Unusable);
    EXPECT_TRUE(empty.empty);
    MarkerContent missing = ReadMarkerFile(write("safe_6", dir.Path() + "/gone\n"));
    EXPECT_EQ(missing.result, MarkerContent::Result::Unusable);
    EXPECT_FALSE(missing.empty);
    EXPECT_EQ(missing.program, dir.Path() + "/gone");
    EXPECT_EQ(ReadMarkerFile(write("safe_7", dir.Path() + "\n")).result, MarkerContent::Result::Unusable);
    EXPECT_EQ(ReadMarkerFile(dir.Path() + "/safe_none").result, MarkerContent::Result::Unreadable);
}

TEST(WatchdogMarkerFile, FindFilesAndProcessIds)
{
    zemtest::TempDir dir;
    for (const char* name : {"safe_20", "safe_", "safe_3_x", "unsafe_4", "safe_abc"}) {
        ASSERT_TRUE(WriteDataToFile(dir.Path() + "/" + name, "", 0));
    }
    std::filesystem::create_directory(dir.Path() + "/safe_1");
    EXPECT_EQ(FindFiles(dir.Path(), "safe_"), (std::vector<std::string>{dir.Path() + "/safe_", dir.Path() + "/safe_20",
                                                                          dir.Path() + "/safe_3_x",
                                                                          dir.Path() + "/safe_abc"}));
    bool two = true;
    EXPECT_EQ(MarkerProcessId("safe_", &two), 0u);
    EXPECT_FALSE(two);
    EXPECT_EQ(MarkerProcessId("safe_20", &two), 20u);
    EXPECT_TRUE(two);
    EXPECT_EQ(MarkerProcessId("safe__3_x", &two), 3u);
    EXPECT_EQ(MarkerProcessId("safe_abc", &two), 0u);
    EXPECT_TRUE(two);
    // Only whole numbers within the range of process ids: nothing wraps to the id of another process.
    for (const char* name : {"safe_4294967297", "safe_2147483648", "safe_12x", "safe_-5", "safe_0"}) {
        EXPECT_EQ(MarkerProcessId(name, &two), 0u) << name;
    }
    EXPECT_EQ(MarkerProcessId("safe_2147483647", &two), 2147483647u);
}

TEST(WatchdogMarkerFile, OnlyMarkersOfThisUserThatNoOneElseCanChangeAreTrusted)
{
    zemtest::TempDir dir;
    const std::string program = ReadLinkTarget("/proc/self/exe");
    const std::string path = dir.Path() + "/safe_1";
    ASSERT_TRUE(WriteDataToFile(path, program.data(), program.size()));
    auto result = [](const std::string& marker) { return ReadMarkerFile(marker).result; };
    chmod(path.c_str(), 0644);
    EXPECT_EQ(result(path), MarkerContent::Result::Read);
    for (mode_t mode : {0664, 0646, 0666}) {
        chmod(path.c_str(), mode);
        EXPECT_EQ(result(path), MarkerContent::Result::Refused) << std::oct << mode;
    }
    chmod(path.c_str(), 0644);
    std::filesystem::create_symlink(path, dir.Path() + "/safe_2");
    EXPECT_EQ(result(dir.Path() + "/safe_2"), MarkerContent::Result::Refused);
    // A FIFO is refused at once: nothing waits for a writer.
    ASSERT_EQ(mkfifo((dir.Path() + "/safe_3").c_str(), 0600), 0);
    EXPECT_EQ(result(dir.Path() + "/safe_3"), MarkerContent::Result::Refused);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(result(path), MarkerContent::Result::Refused);
    }
}

TEST(WatchdogProcess, MatchesTheProgramOfAProcess)
{
    const std::string self = ReadLinkTarget("/proc/self/exe");
    const auto pid = static_cast<uint32_t>(getpid());
    EXPECT_EQ(MatchProcess(pid, self), ProcessMatch::Program);
    EXPECT_EQ(MatchProcess(pid, "/bin/sh"), ProcessMatch::Other);
    EXPECT_EQ(MatchProcess(0, self), ProcessMatch::Gone);
    EXPECT_GT(GetProcessStartTime(pid), 0);

    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    zemtest::ChildProcess child;
    ASSERT_TRUE(child.Start({sleep, "30"}));
    const auto childPid = static_cast<uint32_t>(child.Pid());
    // A link to the program names it too.
    zemtest::TempDir dir;
    std::filesystem::create_symlink(ReadLinkTarget("/proc/" + std::to_string(childPid) + "/exe"), dir.Path() + "/s");
    EXPECT_EQ(MatchProcess(childPid, dir.Path() + "/s"), ProcessMatch::Program);
    kill(child.Pid(), SIGKILL);
    // Until it is reaped only its exit status is left: gone. A busy machine may take seconds to end it.
    for (int i = 0; i < 1000 && MatchProcess(childPid, dir.Path() + "/s") != ProcessMatch::Gone; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(MatchProcess(childPid, dir.Path() + "/s"), ProcessMatch::Gone);
    EXPECT_FALSE(KillProcess(0));
    EXPECT_FALSE(KillProcess(1));
}

// A crashed process whose main thread has ended while another thread still ends keeps its files, and with them
// its lock: it is not gone until its last thread has ended.
TEST(WatchdogProcess, AProcessWhoseLastThreadStillEndsIsEndingUntilItHasEnded)
{
    zemtest::TempDir dir;
    zemtest::ChildProcess probe;
    ASSERT_TRUE(probe.Start({WATCHDOG_PROBE_PATH, "-folder", dir.Path(), "-no-window", "-crash", "0", "-linger",
                             "2000"}));
    const auto pid = static_cast<uint32_t>(probe.Pid());
    const auto matchWithin = [&](ProcessMatch wanted, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs && MatchProcess(pid, WATCHDOG_PROBE_PATH) != wanted; waited += 10) {
            usleep(10000);
        }
        return MatchProcess(pid, WATCHDOG_PROBE_PATH);
    };
    EXPECT_EQ(matchWithin(ProcessMatch::Ending, 10000), ProcessMatch::Ending);
    // Ended, not yet reaped: only its exit status is left.
    EXPECT_EQ(matchWithin(ProcessMatch::Gone, 10000), ProcessMatch::Gone);
    EXPECT_EQ(probe.WaitExit(10000), 128 + SIGSEGV);
}

// The state and the flags of a real stat line, set one case at a time: the state's letter and the exiting flag
// (0x4, among others set beside it) each tell on their own.
TEST(WatchdogProcess, StateAndExitingFlagTellAnEndingProcess)
{
    std::string stat;
    ASSERT_TRUE(ReadFileData("/proc/self/stat", stat));
    const std::string own = stat.substr(stat.rfind(')') + 2);
    // The fields after the command name, with field `number` (3 = the state) replaced.
    const auto with = [&own](int number, const std::string& value) {
        size_t begin = 0;
        for (int field = 3; field < number; ++field) {
            begin = own.find(' ', begin) + 1;
        }
        std::string fields = own;
        return fields.replace(begin, own.find(' ', begin) - begin, value);
    };
    constexpr int kState = 3;
    constexpr int kFlags = 9;
    struct Case {
        std::string fields;
        int taskCount;
        std::optional<ProcessMatch> expected;
    };
    const Case cases[] = {
        {own, 1, std::nullopt},
        {with(kFlags, "4194368"), 1, std::nullopt},  // 0x400040: other flags only
        {with(kFlags, "4194372"), 1, ProcessMatch::Ending},  // the same and 0x4
        {with(kFlags, "4"), 5, ProcessMatch::Ending},
        {with(kState, "D"), 1, std::nullopt},
        {with(kState, "Z"), 1, ProcessMatch::Gone},
        {with(kState, "Z"), 2, ProcessMatch::Ending},
        {with(kState, "X"), 1, ProcessMatch::Gone},
        {"", 1, ProcessMatch::Gone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchProcessState(c.fields, c.taskCount), c.expected) << c.fields << " with " << c.taskCount;
    }
}

TEST(WatchdogProcess, ReapsEndedChildren)
{
    zemtest::ChildProcess a;
    zemtest::ChildProcess b;
    ASSERT_TRUE(a.Start({"true"}));
    ASSERT_TRUE(b.Start({"true"}));
    int reaped = 0;
    for (int i = 0; i < 500 && reaped < 2; ++i) {
        reaped += ReapChildren();
        usleep(10000);
    }
    EXPECT_EQ(reaped, 2);
}

TEST(WatchdogHangDump, FileNameAsTheProgramNamesIt)
{
    zemtest::ScopedEnv tz("TZ", "UTC");
    EXPECT_EQ(HangDumpFileName("/opt/app/probe", 1700000000), "probe-Hang20231114-221320.dmp");
}

// A dump that cannot be made leaves a note of why under the dump's name, its owner's only; a link planted at that
// name is replaced, and the file it points to stays as it was.
TEST(WatchdogHangDump, TheNoteOfAFailedDumpReplacesALinkAtItsName)
{
    zemtest::TempDir dir;
    WatchdogSettings settings;
    settings.gcorePath = dir.Path() + "/gcore";  // no gcore to run
    const std::string program = dir.Path() + "/probe";
    const std::string target = dir.Path() + "/target";
    ASSERT_TRUE(WriteDataToFile(target, "untouched", 9));
    // Links at the names of this second and the next ones, whichever the dump takes.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<std::string> names;
    for (int64_t second = now; second < now + 3; ++second) {
        names.push_back(dir.Path() + "/" + HangDumpFileName(program, second));
        ASSERT_EQ(::symlink(target.c_str(), names.back().c_str()), 0);
    }
    EXPECT_FALSE(WriteHangDump(static_cast<uint32_t>(::getpid()), program, settings));
    EXPECT_EQ(zemtest::ReadFile(target), "untouched");
    int notes = 0;
    for (const std::string& name : names) {
        struct stat info {};
        ASSERT_EQ(::lstat(name.c_str(), &info), 0) << name;
        if (S_ISREG(info.st_mode)) {
            ++notes;
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_NE(zemtest::ReadFile(name).find("gcore Error: "), std::string::npos);
        }
    }
    EXPECT_EQ(notes, 1);
}

// gcore is run by its full path, and only as a file nobody but this user or root could have changed: a stand-in
// that writes the core file it is asked for makes the dump; one others may change, or a link, is not run, and the
// dump's note says so with the file and why.
TEST(WatchdogHangDump, GcoreRunsOnlyFromAFileNobodyElseCouldChange)
{
    zemtest::TempDir dir;
    const std::string bin = dir.Path() + "/bin";
    std::filesystem::create_directory(bin);
    ::chmod(bin.c_str(), 0755);
    const std::string ran = dir.Path() + "/ran";
    // "gcore -o PREFIX PID" writes PREFIX.PID.
    const std::string script = "#!/bin/sh\ntouch '" + ran + "'\nprintf core > \"$2.$3\"\n";
    const std::string sound = dir.Path() + "/sound-gcore";
    ASSERT_TRUE(WriteDataToFile(sound, script.data(), script.size()));
    ::chmod(sound.c_str(), 0755);
    struct Row {
        const char* what;
        std::function<void(const std::string& gcore)> make;
        std::string why;  // empty: it runs
    };
    std::vector<Row> rows = {{"a gcore of this user's", [](const std::string&) {}, ""}};
    const std::vector<zemtest::UntrustedLibrary> untrusted = zemtest::UntrustedLibraries(sound);
    for (const zemtest::UntrustedLibrary& file : untrusted) {
        rows.push_back({file.what, file.make, file.why});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(ran);
        WatchdogSettings settings;
        settings.gcorePath = zemtest::InstallCopy(sound, bin, "gcore");
        row.make(settings.gcorePath);
        const std::string folder = dir.Path() + "/program-" + std::to_string(&row - rows.data());
        std::filesystem::create_directory(folder);
        const std::string program = folder + "/probe";
        const bool written = WriteHangDump(static_cast<uint32_t>(::getpid()), program, settings);
        const std::vector<std::string> dumps = zemtest::FileNames(folder);
        ASSERT_EQ(dumps.size(), 1u);
        const std::string dump = zemtest::ReadFile(folder + "/" + dumps[0]);
        if (row.why.empty()) {
            EXPECT_TRUE(written);
            EXPECT_EQ(dump, "core");
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(GetFileLength(ran), -1) << "it ran";
        EXPECT_NE(dump.find("gcore Error: gcore (" + settings.gcorePath + ") is not run: " + row.why), std::string::npos)
            << dump;
    }
}

// A liveness probe whose windows and answers the test sets.
class FakeLiveness : public ILivenessProbe {
public:
    std::map<uint32_t, std::vector<uint32_t>> windows;  // per process
    std::map<uint32_t, bool> answers;                   // per window
    std::vector<uint32_t> asked;

    std::vector<uint32_t> GetAppWindowsOfProcess(uint32_t pid) override { return windows[pid]; }
    bool WindowExists(uint32_t window) override
    {
        for (const auto& [pid, list] : windows) {
            if (std::find(list.begin(), list.end(), window) != list.end()) {
                return true;
            }
        }
        return false;
    }
    bool Ask(uint32_t window, int64_t) override
    {
        asked.push_back(window);
        return answers[window];
    }
    std::string Describe() const override { return "fake"; }
};

class HangCheckerTest : public ::testing::Test {
protected:
    HangCheckerTest()
        : checker(settings, liveness,
                  CHangChecker::Actions{[this](uint32_t pid, const std::string& program) {
                                            dumps.push_back(std::to_string(pid) + " " + program);
                                            return true;
                                        },
                                        [this](uint32_t pid) {
                                            kills.push_back(pid);
                                            return killWorks;
                                        }},
                  [this] { return now; })
    {
    }

    // Checks at `atMs`; the result.
    int CheckAt(int64_t atMs)
    {
        now = atMs;
        return checker.CheckProcessHang(7, "/opt/app/probe");
    }

    WatchdogSettings settings;  // 10 s re-check, 600 s hang
    FakeLiveness liveness;
    CHangChecker checker;
    int64_t now = 0;
    bool killWorks = true;
    std::vector<std::string> dumps;
    std::vector<uint32_t> kills;
};

TEST_F(HangCheckerTest, AProgramThatAnswersIsAskedEveryPassAndNeverDumped)
{
    liveness.windows[7] = {70, 71};
    liveness.answers[71] = true;
    for (int64_t t = 0; t < 1000000; t += 2000) {
        EXPECT_EQ(CheckAt(t), 1);
    }
    EXPECT_TRUE(dumps.empty());
    ASSERT_NE(checker.FindRecord(7), nullptr);
    EXPECT_EQ(checker.FindRecord(7)->window, 71u);
    // After the first answer only the window that answered is asked.
    EXPECT_EQ(std::count(liveness.asked.begin(), liveness.asked.end(), 70), 1);
}

TEST_F(HangCheckerTest, ANeverAnsweringProgramIsNeverJudged)
{
    liveness.windows[7] = {70};
    for (int64_t t = 0; t < 2000000; t += 2000) {
        EXPECT_EQ(CheckAt(t), 1);
    }
    EXPECT_TRUE(dumps.empty());
    EXPECT_TRUE(kills.empty());
    EXPECT_EQ(checker.FindRecord(7), nullptr);
    liveness.windows[7].clear();  // no window at all: nothing to ask
    liveness.asked.clear();
    EXPECT_EQ(CheckAt(3000000), 1);
    EXPECT_TRUE(liveness.asked.empty());
}

TEST_F(HangCheckerTest, SilenceAfterAnAnswerIsCheckedTenSecondsApartAndDumpedAfterTenMinutes)
{
    liveness.windows[7] = {70};
    liveness.answers[70] = true;
    EXPECT_EQ(CheckAt(1000), 1);
    liveness.answers[70] = false;  // stops answering at T = 3000

    std::vector<int64_t> askedAt;
    int64_t endedAt = -1;
    for (int64_t t = 3000; t <= 700000 && endedAt < 0; t += 2000) {
        const size_t before = liveness.asked.size();
        if (CheckAt(t) == 0) {
            endedAt = t;
        }
        if (liveness.asked.size() > before) {
            askedAt.push_back(t);
        }
    }
    for (size_t i = 1; i < askedAt.size(); ++i) {
        EXPECT_GE(askedAt[i] - askedAt[i - 1], 10000);
    }
    // The first unanswered check later than T + 600 s.
    EXPECT_GT(endedAt, 3000 + 600000);
    EXPECT_LE(endedAt, 3000 + 600000 + 12000);
    EXPECT_EQ(dumps, std::vector<std::string>{"7 /opt/app/probe"});
    EXPECT_EQ(kills, std::vector<uint32_t>{7});
}

TEST_F(HangCheckerTest, AnAnswerStartsAFreshPeriod)
{
    liveness.windows[7] = {70};
    liveness.answers[70] = true;
    CheckAt(0);
    liveness.answers[70] = false;
    CheckAt(2000);           // silence begins
    CheckAt(500000);
    liveness.answers[70] = true;
    CheckAt(550000);         // answers again
    liveness.answers[70] = false;
    CheckAt(560000);         // a fresh period begins here
    EXPECT_EQ(CheckAt(1100000), 1);
    EXPECT_TRUE(dumps.empty());
    EXPECT_EQ(CheckAt(1170000), 0);
    EXPECT_EQ(dumps.size(), 1u);
}

TEST_F(HangCheckerTest, AProcessThatCannotBeEndedIsDumpedOnce)
{
    killWorks = false;
    liveness.windows[7] = {70};
    liveness.answers[70] = true;
    CheckAt(0);
    liveness.answers[70] = false;
    for (int64_t t = 2000; t < 2000000; t += 2000) {
        EXPECT_EQ(CheckAt(t), 1);
    }
    EXPECT_EQ(dumps.size(), 1u);
    EXPECT_EQ(kills.size(), 1u);
    EXPECT_TRUE(checker.FindRecord(7)->dumped);
}

TEST_F(HangCheckerTest, ANewWindowIsAskedWhenTheOneThatAnsweredIsGone)
{
    liveness.windows[7] = {70};
    liveness.answers[70] = true;
    CheckAt(0);
    liveness.windows[7] = {72};  // the program made a new main window
    liveness.answers[72] = true;
    for (int64_t t = 2000; t < 1300000; t += 2000) {
        EXPECT_EQ(CheckAt(t), 1);
    }
    EXPECT_TRUE(dumps.empty());
    EXPECT_EQ(checker.FindRecord(7)->window, 72u);
}

TEST(WatchdogBackoff, QuickEndsDoubleTheDelayUpToTheLimit)
{
    WatchdogSettings settings;  // 2 s first delay, 60 s at most, stable after 60 s
    CRestartBackoff backoff(settings);
    int64_t now = 0;
    // The first end of a program the watchdog never started is no quick end.
    CRestartBackoff::Decision d = backoff.ProgramEnded("/p", now);
    EXPECT_TRUE(d.firstSighting);
    EXPECT_TRUE(d.mayStart);
    backoff.ProgramStarted("/p", now);

    std::vector<int64_t> delays;
    for (int i = 0; i < 7; ++i) {
        now += 1000;  // ends a second after each start
        d = backoff.ProgramEnded("/p", now);
        EXPECT_TRUE(d.firstSighting);
        delays.push_back(d.delayMs);
        EXPECT_FALSE(d.mayStart);
        EXPECT_FALSE(backoff.ProgramEnded("/p", now + d.delayMs - 1).mayStart);
        EXPECT_FALSE(backoff.ProgramEnded("/p", now + d.delayMs - 1).firstSighting);
        now += d.delayMs;
        EXPECT_TRUE(backoff.ProgramEnded("/p", now).mayStart);
        backoff.ProgramStarted("/p", now);
    }
    EXPECT_EQ(delays, (std::vector<int64_t>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    now += 60000;  // ran long enough: at once again
    EXPECT_TRUE(backoff.ProgramEnded("/p", now).mayStart);
    // Another program keeps its own pace.
    EXPECT_TRUE(backoff.ProgramEnded("/q", now).mayStart);
}

// What a marker watcher under test needs beside it: settings, a hang checker, and what it printed and started.
struct MarkerRig {
    WatchdogSettings settings;
    FakeLiveness liveness;
    CHangChecker hangChecker{settings, liveness, CHangChecker::Actions{}, [] { return int64_t{0}; }};
    std::string output;
    std::vector<std::vector<std::string>> started;
};

TEST(WatchdogMarkerWatcher, KeepsWatchingARestartedProgramUntilItsMarkerAppears)
{
    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    const std::string program = std::filesystem::canonical(sleep).string();
    zemtest::TempDir dir;
    // A marker of a process that has ended.
    zemtest::ChildProcess ended;
    ASSERT_TRUE(ended.Start({"true"}));
    const pid_t endedPid = ended.Pid();
    ASSERT_EQ(ended.WaitExit(20000), 0);
    const std::string marker = dir.Path() + "/safe_" + std::to_string(endedPid);
    ASSERT_TRUE(WriteDataToFile(marker, program.data(), program.size()));

    MarkerRig rig;
    WatchdogSettings& settings = rig.settings;
    std::string& output = rig.output;
    std::vector<std::vector<std::string>>& started = rig.started;
    zemtest::ChildProcess restarted;  // stands in for the restarted program, which writes no marker
    int64_t now = 0;
    CMarkerWatcher watcher(
        settings, rig.hangChecker, [&](const std::string& text) { output += text; }, [&] { return now; },
        [&](const std::vector<std::string>& args) {
            started.push_back(args);
            return restarted.Start({program, "30"}) ? int(restarted.Pid()) : -1;
        });

    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 1);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{program, "ByWatchdog=1"}}));
    EXPECT_EQ(output, "'" + marker + "' file check\r\n" + std::to_string(endedPid) + " process is not exist.\r\n'" +
                          program + "' program executed.\r\n");
    EXPECT_FALSE(GetFileLength(marker) >= 0);

    now = 1000;
    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 1);  // no marker yet, but the restarted program runs
    now = settings.stableMs + 1;
    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 0);  // it never wrote one: nothing left to watch
    EXPECT_EQ(started.size(), 1u);
}

namespace {

// A watcher over a folder whose starts are only recorded.
struct RecordingWatcher : MarkerRig {
    CMarkerWatcher watcher{settings, hangChecker, [this](const std::string& text) { output += text; },
                           [] { return int64_t{0}; },
                           [this](const std::vector<std::string>& args) {
                               started.push_back(args);
                               return -1;
                           }};
};

// A marker of a process that has ended, naming the program.
std::string EndedMarker(const std::string& folder, const std::string& program)
{
    zemtest::ChildProcess ended;
    EXPECT_TRUE(ended.Start({"true"}));
    const pid_t pid = ended.Pid();
    EXPECT_EQ(ended.WaitExit(20000), 0);
    const std::string marker = folder + "/safe_" + std::to_string(pid);
    EXPECT_TRUE(WriteDataToFile(marker, program.data(), program.size()));
    chmod(marker.c_str(), 0644);
    return marker;
}

std::string g_swapTarget;

// Between the folder's listing and the open, the marker becomes a link to a file that names another program.
void SwapMarkerForLink(const std::string& path)
{
    std::filesystem::remove(path);
    std::filesystem::create_symlink(g_swapTarget, path);
}

}  // namespace

TEST(WatchdogMarkerWatcher, AMarkerSwappedForALinkBeforeItIsOpenedStartsNothing)
{
    zemtest::TempDir dir;
    zemtest::TempDir elsewhere;
    const std::string own = ReadLinkTarget("/proc/self/exe");
    const std::string marker = EndedMarker(dir.Path(), own);
    // What the link leads to would pass every check a name-based test makes: a file of this user, 0644.
    g_swapTarget = elsewhere.Path() + "/other";
    const std::string other = "/bin/sh";
    ASSERT_TRUE(WriteDataToFile(g_swapTarget, other.data(), other.size()));
    chmod(g_swapTarget.c_str(), 0644);

    RecordingWatcher recording;
    SetMarkerOpenHook(&SwapMarkerForLink);
    recording.watcher.CheckMarkerFiles(dir.Path());
    SetMarkerOpenHook(nullptr);
    EXPECT_TRUE(recording.started.empty());
    EXPECT_EQ(recording.output, "'" + marker + "' file check\r\n");
}

TEST(WatchdogMarkerWatcher, AFolderOthersMayWriteIsRefusedUnlessSticky)
{
    zemtest::TempDir dir;
    const std::string own = ReadLinkTarget("/proc/self/exe");
    EndedMarker(dir.Path(), own);
    {
        RecordingWatcher recording;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        EXPECT_EQ(recording.watcher.CheckMarkerFiles(dir.Path()), 0);
        EXPECT_TRUE(recording.started.empty());
        EXPECT_EQ(recording.output, "The folder '" + dir.Path() +
                                        "' is not safe for markers: others may write to it and it has no sticky bit.\r\n");
    }
    RecordingWatcher recording;
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    EXPECT_EQ(recording.watcher.CheckMarkerFiles(dir.Path()), 1);
    EXPECT_EQ(recording.started, (std::vector<std::vector<std::string>>{{own, "ByWatchdog=1"}}));
    chmod(dir.Path().c_str(), 0700);
}

// A marked process id that a new copy of the program took over (another start time) is the old program gone:
// it is started again, although a process of that id runs the program.
TEST(WatchdogMarkerWatcher, AProcessIdReusedByANewCopyOfTheProgramCountsAsEnded)
{
    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    const std::string program = std::filesystem::canonical(sleep).string();
    zemtest::TempDir dir;
    zemtest::ChildProcess running;
    ASSERT_TRUE(running.Start({program, "30"}));
    const std::string marker = dir.Path() + "/safe_" + std::to_string(running.Pid());
    ASSERT_TRUE(WriteDataToFile(marker, program.data(), program.size()));

    MarkerRig rig;
    std::string& output = rig.output;
    std::vector<std::vector<std::string>>& started = rig.started;
    CMarkerWatcher watcher(
        rig.settings, rig.hangChecker, [&](const std::string& text) { output += text; }, [] { return int64_t{0}; },
        [&](const std::vector<std::string>& args) {
            started.push_back(args);
            return -1;
        });
    int64_t startTime = 1000;
    watcher.SetStartTimeSource([&startTime](uint32_t) { return startTime; });

    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 1);
    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 1);
    EXPECT_TRUE(started.empty()) << "the watched process runs";
    startTime = 2000;
    EXPECT_EQ(watcher.CheckMarkerFiles(dir.Path()), 1);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{program, "ByWatchdog=1"}}));
    EXPECT_NE(output.find(std::to_string(running.Pid()) + " process is not exist."), std::string::npos) << output;
    EXPECT_FALSE(GetFileLength(marker) >= 0);
}
