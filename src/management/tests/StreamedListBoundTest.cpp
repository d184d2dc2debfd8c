// A streamed list through the remote store, as the program reads it: bounded as a whole (the memory its entities
// take, the pages and bytes that carry them), whatever its pages; the database checker's probe, which keeps no row,
// reads no further than the first row that comes; and the checker goes on after a page nested past the reader's
// depth, following the database's loss and return and the notices after it.

#include "MgmtTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"

#include "core/FileUtil.h"
#include "entity/JsonSerializer.h"
#include "local/DatabaseChecker.h"
#include "management/JovRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace mgmttest;

namespace streamedtest {

const char* const kStreamUsers = R"("users": [{"id": "ok", "password": "ok-pass"}])";

// The topics the checker published and the codes it called back with.
struct CheckerHeard {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> topics;
    std::vector<int32_t> codes;

    static void Published(const PublishedMessage& message)
    {
        auto* heard = static_cast<CheckerHeard*>(message.context);
        std::lock_guard<std::mutex> hold(heard->lock);
        heard->topics.push_back(message.topic);
        heard->changed.notify_all();
    }
    static void Callback(void* user, int32_t code)
    {
        auto* heard = static_cast<CheckerHeard*>(user);
        std::lock_guard<std::mutex> hold(heard->lock);
        heard->codes.push_back(code);
        heard->changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), done);
    }
    bool WaitForTopic(const std::string& topic)
    {
        return WaitFor([&] { return std::count(topics.begin(), topics.end(), topic) > 0; });
    }
};

}  // namespace streamedtest

using namespace streamedtest;

// A page of the probe's list nested one level past the reader's depth is refused with a line and counts as a
// database that did not answer: the checker's thread goes on, reports the database back once the pages read
// again, and handles the next notice.
TEST_F(MgmtTest, TheDatabaseCheckerGoesOnAfterAStreamedPageNestedTooDeep)
{
    const std::string nestedWhile = Dir() + "/nested";
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server",
                             std::string("{") + kStreamUsers + R"(, "nested": {"depth": )" +
                                 std::to_string(CJsonSerializer::kMaxTreeDepth + 1) +
                                 R"(, "paths": ["/data/getentitylistex.cgi"], "file": ")" + nestedWhile + "\"}}",
                             3));
    RegisterRemoteDataAdapter();
    CDBDataStore database("remotedb");
    ASSERT_TRUE(database.Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass"));
    CClientDataStore store;
    store.SetDataService(&database);
    CheckerHeard heard;
    CDatabaseChecker checker;
    checker.SetDataStore(&store);
    checker.SetCallback(&CheckerHeard::Callback, &heard);
    checker.Subscribe("test", &CheckerHeard::Published, &heard, 0);
    // A fresh allowance of lines: the refusals are counted.
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    const size_t endedBefore = LogLinesWith("exception raised in the thread").size();
    const size_t refusedBefore = LogLinesWith("Error raised when parse json text.").size();
    ASSERT_TRUE(WriteText(nestedWhile, "1"));

    ASSERT_TRUE(checker.Start("10.9.8.7", 8080, "2.0"));
    EXPECT_TRUE(heard.WaitForTopic(CDatabaseChecker::kTopicConnectionLost));
    EXPECT_GT(LogLinesWith("Error raised when parse json text.").size(), refusedBefore);
    std::filesystem::remove(nestedWhile);
    EXPECT_TRUE(heard.WaitForTopic(CDatabaseChecker::kTopicConnectionRestored));
    EXPECT_FALSE(checker.IsDatabaseLost());
    checker.Check();
    EXPECT_TRUE(heard.WaitFor([&] { return !heard.codes.empty(); })) << "the next notice is handled";
    EXPECT_TRUE(checker.IsRunning());
    EXPECT_TRUE(checker.Stop());
    EXPECT_EQ(LogLinesWith("exception raised in the thread").size(), endedBefore);
}

