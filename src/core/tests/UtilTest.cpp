#include "core/Util.h"

#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits up to 20 s for a file to appear (a program started without waiting).
bool UtilWaitForFile(const std::string& path)
{
    for (int i = 0; i < 2000; ++i) {
        if (GetFileLength(path) >= 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(Util, RunProcessPassesArgumentsUntouched)
{
    zemtest::TempDir dir;
    // Blanks, quotes and shell syntax in one argument stay one file name.
    const std::string name = dir.Path() + "/a b \"c\" 'd'; touch injected $(id)";
    ASSERT_TRUE(CUtil::RunProcess(0, true, {"touch", name}));
    EXPECT_EQ(GetFileLength(name), 0);
    EXPECT_EQ(GetFileLength(dir.Path() + "/injected"), -1);

    const std::string later = dir.Path() + "/later";
    ASSERT_TRUE(CUtil::RunProcess(5, false, {"/usr/bin/touch", later}));
    EXPECT_TRUE(UtilWaitForFile(later));
}

TEST(Util, RunProcessFailures)
{
    errno = 0;
    EXPECT_FALSE(CUtil::RunProcess(0, true, {"/no/such/program"}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(CUtil::RunProcess(0, true, {}));
    EXPECT_FALSE(CUtil::RunProcess(0, false, {""}));
}

TEST(Util, RunProcessInheritsNoDescriptors)
{
    zemtest::TempDir dir;
    std::string marker = dir.Path() + "/marker";
    int fd = open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // no close-on-exec
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 57), 57);
    close(fd);
    const std::string inherited = dir.Path() + "/inherited";
    const std::string done = dir.Path() + "/done";
    ASSERT_TRUE(CUtil::RunProcess(
        0, true, {"sh", "-c", "if [ -e /proc/self/fd/57 ]; then touch \"$1\"; fi; touch \"$2\"", "sh", inherited, done}));
    close(57);
    EXPECT_EQ(GetFileLength(done), 0);
    EXPECT_EQ(GetFileLength(inherited), -1);
}

TEST(Util, FindProcessByExecutableName)
{
    zemtest::TempDir dir;
    const std::string name = "zemsleep-" + std::to_string(getpid());
    const std::string program = dir.Path() + "/" + name;
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_FALSE(CUtil::FindProcess(name));

    zemtest::ChildProcess child;
    ASSERT_TRUE(child.Start({program, "60"}));
    bool found = CUtil::FindProcess(name);
    child.Stop();
    EXPECT_TRUE(found);
    EXPECT_FALSE(CUtil::FindProcess(name));
    EXPECT_FALSE(CUtil::FindProcess("no-such-program.exe"));
}

TEST(Util, DeleteOldDumpFilesKeepsTheLastFiveByName)
{
    zemtest::TempDir dir;
    const char* files[] = {"zem_20240101.dmp", "zem_20240105.dmp", "zem_20240102.dmp", "zem_20240108.DMP",
                           "zem_20240103.dmp", "zem_20240107.dmp", "zem_20240104.dmp", "notes.txt",
                           "zem_20240106.dmp.txt"};
    for (const char* file : files) {
        std::string path = dir.Path() + "/" + file;
        ASSERT_TRUE(WriteDataToFile(path, "x", 1));
    }
    CUtil::DeleteOldDumpFiles(dir.Path());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "zem_20240103.dmp", "zem_20240104.dmp",
                                              "zem_20240105.dmp", "zem_20240106.dmp.txt", "zem_20240107.dmp",
                                              "zem_20240108.DMP"}));
    CUtil::DeleteOldDumpFiles(dir.Path() + "/missing");  // nothing to do
}

