#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/LogTime.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A refusal as written (a count line only quotes one after its count).
constexpr const char* kRefusedLine = "OnCompleted: ERROR - Refused";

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
    // How many times the marker stands in the file.
    size_t Count(const std::string& marker) const
    {
        const std::string text = Text();
        size_t n = 0;
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            ++n;
        }
        return n;
    }
    // The lines the file says were not written.
    uint64_t HeldBack() const
    {
        const std::string text = Text();
        const std::string said = " more lines of this kind were not written";
        uint64_t sum = 0;
        for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) {
            size_t begin = at;
            while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])) != 0) {
                --begin;
            }
            sum += std::stoull(text.substr(begin, at - begin));
        }
        return sum;
    }
    // A refused request of a peer, as the interop server logs it (at another line: another site).
    void Refused(const std::string& peer, int line = 265)
    {
        WriteLogLevel(LogSite{__FILE__, "CInteropServer::OnCompleted", line, &logger, peer.c_str()}, 1,
                      "ERROR - Refused completed.cgi from %s: no valid message code.\r\n", peer.c_str());
    }
    // The peers with a refusal in the file.
    std::set<std::string> PeersRefused() const
    {
        const std::string text = Text();
        const std::string lead = std::string(kRefusedLine) + " completed.cgi from ";
        std::set<std::string> peers;
        for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
            const size_t begin = at + lead.size();
            peers.insert(text.substr(begin, text.find(':', begin) - begin));
        }
        return peers;
    }
};

