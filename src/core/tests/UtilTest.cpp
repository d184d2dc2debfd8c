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