// A server that answers the clients table's streamed list with an empty page every 2.5 s and never the closing 204:
// each page comes in time, yet the list ends at its deadline as a whole (a caller's list at the list's, the
// checker's probe at its own short one), with a line saying so; the checker counts the database as not answering
// and goes on: it handles the next notice, and a stop ends the probe's list under way at once.
TEST_F(MgmtTest, AStreamedListOfEmptyPagesEndsAtItsDeadlineAndTheCheckerGoesOn)
{
    using Clock = std::chrono::steady_clock;
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server",
                             std::string("{") + kStreamUsers +
                                 R"(, "stream_rows": {"rows": 0, "endless": true, "interval": 2.5,)"
                                 R"( "tables": ["TBL_Client"]}})",
                             1));
    RegisterRemoteDataAdapter();
    CDBDataStore database("remotedb");
    ASSERT_TRUE(database.Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass"));
    CClientDataStore store;
    store.SetDataService(&database);
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    const std::string givenUp = "list did not end in time: it is given up.";
    size_t givenUpBefore = LogLinesWith(givenUp).size();

    // A caller's list, with a list deadline of 6 s.
    const JovTimeouts saved = CJovDataAdapter::GetTimeouts();
    JovTimeouts shorter = saved;
    shorter.streamListS = 6;
    CJovDataAdapter::SetTimeouts(shorter);
    auto started = Clock::now();
    int64_t rows = 0;
    EXPECT_FALSE(store.GetEntityList("TBL_Client", std::string("WHERE 1 = 0"),
                                     [&rows](const EntityPtr&, intptr_t) { return ++rows > 0; }, 0));
    auto took = Clock::now() - started;
    CJovDataAdapter::SetTimeouts(saved);
    EXPECT_EQ(rows, 0);
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(9));
    EXPECT_EQ(LogLinesWith(givenUp).size(), givenUpBefore + 1);

    // The checker's probe, at its own deadline, well before the list's.
    CheckerHeard heard;
    CDatabaseChecker checker;
    checker.SetDataStore(&store);
    checker.SetCallback(&CheckerHeard::Callback, &heard);
    checker.Subscribe("test", &CheckerHeard::Published, &heard, 0);
    // A fresh allowance of lines: the probe's line is of the same kind as the one just written.
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    givenUpBefore = LogLinesWith(givenUp).size();
    started = Clock::now();
    checker.OnIdle();
    took = Clock::now() - started;
    EXPECT_TRUE(checker.IsDatabaseLost());
    EXPECT_GE(took, std::chrono::seconds(CDatabaseChecker::kProbeListSeconds) - std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(CDatabaseChecker::kProbeListSeconds + 3));
    EXPECT_EQ(LogLinesWith(givenUp).size(), givenUpBefore + 1);

    // The thread goes on with the notices; a stop while its probe's list runs ends it at once.
    ASSERT_TRUE(checker.Start("10.9.8.7", 8080, "2.0"));
    checker.Check();
    EXPECT_TRUE(heard.WaitFor([&] { return !heard.codes.empty(); })) << "the next notice is handled";
    const size_t listsBefore = server.Requests("/data/getentitylistex.cgi").size();
    EXPECT_TRUE(zemtest::WaitUntil([&] { return server.Requests("/data/getentitylistex.cgi").size() > listsBefore; },
                                   20000));
    started = Clock::now();
    EXPECT_TRUE(checker.Stop());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
}

