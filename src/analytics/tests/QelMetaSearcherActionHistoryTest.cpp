// The event-action-history searcher against a real MariaDB analytics database: an old day (action table without
// IsProcessed, unhandled events in TBL_QelMeta) and a new day (IsProcessed in the action table), history modes,
// result kinds, right events, users, event rules, and the region, water-level and thumbnail details.
#include "QelMetaSearchSeed.h"

#include "analytics/search/QelMetaSearcherEventActionHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace qelsearchtest;

namespace actionsearchtest {

using IDs = std::vector<int64_t>;

// 2020-10-04 has no action table, 2020-10-05 an old one, 2020-10-06 a new one (whose detail tables the searcher
// addresses per hour).
void SeedActions(MetaSearchSeed& s)
{
    ASSERT_TRUE(s.MakeCopies({"TBL_QelEventActionHistory", "TBL_QelMeta", "TBL_QelMetaAdditional", "TBL_QelThumbnail"},
                             "20201005"));
    ASSERT_TRUE(s.Exec("ALTER TABLE TBL_QelEventActionHistory_20201005 DROP COLUMN IsProcessed"));
    ASSERT_TRUE(s.MakeCopies({"TBL_QelEventActionHistory"}, "20201006"));
    ASSERT_TRUE(s.MakeCopies({"TBL_QelThumbnail"}, "20201006_10"));
    s.SetDays(1, {{20201005, 0}, {20201006, 1}});

    for (const auto& [id, type, classes] : {std::tuple{31, 3, "2"}, std::tuple{41, 4, "2001"}, std::tuple{51, 1, "21"}}) {
        ASSERT_TRUE(s.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", Num(id)}, {"Name", "rule"},
                                                         {"ClassList", classes}, {"EventType", Num(type)}}));
    }
    for (const auto& [id, device, classes] : {std::tuple{1, 101, "2,21,2001"}, std::tuple{2, 102, "2"}, std::tuple{3, 103, "2"}}) {
        ASSERT_TRUE(s.Insert("TBL_QelClassGroup", {{"QelClassGroupID", Num(id)}, {"QelDeviceID", Num(device)},
                                                   {"ClassList", classes}}));
    }

    struct Meta {
        int64_t id;
        int device;
        int event;
        const char* time;
        int sync;
        int alarm;
        int processed;
        int64_t thumbnail;
        const char* filtered;
    };
    const Meta metas[] = {
        {1001, 101, 51, "2020-10-05 09:00:00", 1230001, 1, 1, 901, "21"},
        {1002, 101, 41, "2020-10-05 10:00:00", 50000, 1, 1, 0, "WL=1|2|30|0,2|1|80|1"},
        {1003, 103, 31, "2020-10-05 11:00:00", 0, 1, 1, 0, "2"},
        {1004, 101, 51, "2020-10-05 12:00:00", 0, 0, 0, 0, "21"},
        {1005, 101, 51, "2020-10-05 13:00:00", 20003, 1, 0, 901, "21"},
    };
    for (const Meta& m : metas) {
        ASSERT_TRUE(s.Insert("TBL_QelMeta_20201005",
                             {{"QelMetaID", Num(m.id)}, {"QelDeviceID", Num(m.device)}, {"QelIntelligentEventID", Num(m.event)},
                              {"DateTimeDetected", m.time}, {"SyncPoint", Num(m.sync)}, {"IsAlarm", Num(m.alarm)},
                              {"IsProcessed", Num(m.processed)}, {"QelThumbnailID", Num(m.thumbnail)},
                              {"ClassListEventFiltered", m.filtered}}));
    }
    ASSERT_TRUE(s.Insert("TBL_QelMetaAdditional_20201005",
                         {{"QelDeviceID", "103"}, {"DateTimeDetected", "2020-10-05 11:00:00"}, {"AdditionalType", "3"},
                          {"AdditionalString", "ROINo=4,Other=1"}, {"AdditionalInteger", "12"}}));
    ASSERT_TRUE(s.Insert("TBL_QelThumbnail_20201005", {{"QelThumbnailID", "901"}, {"Data", "thumb-901"}}));
    ASSERT_TRUE(s.Insert("TBL_QelThumbnail_20201006_10", {{"QelThumbnailID", "911"}, {"Data", "thumb-911"}}));

    struct Action {
        const char* table;
        int64_t meta;
        int device;
        int user;
        int classID;
        int event;
        int alarmResult;
        int right;
        int processed;  // -1: the old table has no such column
        const char* time;
        int sync;
        int64_t thumbnail;
    };
    const Action actions[] = {
        {"TBL_QelEventActionHistory_20201005", 1001, 101, 7, 21, 51, 1, 1, -1, "2020-10-05 09:00:00", 0, 0},
        // The same event again at the same time: a repeat.
        {"TBL_QelEventActionHistory_20201005", 1001, 101, 7, 21, 51, 1, 1, -1, "2020-10-05 09:00:00", 0, 0},
        {"TBL_QelEventActionHistory_20201005", 1002, 101, 8, 2001, 41, 1, 0, -1, "2020-10-05 10:00:00", 0, 0},
        {"TBL_QelEventActionHistory_20201005", 1003, 103, 7, 2, 31, 0, 1, -1, "2020-10-05 11:00:00", 0, 0},
        {"TBL_QelEventActionHistory_20201006", 2001, 101, 7, 21, 51, 1, 1, 1, "2020-10-06 10:00:00", 4560007, 911},
        {"TBL_QelEventActionHistory_20201006", 2002, 101, 0, 21, 51, 0, 1, 0, "2020-10-06 10:30:00", 0, 0},
        {"TBL_QelEventActionHistory_20201006", 2003, 102, 9, 2, 100003, 1, 0, 1, "2020-10-06 10:45:00", 0, 0},
    };
    for (const Action& a : actions) {
        if (a.processed < 0) {
            ASSERT_TRUE(s.Insert(a.table,
                                 {{"QelMetaID", Num(a.meta)}, {"QelDeviceID", Num(a.device)}, {"UserID", Num(a.user)},
                                  {"ClassID", Num(a.classID)}, {"QelIntelligentEventID", Num(a.event)},
                                  {"AlarmResult", Num(a.alarmResult)}, {"IsRightEvent", Num(a.right)},
                                  {"DateTimeDetected", a.time}, {"DateTimeAdded", "2020-10-05 09:05:00"},
                                  {"Description", "checked"}, {"AutoBroadcastCount", "2"}, {"AutoBroadcastResult", "1"},
                                  {"ManualBroadcasted", "1"}}));
        } else {
            ASSERT_TRUE(s.Insert(a.table,
                                 {{"QelMetaID", Num(a.meta)}, {"QelDeviceID", Num(a.device)}, {"UserID", Num(a.user)},
                                  {"ClassID", Num(a.classID)}, {"QelIntelligentEventID", Num(a.event)},
                                  {"AlarmResult", Num(a.alarmResult)}, {"IsRightEvent", Num(a.right)},
                                  {"IsProcessed", Num(a.processed)}, {"DateTimeDetected", a.time},
                                  {"SyncPoint", Num(a.sync)}, {"QelThumbnailID", Num(a.thumbnail)},
                                  {"DateTimeAdded", "2020-10-06 11:00:00"}}));
        }
    }
}

