// The event searcher against a real MariaDB analytics database: which records each kind of request returns,
// the slices and queries it sends, the repeat filters, the plate modes (operator texts matched as text, never
// run as SQL), faces by distance, and the maximum count.
#include "QelMetaSearchSeed.h"

#include "analytics/search/InsightFace.h"
#include "analytics/search/QelMetaSearcherEvent.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

using namespace qelsearchtest;

namespace eventsearchtest {

using Keys = std::vector<std::string>;

SystemTime At(int year, int month, int day, int hour, int minute, int second)
{
    return tablestest::MakeTime(year, month, day, hour, minute, second);
}

FaceFeature Feature(float first, float second)
{
    FaceFeature feature{};
    feature[0] = first;
    feature[1] = second;
    return feature;
}

std::string FeatureText(const FaceFeature& feature)
{
    std::string text;
    CInsightFace::FeatureMapToStr(feature, text);
    return text;
}

// 2020-10-08 is stored in day tables, 2020-10-09 per hour (the object events), 2020-10-07 holds
// 10001 events of one second; 2020-10-10 is not recorded.
void SeedEvents(MetaSearchSeed& s)
{
    ASSERT_TRUE(s.MakeCopies({"TBL_QelMeta", "TBL_QelMetaObject", "TBL_QelMetaColor", "TBL_QelMetaAdditional",
                              "TBL_QelThumbnail", "TBL_QelMetaObjectEvent"},
                             "20201008"));
    for (int hour = 0; hour < 24; ++hour) {
        ASSERT_TRUE(s.MakeCopies({"TBL_QelMetaObjectEvent"}, FormatText("20201009_%02d", hour)));
    }
    ASSERT_TRUE(s.MakeCopies({"TBL_QelMeta"}, "20201007"));
    s.SetDays(0, {{20201007, 0}, {20201008, 0}, {20201009, 1}});

    struct Meta {
        int64_t id;
        const char* time;
        int sync;
        int device;
        const char* classes;
        const char* filtered;
        int trigger;
        int triggerFiltered;
        int alarm;
        int64_t thumbnail;
    };
    const Meta metas[] = {
        {1, "2020-10-08 08:00:00", 1234567, 101, "2,21", "2", 1, 1, 0, 501},
        {2, "2020-10-08 09:15:30", 0, 102, "1,7", "", 1, 0, 0, 0},
        {3, "2020-10-08 12:34:56", 7890123, 103, "21", "21", 1, 1, 1, 0},
        {4, "2020-10-08 23:59:59", 0, 101, "2", "2", 0, 1, 0, 0},
        {5, "2020-10-08 20:00:00", 0, 101, "2", "", 1, 0, 0, 0},
    };
    for (const Meta& m : metas) {
        ASSERT_TRUE(s.Insert("TBL_QelMeta_20201008",
                             {{"QelMetaID", Num(m.id)}, {"QelDeviceID", Num(m.device)}, {"QelIntelligentEventID", "7"},
                              {"QelThumbnailID", Num(m.thumbnail)}, {"DateTimeDetected", m.time}, {"SyncPoint", Num(m.sync)},
                              {"DetectionTrigger", Num(m.trigger)}, {"DetectionTriggerFiltered", Num(m.triggerFiltered)},
                              {"BaseWidth", "1920"}, {"BaseHeight", "1080"}, {"ClassListEvent", m.classes},
                              {"ClassListEventFiltered", m.filtered}, {"IsAlarm", Num(m.alarm)}}));
    }
    ASSERT_TRUE(s.Insert("TBL_QelMetaObject_20201008", {{"QelMetaID", "1"}, {"ClassID", "2"}, {"Top1Info", "2|0|55,2|0|61"}}));
    ASSERT_TRUE(s.Insert("TBL_QelMetaObject_20201008", {{"QelMetaID", "3"}, {"ClassID", "21"}, {"Top1Info", "21|0|59"}}));
    ASSERT_TRUE(s.Insert("TBL_QelThumbnail_20201008", {{"QelThumbnailID", "501"}, {"Data", "thumb-501"}}));

    struct Color {
        const char* time;
        int device;
        int color1;
        int color2;
        const char* box;
    };
    const Color colors[] = {
        {"2020-10-08 10:00:00", 101, 3, 5, "10|20|30|40|640|480"}, {"2020-10-08 10:00:08", 101, 3, 5, "10|20|30|40|640|480"},
        {"2020-10-08 10:00:12", 101, 3, 5, "10|20|30|40|640|480"}, {"2020-10-08 10:00:05", 102, 3, 3, "1|2|3|4|320|240"},
        {"2020-10-08 10:00:20", 101, 4, 5, "10|20|30|40|640|480"}, {"2020-10-08 10:00:30", 101, 3, 5, "1|2|3|4"},
    };
    for (const Color& c : colors) {
        ASSERT_TRUE(s.Insert("TBL_QelMetaColor_20201008",
                             {{"QelDeviceID", Num(c.device)}, {"DateTimeDetected", c.time}, {"ClassID", "2"},
                              {"Confidence", "80"}, {"ColorID1", Num(c.color1)}, {"ColorID2", Num(c.color2)},
                              {"BoundingBox", c.box}}));
    }

    struct Additional {
        const char* time;
        int device;
        int type;
        const char* text;
        int flagged;
    };
    const std::string near = FeatureText(Feature(1.0f, 0.0f));
    const std::string close = FeatureText(Feature(1.0f, 1.03f));
    const std::string far = FeatureText(Feature(1.0f, 2.0f));
    const Additional additional[] = {
        {"2020-10-08 11:00:00", 101, 2, "12가3456", 1},
        {"2020-10-08 11:00:08", 101, 2, "12가3456", 0},
        {"2020-10-08 11:00:16", 101, 2, "12가3456", 0},
        {"2020-10-08 11:00:30", 101, 2, "12가3456", 0},
        {"2020-10-08 11:00:05", 103, 2, "12가3456", 0},
        {"2020-10-08 11:01:00", 101, 2, "O'Brien%_;", 0},
        {"2020-10-08 11:02:00", 101, 2, "O'BrienXY;", 0},
        {"2020-10-08 11:03:00", 101, 2, "34나5678", 0},
        {"2020-10-08 11:04:00", 102, 2, "12가3456", 0},
        {"2020-10-08 11:05:00", 103, 2, "1' OR '1'='1", 0},
        {"2020-10-08 11:10:00", 101, 1, near.c_str(), 0},
        {"2020-10-08 11:11:00", 101, 1, close.c_str(), 0},
        {"2020-10-08 11:12:00", 101, 1, far.c_str(), 0},
    };
    for (const Additional& a : additional) {
        ASSERT_TRUE(s.Insert("TBL_QelMetaAdditional_20201008",
                             {{"QelDeviceID", Num(a.device)}, {"DateTimeDetected", a.time}, {"AdditionalType", Num(a.type)},
                              {"AdditionalString", a.text}, {"AdditionalInteger", Num(a.flagged)},
                              {"AdditionalDetail1", "BBOX=1|2|3|4|1920|1080,CONFIDENCE=0.75"},
                              {"AdditionalDetail2", "OBJINF=3|0|0|100|80|9|1"}}));
    }

    struct ObjectEvent {
        const char* table;
        const char* time;
        int device;
        int classID;
        int confidence;
        const char* box;
    };
    const ObjectEvent objectEvents[] = {
        {"TBL_QelMetaObjectEvent_20201009_08", "2020-10-09 08:45:00", 101, 2, 70, "10,20,30,40"},
        {"TBL_QelMetaObjectEvent_20201009_08", "2020-10-09 08:15:00", 101, 2, 70, "10,20,30,40"},
        {"TBL_QelMetaObjectEvent_20201009_09", "2020-10-09 09:10:00", 101, 2, 50, "10,20,30,40,640,480"},
        {"TBL_QelMetaObjectEvent_20201009_10", "2020-10-09 10:05:00", 102, 21, 90, "1,1,2,2"},
        {"TBL_QelMetaObjectEvent_20201009_10", "2020-10-09 10:30:00", 101, 2, 90, "1,1,2,2"},
    };
    for (const ObjectEvent& o : objectEvents) {
        ASSERT_TRUE(s.Insert(o.table, {{"QelDeviceID", Num(o.device)}, {"DateTimeDetected", o.time},
                                       {"ClassID", Num(o.classID)}, {"Confidence", Num(o.confidence)},
                                       {"BoundingBox", o.box}}));
    }

    // 10001 events of one second: 0-9 in five places, the first 10001 numbers.
    ASSERT_TRUE(s.Exec("INSERT INTO TBL_QelMeta_20201007 (QelDeviceID, DateTimeDetected, SyncPoint, DetectionTrigger, "
                       "BaseWidth, BaseHeight, ClassListEvent) "
                       "SELECT 101, '2020-10-07 12:00:00', n, 1, 1920, 1080, '2' FROM ("
                       "SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d AS n FROM "
                       "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
                       "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) a, "
                       "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
                       "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) b, "
                       "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
                       "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) c, "
                       "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
                       "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) e, "
                       "(SELECT 0 d UNION ALL SELECT 1) f) numbers WHERE n < 10001"));
}

}  // namespace eventsearchtest

