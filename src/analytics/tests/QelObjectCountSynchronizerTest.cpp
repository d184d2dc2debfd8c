// Object counts written to a real MariaDB: the first save inserts, the next updates the same row; a daily
// reset seen through a fixed clock stores the reset time, zeroes the counts and tells the server.
#include "analytics/live/QelObjectCountSynchronizer.h"
#include "core/FileLogger.h"
#include "core/StringCipher.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelObjectCount.h"

#include "../../tables/tests/TablesTestSupport.h"
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

SystemTime At(int day, int hour, int minute)
{
    SystemTime t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    return t;
}

}  // namespace

TEST(QelObjectCountSynchronizer, SavesInsertThenUpdateAndDailyResetZeroes)
{
    setenv("TZ", "UTC", 1);
    tzset();
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(db, tablestest::Backend::MariaDB);
    const std::string database = db.QueryText("SELECT DATABASE()");
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"ChannelNo", "2"}}));
    ASSERT_TRUE(db.Insert("TBL_QelLineCross", {{"QelLineCrossID", "91"}, {"QelDeviceID", "11"}, {"Number", "1"},
                                               {"Enable", "1"}, {"UseObjectCounting", "1"},
                                               {"AutoCountingResetMode", "1"},
                                               {"DateTimeReset", "2024-03-03 10:00:00"}}));
    // The analytics database is the test's own.
    ASSERT_TRUE(db.Insert("TBL_QelDatabase", {{"QelDatabaseID", "1"}, {"DBName", database},
                                              {"Address", server.address.host},
                                              {"Port", std::to_string(server.address.port)},
                                              {"LoginID", server.user},
                                              {"Password", AriaEncryptString(server.password)}}));
    const int32_t number = db.Store().GetStoreID() % 100;
    const QelCountKey key{number, 1, 2};

    SystemTime local = At(3, 11, 0);
    SystemTime utc = At(3, 11, 0);
    struct Sent {
        int32_t qelID, channel;
        std::vector<int32_t> lines;
    };
    std::vector<Sent> sent;
    CQelObjectCountSynchronizer sync;
    sync.SetClocks([&] { return local; }, [&] { return utc; });
    sync.SetLineResetSender([&](IDataStore&, int32_t qelID, int32_t channel, const std::vector<int32_t>& lines) {
        sent.push_back({qelID, channel, lines});
        return true;
    });
    sync.AddDataStore(number, &db.Store());
    sync.SetCounting(true);

    sync.SetClassCount(key, 1, 11, 91, 1, 3, 0);
    sync.SetClassCount(key, 1, 11, 91, 2, 0, 1);
    sync.SetClassCount(key, 1, 11, 91, 4, 7, 0);
    sync.Tick();  // inserts; the reset check finds the line reset today already
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(db.Count("TBL_QelObjectCount"), 1);
    const std::string id = db.QueryText("SELECT QelObjectCountID FROM TBL_QelObjectCount");
    EXPECT_EQ(db.QueryText("SELECT CONCAT_WS(';', QelDeviceID, QelLineCrossID, QelLineCrossNumber, TotalForwardCount,"
                           " TotalBackwardCount, ForwardObjectCountPerClass, BackwardObjectCountPerClass,"
                           " DateTimeUpdated) FROM TBL_QelObjectCount"),
              "11;91;1;10;1;1|3,4|7;2|1;2024-03-03 11:00:00");

    utc = At(3, 11, 30);
    sync.SetClassCount(key, 1, 11, 91, 1, 5, 0);
    sync.Tick();  // updates the same row
    EXPECT_EQ(db.Count("TBL_QelObjectCount"), 1);
    EXPECT_EQ(db.QueryText("SELECT CONCAT_WS(';', QelObjectCountID, TotalForwardCount, ForwardObjectCountPerClass)"
                           " FROM TBL_QelObjectCount"),
              id + ";12;1|5,4|7");

    // Nothing changed: nothing is written.
    utc = At(3, 11, 40);
    sync.Tick();
    EXPECT_EQ(db.QueryText("SELECT DateTimeUpdated FROM TBL_QelObjectCount"), "2024-03-03 11:30:00");

    // The next day, the requested check resets the daily line.
    local = At(4, 0, 5);
    utc = At(4, 0, 5);
    sync.RequestResetCheck();
    sync.Tick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].qelID, 1);
    EXPECT_EQ(sent[0].channel, 2);
    EXPECT_EQ(sent[0].lines, std::vector<int32_t>{1});
    EXPECT_EQ(db.QueryText("SELECT DateTimeReset FROM TBL_QelLineCross WHERE QelLineCrossID = 91"),
              "2024-03-04 00:05:00");
    QelCountTable counts;
    sync.CopyCounts(counts);
    int32_t forward = -1, backward = -1;
    counts[key][1]->GetTotalCounts(forward, backward);
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(backward, 0);
    sync.Tick();  // the zeroed record is written over the same row
    EXPECT_EQ(db.QueryText("SELECT CONCAT_WS(';', QelObjectCountID, TotalForwardCount, TotalBackwardCount,"
                           " ForwardObjectCountPerClass) FROM TBL_QelObjectCount"),
              id + ";0;0;");

    // Reset once a day only.
    local = At(4, 5, 0);
    sync.RequestResetCheck();
    sync.Tick();
    EXPECT_EQ(sent.size(), 1u);
}

