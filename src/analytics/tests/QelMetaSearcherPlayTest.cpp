// The playback searcher against MariaDB: stored detections and object rows of one second made into records
// (objects, colour and second-class filters, plates, water-level-only rows, events), a failing database left
// out, and event lookups named by number.
#include "analytics/search/QelMetaSearcherPlay.h"
#include "analytics/search/QelMetaStorageManager.h"
#include "core/StringCipher.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/analytics/TBLQelMetaObject.h"

#include "QelMetaSearchSeed.h"
#include "../../data/tests/DataTestSupport.h"
#include "../../tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::string DayTable(const std::string& create, const std::string& base, const std::string& name)
{
    std::string statement = create;
    statement.replace(statement.find("`" + base + "`"), base.size() + 2, "`" + name + "`");
    return statement;
}

SystemTime At(int hour, int minute, int second, int ms)
{
    SystemTime t{};
    t.wYear = 2020;
    t.wMonth = 10;
    t.wDay = 8;
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

// The lookup's result once it has run (generously waited for).
QelEventMetaResult WaitLookup(const CQelMetaSearcherPlay& searcher, uint64_t lookup)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!searcher.GetEventSearchResult(lookup).m_bDone && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return searcher.GetEventSearchResult(lookup);
}

std::vector<std::string> Plates(const CVAR& record)
{
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    std::vector<std::string> plates;
    for (const auto& object : objects) {
        plates.emplace_back(object.GetPlate());
    }
    return plates;
}

}  // namespace

TEST(QelMetaSearchRequest, SecondWindow)
{
    setenv("TZ", "UTC", 1);
    tzset();
    META_SEARCH_PARM request;
    request.SetSecondWindow(At(13, 45, 7, 120), false);
    EXPECT_EQ(request.m_stStart.wSecond, 7);
    EXPECT_EQ(request.m_stStart.wMilliseconds, 120);
    EXPECT_EQ(request.m_stEnd.wSecond, 7);
    EXPECT_EQ(request.m_stEnd.wMilliseconds, 999);
    request.SetSecondWindow(At(13, 45, 7, 120), true);
    EXPECT_EQ(request.m_stStart.wMilliseconds, 0);
    EXPECT_EQ(request.m_stEnd.wMinute, 45);
    EXPECT_EQ(request.m_stEnd.wMilliseconds, 999);
    // Before 1900 the conversion gives another day: the forward window ends with that day.
    SystemTime old = At(10, 0, 0, 5);
    old.wYear = 1800;
    request.SetSecondWindow(old, false);
    EXPECT_EQ(request.m_stEnd.wYear, 1800);
    EXPECT_EQ(request.m_stEnd.wHour, 23);
    EXPECT_EQ(request.m_stEnd.wSecond, 59);
}