// The n-th loopback address of a test's peers.
std::string PeerAddress(int n, int network = 1)
{
    return "127." + std::to_string(network + n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
           std::to_string(n % 256);
}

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
    EXPECT_EQ(zemtest::FileNames(f.dir.Path() + "/Log"),
              (std::vector<std::string>{"app.exe.log", "app.exe_20240305.log"}));
    EXPECT_EQ(zemtest::ReadFile(f.dir.Path() + "/Log/app.exe_20240305.log"), "[23:59:59.999][3] INFO - day one\r\n");
    EXPECT_EQ(f.Text(), "[00:00:00.000][3] INFO - day two\r\n");

    // Each line is 31 bytes: a limit of 70 holds two.
    f.logger.SetMaxFileSize(70);
    EXPECT_EQ(f.logger.GetMaxFileSize(), 70u);
    for (int i = 0; i < 5; ++i) {
        WriteLog(site, "INFO - line %d\r\n", i);
    }
    EXPECT_EQ(zemtest::FileNames(f.dir.Path() + "/Log"),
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
        // Direction overrides, isolates and marks, and line separators: written as escapes too.
        {"invoice\xe2\x80\xae" "fdp.exe", "invoice\\xE2\\x80\\xAEfdp.exe"},  // U+202E
        {"\xe2\x80\xaa" "a\xe2\x80\xac", "\\xE2\\x80\\xAAa\\xE2\\x80\\xAC"},      // U+202A, U+202C
        {"\xe2\x81\xa6" "b\xe2\x81\xa9", "\\xE2\\x81\\xA6b\\xE2\\x81\\xA9"},      // U+2066, U+2069
        {"\xe2\x80\x8f\xd8\x9c", "\\xE2\\x80\\x8F\\xD8\\x9C"},                   // U+200F, U+061C
        {"one\xe2\x80\xa8two", "one\\xE2\\x80\\xA8two"},                          // U+2028
        {"\xe2\x80\xb0 \xe2\x81\xb0 \xe2\x80\xa9", "\xe2\x80\xb0 \xe2\x81\xb0 \\xE2\\x80\\xA9"},  // U+2030, U+2070 stay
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
    // Plain text is cut as well.
    EXPECT_EQ(SanitizeLogText(std::string(900 * 1024, 'x')),
              std::string(380, 'x') + " ...[920840 bytes cut]... " + std::string(380, 'x'));
    const std::string cut = SanitizeLogText(korean, 100);
    EXPECT_LE(cut.size(), 100u);
    EXPECT_EQ(cut.find('\\'), std::string::npos) << "no escapes: nothing was split";
}

TEST(GenericLogger, AHostileMessageBecomesOneShortPrintableLine)
{
    std::string hostile(900111, 'x');
    for (size_t i = 0; i < hostile.size(); i += 7) {
        hostile[i] = i % 2 == 0 ? '\x1b' : '\xff';
    }
    hostile.replace(1000, 2, "\r\n");
    // A long body of plain text is cut as well.
    for (const std::string& body : {hostile, std::string(900 * 1024, 'x')}) {
        GenericLoggerFixture f;
        f.logger.SetLevel(1, 0x100);
        WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1,
                      "ERROR - Error raised when load xml from '%s'.\r\n", body.c_str());
        const std::string text = f.Text();
        ASSERT_FALSE(text.empty());
        EXPECT_LE(text.size(), kMaxLogMessageBytes + 64);
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\xff'), std::string::npos);
        EXPECT_NE(text.find(" bytes cut]... "), std::string::npos);
        EXPECT_NE(text.find("'."), std::string::npos) << "the end of the message is kept";
    }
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

TEST(GenericLogger, AfterMinutesOfQuietAFloodWritesExactlyTheBurst)
{
    // Without a peer, and from one peer. A line every half minute keeps the budget from being forgotten.
    for (const char* peer : {static_cast<const char*>(nullptr), "127.0.0.9"}) {
        SCOPED_TRACE(peer != nullptr ? peer : "no peer");
        GenericLoggerFixture f;
        f.logger.SetLevel(1, 0x101);
        const auto write = [&f, peer](const char* what, int count) {
            for (int i = 0; i < count; ++i) {
                WriteLogLevel(LogSite{__FILE__, "C::M", 5, &f.logger, peer}, 1, "ERROR - %s %d\r\n", what, i);
            }
        };
        write("flood", 1000);
        EXPECT_EQ(f.Count("ERROR - flood"), size_t(CGenericLogger::kDefaultLineBurst));
        for (int half = 0; half < 20; ++half) {
            f.now += std::chrono::seconds(30);
            write("quiet", 1);
        }
        f.now += std::chrono::seconds(30);
        write("flood again", 1000);
        EXPECT_EQ(f.Count("ERROR - flood again"), size_t(CGenericLogger::kDefaultLineBurst));
    }
    // The first lines of new peers too: after an hour without any, exactly their burst (with what the peers' shared
    // budgets let through). Fresh peers at one call site get that site's share of it; at eight sites, the burst of
    // all sites together, not eight shares.
    const struct {
        int sites;
        int peersPerSite;
        size_t fresh;         // first lines of new peers at once
        size_t freshPerHour;  // and then in an hour
    } rows[] = {
        {1, 10000, CGenericLogger::kNewPeerSiteLineBurst, CGenericLogger::kNewPeerSiteLinesPerHour},
        {8, 2000, CGenericLogger::kNewPeerLineBurst, CGenericLogger::kNewPeerLinesPerHour},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.sites) + " sites");
        GenericLoggerFixture f;
        f.logger.SetLevel(1, 0x101);
        const auto flood = [&f, &row](int network) {
            for (int site = 0; site < row.sites; ++site) {
                for (int i = 0; i < row.peersPerSite; ++i) {
                    f.Refused(PeerAddress(i, network), 300 + site);
                }
            }
        };
        // The peers' shared lines: those of their site's kind, within those of all peers.
        const size_t shared = std::min<size_t>(CGenericLogger::kPeerKindBurstFactor * CGenericLogger::kDefaultLineBurst,
                                               CGenericLogger::kAllPeersLineBurst);
        const size_t bound = shared + row.fresh;
        flood(1);
        EXPECT_EQ(f.Count(kRefusedLine), bound);
        // Ten minutes later a sixth of the hour's first lines, with what the peers' budgets gained meanwhile.
        f.now += std::chrono::minutes(10);
        flood(50);
        const size_t tenMinutes = f.Count(kRefusedLine) - bound;
        EXPECT_GE(tenMinutes, row.freshPerHour / 6);
        EXPECT_LE(tenMinutes, row.freshPerHour / 6 + shared);
        f.now += std::chrono::hours(3);
        const size_t before = f.Count(kRefusedLine);
        flood(100);
        EXPECT_EQ(f.Count(kRefusedLine) - before, bound);
    }
}

