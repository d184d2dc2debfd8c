#include "core/FileLogger.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileLoggerFixture {
    zemtest::TempDir dir;
    std::string folder = dir.Path() + "/Log";
    std::atomic<int64_t> nowMs{0};
    CFileLogger logger;

    explicit FileLoggerFixture(std::chrono::system_clock::time_point start)
    {
        Set(start);
        logger.SetPrefix("DBG");
        logger.SetClock([this] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs.load()));
        });
    }
    void Set(std::chrono::system_clock::time_point t)
    {
        nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    }
    void Touch(const std::string& name) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name) << "x";
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder + "/" + name); }
};

// Waits (bounded) for the clean-up thread to delete a file.
bool FileLoggerWaitGone(const FileLoggerFixture& f, const std::string& name)
{
    for (int i = 0; i < 3000 && f.Exists(name); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !f.Exists(name);
}

}  // namespace

TEST(FileLogger, GoldenLines)
{
    FileLoggerFixture f(logtest::LocalTime(2024, 3, 5, 13, 4, 5, 67));
    f.logger.WriteInfo("before open\n");
    ASSERT_TRUE(f.logger.Open(f.folder));
    EXPECT_TRUE(f.logger.IsOpen());
    EXPECT_EQ(f.logger.GetFilePath(), f.folder + "/DBG20240305.txt");
    f.logger.WriteInfo("Start Program.\n");
    f.logger.WriteError("Run carvex failed : %d\r\n", 5);
    f.logger.WriteWarn("disk %s", "low");
    f.logger.Flush();
    f.logger.Close();
    f.logger.WriteInfo("after close\n");
    EXPECT_FALSE(f.logger.IsOpen());
    EXPECT_EQ(zemtest::ReadFile(f.folder + "/DBG20240305.txt"),
              "[13:04:05.067] [INFO] Start Program.\r\n"
              "[13:04:05.067] [ERROR] Run carvex failed : 5\r\n"
              "[13:04:05.067] [WARN] disk low\r\n");
}

TEST(FileLogger, RollsAtMidnightAndItsThreadDeletesFilesOlderThanTheDaysKept)
{
    FileLoggerFixture f(logtest::LocalTime(2024, 3, 1, 23, 59, 59, 999));
    EXPECT_EQ(f.logger.GetDaysKept(), 30);
    // Dated from the new day (2024-03-02): 31, 30 and 29 days back.
    f.Touch("DBG20240131.txt");
    f.Touch("DBG20240201.txt");
    f.Touch("DBG20240202.txt");
    f.Touch("APP20230101.txt");  // another prefix
    f.Touch("DBG20230101.log");  // another extension
    ASSERT_TRUE(f.logger.Open(f.folder));
    f.logger.WriteInfo("last line of the day\n");

    f.Set(logtest::LocalTime(2024, 3, 2, 0, 0, 0, 0));
    f.logger.WriteInfo("first line of the day\n");
    EXPECT_EQ(f.logger.GetFilePath(), f.folder + "/DBG20240302.txt");
    EXPECT_EQ(zemtest::ReadFile(f.folder + "/DBG20240301.txt"), "[23:59:59.999] [INFO] last line of the day\r\n");
    EXPECT_EQ(zemtest::ReadFile(f.folder + "/DBG20240302.txt"), "[00:00:00.000] [INFO] first line of the day\r\n");

    ASSERT_TRUE(FileLoggerWaitGone(f, "DBG20240131.txt"));
    f.logger.Close();  // joins the clean-up thread: its pass is over
    EXPECT_EQ(zemtest::FileNames(f.folder),
              (std::vector<std::string>{"APP20230101.txt", "DBG20230101.log", "DBG20240201.txt", "DBG20240202.txt",
                                        "DBG20240301.txt", "DBG20240302.txt"}));
}