using Results = std::vector<std::shared_ptr<ACTION_HISTORY_RESULT>>;

}  // namespace actionsearchtest

using namespace actionsearchtest;

class QelMetaSearcherActionHistoryTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { seed.reset(); }

    void SetUp() override
    {
        ZEM_REQUIRE_MARIADB(server);
        if (!seed) {
            std::string error;
            seed = MetaSearchSeed::Create(server, error);
            ASSERT_TRUE(seed) << error;
            SeedActions(*seed);
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    // Three days over the three cameras, every result kind, the classes of every device's class group.
    static META_SEARCH_PARM Request(int mode)
    {
        META_SEARCH_PARM request;
        request.m_stStart = tablestest::MakeTime(2020, 10, 4, 0, 0, 0);
        request.m_stEnd = tablestest::MakeTime(2020, 10, 6, 23, 59, 59);
        request.m_vecDevices = {seed->Camera(11), seed->Camera(12), seed->Camera(13)};
        request.m_listClassIDs = {2, 21, 2001};
        request.m_nHistoryMode = mode;
        request.m_nResultKinds = 7;
        return request;
    }

    Results Search(const META_SEARCH_PARM& request, std::vector<SentQuery>* queries = nullptr, bool secondResult = false)
    {
        CQelMetaSearcherEventActionHistory searcher;
        searcher.SetSecondResult(secondResult);
        return RunSearch(searcher, *seed, request, queries);
    }

    static std::vector<int64_t> MetaIDs(const Results& results)
    {
        std::vector<int64_t> ids;
        for (const auto& result : results) {
            ids.push_back(result->m_nQelMetaID);
        }
        return ids;
    }

    static const ACTION_HISTORY_RESULT* Find(const Results& results, int64_t metaID)
    {
        for (const auto& result : results) {
            if (result->m_nQelMetaID == metaID) {
                return result.get();
            }
        }
        return nullptr;
    }

    static std::unique_ptr<MetaSearchSeed> seed;
};

std::unique_ptr<MetaSearchSeed> QelMetaSearcherActionHistoryTest::seed;


TEST_F(QelMetaSearcherActionHistoryTest, RequestsReturnExactlyTheMatchingActions)
{
    struct Case {
        const char* name;
        std::function<void(META_SEARCH_PARM&)> adjust;
        bool secondResult;
        IDs expected;
    };
    const Case cases[] = {
        {"both, old and new days", [](META_SEARCH_PARM&) {}, false, {1001, 1002, 1003, 1005, 2001, 2002, 2003}},
        {"unhandled", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 0; }, false, {1005, 2002}},
        {"handled", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; }, false, {1001, 1002, 1003, 2001, 2003}},
        {"new days only", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = -1; }, false, {2001, 2002, 2003}},
        {"result kinds 0 and 2 with the second result",
         [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; r.m_nResultKinds = 5; }, true, {1001, 1003, 2001}},
        {"result kind 1, the second result", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; r.m_nResultKinds = 2; },
         true, {1002, 2003}},
        {"result kind 2 without the second result", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; r.m_nResultKinds = 4; },
         false, {1003}},
        {"wrong events", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; r.m_nRightEvent = 0; }, false, {1002, 2003}},
        {"one user", [](META_SEARCH_PARM& r) { r.m_nUserID = 7; }, false, {1001, 1003, 1005, 2001}},
        {"event rules", [](META_SEARCH_PARM& r) { r.m_vecEventIDs = {41, 100003}; }, false, {1002, 2003}},
        {"one camera", [](META_SEARCH_PARM& r) { r.m_vecDevices = {seed->Camera(13)}; }, false, {1003}},
        {"class of one group", [](META_SEARCH_PARM& r) { r.m_nHistoryMode = 1; r.m_listClassIDs = {2001}; }, false,
         {1001, 1002, 2001}},
        {"unfilled request", [](META_SEARCH_PARM& r) { r.m_stStart = SystemTime{}; }, false, {}},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM request = Request(2);
        c.adjust(request);
        EXPECT_EQ(MetaIDs(Search(request, nullptr, c.secondResult)), c.expected) << c.name;
    }
}

