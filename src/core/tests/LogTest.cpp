#include "core/GenericLogger.h"
#include "core/Log.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A logger in its own folder whose clock stands at 2024-03-05 13:04:05.067 local time.
struct GenericLoggerFixture {
    zemtest::TempDir dir;
    CGenericLogger logger{"app.exe", dir.Path() + "/Log"};
    std::chrono::system_clock::time_point now = logtest::LocalTime(2024, 3, 5, 13, 4, 5, 67);

    GenericLoggerFixture()
    {
        logger.SetClock([this] { return now; });
    }
    std::string Text() const { return zemtest::ReadFile(logger.GetFilePath()); }
};

}  // namespace

TEST(GenericLogger, GoldenLines)
{
    struct Case {
        uint32_t value;
        int level;
        const char* function;
        const char* message;
        int err;
        const char* line;
    };
    const Case cases[] = {
        {CGenericLogger::kAllPieces, 1, "CXmlCfg::ToCfg", "ERROR - Not found tag name from xml.\r\n", 0,
         "[13:04:05.067][1] CXmlCfg::ToCfg: ERROR - Not found tag name from xml. (File:XmlCfg.cpp(42))\r\n"},
        {0x100, 3, "CXmlCfg::ToCfg", "INFO - Try parse 'a.xml' xml.\r\n", 0,
         "[13:04:05.067][3] INFO - Try parse 'a.xml' xml.\r\n"},
        {0x101, 1, "CDataStore::Load", "ERROR - no rows", 0,
         "[13:04:05.067][1] CDataStore::Load: ERROR - no rows\r\n"},
        {0x102, 2, "F", "INFO - x\n", 0, "[13:04:05.067][2] INFO - x (File:XmlCfg.cpp(42))\r\n"},
        {0x104, 1, "F", "ERROR - open failed\r\n", ENOENT, "[13:04:05.067][1] ERROR - open failed (Err:2)\r\n"},
        {0x107, 1, "", "ERROR - e\r\n", 13, "[13:04:05.067][1] ERROR - e (File:XmlCfg.cpp(42)) (Err:13)\r\n"},
        {0x003, 1, "F", "ERROR - not written\r\n", 0, ""},
        {0x000, 1, "F", "ERROR - not written\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        GenericLoggerFixture f;
        f.logger.SetLevel(c.level, c.value);
        errno = c.err;
        WriteLogLevel(LogSite{"/src/core/XmlCfg.cpp", c.function, 42, &f.logger}, c.level, "%s", c.message);
        EXPECT_EQ(f.Text(), c.line) << c.message;
    }
}

TEST(GenericLogger, FormatsArgumentsAndUsesTheDefaultLevelForWriteLog)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(f.logger.GetDefaultCategory(), 0x100);
    WriteLog(LogSite{__FILE__, "T::F", 1, &f.logger}, "INFO - %s=%d\r\n", "count", 7);
    f.logger.SetDefaultLevel(5);
    WriteLog(LogSite{__FILE__, "T::F", 1, &f.logger}, "INFO - changed\r\n");
    f.logger.Write(__FILE__, 1, "T::F", "INFO - member %u\n", 9u);
    EXPECT_EQ(f.Text(), "[13:04:05.067][3] INFO - count=7\r\n"
                        "[13:04:05.067][5] INFO - changed\r\n"
                        "[13:04:05.067][5] INFO - member 9\r\n");
}

TEST(GenericLogger, CategoriesFallBackToTheDefaultCategory)
{
    GenericLoggerFixture f;
    // As the application configures it at start.
    f.logger.SetLevel(f.logger.GetDefaultCategory(), 0x100);
    f.logger.SetLevel(1, 0x101);
    EXPECT_EQ(f.logger.GetLevel(1), 0x101u);
    EXPECT_EQ(f.logger.GetLevel(2), 0x100u);
    EXPECT_EQ(f.logger.GetLevel(3), 0x100u);
    f.logger.SetLevel(2, 0);
    const LogSite site{__FILE__, "C::M", 10, &f.logger};
    WriteLogLevel(site, 1, "ERROR - a\r\n");
    WriteLogLevel(site, 2, "INFO - silenced\r\n");
    WriteLogLevel(site, 3, "INFO - c\r\n");
    EXPECT_EQ(f.Text(), "[13:04:05.067][1] C::M: ERROR - a\r\n[13:04:05.067][3] INFO - c\r\n");

    f.logger.SetDefaultCategory(9);
    EXPECT_EQ(f.logger.GetDefaultCategory(), 9);
    EXPECT_EQ(f.logger.GetLevel(3), 0u);  // nothing set for category 9
}

TEST(GenericLogger, DisabledWritesNothing)
{
    GenericLoggerFixture f;
    f.logger.SetEnabled(false);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - x\r\n");
    EXPECT_FALSE(std::filesystem::exists(f.logger.GetFilePath()));
    f.logger.SetEnabled(true);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - x\r\n");
    EXPECT_TRUE(std::filesystem::exists(f.logger.GetFilePath()));
    EXPECT_EQ(f.logger.GetFilePath(), f.dir.Path() + "/Log/app.exe.log");
}