TEST(Util, DeleteOldDumpFilesLeavesLinksFoldersAndOtherUsersFiles)
{
    zemtest::TempDir dir;
    const std::string folder = dir.Path() + "/Dump";
    ASSERT_TRUE(CreateDirectoryRecursive(folder));
    for (int i = 3; i <= 9; ++i) {
        ASSERT_TRUE(WriteDataToFile(folder + "/zem_2024010" + std::to_string(i) + ".dmp", "x", 1));
    }
    // Named as the oldest dumps, but none of them is a dump file of this user's to delete.
    const std::string outside = dir.Path() + "/outside.dmp";
    ASSERT_TRUE(WriteDataToFile(outside, "theirs", 6));
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/zem_20240100.dmp").c_str()), 0);
    ASSERT_TRUE(CreateDirectoryRecursive(folder + "/zem_20240101.dmp"));
    std::vector<std::string> kept = {"zem_20240100.dmp", "zem_20240101.dmp"};
    if (geteuid() == 0) {
        ASSERT_TRUE(WriteDataToFile(folder + "/zem_20240102.dmp", "x", 1));
        ASSERT_EQ(lchown((folder + "/zem_20240102.dmp").c_str(), 12345, 12345), 0);
        kept.push_back("zem_20240102.dmp");
    }
    CUtil::DeleteOldDumpFiles(folder);
    for (int i = 5; i <= 9; ++i) {
        kept.push_back("zem_2024010" + std::to_string(i) + ".dmp");
    }
    EXPECT_EQ(zemtest::FileNames(folder), kept);
    EXPECT_EQ(zemtest::ReadFile(outside), "theirs");
}

TEST(Util, DeleteOldDumpFilesTouchesNoFolderThatIsALinkOrAnotherUsers)
{
    zemtest::TempDir dir;
    const std::string other = dir.Path() + "/other";
    ASSERT_TRUE(CreateDirectoryRecursive(other));
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(WriteDataToFile(other + "/zem_2024010" + std::to_string(i) + ".dmp", "x", 1));
    }
    const auto count = [&other] {
        return std::distance(std::filesystem::directory_iterator(other), std::filesystem::directory_iterator());
    };
    ASSERT_EQ(symlink(other.c_str(), (dir.Path() + "/Dump").c_str()), 0);
    CUtil::DeleteOldDumpFiles(dir.Path() + "/Dump");
    EXPECT_EQ(count(), 8) << "the clean-up followed the link";
    EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                 "The dump folder '" + dir.Path() + "/Dump' is not used (a symbolic link)")
                  .size(),
              1u);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(other.c_str(), 12345, 12345), 0);
        CUtil::DeleteOldDumpFiles(other);
        EXPECT_EQ(count(), 8) << "the clean-up went into another user's folder";
        ASSERT_EQ(chown(other.c_str(), 0, 0), 0);
    }
    CUtil::DeleteOldDumpFiles(other);
    EXPECT_EQ(count(), 5);
}

TEST(Util, MacAddressListHoldsPhysicalEthernetOnly)
{
    const std::regex mac("([0-9A-F]{2}-){5}[0-9A-F]{2}");
    for (const auto& adapter : CUtil::GetMacAddressList()) {
        EXPECT_NE(adapter.name, "lo");
        EXPECT_TRUE(std::regex_match(adapter.mac, mac)) << adapter.mac;
        EXPECT_TRUE(FileIsDirectory("/sys/class/net/" + adapter.name + "/device")) << adapter.name;
        EXPECT_FALSE(adapter.description.empty());
    }
}