using namespace eventsearchtest;

class QelMetaSearcherEventTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() { seed.reset(); }

    void SetUp() override
    {
        ZEM_REQUIRE_MARIADB(server);
        if (!seed) {
            std::string error;
            seed = MetaSearchSeed::Create(server, error);
            ASSERT_TRUE(seed) << error;
            SeedEvents(*seed);
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    // A request over the cameras 11, 12 and 13 of the server.
    static META_SEARCH_PARM Request(int kind, const SystemTime& start, const SystemTime& end)
    {
        META_SEARCH_PARM request;
        request.m_nSearchKind = kind;
        request.m_stStart = start;
        request.m_stEnd = end;
        request.m_vecDevices = {seed->Camera(11), seed->Camera(12), seed->Camera(13)};
        return request;
    }

    static META_SEARCH_PARM WholeDay(int kind)
    {
        return Request(kind, At(2020, 10, 8, 0, 0, 0), At(2020, 10, 8, 23, 59, 59));
    }

    // Runs the request to its end: the records found, the queries sent.
    std::vector<std::shared_ptr<CVAR>> Search(const META_SEARCH_PARM& request, std::vector<SentQuery>* queries = nullptr,
                                              int32_t maxCount = CQelMetaSearcherEvent::kMaxCount)
    {
        CQelMetaSearcherEvent searcher;
        searcher.SetMaxCount(maxCount);
        return RunSearch(searcher, *seed, request, queries);
    }

    static std::vector<std::string> KeysOf(const std::vector<std::shared_ptr<CVAR>>& records)
    {
        std::vector<std::string> keys;
        for (const auto& record : records) {
            keys.push_back(record->GetTimeText() + "@" + std::to_string(record->m_nQelDeviceID));
        }
        return keys;
    }

    static std::unique_ptr<MetaSearchSeed> seed;
};

std::unique_ptr<MetaSearchSeed> QelMetaSearcherEventTest::seed;


// A table of requests and the records they must return, each named by time key and analytics device.
TEST_F(QelMetaSearcherEventTest, RequestsReturnExactlyTheMatchingRecords)
{
    struct Case {
        const char* name;
        std::function<void(META_SEARCH_PARM&)> adjust;
        Keys expected;
    };
    const Case cases[] = {
        {"events of class 2", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2}; },
         {"20201008080000123_4567@101", "20201008200000000_0@101"}},
        {"events of any class", [](META_SEARCH_PARM&) {},
         {"20201008080000123_4567@101", "20201008091530000_0@102", "20201008123456789_123@103",
          "20201008200000000_0@101"}},
        {"class 2 or 21 in mode 1", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2, 21}; r.m_nClassMatchMode = 1; },
         {"20201008080000123_4567@101", "20201008123456789_123@103", "20201008200000000_0@101"}},
        {"filtered events", [](META_SEARCH_PARM& r) { r.m_nSearchKind = 1; },
         {"20201008080000123_4567@101", "20201008123456789_123@103", "20201008235959000_0@101"}},
        {"one camera", [](META_SEARCH_PARM& r) { r.m_vecDevices = {seed->Camera(12)}; },
         {"20201008091530000_0@102"}},
        {"a camera of another store", [](META_SEARCH_PARM& r) { r.m_vecDevices[0].m_nStoreID += 1; r.m_vecDevices.resize(1); },
         {}},
        {"all devices", [](META_SEARCH_PARM& r) { r.m_vecDevices.clear(); r.m_bAllDevices = 1; r.m_listClassIDs = {21}; },
         {"20201008080000123_4567@101", "20201008123456789_123@103"}},
        {"time range", [](META_SEARCH_PARM& r) { r.m_stStart = At(2020, 10, 8, 9, 0, 0); r.m_stEnd = At(2020, 10, 8, 13, 0, 0); },
         {"20201008091530000_0@102", "20201008123456789_123@103"}},
        {"alarms only", [](META_SEARCH_PARM& r) { r.m_nAlarm = 1; }, {"20201008123456789_123@103"}},
        {"objects of at least 60 %", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2, 21}; r.m_nMinConfidence = 60; },
         {"20201008080000123_4567@101"}},
        {"objects of at least 55 %", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2, 21}; r.m_nMinConfidence = 55; },
         {"20201008080000123_4567@101", "20201008123456789_123@103"}},
        {"colour 1", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2}; r.m_nColorID1 = 3; },
         {"20201008100000000_0@101", "20201008100005000_0@102", "20201008100008000_0@101", "20201008100012000_0@101"}},
        {"colour 2 alone", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2}; r.m_nColorID2 = 3; },
         {"20201008100005000_0@102"}},
        {"colour repeats within 10 s", [](META_SEARCH_PARM& r) { r.m_listClassIDs = {2}; r.m_nColorID1 = 3; r.m_nRepeatSeconds = 10; },
         {"20201008100000000_0@101", "20201008100005000_0@102", "20201008100012000_0@101"}},
        {"unknown kind", [](META_SEARCH_PARM& r) { r.m_nSearchKind = 2; }, {}},
        {"unfilled request", [](META_SEARCH_PARM& r) { r.m_stStart = SystemTime{}; }, {}},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM request = WholeDay(0);
        c.adjust(request);
        EXPECT_EQ(KeysOf(Search(request)), c.expected) << c.name;
    }
}