TEST_F(QelMetaSearcherActionHistoryTest, ResultsCarryTheirDetails)
{
    META_SEARCH_PARM request = Request(2);
    request.m_bWithThumbnail = 1;
    request.m_vecEventIDs = {31, 41, 51, 100003};
    const Results results = Search(request);
    ASSERT_EQ(MetaIDs(results), (IDs{1001, 1002, 1003, 1005, 2001, 2002, 2003}));

    const ACTION_HISTORY_RESULT& handled = *Find(results, 1001);
    EXPECT_EQ(handled.m_nQelKey, kServerKey);
    EXPECT_EQ(handled.m_nQelDeviceID, 101);
    EXPECT_EQ(handled.m_stDetected.wHour, 9);
    EXPECT_EQ(handled.m_stDetected.wMilliseconds, 123);
    EXPECT_EQ(handled.m_nSubMilliseconds, 1);
    EXPECT_EQ(handled.m_stAdded.wMinute, 5);
    EXPECT_EQ(handled.m_strThumbnail, "thumb-901");
    EXPECT_EQ(handled.m_strCameraName, "Gate");
    EXPECT_EQ(handled.m_strCameraAddress, "10.0.0.11");
    EXPECT_EQ(handled.m_nEventID, 51);
    EXPECT_EQ(handled.m_strClassList, "21");
    EXPECT_EQ(handled.m_nClassID, 21);
    EXPECT_EQ(handled.m_nUserID, 7);
    EXPECT_EQ(handled.m_bRightEvent, 1);
    EXPECT_EQ(handled.m_nResultKind, 0);
    EXPECT_EQ(handled.m_strDescription, "checked");
    EXPECT_EQ(handled.m_nAutoBroadcastCount, 2);
    EXPECT_EQ(handled.m_nManualBroadcasted, 1);

    const ACTION_HISTORY_RESULT& water = *Find(results, 1002);
    EXPECT_EQ(water.m_nWLRegion, 2);
    EXPECT_EQ(water.m_nWLStage, 1);
    EXPECT_EQ(water.m_nWLLevel, 80);
    EXPECT_EQ(water.m_nWLEvent, 1);
    EXPECT_EQ(water.m_stDetected.wMilliseconds, 5);

    const ACTION_HISTORY_RESULT& region = *Find(results, 1003);
    EXPECT_EQ(region.m_nROINo, 4);
    EXPECT_EQ(region.m_nROICount, 12);
    EXPECT_EQ(region.m_nResultKind, 2);
    EXPECT_EQ(region.m_strCameraName, "Lobby");

    const ACTION_HISTORY_RESULT& unhandled = *Find(results, 1005);
    EXPECT_EQ(unhandled.m_nUserID, -1);
    EXPECT_EQ(unhandled.m_nProcessed, 0);
    EXPECT_EQ(unhandled.m_nEventID, 51);
    EXPECT_EQ(unhandled.m_strThumbnail, "thumb-901");
    EXPECT_EQ(unhandled.m_stDetected.wMilliseconds, 2);
    EXPECT_EQ(unhandled.m_nSubMilliseconds, 3);

    const ACTION_HISTORY_RESULT& fresh = *Find(results, 2001);
    EXPECT_EQ(fresh.m_stDetected.wMilliseconds, 456);
    EXPECT_EQ(fresh.m_nSubMilliseconds, 7);
    EXPECT_EQ(fresh.m_strThumbnail, "thumb-911");
    EXPECT_EQ(fresh.m_nProcessed, 1);
    EXPECT_EQ(Find(results, 2003)->m_nEventID, 100003);
}

