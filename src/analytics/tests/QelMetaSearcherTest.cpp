// The search request's selection and conditions, the searcher base's queue over a storage stand-in, the
// playback searcher's day index, and the time and table-name helpers.
#include "analytics/search/QelMetaSearcher.h"
#include "analytics/search/QelMetaSearcherPlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <utility>

namespace {

class StorageStandIn : public IQelMetaStorage {
public:
    bool IsDateInfoLoaded() const override { return loaded; }
    std::map<int32_t, int32_t> GetDateInfo(int family) const override { return family == 0 ? events : actions; }
    // One adapter (not opened) for a database when `withDatabase`, none otherwise.
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override
    {
        ++made;
        std::map<QelStorageKey, DataAdapterPtr> adapters;
        if (withDatabase) {
            adapters[MakeQelStorageKey(0, 1)] = CreateDataAdapter("");
        }
        return adapters;
    }
    uint64_t GetGeneration() const override { return generation; }
    std::atomic<bool> loaded{false};
    std::map<int32_t, int32_t> events;
    std::map<int32_t, int32_t> actions;
    bool withDatabase = false;
    std::atomic<uint64_t> generation{0};
    int made = 0;
};

// A searcher whose thread does nothing, to look at the base's queue and helpers.
class IdleSearcher : public CQelMetaSearcherBase {
public:
    using CQelMetaSearcherBase::PopSearch;
};

std::vector<int32_t> ClassesOf(const std::vector<VARObject>& objects)
{
    std::vector<int32_t> ids;
    for (const VARObject& object : objects) {
        ids.push_back(object.m_vecClasses[0].m_nClassID);
        EXPECT_EQ(object.m_vecClasses[0].m_fScore, 1.0f);
    }
    return ids;
}

}  // namespace

TEST(QelMetaSearcherTest, TimeKeysAndDetectedTimes)
{
    EXPECT_EQ(MakeTimeKey("2020-10-08 12:34:56", 7890123), "20201008123456789_123");
    EXPECT_EQ(MakeTimeKey("2020-10-08 12:34:56", 0), "20201008123456000_0");
    const SystemTime t = ParseDetectedTime("2020-10-08 12:34:56", 7890123);
    EXPECT_EQ(t.wYear, 2020);
    EXPECT_EQ(t.wMonth, 10);
    EXPECT_EQ(t.wDay, 8);
    EXPECT_EQ(t.wHour, 12);
    EXPECT_EQ(t.wMinute, 34);
    EXPECT_EQ(t.wSecond, 56);
    EXPECT_EQ(t.wMilliseconds, 789);
    const SystemTime shortText = ParseDetectedTime("2020-10-08", 5000000);
    EXPECT_EQ(shortText.wYear, 0);
    EXPECT_EQ(shortText.wMilliseconds, 500);
    SystemTime later = t;
    later.wMinute = 35;
    EXPECT_EQ(DiffSeconds(later, t), 60);
    EXPECT_EQ(DiffSeconds(t, later), -60);
    EXPECT_EQ(DiffSeconds(SystemTime{}, SystemTime{}), 0);
}

TEST(QelMetaSearcherTest, StorageKeysKeepBothPartsAndTheirOrder)
{
    const std::pair<int32_t, int32_t> pairs[] = {{0, 0},     {0, 1},         {1, 1},         {1, 65535}, {1, 65536},
                                                 {1, 70000}, {2, 0},         {2, 2147483647}, {32767, 5},
                                                 {70000, 3}, {2147483647, 2147483647}};
    for (size_t i = 0; i < std::size(pairs); ++i) {
        const auto [store, database] = pairs[i];
        const QelStorageKey key = MakeQelStorageKey(store, database);
        EXPECT_EQ(QelStorageStoreKey(key), store) << store << "/" << database;
        EXPECT_EQ(QelStorageDatabaseID(key), database) << store << "/" << database;
        if (i > 0) {
            EXPECT_LT(MakeQelStorageKey(pairs[i - 1].first, pairs[i - 1].second), key) << store << "/" << database;
        }
    }
}

TEST(QelMetaSearcherTest, TableSuffixFollowsDayLayout)
{
    StorageStandIn storage;
    storage.loaded = true;
    storage.events = {{20201008, 1}, {20201009, 0}};
    IdleSearcher searcher;
    searcher.Open(&storage);
    searcher.RefreshDateInfo(0);
    SystemTime t{};
    t.wYear = 2020;
    t.wMonth = 10;
    t.wDay = 8;
    t.wHour = 9;
    t.wMinute = 15;
    EXPECT_EQ(searcher.MakeTableSuffix(t, false), "20201008_09");
    EXPECT_EQ(searcher.MakeTableSuffix(t, true), "20201008");
    t.wDay = 9;
    EXPECT_EQ(searcher.MakeTableSuffix(t, false), "20201009");
    EXPECT_TRUE(searcher.HasRecordedDay(t));
    t.wDay = 10;  // missing: counts as hour tables
    EXPECT_EQ(searcher.MakeTableSuffix(t, false), "20201010_09");
    EXPECT_FALSE(searcher.HasRecordedDay(t));
    searcher.Close();
}

TEST(QelMetaSearcherTest, QueueWaitsForDayIndex)
{
    StorageStandIn storage;
    IdleSearcher searcher;
    searcher.Open(&storage);
    META_SEARCH_PARM request;
    EXPECT_FALSE(searcher.AddSearch(request));
    EXPECT_EQ(searcher.GetSearchCount(), 0);
    storage.loaded = true;
    for (int kind : {0, 1, 3}) {
        request.m_nSearchKind = kind;
        EXPECT_TRUE(searcher.AddSearch(request));
    }
    EXPECT_EQ(searcher.GetSearchCount(), 3);
    META_SEARCH_PARM taken;
    // No database opens: the oldest request is taken and dropped.
    EXPECT_FALSE(searcher.PopSearch(taken));
    EXPECT_EQ(taken.m_nSearchKind, 0);
    EXPECT_EQ(searcher.GetSearchCount(), 2);
    searcher.ClearSearches();
    EXPECT_EQ(searcher.GetSearchCount(), 0);
    searcher.Close();
}