TEST_F(QelMetaSearcherEventTest, PlatesAreMatchedAsTextInEveryMode)
{
    struct Case {
        const char* name;
        int mode;
        std::string text;
        int minLetters;
        int flagged;
        int repeat;
        Keys expected;
    };
    const Keys allOf12 = {"20201008110000000_0@101", "20201008110005000_0@103", "20201008110008000_0@101",
                          "20201008110016000_0@101", "20201008110030000_0@101"};
    const Case cases[] = {
        {"contains", 0, "가34", 0, 0, 0, allOf12},
        {"contains, flagged only", 0, "가34", 0, 1, 0, {"20201008110000000_0@101"}},
        {"contains, repeats within 10 s", 0, "가34", 0, 0, 10,
         {"20201008110000000_0@101", "20201008110005000_0@103", "20201008110030000_0@101"}},
        {"contains quote, percent and underscore", 0, "O'Brien%_;", 0, 0, 0, {"20201008110100000_0@101"}},
        {"contains an injection attempt", 0, "' OR '1'='1", 0, 0, 0, {"20201008110500000_0@103"}},
        {"contains nothing", 0, "", 0, 0, 0,
         {"20201008110000000_0@101", "20201008110005000_0@103", "20201008110008000_0@101", "20201008110016000_0@101",
          "20201008110030000_0@101", "20201008110100000_0@101", "20201008110200000_0@101", "20201008110300000_0@101",
          "20201008110500000_0@103"}},
        {"equals", 1, "O'Brien%_;", 0, 0, 0, {"20201008110100000_0@101"}},
        {"equals an injection attempt", 1, "1' OR '1'='1", 0, 0, 0, {"20201008110500000_0@103"}},
        {"wildcard star", 1, "O'Brien*", 0, 0, 0, {"20201008110100000_0@101", "20201008110200000_0@101"}},
        {"wildcard star after a literal percent", 1, "O'Brien%*", 0, 0, 0, {"20201008110100000_0@101"}},
        {"wildcard question marks", 1, "O'Brien??;", 0, 0, 0, {"20201008110100000_0@101", "20201008110200000_0@101"}},
        {"wildcard over Hangul", 1, "12?3456", 0, 0, 0, allOf12},
        {"matched letters", 2, "12가3457", 6, 0, 0, allOf12},
        {"matched letters of an injection attempt", 2, "1' OR '1'='1", 12, 0, 0, {"20201008110500000_0@103"}},
        {"no match option", 5, "12가3456", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM request = WholeDay(4);
        request.m_nPlateMatch = c.mode;
        request.m_strText = c.text;
        request.m_nMinMatchedLetters = c.minLetters;
        request.m_bPlateFlagged = c.flagged;
        request.m_nRepeatSeconds = c.repeat;
        EXPECT_EQ(KeysOf(Search(request)), c.expected) << c.name;
    }
    // The tables were not touched by any text.
    EXPECT_EQ(seed->Db().Count("TBL_QelMetaAdditional_20201008"), 13);
}

TEST_F(QelMetaSearcherEventTest, RecordsCarryTheRowsDetails)
{
    META_SEARCH_PARM request = WholeDay(0);
    request.m_listClassIDs = {2, 21};
    std::vector<std::shared_ptr<CVAR>> events = Search(request);
    ASSERT_EQ(events.size(), 3u);
    const CVAR& first = *events[0];
    EXPECT_EQ(first.m_nSourceQelKey, kServerKey);
    EXPECT_EQ(first.m_nQelID, 1);
    EXPECT_EQ(first.m_nQelDeviceID, 101);
    EXPECT_EQ(first.m_nCameraID, 11);
    EXPECT_EQ(first.GetCameraName(), "Gate");
    EXPECT_EQ(first.GetChannel(), 1);
    EXPECT_EQ(first.GetWidth(), 1920);
    EXPECT_EQ(first.GetHeight(), 1080);
    EXPECT_EQ(first.GetImage(), "thumb-501");
    EXPECT_EQ(first.m_nQelIntelligentEventID, 7);
    EXPECT_EQ(first.m_stTime.wHour, 8);
    EXPECT_EQ(first.m_stTime.wMilliseconds, 123);
    std::vector<VARObject> objects;
    first.GetObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 2);
    EXPECT_EQ(objects[1].m_vecClasses[0].m_nClassID, 21);
    EXPECT_EQ(events[1]->GetImage(), "");

    META_SEARCH_PARM plates = WholeDay(4);
    plates.m_nPlateMatch = 1;
    plates.m_strText = "12가3456";
    plates.m_vecDevices = {seed->Camera(11)};
    std::vector<std::shared_ptr<CVAR>> found = Search(plates);
    ASSERT_EQ(found.size(), 4u);
    found[0]->GetObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 21);
    EXPECT_EQ(objects[0].GetPlate(), "12가3456");
    EXPECT_EQ(objects[0].m_rcBox, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(objects[1].m_vecClasses[0].m_nClassID, 3);
    EXPECT_EQ(objects[1].m_rcBox, (RECT{0, 0, 100, 80}));
    EXPECT_EQ(found[0]->GetWidth(), 1920);

    META_SEARCH_PARM colours = WholeDay(0);
    colours.m_listClassIDs = {2};
    colours.m_nColorID2 = 3;
    found = Search(colours);
    ASSERT_EQ(found.size(), 1u);
    found[0]->GetObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].m_rcBox, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(found[0]->GetWidth(), 320);
    EXPECT_EQ(found[0]->GetChannel(), 2);
}