TEST(QelMetaSearcherPlay, MakesRecordsOfOneSecondAndLooksUpEvents)
{
    setenv("TZ", "UTC", 1);
    tzset();
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    ASSERT_TRUE(config.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}}));
    ASSERT_TRUE(config.Insert("TBL_Camera", {{"no", "7"}, {"name", "Gate"}}));
    ASSERT_TRUE(config.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "7"},
                                                {"ChannelNo", "2"}}));

    datatest::TestDatabase analytics(datatest::Backend::MariaDB, server);
    ASSERT_TRUE(analytics.Open()) << analytics.Error();
    IDataAdapter& a = analytics.Adapter();
    ASSERT_TRUE(a.Execute(DayTable(CTBLQelMetaBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelMeta",
                                   "TBL_QelMeta_20201008_13")));
    std::string objects = DayTable(CTBLQelMetaObjectBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelMetaObject",
                                   "TBL_QelMetaObject_20201008_13");
    objects.replace(objects.find("PRIMARY KEY"), 11, "KEY");  // several object rows per detection
    ASSERT_TRUE(a.Execute(objects));
    ASSERT_TRUE(a.Execute(
        "INSERT INTO TBL_QelMeta_20201008_13 (QelMetaID, QelDeviceID, DateTimeDetected, SyncPoint, DetectionTrigger,"
        " BaseWidth, BaseHeight, ClassListEvent, ClassListEventFiltered) VALUES"
        " (1, 11, '2020-10-08 13:45:07', 1200003, 1, 1920, 1080, '1,,21,4294967297', ''),"
        " (2, 11, '2020-10-08 13:45:07', 5000001, 0, 1920, 1080, '', 'WL=1|2|30|1&X=y'),"
        " (3, 12, '2020-10-08 13:45:07', 100000, 1, 1920, 1080, '1', ''),"
        " (4, 11, '2020-10-08 13:45:08', 100000, 1, 1920, 1080, '1', '')"));
    ASSERT_TRUE(a.Execute(
        "INSERT INTO TBL_QelMetaObject_20201008_13 (QelMetaID, ObjectCount, ClassID, Rects, Top1Info, Top3Info) VALUES"
        " (1, 3, 1, '1|2|3|4,5|6|7|8,9|10|11|12', 'x|1|90|5|0|100|0,x|1|80|3|5|101|7,x|1|70|3|3|102|0', ''),"
        " (1, 2, 21, '20|20|60|40,70|20|110|40', 'x|21|95|0|0|200|0,x|21|60|0|0|201|0', 'ABC123|0,XYZ9|1'),"
        " (1, 3, 1, '1|1|2|2,3|3|4|4', 'x|1|50|0|0|300|0,x|1|50|0|0|301|0,x|1|50|0|0|302|0', '')"));

    auto addDatabase = [&](int id, const std::string& name) {
        return config.Insert("TBL_QelDatabase", {{"QelDatabaseID", std::to_string(id)}, {"DBName", name},
                                                 {"Address", server.address.host},
                                                 {"Port", std::to_string(server.address.port)},
                                                 {"LoginID", server.user},
                                                 {"Password", AriaEncryptString(server.password)}});
    };
    ASSERT_TRUE(addDatabase(1, analytics.Name()));
    // A second database with the hour's tables and no rows: it adds nothing.
    datatest::TestDatabase empty(datatest::Backend::MariaDB, server);
    ASSERT_TRUE(empty.Open()) << empty.Error();
    ASSERT_TRUE(addDatabase(2, empty.Name()));
    IDataAdapter& e = empty.Adapter();
    ASSERT_TRUE(e.Execute(DayTable(CTBLQelMetaBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelMeta",
                                   "TBL_QelMeta_20201008_13")));
    ASSERT_TRUE(e.Execute(objects));

    CQelMetaStorageManager storage;
    ASSERT_TRUE(storage.Open({{0, &config.Store()}}, false));
    qelsearchtest::GroupSink sink;
    CQelMetaSearcherPlay searcher;
    searcher.SetResultStore(&sink);
    ASSERT_TRUE(searcher.Open(&storage));

    META_SEARCH_PARM request;
    request.m_vecDevices.push_back({config.Store().GetStoreID(), 7, ""});
    request.m_listClassIDs = {1, 21};
    request.SetSecondWindow(At(13, 45, 7, 120), false);
    ASSERT_TRUE(searcher.AddSearch(request));
    auto group = sink.WaitGroup(0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->m_stStart.wMilliseconds, 120);
    EXPECT_EQ(group->m_stEnd.wMilliseconds, 999);
    ASSERT_EQ(group->m_listVAR.size(), 2u);

    const CVAR& first = *group->m_listVAR[0];
    EXPECT_EQ(first.GetTimeText(), "20201008134507120_3");
    EXPECT_EQ(first.m_stTime.wMilliseconds, 120);
    EXPECT_EQ(first.GetChannel(), 2);
    EXPECT_EQ(first.GetCameraName(), "Gate");
    EXPECT_EQ(first.m_nCameraID, 7);
    EXPECT_EQ(first.m_nQelDeviceID, 11);
    EXPECT_EQ(first.m_nQelID, 1);
    EXPECT_EQ(first.m_nSourceQelKey, config.Store().GetStoreID());
    EXPECT_EQ(first.GetWidth(), 1920);
    // 3 + 2 objects; the row whose count disagrees with its boxes adds none.
    EXPECT_EQ(Plates(first), (std::vector<std::string>{"", "", "", "ABC123", "XYZ9"}));
    std::vector<VARObject> made;
    first.GetObjects(made);
    EXPECT_EQ(made[1].m_nTrackID, 101);
    EXPECT_EQ(made[1].m_nReID, 7);
    EXPECT_EQ(made[1].m_rcBox.right, 7);
    EXPECT_FLOAT_EQ(made[0].m_vecClasses[0].m_fScore, 0.9f);
    std::vector<VAREvent> events;
    first.GetEvents(events);
    // The ID past int in the class list is no class 1.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].m_nClassID, 1);
    EXPECT_EQ(events[1].m_nClassID, 21);

    // The water-level-only row still makes a record.
    const CVAR& second = *group->m_listVAR[1];
    std::vector<VARWaterLevel> levels;
    second.GetWaterLevels(levels);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].m_nRegion, 1);
    EXPECT_FLOAT_EQ(levels[0].m_fLevel, 30.0f);
    EXPECT_EQ(Plates(second).size(), 0u);

    // Colour 1 = 5 among class 1; plates as the second class, recognised ones only.
    META_SEARCH_PARM filtered = request;
    filtered.m_listClassIDs = {1};
    filtered.m_listExtraClassIDs = {21};
    filtered.m_nColorID1 = 5;
    filtered.m_bPlateFlagged = 1;
    ASSERT_TRUE(searcher.AddSearch(filtered));
    group = sink.WaitGroup(1);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->m_listVAR.size(), 2u);
    first.GetObjects(made);
    std::vector<VARObject> narrowed;
    group->m_listVAR[0]->GetObjects(narrowed);
    ASSERT_EQ(narrowed.size(), 3u);
    EXPECT_EQ(narrowed[0].m_nTrackID, 100);
    EXPECT_EQ(Plates(*group->m_listVAR[0]), (std::vector<std::string>{"", "", "XYZ9"}));
    group->m_listVAR[0]->GetEvents(events);
    ASSERT_EQ(events.size(), 1u);

    // Two lookups queued together: the later one has the rows, the earlier reads as dropped.
    const uint64_t early = searcher.QueueEventSearch({11, At(13, 45, 8, 0), 0});
    const uint64_t late = searcher.QueueEventSearch({11, At(13, 45, 7, 0), 0});
    const QelEventMetaResult found = WaitLookup(searcher, late);
    ASSERT_TRUE(found.m_bDone);
    EXPECT_TRUE(searcher.IsEventSearchDone());
    ASSERT_EQ(found.m_listMeta.size(), 1u);
    EXPECT_EQ(found.m_listMeta[0]->GetQelMetaID(), 1);
    EXPECT_EQ(found.m_listObjects.size(), 1u);
    const QelEventMetaResult dropped = searcher.GetEventSearchResult(early);
    EXPECT_TRUE(dropped.m_bDone && dropped.m_bDropped);

    // Objects that cannot be read drop the whole group, and so does one database whose metadata cannot be
    // read (at 14 the second has no table): the next group is that of the request at 15.
    ASSERT_TRUE(a.Execute("DROP TABLE TBL_QelMetaObject_20201008_13"));
    const auto hourTable = [](int hour) {
        return DayTable(CTBLQelMetaBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelMeta",
                        "TBL_QelMeta_20201008_" + std::to_string(hour));
    };
    ASSERT_TRUE(a.Execute(hourTable(14)));
    ASSERT_TRUE(a.Execute(hourTable(15)));
    ASSERT_TRUE(e.Execute(hourTable(15)));
    ASSERT_TRUE(searcher.AddSearch(request));
    for (int hour : {14, 15}) {
        META_SEARCH_PARM later = request;
        later.SetSecondWindow(At(hour, 0, 0, 0), false);
        ASSERT_TRUE(searcher.AddSearch(later));
    }
    group = sink.WaitGroup(2);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->m_stStart.wHour, 15);

    EXPECT_TRUE(searcher.Close());
}