TEST(Util, StartProcessInANewSessionAndWaitWithATimeOut)
{
    ZEM_REQUIRE_PROGRAM(sleep, "sleep");
    CUtil::StartOptions options;
    options.newSession = true;
    options.quiet = true;
    const pid_t pid = CUtil::StartProcess({sleep, "30"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_EQ(CUtil::WaitProcess(pid, 50), -1);  // killed at the time-out and reaped
    EXPECT_NE(kill(pid, 0), 0);

    const pid_t quick = CUtil::StartProcess({"true"}, CUtil::StartOptions{});
    ASSERT_GT(quick, 0);
    const int status = CUtil::WaitProcess(quick, 20000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CUtil::StartProcess({"/no/such/program"}, CUtil::StartOptions{}), -1);
}

// A program reaped in the background leaves no zombie, and its wait status reaches the caller that asks for it.
TEST(Util, ReapInBackgroundLeavesNoZombieAndTellsTheStatus)
{
    ZEM_REQUIRE_PROGRAM(sh, "sh");
    const pid_t pid = CUtil::StartProcess({sh, "-c", "exit 3"}, CUtil::StartOptions{});
    ASSERT_GT(pid, 0);
    std::promise<int> ended;
    CUtil::ReapInBackground(pid, [&ended](int status) { ended.set_value(status); });
    std::future<int> status = ended.get_future();
    ASSERT_EQ(status.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const int code = status.get();
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 3);
    EXPECT_NE(kill(pid, 0), 0);  // a zombie would still take the signal
}

TEST(Util, StartProcessInAWorkingFolder)
{
    ZEM_REQUIRE_PROGRAM(touch, "touch");
    zemtest::TempDir dir;
    CUtil::StartOptions options;
    options.folder = dir.Path();
    const pid_t pid = CUtil::StartProcess({touch, "made-here"}, options);
    ASSERT_GT(pid, 0);
    const int status = CUtil::WaitProcess(pid, 20000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetFileLength(dir.Path() + "/made-here"), 0);
}

TEST(Util, DeleteOldDumpFilesOfOneNamePrefix)
{
    zemtest::TempDir dir;
    for (const char* file : {"probe-Hang1.dmp", "probe-Hang2.dmp", "probe-Hang3.dmp", "other-Hang0.dmp"}) {
        ASSERT_TRUE(WriteDataToFile(dir.Path() + "/" + file, "x", 1));
    }
    CUtil::DeleteOldDumpFiles(dir.Path(), "probe-Hang", 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other-Hang0.dmp", "probe-Hang2.dmp", "probe-Hang3.dmp"}));
}

namespace {

// A folder of this user's (0755) with a program in it: a copy of the system's shell, or a shell script, each
// writing "ran <its arguments>" to the file its first argument names.
struct TrustedProgramFolder {
    zemtest::TempDir dir;
    std::string folder = dir.Path() + "/bin";
    std::string program;
    std::string ran = dir.Path() + "/ran";

    explicit TrustedProgramFolder(bool script)
    {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
        if (script) {
            program = folder + "/tool.sh";
            const std::string text = "#!/bin/sh\necho ran \"$@\" > \"$1\"\n";
            WriteDataToFile(program, text.data(), text.size());
            ::chmod(program.c_str(), 0755);
        } else {
            program = zemtest::InstallCopy("/bin/sh", folder, "tool");
        }
    }
    std::vector<std::string> Arguments(const std::string& more) const
    {
        if (program.size() > 3 && program.compare(program.size() - 3, 3, ".sh") == 0) {
            return {program, ran, more};
        }
        return {program, "-c", "echo ran \"$0\" \"$1\" > \"$0\"", ran, more};
    }
};

}  // namespace

// A program is run only from a file nobody but this user or root could have put there or changed, through the
// descriptor that was checked; a refused one is not run, and one line names the file and why.
TEST(Util, RunTrustedProgramRunsOnlyAFileNobodyElseCouldChange)
{
    zemtest::TempDir elsewhere;
    const std::string linkTarget = zemtest::InstallCopy("/bin/sh", elsewhere.Path(), "sh");
    struct Case {
        std::string what;
        bool script;
        std::function<void(TrustedProgramFolder&)> make;
        std::string why;  // empty: it runs
    };
    std::vector<Case> cases = {
        {"a program of this user's", false, [](TrustedProgramFolder&) {}, ""},
        {"a script of this user's", true, [](TrustedProgramFolder&) {}, ""},
        {"a program in a folder others may write", false,
         [](TrustedProgramFolder& f) { ::chmod(f.folder.c_str(), 0777); },
         "group or others may write its folder (mode 0777)"},
        {"no such program", false, [](TrustedProgramFolder& f) { std::filesystem::remove(f.program); },
         "no such file"},
        {"a program named without its folder", false, [](TrustedProgramFolder& f) { f.program = "tool"; },
         "not a full path"},
    };
    const std::vector<zemtest::UntrustedLibrary> untrusted = zemtest::UntrustedLibraries(linkTarget);
    for (const zemtest::UntrustedLibrary& file : untrusted) {
        for (bool script : {false, true}) {
            cases.push_back({std::string(file.what) + (script ? " (a script)" : ""), script,
                             [&file](TrustedProgramFolder& f) { file.make(f.program); }, file.why});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrustedProgramFolder f(c.script);
        c.make(f);
        const size_t linesBefore =
            zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "ERROR - The program '" + f.program + "' is not run: ")
                .size();
        std::string refusal = "unset";
        const pid_t pid = CUtil::RunTrustedProgram(f.program, f.Arguments("x y"), CUtil::StartOptions{}, &refusal);
        if (c.why.empty()) {
            ASSERT_GT(pid, 0) << refusal;
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(CUtil::WaitProcess(pid, 20000), 0);
            EXPECT_EQ(zemtest::ReadFile(f.ran), "ran " + f.ran + " x y\n");
            continue;
        }
        EXPECT_EQ(pid, -1);
        EXPECT_EQ(refusal.substr(0, c.why.size()), c.why);
        EXPECT_EQ(GetFileLength(f.ran), -1) << "it ran";
        const std::vector<std::string> lines =
            zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "ERROR - The program '" + f.program + "' is not run: " + c.why);
        EXPECT_EQ(lines.size(), linesBefore + 1);
    }
}

// What the program is given: the descriptors asked for as 3, 4, ... and nothing else of this process, its folder,
// its standard input, a session of its own; a program that cannot start at all is told, not refused.
TEST(Util, RunTrustedProgramHandsOnTheDescriptorsAskedForAndNoOther)
{
    TrustedProgramFolder f(false);
    const std::string list = f.dir.Path() + "/list";
    int pipeA[2];
    int pipeB[2];
    ASSERT_EQ(::pipe(pipeA), 0);
    ASSERT_EQ(::pipe2(pipeB, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipeA[1], "A", 1), 1);
    ASSERT_EQ(::write(pipeB[1], "B", 1), 1);
    const int input = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    CUtil::StartOptions options;
    options.pass = {pipeB[0], pipeA[0]};
    options.folder = f.dir.Path();
    options.input = input;
    options.newSession = true;
    const pid_t pid = CUtil::RunTrustedProgram(
        f.program,
        {f.program, "-c",
         "ls /proc/$$/fd | sort -n | tr '\\n' ' ' > list; head -c1 <&3 >> list; head -c1 <&4 >> list; pwd >> list; "
         "[ \"$(ps -o sid= -p $$)\" -eq $$ ] && echo own-session >> list"},
        options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(CUtil::WaitProcess(pid, 20000), 0);
    for (int fd : {pipeA[0], pipeA[1], pipeB[0], pipeB[1], input}) {
        ::close(fd);
    }
    const std::string text = zemtest::ReadFile(list);
    EXPECT_EQ(text.substr(0, text.find("BA")), "0 1 2 3 4 ") << text;
    EXPECT_NE(text.find("BA" + std::filesystem::canonical(f.dir.Path()).string() + "\nown-session"),
              std::string::npos)
        << text;

    // Not a program the system runs: started, but it could not be.
    const std::string notProgram = f.folder + "/data";
    WriteDataToFile(notProgram, "data", 4);
    ::chmod(notProgram.c_str(), 0755);
    std::string refusal = "unset";
    EXPECT_EQ(CUtil::RunTrustedProgram(notProgram, {notProgram}, CUtil::StartOptions{}, &refusal), -1);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(errno, ENOEXEC);
}