// The walk over a day stored in one table and a day stored per hour, with the queries each slice sends.
TEST_F(QelMetaSearcherEventTest, SlicesFollowTheStoredTables)
{
    META_SEARCH_PARM request = Request(0, At(2020, 10, 9, 8, 30, 0), At(2020, 10, 9, 10, 15, 0));
    request.m_listClassIDs = {2};
    request.m_vecDevices = {seed->Camera(11), seed->Camera(12)};
    std::vector<SentQuery> queries;
    std::vector<std::shared_ptr<CVAR>> found = Search(request, &queries);
    EXPECT_EQ(KeysOf(found), (Keys{"20201009084500000_0@101", "20201009091000000_0@101"}));
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].table, "TBL_QelMetaObjectEvent");
    EXPECT_EQ(queries[0].sql,
              "SELECT * FROM TBL_QelMetaObjectEvent_20201009_08 WHERE DateTimeDetected >= '2020-10-09 08:30:00' AND "
              "DateTimeDetected <= '2020-10-09 09:29:59' AND QelDeviceID IN(101,102) AND ClassID IN(2) ORDER BY "
              "DateTimeDetected");
    // A whole hour of an hour table needs no time condition.
    EXPECT_EQ(queries[1].sql, "SELECT * FROM TBL_QelMetaObjectEvent_20201009_09 WHERE QelDeviceID IN(101,102) AND "
                              "ClassID IN(2) ORDER BY DateTimeDetected");
    EXPECT_EQ(queries[2].sql,
              "SELECT * FROM TBL_QelMetaObjectEvent_20201009_10 WHERE DateTimeDetected >= '2020-10-09 10:00:00' AND "
              "DateTimeDetected <= '2020-10-09 10:15:00' AND QelDeviceID IN(101,102) AND ClassID IN(2) ORDER BY "
              "DateTimeDetected");
    ASSERT_EQ(found.size(), 2u);
    std::vector<VARObject> objects;
    found[0]->GetObjects(objects);
    EXPECT_EQ(found[0]->GetWidth(), 1920);
    EXPECT_EQ(objects.at(0).m_rcBox, (RECT{10, 20, 30, 40}));
    EXPECT_EQ(found[1]->GetWidth(), 640);
    EXPECT_EQ(found[1]->GetHeight(), 480);

    // From a day table into the hour tables of the next day and on into a day nobody recorded.
    request = Request(0, At(2020, 10, 8, 8, 30, 0), At(2020, 10, 10, 9, 0, 0));
    request.m_listClassIDs = {2};
    request.m_nMinConfidence = 60;
    request.m_nSearchKind = 0;
    found = Search(request, &queries);
    // One event query of the day table, the objects of its three events, then the 24 hour tables.
    ASSERT_EQ(queries.size(), 1u + 3u + 24u);
    EXPECT_EQ(queries[1].table, "TBL_QelMetaObject");
    EXPECT_EQ(queries[1].sql, "SELECT * FROM TBL_QelMetaObject_20201008 WHERE QelMetaID=2 AND ClassID IN(2)");
    EXPECT_EQ(queries[4].sql, "SELECT * FROM TBL_QelMetaObjectEvent_20201009_00 WHERE QelDeviceID IN(101,102,103) AND "
                              "ClassID IN(2) AND Confidence >= 60 ORDER BY DateTimeDetected");
    EXPECT_EQ(KeysOf(found),
              (Keys{"20201009081500000_0@101", "20201009084500000_0@101", "20201009103000000_0@101"}));
    EXPECT_EQ(queries[0].sql, "SELECT * FROM TBL_QelMeta_20201008 WHERE DateTimeDetected >= '2020-10-08 08:30:00' AND "
                              "DateTimeDetected <= '2020-10-09 08:29:59' AND QelDeviceID IN(101,102,103) AND "
                              "DetectionTrigger = 1 ORDER BY DateTimeDetected");
}