TEST(GenericLogger, ANewPeersFirstLineIsWrittenAfterMorePeersThanItTracks)
{
    // 4,200 peers, each with one refused request, at once: more than the logger keeps apart.
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x101);
    const int peers = 4200;
    static_assert(peers > int(CGenericLogger::kMaxLineBudgets));
    for (int i = 0; i < peers; ++i) {
        f.Refused(PeerAddress(i));
    }
    f.Refused("127.200.0.1");
    const std::set<std::string> written = f.PeersRefused();
    EXPECT_EQ(written.count("127.200.0.1"), 1u);
    EXPECT_EQ(written.size(), size_t(peers + 1));
    // Their next lines are many, and mostly held back: counted, and the count written.
    for (int i = 0; i < peers; ++i) {
        f.Refused(PeerAddress(i));
    }
    f.now += std::chrono::seconds(6);
    WriteLogLevel(LogSite{__FILE__, "Other::Site", 11, &f.logger}, 1, "INFO - later\r\n");
    EXPECT_EQ(f.Count(kRefusedLine) + f.HeldBack(), size_t(2 * peers + 1));
    EXPECT_LT(f.Count(kRefusedLine), size_t(peers + 1 + 100));
    // Seconds later they are still known: none of them shows again as a new peer, and only the lines their
    // kind's budget has gained since are written.
    const size_t before = f.Count(kRefusedLine);
    for (int i = 0; i < peers; ++i) {
        f.Refused(PeerAddress(i));
    }
    EXPECT_LE(f.Count(kRefusedLine) - before, size_t(6 * CGenericLogger::kDefaultLinesPerSecond));
}

TEST(GenericLogger, ManyPeersOfOneKindTogetherAreBounded)
{
    // 3,000 peers each refused 14 times within a minute (42,000 lines): every peer shows once, and the rest of
    // the lines within the shared budget of their kind; all others are counted.
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x101);
    const int peers = 3000;
    const int rounds = 14;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < peers; ++i) {
            f.Refused(PeerAddress(i));
        }
        f.now += std::chrono::milliseconds(60000 / rounds);
    }
    f.now += std::chrono::seconds(6);
    WriteLogLevel(LogSite{__FILE__, "Other::Site", 11, &f.logger}, 1, "INFO - later\r\n");
    EXPECT_EQ(f.PeersRefused().size(), size_t(peers));
    const size_t written = f.Count(kRefusedLine);
    EXPECT_LE(written, size_t(peers + CGenericLogger::kPeerKindBurstFactor * CGenericLogger::kDefaultLineBurst +
                              60 * CGenericLogger::kDefaultLinesPerSecond));
    EXPECT_EQ(written + f.HeldBack(), size_t(peers * rounds));
}

TEST(GenericLogger, FreshPeersFloodingOneSiteDoNotHideAPeersFirstLineAtAnother)
{
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x101);
    // Ten peers use up the lines of the refusals' site; then 10,000 fresh addresses at another site.
    for (int i = 0; i < 10 * CGenericLogger::kDefaultLineBurst; ++i) {
        f.Refused(PeerAddress(i % 10));
    }
    for (int i = 0; i < 10000; ++i) {
        WriteLogLevel(LogSite{__FILE__, "CHttpServer::Serve", 7, &f.logger, PeerAddress(i, 20).c_str()}, 1,
                      "ERROR - Not found 'x' category\r\n");
    }
    // The first refusal of a peer not seen before is still written.
    f.Refused("127.200.0.1");
    EXPECT_EQ(f.PeersRefused().count("127.200.0.1"), 1u);
}

TEST(GenericLogger, PeersAtManySitesCannotRollTheFolderOverWithinHours)
{
    // Eight sites, each refusing four peers ten times a second for ten minutes: 48,000 lines.
    GenericLoggerFixture f;
    f.logger.SetLevel(1, 0x101);
    constexpr int kSites = 8;
    constexpr int kSeconds = 600;
    for (int tenth = 0; tenth < 10 * kSeconds; ++tenth) {
        for (int site = 0; site < kSites; ++site) {
            f.Refused(PeerAddress(site * 4 + tenth % 4), 300 + site);
        }
        f.now += std::chrono::milliseconds(100);
    }
    f.now += std::chrono::seconds(6);
    WriteLogLevel(LogSite{__FILE__, "Other::Site", 11, &f.logger}, 1, "INFO - later\r\n");
    // Every peer shows; together they get the lines of all peers, not those of eight sites; the rest is counted.
    EXPECT_EQ(f.PeersRefused().size(), size_t(kSites * 4));
    const size_t written = f.Count(kRefusedLine);
    EXPECT_LE(written, size_t(CGenericLogger::kAllPeersLineBurst + kSeconds * CGenericLogger::kAllPeersLinesPerHour / 3600 +
                              kSites * 4));
    EXPECT_EQ(written + f.HeldBack(), size_t(kSites * 10 * kSeconds));
    // At that rate five days of such lines do not fill the folder.
    const double bytesPerLine = double(f.Text().size()) / double(written);
    EXPECT_LT(bytesPerLine * CGenericLogger::kAllPeersLinesPerHour * 24 * 5,
              double(CGenericLogger::kDefaultMaxFolderBytes));
}