// Many small rows (3,000,000 rows that name their key alone, in 15 pages of some 3 MB, whose entities would take
// some 1.6 GB), and lists without end, of rows and of empty pages, to the program's readers of a streamed list:
// the database checker's probe (it keeps no row) is answered by the first row and reads no further; a caller that
// keeps the rows is refused with a line once their entities would pass the list's bound; a caller that lets them
// go reads a list of any length within the bound, and one of empty pages without end is refused past the pages'
// bound. Each list is read in a child process, so that its memory is its own: the peak grows by the entities in
// hand, within the list's bound (128 MiB as the entities are reckoned, measured: 140 to 170 MiB as they are held),
// where the 3,000,000 rows took gigabytes.
TEST_F(MgmtTest, AStreamedListIsBoundedAsAWholeAndTheProbeReadsNoFurtherThanItKeeps)
{
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kPeakGrowth = 300 * kMiB;
    enum class Reader { Probe, Keeps, LetsGo };
    const struct {
        const char* what;
        const char* stream;
        Reader reader;
        bool complete;         // the list ended well
        int64_t rows;          // the rows handed out; -1: fewer than the list has; -2: not seen (the probe)
        const char* refusal;   // the line of a refused list
    } cases[] = {
        {"the probe, 3,000,000 rows in 15 pages", R"({"rows": 3000000, "pages": 15})", Reader::Probe, true, -2, ""},
        {"a caller keeping the rows, 3,000,000 rows in 15 pages", R"({"rows": 3000000, "pages": 15})", Reader::Keeps,
         false, -1, "The entities of a 'TBL_Client' list would take more than"},
        // Each page well within the bound, their rows kept together past it: the running total is what counts.
        {"a caller keeping the rows, 3,000,000 rows in 60 pages", R"({"rows": 3000000, "pages": 60})", Reader::Keeps,
         false, -1, "The entities of a 'TBL_Client' list would take more than"},
        {"a caller letting the rows go, 1,200,000 rows in 6 pages", R"({"rows": 1200000, "pages": 6})",
         Reader::LetsGo, true, 1200000, ""},
        {"the probe, rows without end", R"({"rows": 200000, "pages": 1, "endless": true})", Reader::Probe, true, -2,
         ""},
        {"a caller keeping the rows, rows without end", R"({"rows": 200000, "pages": 1, "endless": true})",
         Reader::Keeps, false, -1, "The entities of a 'TBL_Client' list would take more than"},
        {"a caller letting the rows go, empty pages without end", R"({"rows": 0, "endless": true})", Reader::LetsGo,
         false, 0, "pages or"},
    };
    RegisterRemoteDataAdapter();
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.what);
        MgmtServer server;
        ASSERT_TRUE(server.Start(Dir() + "/server" + std::to_string(n),
                                 std::string("{") + kStreamUsers + R"(, "stream_rows": )" + c.stream + "}", 1));
        const size_t refusedBefore = *c.refusal != '\0' ? LogLinesWith(c.refusal).size() : 0;
        std::optional<CDBDataStore> database;
        CClientDataStore store;
        CDatabaseChecker checker;
        const MeasuredWork work = MeasureInChild(
            Dir() + "/result" + std::to_string(n),
            [&] {
                database.emplace("remotedb");
                store.SetDataService(&*database);
                checker.SetDataStore(&store);
                return database->Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass");
            },
            [&]() -> std::pair<int64_t, int64_t> {
                if (c.reader == Reader::Probe) {
                    // The probe, as the checker's thread runs it when nothing is queued.
                    checker.OnIdle();
                    return {!checker.IsDatabaseLost(), 0};
                }
                std::vector<EntityPtr> kept;
                int64_t rows = 0;
                const bool complete = store.GetEntityList(
                    "TBL_Client", std::string("WHERE 1 = 0"),
                    [&](const EntityPtr& row, intptr_t) {
                        ++rows;
                        if (c.reader == Reader::Keeps) {
                            kept.push_back(row);
                        }
                        return true;
                    },
                    0);
                return {complete, rows};
            });
        ASSERT_EQ(work.ended, 0) << "125 or 134: the child ran out of its address space";
        EXPECT_EQ(work.first != 0, c.complete);
        if (c.rows >= 0) {
            EXPECT_EQ(work.second, c.rows);
        } else if (c.rows == -1) {
            EXPECT_GT(work.second, 0);
            EXPECT_LT(work.second, 3000000);
        }
        if (*c.refusal != '\0') {
            EXPECT_GT(LogLinesWith(c.refusal).size(), refusedBefore);
        }
        if (!zemtest::UnderSanitizer()) {
            EXPECT_LT(work.growth, kPeakGrowth) << "grew by " << work.growth / kMiB << " MiB";
        }
        std::printf("%s: %lld rows, the peak grew by %zu MiB\n", c.what, static_cast<long long>(work.second),
                    work.growth / kMiB);
    }
}