TEST_F(QelMetaSearcherEventTest, QueriesOfEachKindForAWholeDay)
{
    struct Case {
        int kind;
        int color1;
        std::string table;
        std::string sql;
    };
    const Case cases[] = {
        {0, 0, "TBL_QelMeta",
         "SELECT * FROM TBL_QelMeta_20201008 WHERE QelDeviceID IN(101,102,103) AND DetectionTrigger = 1 ORDER BY "
         "DateTimeDetected"},
        {1, 0, "TBL_QelMeta",
         "SELECT * FROM TBL_QelMeta_20201008 WHERE QelDeviceID IN(101,102,103) AND DetectionTriggerFiltered = 1 ORDER "
         "BY DateTimeDetected"},
        {0, 4, "TBL_QelMetaColor",
         "SELECT * FROM TBL_QelMetaColor_20201008 WHERE QelDeviceID IN(101,102,103) AND ClassID IN(2) AND ColorID1 = 4 "
         "ORDER BY DateTimeDetected"},
        {3, 0, "TBL_QelMetaAdditional",
         "SELECT * FROM TBL_QelMetaAdditional_20201008 WHERE AdditionalType = 1 AND QelDeviceID IN(101,102,103) ORDER "
         "BY DateTimeDetected"},
        {4, 0, "TBL_QelMetaAdditional",
         "SELECT * FROM TBL_QelMetaAdditional_20201008 WHERE AdditionalType = 2 AND QelDeviceID IN(101,103) AND "
         "AdditionalString = 'AB\\'C' ORDER BY DateTimeDetected"},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM request = WholeDay(c.kind);
        request.m_listClassIDs = {2};
        request.m_nColorID1 = c.color1;
        request.m_nPlateMatch = 1;
        request.m_strText = c.kind == 3 ? FeatureText(Feature(1.0f, 0.0f)) : "AB'C";
        std::vector<SentQuery> queries;
        Search(request, &queries);
        ASSERT_EQ(queries.size(), 1u) << c.sql;
        EXPECT_EQ(queries[0].table, c.table);
        EXPECT_EQ(queries[0].sql, c.sql);
    }
}

