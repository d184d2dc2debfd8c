#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/LogTime.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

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

TEST(SanitizeLogText, EscapesControlsAndBrokenUtf8AndKeepsBothEndsOfALongText)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"tab\tkept", "tab\tkept"},
        {"two\r\nlines", "two\\r\\nlines"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"\xea\xb0\x80\xeb\x82\x98", "\xea\xb0\x80\xeb\x82\x98"},  // Korean stays
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                      // a C1 control sequence introducer
        {"bad \xff\xfe and cut \xea\xb0", "bad \\xFF\\xFE and cut \\xEA\\xB0"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeLogText(c.in), c.out) << c.out;
    }

    // 900,111 bytes of a body: the beginning, the marker with what was cut, the end.
    std::string body = "<head>";
    while (body.size() < 900105) {
        body += "\x1b[31m\xff";
    }
    body.resize(900105);
    body += "<end/>";
    const std::string shown = SanitizeLogText(body);
    EXPECT_LE(shown.size(), kMaxLogMessageBytes);
    EXPECT_GT(shown.size(), kMaxLogMessageBytes / 2);
    EXPECT_EQ(shown.rfind("<head>\\x1B[31m\\xFF", 0), 0u) << shown.substr(0, 40);
    EXPECT_EQ(shown.substr(shown.size() - 6), "<end/>");
    EXPECT_NE(shown.find(" bytes cut]... "), std::string::npos);
    for (const char c : shown) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) << int(c);
    }
    // A long text of whole characters is cut between characters.
    std::string korean;
    for (int i = 0; i < 1000; ++i) {
        korean += "\xea\xb0\x80";
    }
    const std::string cut = SanitizeLogText(korean, 100);
    EXPECT_LE(cut.size(), 100u);
    EXPECT_EQ(cut.find('\\'), std::string::npos) << "no escapes: nothing was split";
}

TEST(GenericLogger, AHostileMessageBecomesOneShortPrintableLine)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x100);
    std::string body(900111, 'x');
    for (size_t i = 0; i < body.size(); i += 7) {
        body[i] = i % 2 == 0 ? '\x1b' : '\xff';
    }
    body.replace(1000, 2, "\r\n");
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - Error raised when load xml from '%s'.\r\n",
                  body.c_str());
    const std::string text = f.Text();
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), kMaxLogMessageBytes + 64);
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\xff'), std::string::npos);
    EXPECT_NE(text.find("'."), std::string::npos) << "the end of the message is kept";
}

TEST(GenericLogger, AFloodFromOneSiteOrPeerIsHeldBackAndCounted)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x101);
    auto lines = [&f](const std::string& marker) {
        size_t n = 0;
        const std::string text = f.Text();
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            ++n;
        }
        return n;
    };
    const auto flood = [&f](const char* peer, int count) {
        for (int i = 0; i < count; ++i) {
            WriteLogLevel(LogSite{__FILE__, "CHttpServer::Serve", 7, &f.logger, peer}, 1,
                          "ERROR - Not found 'x%d' category from %s\r\n", i, peer);
        }
    };
    // One peer: the burst passes, the rest is held back; another peer's lines at the same place still pass.
    flood("10.0.0.1", 1000);
    EXPECT_EQ(lines("from 10.0.0.1"), size_t(CGenericLogger::kDefaultLineBurst));
    flood("10.0.0.2", 1);
    EXPECT_EQ(lines("from 10.0.0.2"), 1u);
    // A second later a few pass again, the first of them with the count of the lines held back.
    f.now += std::chrono::seconds(1);
    flood("10.0.0.1", 50);
    EXPECT_EQ(lines("from 10.0.0.1"), size_t(CGenericLogger::kDefaultLineBurst + CGenericLogger::kDefaultLinesPerSecond));
    EXPECT_NE(f.Text().find("x0' category from 10.0.0.1 (900 more lines of this kind were not written)"),
              std::string::npos);
    // Lines without a peer count by their call site; once it is quiet, its count is written by the next line
    // of any site.
    for (int i = 0; i < 150; ++i) {
        WriteLogLevel(LogSite{__FILE__, "CDatabaseChecker::Check", 9, &f.logger}, 1, "update - T%d\r\n", i);
    }
    EXPECT_EQ(lines("update - T"), size_t(CGenericLogger::kDefaultLineBurst));
    f.now += std::chrono::seconds(6);
    WriteLogLevel(LogSite{__FILE__, "Other::Site", 11, &f.logger}, 1, "INFO - something else\r\n");
    EXPECT_NE(f.Text().find("CDatabaseChecker::Check: 50 more lines of this kind were not written; the first: "
                            "update - T100"),
              std::string::npos)
        << f.Text().substr(f.Text().size() - 400);
    // Without a limit every line is written.
    f.logger.SetLineLimit(0, 0);
    flood("10.0.0.3", 300);
    EXPECT_EQ(lines("from 10.0.0.3"), 300u);
}

TEST(GenericLogger, TheFolderKeepsItsRolledFilesWithinASizeAndAnAge)
{
    GenericLoggerFixture f;
    const std::string folder = f.dir.Path() + "/Log";
    std::filesystem::create_directories(folder);
    const auto now = std::chrono::system_clock::to_time_t(f.now);
    // name, size, age in days
    const struct {
        const char* name;
        size_t size;
        int days;
    } files[] = {
        {"app.exe_20240101.log", 10, 60},     // too old
        {"watchdog_20240102.log", 10, 40},    // too old, another logger's
        {"app.exe_20240301.log", 400, 4},     // oldest within the age: goes for the size
        {"app.exe_20240302.log", 300, 3},
        {"app.exe_20240303_1.log", 300, 2},
        {"notes.txt", 100, 90},               // not a rolled log file
        {"app.exe_2024.log", 10, 90},         // not a rolled name
    };
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream(path, std::ios::binary) << std::string(file.size, 'a');
        const timespec times[2] = {{now - file.days * 86400, 0}, {now - file.days * 86400, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    f.logger.SetFolderLimits(1000, 30);
    // The first line applies the bounds: 10 + 10 of old files, then 400 for the size (1,130 bytes in all).
    f.logger.SetLevel(1, 0x100);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - first\r\n");
    EXPECT_EQ(logtest::FileNames(folder),
              (std::vector<std::string>{"app.exe.log", "app.exe_2024.log", "app.exe_20240302.log",
                                        "app.exe_20240303_1.log", "notes.txt"}));
    // A roll applies them again.
    f.logger.SetFolderLimits(400, 30);
    f.now += std::chrono::hours(24);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - next day\r\n");
    EXPECT_EQ(logtest::FileNames(folder),
              (std::vector<std::string>{"app.exe.log", "app.exe_2024.log", "app.exe_20240305.log", "notes.txt"}));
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