TEST_F(QelMetaSearcherActionHistoryTest, QueriesFollowTheDaysAndModes)
{
    std::vector<SentQuery> queries;
    META_SEARCH_PARM request = Request(2);
    request.m_nUserID = 7;
    Search(request, &queries);
    // 2020-10-04 has no action table: nothing is asked of it.
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].table, "TBL_QelEventActionHistory");
    EXPECT_EQ(queries[0].sql, "SELECT * FROM TBL_QelEventActionHistory_20201005 WHERE UserID = '7' AND QelDeviceID "
                              "IN(101,102,103) ORDER BY DateTimeDetected, QelEventActionHistoryID");
    EXPECT_EQ(queries[1].table, "TBL_QelMeta");
    EXPECT_EQ(queries[1].sql, "SELECT * FROM TBL_QelMeta_20201005 WHERE IsAlarm = 1 AND QelDeviceID IN(101,102,103) AND "
                              "IsProcessed = 0 ORDER BY DateTimeDetected ASC");
    EXPECT_EQ(queries[2].sql, "SELECT * FROM TBL_QelEventActionHistory_20201006 WHERE UserID = '7' AND QelDeviceID "
                              "IN(101,102,103) ORDER BY DateTimeDetected, QelEventActionHistoryID");

    request = Request(0);
    request.m_bIDColumnsOnly = 1;
    request.m_stStart = tablestest::MakeTime(2020, 10, 5, 8, 0, 0);
    request.m_vecEventIDs = {51};
    const Results results = Search(request, &queries);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].sql, "SELECT QelMetaID, QelDeviceID, QelIntelligentEventID  FROM TBL_QelMeta_20201005 WHERE "
                              "DateTimeDetected >= '2020-10-05 08:00:00' AND DateTimeDetected <= '2020-10-05 23:59:59' "
                              "AND IsAlarm = 1 AND QelDeviceID IN(101,102,103) AND IsProcessed = 0 AND "
                              "QelIntelligentEventID IN(51)");
    EXPECT_EQ(queries[1].sql, "SELECT * FROM TBL_QelEventActionHistory_20201006 WHERE IsProcessed = '0' AND QelDeviceID "
                              "IN(101,102,103) AND QelIntelligentEventID IN(51) ORDER BY DateTimeDetected, "
                              "QelEventActionHistoryID");
    EXPECT_EQ(MetaIDs(results), (IDs{1005, 2002}));

    request = Request(1);
    request.m_nRightEvent = 1;
    request.m_nResultKinds = 1;
    Search(request, &queries);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].sql, "SELECT * FROM TBL_QelEventActionHistory_20201006 WHERE IsProcessed = '1' AND QelDeviceID "
                              "IN(101,102,103) AND (AlarmResult=1 AND IsRightEvent=1) ORDER BY DateTimeDetected, "
                              "QelEventActionHistoryID");
}

namespace actionsearchtest {

// A window is told once that results wait, when the first of them is found, and again only after it took them.
TEST_F(QelMetaSearcherActionHistoryTest, TheWaitingResultsAreAnnouncedOncePerTake)
{
    CQelMetaSearcherEventActionHistory searcher;
    std::atomic<int> told{0};
    searcher.SetResultsWaitingObserver([&] { ++told; });
    searcher.Open(seed.get());
    for (const int mode : {2, 0}) {
        told = 0;
        ASSERT_TRUE(searcher.AddSearch(Request(mode)));
        ASSERT_TRUE(WaitIdle(searcher));
        std::vector<CQelMetaSearcherEventActionHistory::ResultPtr> results;
        searcher.TakeResults(results);
        EXPECT_FALSE(results.empty()) << mode;
        EXPECT_EQ(told, 1) << "history mode " << mode << ", " << results.size() << " results";
    }
    searcher.CloseAndClear();
}

}  // namespace actionsearchtest