// Stored faces by the face library's distance (the program folder's library: Euclidean) to the request's face.
TEST_F(QelMetaSearcherEventTest, FacesAreAcceptedByTheFaceLibrarysDistance)
{
    ASSERT_TRUE(CInsightFace::GetInstance().IsReady()) << CInsightFace::GetLibraryPath();
    META_SEARCH_PARM request = WholeDay(3);
    request.m_strText = FeatureText(Feature(1.0f, 0.0f));
    const Keys near = {"20201008111000000_0@101"};
    const Keys nearAndClose = {"20201008111000000_0@101", "20201008111100000_0@101"};
    for (const auto& [level, expected] : {std::pair{0, near}, std::pair{1, nearAndClose}, std::pair{2, nearAndClose}}) {
        request.m_nFaceLevel = level;
        EXPECT_EQ(KeysOf(Search(request)), expected) << "level " << level;
    }
    std::vector<std::shared_ptr<CVAR>> found = Search(request);
    ASSERT_FALSE(found.empty());
    std::vector<VARObject> objects;
    found[0]->GetObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 2);
    EXPECT_EQ(objects[0].GetDetailKind(), VARObject::kFaceDetail);
    EXPECT_FLOAT_EQ(objects[0].GetFaceScore(), 0.75f);
    EXPECT_EQ(objects[0].GetFaceFeature(), request.m_strText);

    std::vector<SentQuery> queries;
    request.m_strText = "***";
    EXPECT_TRUE(Search(request, &queries).empty());
    EXPECT_TRUE(queries.empty());
}