TEST(GenericLogger, RollsAtANewDayAndWhenFull)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(f.logger.GetDefaultCategory(), 0x100);
    const LogSite site{__FILE__, "C::M", 1, &f.logger};
    f.now = logtest::LocalTime(2024, 3, 5, 23, 59, 59, 999);
    WriteLog(site, "INFO - day one\r\n");
    f.now = logtest::LocalTime(2024, 3, 6, 0, 0, 0, 0);
    WriteLog(site, "INFO - day two\r\n");
    EXPECT_EQ(logtest::FileNames(f.dir.Path() + "/Log"),
              (std::vector<std::string>{"app.exe.log", "app.exe_20240305.log"}));
    EXPECT_EQ(zemtest::ReadFile(f.dir.Path() + "/Log/app.exe_20240305.log"), "[23:59:59.999][3] INFO - day one\r\n");
    EXPECT_EQ(f.Text(), "[00:00:00.000][3] INFO - day two\r\n");

    // Each line is 31 bytes: a limit of 70 holds two.
    f.logger.SetMaxFileSize(70);
    EXPECT_EQ(f.logger.GetMaxFileSize(), 70u);
    for (int i = 0; i < 5; ++i) {
        WriteLog(site, "INFO - line %d\r\n", i);
    }
    EXPECT_EQ(logtest::FileNames(f.dir.Path() + "/Log"),
              (std::vector<std::string>{"app.exe.log", "app.exe_20240305.log", "app.exe_20240306.log",
                                        "app.exe_20240306_1.log"}));
    EXPECT_EQ(zemtest::ReadFile(f.dir.Path() + "/Log/app.exe_20240306.log"),
              "[00:00:00.000][3] INFO - day two\r\n[00:00:00.000][3] INFO - line 0\r\n");
    EXPECT_EQ(f.Text(), "[00:00:00.000][3] INFO - line 3\r\n[00:00:00.000][3] INFO - line 4\r\n");
}

TEST(GenericLogger, ReopensAfterClose)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(f.logger.GetDefaultCategory(), 0x100);
    WriteLog(LogSite{__FILE__, "C::M", 1, &f.logger}, "INFO - a\r\n");
    f.logger.Close();
    WriteLog(LogSite{__FILE__, "C::M", 1, &f.logger}, "INFO - b\r\n");
    EXPECT_EQ(f.Text(), "[13:04:05.067][3] INFO - a\r\n[13:04:05.067][3] INFO - b\r\n");
}

TEST(DefaultLogger, WritesIntoTheLogFolderBesideTheProgram)
{
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(logger->GetName(), program.filename().string());
    EXPECT_EQ(logger->GetFolder(), (program.parent_path() / "Log").string());
    EXPECT_EQ(logger->GetFilePath(), (program.parent_path() / "Log" / (program.filename().string() + ".log")).string());
    EXPECT_EQ(logger->GetDefaultLevel(), 3);

    const std::string marker = logtest::UniqueMarker("default-logger");
    WriteLogLevel(ZEM_LOG_SITE("DefaultLoggerTest::Write"), 1, "ERROR - %s\r\n", marker.c_str());
    const auto lines = zemtest::LinesWith(logger->GetFilePath(), marker);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("][1] DefaultLoggerTest::Write: ERROR - " + marker + " (File:LogTest.cpp("),
              std::string::npos)
        << lines[0];
}

TEST(DefaultLogger, FirstUseFromManyThreadsGivesOneLogger)
{
    std::vector<CGenericLogger*> seen(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = GetDefaultLogger(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<CGenericLogger*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
}

namespace {

std::string g_defaultLoggerExitPath;

// Runs at exit after the default logger's own exit handler (it was registered before the logger
// existed): the logger is gone and log calls neither write nor make a new one.
void DefaultLoggerCheckAfterExit()
{
    // Other test processes write the same file meanwhile: look only for this call's own marker.
    const std::string marker = logtest::UniqueMarker("after-exit");
    WriteLog(ZEM_LOG_SITE("DefaultLoggerTest::AfterExit"), "INFO - %s\r\n", marker.c_str());
    WriteLogLevel(ZEM_LOG_SITE("DefaultLoggerTest::AfterExit"), 1, "ERROR - %s\r\n", marker.c_str());
    const bool unchanged = zemtest::LinesWith(g_defaultLoggerExitPath, marker).empty();
    _exit(GetDefaultLogger() == nullptr && unchanged ? 42 : 1);
}

}  // namespace

TEST(DefaultLoggerDeathTest, NothingIsWrittenAfterExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(DefaultLoggerCheckAfterExit);
            g_defaultLoggerExitPath = GetDefaultLogger()->GetFilePath();
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}