TEST(QelObjectCountSynchronizer, ResetLineCountMatchesServerNumbersModulo100)
{
    CQelObjectCountSynchronizer sync;
    sync.SetClassCount({1, 4, 5}, 2, 11, 91, 3, 6, 2);
    sync.ResetLineCount({101, 4, 5}, 2);
    QelCountTable counts;
    sync.CopyCounts(counts);
    int32_t forward = -1, backward = -1;
    counts[{1, 4, 5}][2]->GetTotalCounts(forward, backward);
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(backward, 0);
    sync.ResetLineCount({1, 4, 6}, 2);  // no such channel: nothing happens
}

// The all-count checker against the analytics fixture: one line 10 apart is reported, one 9 apart is not,
// an unknown line and channel are logged and left out; a refused request compares nothing.
TEST(QelObjectCountSynchronizer, CheckerReportsLinesTenApart)
{
    ZEM_REQUIRE_QEL(fixture);
    TABLES_OPEN_DATABASE(db, tablestest::Backend::MariaDB);
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"ChannelNo", "2"}}));
    for (const char* line : {"1", "2"}) {
        ASSERT_TRUE(db.Insert("TBL_QelLineCross", {{"QelLineCrossID", std::string("9") + line}, {"QelDeviceID", "11"},
                                                   {"Number", line}, {"Enable", "1"}, {"UseObjectCounting", "1"}}));
    }
    const int32_t number = db.Store().GetStoreID() % 100;
    const QelCountKey key{number, 1, 2};
    zemtest::TempDir dir;
    auto log = std::make_shared<CFileLogger>();
    log->SetPrefix("ObjectCount");
    ASSERT_TRUE(log->Open(dir.Path()));
    const auto logged = [&](const std::string& text) {
        log->Flush();
        return zemtest::ReadFile(log->GetFilePath()).find(text) != std::string::npos;
    };
    CQelObjectCountSynchronizer sync;
    sync.SetLogFile(log);
    sync.AddDataStore(number, &db.Store());
    sync.SetClassCount(key, 1, 11, 91, 1, 10, 0);
    sync.SetClassCount(key, 2, 11, 92, 1, 3, 3);

    const std::string part =
        R"({\"T\":\"c\",\"AC\":[{\"C\":2,\"P\":[{\"I\":1,\"C\":[{\"o\":1,\"FC\":20,\"BC\":0}]},)"
        R"({\"I\":2,\"C\":[{\"o\":1,\"FC\":12,\"BC\":3}]},{\"I\":5,\"C\":[{\"o\":1,\"FC\":1,\"BC\":1}]}]},)"
        R"({\"C\":9,\"P\":[{\"I\":1,\"C\":[{\"o\":1,\"FC\":1,\"BC\":1}]}]}]})";
    qeltest::FixtureSession session(fixture, R"({"auth": "digest", "meta": {"parts": [")" + part + R"("]}})");
    ASSERT_TRUE(session.IsOpen());
    META_CLIENT_PARM entry;
    entry.nServerID = 1;
    entry.nAuthType = 3;
    entry.strAddress = "127.0.0.1";
    entry.nPort = static_cast<uint16_t>(session.WebPort());
    entry.strLoginID = "qeladmin";
    entry.strPassword = "qel-pass";
    auto& checker = sync.AddChecker(number, entry);
    const auto differences = checker.Check();
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].lineNumber, 1);
    EXPECT_EQ(differences[0].clientForward, 10);
    EXPECT_EQ(differences[0].serverForward, 20);
    // The checker's own lines go to the synchroniser's log file.
    EXPECT_TRUE(logged("AllCountChecker[" + checker.Label() + "] Started."));
    EXPECT_TRUE(logged("AllCountChecker - \"QelDeviceID = 11\", Line Number =1, FC=(10, 20, diff=10)"));
    EXPECT_TRUE(logged("AllCountChecker[" + checker.Label() + "] Ended."));
    EXPECT_FALSE(qeltest::LogLinesWith("Can't find CTBLQelLineCross with LineCrossNumber = 5").empty());
    const auto requests = session.Records();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const qeltest::FixtureRecord& r) {
        return r.method == "POST" && r.auth == "ok" && r.body.rfind("thumbnail=0&linecross=1&linecross_group=1", 0) == 0;
    }));

    // A refused request: logged with its status, nothing compared.
    qeltest::FixtureSession refused(fixture, R"({"auth": "none", "meta": {"status": 403}})");
    entry.nPort = static_cast<uint16_t>(refused.WebPort());
    auto& second = sync.AddChecker(number, entry);
    EXPECT_TRUE(second.Check().empty());
    EXPECT_FALSE(qeltest::LogLinesWith("Error raised when request message to qel (403)").empty());
    // The thread starts and stops with the synchroniser; without a log file it ends at once.
    EXPECT_TRUE(second.Run());
    sync.SetLogFile(nullptr);
    auto& third = sync.AddChecker(number, entry);
    ASSERT_TRUE(third.Run());
    EXPECT_TRUE(third.Wait(5));
}