// An installation without the face library: in a process whose program folder has none (a new process: its face
// object is made once), a face search is refused before anything is read, as every distance would read 0; the
// log says once that the library is not there, however many searches come.
TEST(QelMetaSearcherEventFaceDeathTest, WithoutTheFaceLibraryAFaceSearchIsRefused)
{
    ZEM_REQUIRE_MARIADB(server);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string log = GetDefaultLogger()->GetFilePath();
            const std::string installation = "/nonexistent/zem-face-search-" + std::to_string(getpid());
            CPathEnvironments::GetInstance().Init(installation + "/zem");
            std::string error;
            std::unique_ptr<MetaSearchSeed> seed = MetaSearchSeed::Create(server, error);
            META_SEARCH_PARM request;
            request.m_nSearchKind = 3;
            request.m_stStart = At(2020, 10, 8, 0, 0, 0);
            request.m_stEnd = At(2020, 10, 8, 23, 59, 59);
            request.m_strText = FeatureText(Feature(1.0f, 0.0f));
            size_t found = 0;
            size_t sent = 0;
            for (int search = 0; seed && search < 2; ++search) {
                request.m_vecDevices = {seed->Camera(11)};
                std::vector<SentQuery> queries;
                CQelMetaSearcherEvent searcher;
                found += RunSearch(searcher, *seed, request, &queries).size();
                sent += queries.size();
            }
            const size_t said = zemtest::LinesWith(log, installation + "/").size();
            std::fprintf(stderr, "seed %s, found %zu, queries %zu, library lines %zu\n", seed ? "made" : error.c_str(),
                         found, sent, said);
            const bool refused = seed && found == 0 && sent == 0 && said == 1;
            seed.reset();
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(QelMetaSearcherEventTest, OneSearchCollectsAtMostTheMaximum)
{
    META_SEARCH_PARM request = Request(0, At(2020, 10, 7, 0, 0, 0), At(2020, 10, 8, 23, 59, 59));
    std::vector<SentQuery> queries;
    std::vector<std::shared_ptr<CVAR>> found = Search(request, &queries);
    EXPECT_EQ(found.size(), 10000u);
    // The next day is not searched once the maximum is reached.
    EXPECT_EQ(queries.size(), 1u);
    for (const auto& record : found) {
        ASSERT_EQ(record->GetTimeText().rfind("2020100712000000", 0), 0u) << record->GetTimeText();
    }

    // The maximum also holds for events completed with their objects.
    request = WholeDay(0);
    request.m_listClassIDs = {2, 21};
    request.m_nMinConfidence = 55;
    EXPECT_EQ(Search(request, nullptr, 1).size(), 1u);
}

TEST_F(QelMetaSearcherEventTest, CancelBeforeTheSearchStartsLeavesTheSearcherIdle)
{
    CQelMetaSearcherEvent searcher;
    // Not opened: nothing takes the request.
    EXPECT_FALSE(searcher.AddSearch(WholeDay(0)));
    searcher.Open(seed.get());
    searcher.CancelSearches();
    EXPECT_TRUE(searcher.IsIdle());
    EXPECT_TRUE(searcher.AddSearch(WholeDay(0)));
    searcher.CancelSearches();
    EXPECT_TRUE(WaitIdle(searcher));
    searcher.CloseAndClear();
}