TEST(GenericLogger, TheFolderKeepsItsOwnRolledFilesWithinASizeAndAnAge)
{
    GenericLoggerFixture f;
    const std::string folder = f.dir.Path() + "/Log";
    const std::string outside = f.dir.Path() + "/outside.log";
    std::filesystem::create_directories(folder);
    std::ofstream(outside) << "kept";
    const auto now = std::chrono::system_clock::to_time_t(f.now);
    const auto age = [now](const std::string& path, int days) {
        const timespec times[2] = {{now - days * 86400, 0}, {now - days * 86400, 0}};
        return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    // name, size, age in days
    const struct {
        const char* name;
        size_t size;
        int days;
        bool foreign = false;  // another user's: neither counted nor deleted
    } files[] = {
        {"app.exe_20240101.log", 10, 60},        // too old
        {"app.exe_20240102.log", 5000, 60, true},
        {"app.exe_20240301.log", 400, 4},        // oldest within the age: goes for the size
        {"app.exe_20240302.log", 300, 3},
        {"app.exe_20240303_1.log", 300, 2},
        {"watchdog_20240102.log", 10, 40},       // another logger's
        {"other_20231201.log", 10, 90},          // another program's
        {"notes.txt", 120 * 1024 * 1024, 90},    // 120 MiB that is no log (sparse): not counted
        {"app.exe_2024.log", 10, 90},            // not a rolled name
        {"app.exe_20240101.log.gz", 10, 90},
        {"xapp.exe_20240101.log", 10, 90},
    };
    const bool superuser = geteuid() == 0;  // only the superuser hands a file to another user
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.name;
        if (file.foreign && !superuser) {
            continue;
        }
        std::ofstream(path).flush();
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.size)), 0);
        ASSERT_TRUE(age(path, file.days));
        if (file.foreign) {
            ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
        }
    }
    // A link with a rolled file's name is neither followed nor deleted.
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/app.exe_20231101.log").c_str()), 0);
    ASSERT_TRUE(age(folder + "/app.exe_20231101.log", 120));
    f.logger.SetFolderLimits(900, 30);
    // The first line applies the bounds: 10 of an old file, then 400 for the size (its own 1,010 bytes in all).
    f.logger.SetLevel(1, 0x100);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - first\r\n");
    std::vector<std::string> foreign = {"app.exe_2024.log", "app.exe_20231101.log", "app.exe_20240101.log.gz",
                                        "notes.txt", "other_20231201.log", "watchdog_20240102.log",
                                        "xapp.exe_20240101.log"};
    if (superuser) {
        foreign.push_back("app.exe_20240102.log");
    }
    const auto with = [&foreign](std::vector<std::string> own) {
        own.insert(own.end(), foreign.begin(), foreign.end());
        std::sort(own.begin(), own.end());
        return own;
    };
    EXPECT_EQ(zemtest::FileNames(folder), with({"app.exe.log", "app.exe_20240302.log", "app.exe_20240303_1.log"}));
    // A roll applies them again.
    f.logger.SetFolderLimits(300, 30);
    f.now += std::chrono::hours(24);
    WriteLogLevel(LogSite{__FILE__, "C::M", 1, &f.logger}, 1, "ERROR - next day\r\n");
    EXPECT_EQ(zemtest::FileNames(folder), with({"app.exe.log", "app.exe_20240305.log"}));
    EXPECT_EQ(zemtest::ReadFile(outside), "kept");
    EXPECT_EQ(f.logger.PruneFolder(), 0);
    // The file being written counts too: once it alone fills the size, the rolled file goes.
    ASSERT_EQ(truncate(f.logger.GetFilePath().c_str(), 300), 0);
    EXPECT_EQ(f.logger.PruneFolder(), 1);
    EXPECT_EQ(zemtest::FileNames(folder), with({"app.exe.log"}));
}

