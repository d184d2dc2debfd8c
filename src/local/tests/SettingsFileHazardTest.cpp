// Settings files that are no settings files: a FIFO, a link to a device, a huge file and a file this user may
// not read. Each load ends at once with small memory, uses the defaults for the run and leaves the file as it
// was; only a file that was read and did not parse is moved aside.

#include "local/GlobalLocalInfo.h"
#include "local/ConnectionInfo.h"

#include "LocalTestSupport.h"
#include "core/FileUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Named, not anonymous: the parameterised test class derives from these cases.
namespace settings_hazard {

enum class Hazard { Fifo, LinkToZero, Huge, NotReadable };

struct HazardCase {
    const char* what;
    const char* file;
    Hazard hazard;
};

// The user a root test run acts as, so that a file of root's with mode 0600 cannot be read.
constexpr uid_t kOtherUser = 65534;

// A memory figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0) {
            return std::atol(line.c_str() + name.size());
        }
    }
    return -1;
}

// Makes the hazard at the path; false when it could not be made.
bool MakeHazard(const std::string& path, Hazard hazard)
{
    switch (hazard) {
    case Hazard::Fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case Hazard::LinkToZero:
        return symlink("/dev/zero", path.c_str()) == 0;
    case Hazard::Huge: {
        localtest::WriteText(path, "<Buyer>");
        return truncate(path.c_str(), 200LL * 1024 * 1024) == 0;
    }
    case Hazard::NotReadable:
        localtest::WriteText(path, "<ConnectionInfo><UserLoginID>keep-me</UserLoginID></ConnectionInfo>");
        return chmod(path.c_str(), geteuid() == 0 ? 0600 : 0000) == 0;
    }
    return false;
}

// What the file is: its kind, size, link target and, for a plain readable file, its text.
std::string Describe(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    std::string text = std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
                       std::to_string(info.st_uid) + "/" + ReadLinkTarget(path);
    std::string data;
    if (S_ISREG(info.st_mode) && info.st_size < 4096 && ReadFileData(path, data)) {
        text += "/" + data;
    }
    return text;
}

}  // namespace settings_hazard
using namespace settings_hazard;

class SettingsFileHazardTest : public ::testing::TestWithParam<HazardCase> {};

TEST_P(SettingsFileHazardTest, EndsAtOnceWithSmallMemoryAndLeavesTheFileAlone)
{
    const HazardCase& c = GetParam();
    zemtest::TempDir dir;
    // The same load and save over a folder without the hazard, timed in the same child: what "at once" means on
    // this machine at this moment (a sanitizer build on a busy machine takes most of a second for it).
    zemtest::TempDir clean;
    const std::string path = dir.Path() + "/" + c.file;
    ASSERT_TRUE(MakeHazard(path, c.hazard));
    const std::string before = Describe(path);
    const bool dropUser = geteuid() == 0;
    if (dropUser) {
        ASSERT_EQ(chown(dir.Path().c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chown(clean.Path().c_str(), kOtherUser, kOtherUser), 0);
    }

    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        if (dropUser && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) {
            _exit(2);
        }
        const auto cleanStart = std::chrono::steady_clock::now();
        {
            CGlobalLocalInfo plain;
            plain.Load(clean.Path());
            plain.Save();
        }
        const long cleanMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - cleanStart)
                                                   .count());
        const long startKb = StatusKb("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        CGlobalLocalInfo info;
        info.Load(dir.Path());
        info.Save();
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        const std::string line = std::to_string(ms) + " " + std::to_string(cleanMs) + " " +
                                 std::to_string(StatusKb("VmHWM") - startKb) + " " + info.Values()->Company + "\n";
        (void)!write(results[1], line.data(), line.size());
        _exit(0);
    }
    close(results[1]);
    // A load that blocks (a FIFO without a writer) is ended after a while and fails the case.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) {
            usleep(20000);
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    char buffer[256] = {};
    const ssize_t n = read(results[0], buffer, sizeof buffer - 1);
    close(results[0]);
    ASSERT_TRUE(ended) << "the load did not end within 10 s";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(n, 0);
    long ms = 0;
    long cleanMs = 0;
    long growthKb = 0;
    char company[64] = {};
    ASSERT_EQ(std::sscanf(buffer, "%ld %ld %ld %63s", &ms, &cleanMs, &growthKb, company), 4) << buffer;
    // Reading the 200 MiB file or waiting on the FIFO takes seconds even on an idle machine.
    EXPECT_LT(ms, 2 * cleanMs + 1000) << "without the hazard: " << cleanMs << " ms";
    EXPECT_LT(growthKb, 50 * 1024);
    EXPECT_STREQ(company, "OVIX");  // the defaults serve the run
    EXPECT_EQ(Describe(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileHazardTest,
    ::testing::Values(HazardCase{"Fifo", "buyer.xml", Hazard::Fifo},
                      HazardCase{"LinkToZero", "buyer.xml", Hazard::LinkToZero},
                      HazardCase{"Huge", "buyer.xml", Hazard::Huge},
                      HazardCase{"NotReadable", "buyer.xml", Hazard::NotReadable},
                      HazardCase{"FifoRecord", "ConnectionInfo.xml", Hazard::Fifo},
                      HazardCase{"LinkToZeroRecord", "ConnectionInfo.xml", Hazard::LinkToZero},
                      HazardCase{"HugeRecord", "ConnectionInfo.xml", Hazard::Huge},
                      HazardCase{"NotReadableRecord", "ConnectionInfo.xml", Hazard::NotReadable}),
    [](const auto& info) { return std::string(info.param.what); });

// A record file that was read but is no XML is moved aside and its defaults written; one that could not be
// read is neither moved nor written over.
TEST(SettingsFile, OnlyAFileThatWasReadAndDidNotParseIsMovedAside)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/ConnectionInfo.xml";
    localtest::WriteText(path, "not xml");
    CConnectionInfo broken;
    EXPECT_TRUE(broken.LoadFromFile(path));
    EXPECT_EQ(zemtest::ReadFile(path + ".bad"), "not xml");
    EXPECT_TRUE(broken.SaveToFile());

    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    CConnectionInfo refused;
    EXPECT_TRUE(refused.LoadFromFile(path));
    EXPECT_FALSE(refused.SaveToFile());
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(zemtest::ReadFile(path + ".bad"), "not xml");
}

#ifdef ZEM_LOCALINFO_DUMP
// The dump shows whether a login is stored, never the login itself.
TEST(LocalInfoDump, ShowsNoLogin)
{
    zemtest::TempDir dir;
    localtest::WriteText(dir.Path() + "/ConnectionInfo.xml",
                         "<ConnectionInfo><UserLoginID>operator-7</UserLoginID></ConnectionInfo>");
    std::string out;
    ASSERT_EQ(zemtest::RunProgram({ZEM_LOCALINFO_DUMP, dir.Path()}, &out), 0);
    EXPECT_EQ(out.find("operator-7"), std::string::npos) << out;
    EXPECT_NE(out.find("UserLoginID=(set)\n"), std::string::npos) << out;
}
#endif