TEST(FileLogger, DeleteOldFilesCases)
{
    struct Case {
        const char* name;
        int daysKept;
        bool deleted;
    };
    // Today is 2024-03-02.
    const Case cases[] = {
        {"DBG20240131.txt", 30, true},
        {"DBG20240201.txt", 30, false},
        {"DBG20240302.txt", 30, false},
        {"DBG20240301.txt", 0, true},
        {"DBG20240302.txt", 0, false},
        {"DBG20231301.txt", 30, false},  // not a date
        {"DBG2024013.txt", 30, false},
        {"DBGx0240131.txt", 30, false},
        {"dbg20240131.txt", 30, false},  // the prefix compares exactly
        {"DBG20240131.txt.bak", 30, false},
    };
    for (const auto& c : cases) {
        FileLoggerFixture f(logtest::LocalTime(2024, 3, 2, 12, 0, 0));
        f.logger.SetDaysKept(c.daysKept);
        f.Touch(c.name);
        ASSERT_TRUE(f.logger.Open(f.folder));
        f.logger.Close();  // the pass at open is over
        EXPECT_EQ(!f.Exists(c.name), c.deleted) << c.name << " kept " << c.daysKept;
        EXPECT_EQ(f.logger.DeleteOldFiles(), 0);
    }
}

TEST(FileLogger, DeleteOldFilesLeavesLinksFoldersAndOtherUsersFiles)
{
    FileLoggerFixture f(logtest::LocalTime(2024, 3, 2, 12, 0, 0));
    f.Touch("DBG20240128.txt");
    // Old by name, but none of them is a log file of this user's to delete.
    const std::string outside = f.dir.Path() + "/outside.txt";
    std::ofstream(outside) << "theirs";
    ASSERT_EQ(symlink(outside.c_str(), (f.folder + "/DBG20240129.txt").c_str()), 0);
    std::filesystem::create_directory(f.folder + "/DBG20240130.txt");
    std::vector<std::string> kept = {"DBG20240129.txt", "DBG20240130.txt"};
    if (geteuid() == 0) {
        f.Touch("DBG20240131.txt");
        ASSERT_EQ(lchown((f.folder + "/DBG20240131.txt").c_str(), 12345, 12345), 0);
        kept.push_back("DBG20240131.txt");
    }
    ASSERT_TRUE(f.logger.Open(f.folder));
    f.logger.Close();  // the pass at open is over
    kept.push_back("DBG20240302.txt");
    EXPECT_EQ(zemtest::FileNames(f.folder), kept);
    EXPECT_EQ(f.logger.DeleteOldFiles(), 0);
    EXPECT_EQ(zemtest::ReadFile(outside), "theirs");
}

TEST(FileLogger, OpenFailsWhenTheFolderCannotBeMade)
{
    FileLoggerFixture f(logtest::LocalTime(2024, 3, 2, 12, 0, 0));
    std::ofstream(f.dir.Path() + "/file") << "x";
    EXPECT_FALSE(f.logger.Open(f.dir.Path() + "/file/Log"));
    EXPECT_FALSE(f.logger.IsOpen());
    EXPECT_EQ(f.logger.GetFilePath(), "");
}

TEST(FileLogger, NeitherWaitsOnAFifoNorWritesOrCleansUpThroughALinkedFolder)
{
    const auto today = logtest::LocalTime(2024, 3, 2, 12, 0, 0);
    // A FIFO in the place of the day's file: refused at once, not waited on.
    {
        FileLoggerFixture f(today);
        std::filesystem::create_directories(f.folder);
        ASSERT_EQ(mkfifo((f.folder + "/DBG20240302.txt").c_str(), 0600), 0);
        EXPECT_EQ(zemtest::RunInChild([&f] { return f.logger.Open(f.folder) ? 1 : 0; }, 20000), 0) << "-1: it waited";
    }
    // A Log folder that is a link to another program's: nothing is written there and its old files stay.
    {
        FileLoggerFixture f(today);
        const std::string other = f.dir.Path() + "/other";
        std::filesystem::create_directories(other);
        std::ofstream(other + "/DBG20240101.txt") << "theirs";
        ASSERT_EQ(symlink(other.c_str(), f.folder.c_str()), 0);
        EXPECT_FALSE(f.logger.Open(f.folder));
        EXPECT_EQ(f.logger.DeleteOldFiles(), 0);
        EXPECT_EQ(zemtest::FileNames(other), std::vector<std::string>{"DBG20240101.txt"});
    }
}