namespace {

// Runs the work in a child process with its standard error into a file; -1 when it did not end in time (it hung).
int RunWithStderr(const std::string& errorPath, const std::function<int()>& work)
{
    return zemtest::RunInChild(
        [&] {
            const int fd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
                return 99;
            }
            return work();
        },
        20000);
}

}  // namespace

TEST(GenericLogger, WithoutARegularFileInAnOwnFolderItGoesOnWithoutAFileLogAndSaysSo)
{
    // The log folder, or the log file, is something else; the logger must not wait on it, write through it or
    // clean up in it, and must say once on standard error that it keeps no file log.
    enum class Kind { Fifo, LinkToAFile, Folder, FolderLink, ForeignFolder };
    const struct {
        Kind kind;
        const char* why;
    } cases[] = {
        {Kind::Fifo, "not a regular file"},
        {Kind::LinkToAFile, "a symbolic link"},
        {Kind::Folder, "Is a directory"},
        {Kind::FolderLink, "its folder: a symbolic link"},
        {Kind::ForeignFolder, "its folder: another user's folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        zemtest::TempDir dir;
        const std::string folder = dir.Path() + "/Log";
        const std::string path = folder + "/app.exe.log";
        const std::string other = dir.Path() + "/other";
        std::filesystem::create_directories(other);
        // Another program's dated logs and one with this logger's name, all 60 days old.
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        for (const char* name : {"other_20240101.log", "app.exe_20240101.log", "target.txt"}) {
            std::ofstream(other + "/" + name) << "theirs";
            const timespec times[2] = {{now - 60 * 86400, 0}, {now - 60 * 86400, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (other + "/" + name).c_str(), times, 0), 0);
        }
        std::string obstacle = path;
        switch (c.kind) {
        case Kind::Fifo:
            std::filesystem::create_directories(folder);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::LinkToAFile:
            std::filesystem::create_directories(folder);
            ASSERT_EQ(symlink((other + "/target.txt").c_str(), path.c_str()), 0);
            break;
        case Kind::Folder:
            std::filesystem::create_directories(path);
            break;
        case Kind::FolderLink:
            ASSERT_EQ(symlink(other.c_str(), folder.c_str()), 0);
            obstacle = folder;
            break;
        case Kind::ForeignFolder:
            if (geteuid() != 0) {
                continue;  // only the superuser hands a folder to another user
            }
            std::filesystem::create_directories(folder);
            for (const char* name : {"other_20240101.log", "app.exe_20240101.log"}) {
                std::filesystem::copy_file(other + "/" + name, folder + "/" + name);
                const timespec times[2] = {{now - 60 * 86400, 0}, {now - 60 * 86400, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
            }
            ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
            obstacle = folder;
            break;
        }
        const std::vector<std::string> otherFiles = zemtest::FileNames(other);
        const std::vector<std::string> folderFiles = zemtest::FileNames(folder);
        const std::string errors = dir.Path() + "/stderr.txt";
        const int result = RunWithStderr(errors, [&] {
            CGenericLogger logger("app.exe", folder);
            logger.SetLevel(1, 0x100);
            for (int i = 0; i < 3; ++i) {
                WriteLogLevel(LogSite{__FILE__, "C::M", 1, &logger}, 1, "ERROR - line %d\r\n", i);
            }
            return logger.PruneFolder() == 0 ? 0 : 1;
        });
        ASSERT_EQ(result, 0) << "-1: it waited";
        EXPECT_EQ(zemtest::ReadFile(errors), "app.exe: the log file '" + path + "' is not written (" + c.why +
                                                 "); going on without a file log.\n");
        EXPECT_EQ(zemtest::FileNames(other), otherFiles);
        EXPECT_EQ(zemtest::ReadFile(other + "/target.txt"), "theirs");
        if (c.kind == Kind::ForeignFolder) {
            EXPECT_EQ(zemtest::FileNames(folder), folderFiles);
        }

        // Once the obstacle is gone, the same logger writes its file again.
        const int again = RunWithStderr(errors, [&] {
            CGenericLogger logger("app.exe", folder);
            logger.SetLevel(1, 0x100);
            WriteLogLevel(LogSite{__FILE__, "C::M", 1, &logger}, 1, "ERROR - before\r\n");
            std::error_code ec;
            std::filesystem::remove_all(obstacle, ec);
            WriteLogLevel(LogSite{__FILE__, "C::M", 1, &logger}, 1, "ERROR - after\r\n");
            return 0;
        });
        ASSERT_EQ(again, 0);
        const std::string text = zemtest::ReadFile(path);
        EXPECT_NE(text.find("][1] ERROR - after\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("before"), std::string::npos) << text;
        EXPECT_EQ(zemtest::FileNames(other), otherFiles);
    }
}

TEST(GenericLogger, AFileLogLostAgainAfterItCameBackIsSaidAgain)
{
    zemtest::TempDir dir;
    const std::string folder = dir.Path() + "/Log";
    const std::string path = folder + "/app.exe.log";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string errors = dir.Path() + "/stderr.txt";
    const int result = RunWithStderr(errors, [&] {
        CGenericLogger logger("app.exe", folder);
        logger.SetLevel(1, 0x100);
        const auto write = [&logger](const char* what) {
            WriteLogLevel(LogSite{__FILE__, "C::M", 1, &logger}, 1, "ERROR - %s\r\n", what);
        };
        write("lost");
        write("still lost");
        std::filesystem::remove(path);
        write("back");
        // Lost again when the file is opened anew (as after a roll).
        logger.Close();
        std::filesystem::remove(path);
        if (mkfifo(path.c_str(), 0600) != 0) {
            return 2;
        }
        write("lost later");
        write("still lost later");
        return 0;
    });
    ASSERT_EQ(result, 0) << "-1: it waited";
    const std::string said =
        "app.exe: the log file '" + path + "' is not written (not a regular file); going on without a file log.\n";
    EXPECT_EQ(zemtest::ReadFile(errors), said + said);
}

TEST(GenericLogger, LinesAFullFileSystemLostAreCountedAndSaidOnceWritingWorksAgain)
{
    // A file size limit stands in for a full file system: a write past it is cut there, and the next ones fail.
    zemtest::TempDir dir;
    const std::string folder = dir.Path() + "/Log";
    const std::string path = folder + "/app.exe.log";
    const std::string errors = dir.Path() + "/stderr.txt";
    const std::string first = "[13:04:05.067][1] ERROR - before " + std::string(400, 'x') + "\r\n";
    const int result = RunWithStderr(errors, [&] {
        CGenericLogger logger("app.exe", folder);
        logger.SetClock([] { return logtest::LocalTime(2024, 3, 5, 13, 4, 5, 67); });
        logger.SetLevel(1, 0x100);
        const auto write = [&logger](const std::string& what) {
            WriteLogLevel(LogSite{__FILE__, "C::M", 1, &logger}, 1, "ERROR - %s\r\n", what.c_str());
        };
        write("before " + std::string(400, 'x'));
        rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            return 2;
        }
        const rlimit full{static_cast<rlim_t>(std::filesystem::file_size(path) + 10), limit.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &full) != 0) {
            return 3;
        }
        for (int i = 1; i <= 3; ++i) {
            write("lost " + std::to_string(i));
        }
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 4;
        }
        write("after");
        write("later");
        return 0;
    });
    ASSERT_EQ(result, 0);
    // The line cut short ends where it was cut; the count comes before the first line written again, once.
    const std::string why = std::strerror(EFBIG);
    EXPECT_EQ(zemtest::ReadFile(path),
              first + "[13:04:05.\r\n[13:04:05.067][1] ERROR - 3 lines of this log were lost: it could not be written (" +
                  why + ").\r\n[13:04:05.067][1] ERROR - after\r\n[13:04:05.067][1] ERROR - later\r\n");
    EXPECT_EQ(zemtest::ReadFile(errors),
              "app.exe: the log file '" + path + "' could not be written (" + why + "); lost lines are counted.\n");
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

namespace {

// A clock for the default logger that, when the logger's last copy of it is destroyed (the logger's own
// destruction at exit), ends the process telling whether the logger was already marked gone.
struct DefaultLoggerDestructionProbe {
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::chrono::system_clock::time_point operator()() const { return std::chrono::system_clock::now(); }
    ~DefaultLoggerDestructionProbe()
    {
        if (token != nullptr && token.use_count() == 1) {
            _exit(GetDefaultLogger() == nullptr ? 42 : 1);
        }
    }
};

}  // namespace

TEST(DefaultLoggerDeathTest, TheLoggerIsGoneWhileItIsDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GetDefaultLogger()->SetClock(DefaultLoggerDestructionProbe{});
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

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