TEST(QelMetaSearcherPlay, RefusesRequestsBeforeTheIndexLoads)
{
    CQelMetaStorageManager storage;  // never opened
    CQelMetaSearcherPlay searcher;
    ASSERT_TRUE(searcher.Open(&storage));
    META_SEARCH_PARM request;
    EXPECT_FALSE(searcher.AddSearch(request));
    EXPECT_TRUE(searcher.Close());
}

// A playback looks its event up before it asks for any second of overlays: the lookup reads the day's own table
// when the day is kept in one table, not an hour table that is not there.
TEST(QelMetaSearcherPlay, ALookupBeforeAnyRequestReadsADayKeptInOneTable)
{
    ZEM_REQUIRE_MARIADB(server);
    std::string error;
    auto seed = qelsearchtest::MetaSearchSeed::Create(server, error);
    ASSERT_TRUE(seed) << error;
    ASSERT_TRUE(seed->MakeCopies({"TBL_QelMeta", "TBL_QelMetaObject"}, "20201008"));
    seed->SetDays(0, {{20201008, 0}});
    ASSERT_TRUE(seed->Exec("INSERT INTO TBL_QelMeta_20201008 (QelMetaID, QelDeviceID, DateTimeDetected, SyncPoint,"
                           " DetectionTrigger, BaseWidth, BaseHeight, ClassListEvent, ClassListEventFiltered)"
                           " VALUES (5, 101, '2020-10-08 13:45:07', 0, 1, 1920, 1080, '21', '')"));
    ASSERT_TRUE(seed->Exec("INSERT INTO TBL_QelMetaObject_20201008 (QelMetaID, ObjectCount, ClassID, Rects, Top1Info,"
                           " Top3Info) VALUES (5, 1, 21, '20|20|60|40', 'x|21|95|0|0|200|0', 'ABC123|1')"));
    CQelMetaSearcherPlay searcher;
    ASSERT_TRUE(searcher.Open(seed.get()));
    const uint64_t lookup = searcher.QueueEventSearch({101, At(13, 45, 7, 0), 0});
    const QelEventMetaResult found = WaitLookup(searcher, lookup);
    ASSERT_TRUE(found.m_bDone);
    ASSERT_EQ(found.m_listMeta.size(), 1u);
    EXPECT_EQ(found.m_listMeta[0]->GetQelMetaID(), 5);
    EXPECT_EQ(found.m_listObjects.size(), 1u);
    EXPECT_TRUE(searcher.Close());
}