// A searcher keeps its adapters from one search to the next, until the storage's databases change.
TEST(QelMetaSearcherTest, AdaptersAreMadeAgainOnlyWhenTheDatabasesChanged)
{
    StorageStandIn storage;
    storage.loaded = true;
    storage.withDatabase = true;
    IdleSearcher searcher;
    searcher.Open(&storage);
    META_SEARCH_PARM taken;
    const uint64_t generations[] = {0, 0, 1, 1, 2};
    const int made[] = {1, 1, 2, 2, 3};
    for (size_t i = 0; i < std::size(generations); ++i) {
        storage.generation = generations[i];
        ASSERT_TRUE(searcher.AddSearch(META_SEARCH_PARM()));
        EXPECT_TRUE(searcher.PopSearch(taken)) << i;
        EXPECT_EQ(storage.made, made[i]) << i;
    }
    searcher.Close();
}

// The playback searcher keeps its day index for the day, but reads it again as soon as the databases behind the
// storage changed (the analytics database moved): a day stored only in the new database is found, with its
// table layout, at the next request.
TEST(QelMetaSearcherTest, ThePlaybackSearcherReadsTheDayIndexAgainWhenTheDatabasesChanged)
{
    StorageStandIn storage;
    storage.loaded = true;
    storage.events = {{20201008, 0}};
    CQelMetaSearcherPlay searcher;
    ASSERT_TRUE(searcher.Open(&storage));
    SystemTime moved{};
    moved.wYear = 2020;
    moved.wMonth = 10;
    moved.wDay = 10;
    ASSERT_TRUE(searcher.AddSearch(META_SEARCH_PARM()));
    EXPECT_FALSE(searcher.HasRecordedDay(moved));

    storage.events = {{20201010, 0}};
    storage.generation = 1;
    ASSERT_TRUE(searcher.AddSearch(META_SEARCH_PARM()));
    EXPECT_TRUE(searcher.HasRecordedDay(moved));
    EXPECT_EQ(searcher.MakeTableSuffix(moved, false), "20201010");
    EXPECT_TRUE(searcher.Close());
}

TEST(QelMetaSearcherTest, ObjectsFromClassList)
{
    IdleSearcher searcher;
    META_SEARCH_PARM request;
    request.m_listClassIDs = {2, 21};
    EXPECT_EQ(ClassesOf(searcher.MakeObjectsFromClassList(request, "1,2,21,-5")), (std::vector<int32_t>{2, 21}));
    // An ID past int is none of the selected ones, not one wrapped onto them.
    EXPECT_TRUE(searcher.MakeObjectsFromClassList(request, "4294967298,4294967317").empty());
    request.m_nClassMatchMode = 1;
    EXPECT_EQ(ClassesOf(searcher.MakeObjectsFromClassList(request, "7,21")), (std::vector<int32_t>{2, 21}));
    EXPECT_TRUE(searcher.MakeObjectsFromClassList(request, "7,8").empty());
    request.m_nClassMatchMode = 2;
    EXPECT_TRUE(searcher.MakeObjectsFromClassList(request, "2").empty());
    // IDs of 100 or more are found in the list.
    META_SEARCH_PARM wide;
    wide.m_listClassIDs = {2001, 3};
    EXPECT_TRUE(wide.HasClass(2001));
    EXPECT_FALSE(wide.HasClass(2002));
    EXPECT_TRUE(wide.IsAnyClassSelected("5,3"));
    EXPECT_FALSE(wide.IsAnyClassSelected("5,4294967299"));
    EXPECT_EQ(wide.BuildClassIdList(), "2001,3");
}

TEST(QelMetaSearcherTest, ResultConditions)
{
    struct Case {
        int history;
        int rightEvent;
        int kinds;
        const char* condition;
    };
    const Case cases[] = {
        {0, -2, 1, ""},
        {1, -2, 1, "(AlarmResult=1 AND IsRightEvent=1)"},
        {1, -2, 2, "(AlarmResult=1 AND IsRightEvent=0)"},
        {1, -2, 3, "AlarmResult=1"},
        {1, -2, 4, "AlarmResult=0"},
        {1, -2, 5, "((AlarmResult=1 AND IsRightEvent=1) OR (AlarmResult=0))"},
        {1, -2, 6, "((AlarmResult=1 AND IsRightEvent=0) OR (AlarmResult=0))"},
        {1, -2, 7, ""},
        {1, 0, 0, "IsRightEvent=0"},
        {1, 1, 5, "IsRightEvent=1"},
        {1, -1, 5, ""},
        {1, -1, 1, "AlarmResult=1"},
        {1, 0, 1, "(AlarmResult=1 AND IsRightEvent=0)"},
        {1, 1, 1, "(AlarmResult=1 AND IsRightEvent=1)"},
        {1, -1, 4, "AlarmResult=0"},
        {1, 0, 4, "(AlarmResult=0 AND IsRightEvent=0)"},
        {1, 1, 4, "(AlarmResult=0 AND IsRightEvent=1)"},
    };
    for (const Case& c : cases) {
        META_SEARCH_PARM request;
        request.m_nHistoryMode = c.history;
        request.m_nRightEvent = c.rightEvent;
        request.m_nResultKinds = c.kinds;
        EXPECT_EQ(request.BuildAlarmResultCondition(), c.condition) << c.history << " " << c.rightEvent << " " << c.kinds;
    }
}
