// The records the analytics servers write, without a database: per-day copy names, the filtered class map,
// object boxes, the event-action history's defaults and stamps, object counts and the statistics rows.
#include "TablesTestSupport.h"

#include "core/DateTime.h"
#include "entity/EntityFactory.h"
#include "tables/analytics/QelDayTable.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/analytics/TBLQelMetaObjectEvent.h"
#include "tables/analytics/TBLQelObjectCount.h"
#include "tables/analytics/TBLQelThumbnail.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using tablestest::ColumnText;
using tablestest::MakeRecord;

TEST(AnalyticsRecord, DayTableNamesComeFromTheDetectionTime)
{
    struct Case {
        const char* detected;
        const char* meta;
    };
    const Case cases[] = {
        {"2020-10-08 13:05:07", "TBL_QelMeta_20201008"},
        {"2020-1-8 1:2:3", "TBL_QelMeta_20200108"},
        {"2020-10-08 13:05:07.250", "TBL_QelMeta_20201008"},
        {"2020-10-08 23:59:59", "TBL_QelMeta_20201008"},
        {"", "TBL_QelMeta"},
        {"2020-10-08", "TBL_QelMeta"},
        {"2020/10/08 13:05:07", "TBL_QelMeta"},
    };
    for (const Case& c : cases) {
        CTBLQelMeta meta;
        meta.SetDateTimeDetected(c.detected);
        EXPECT_EQ(meta.GetDayTableName(), c.meta) << c.detected;
        CTBLQelEventActionHistory history;
        history.SetDateTimeDetected(c.detected);
        const std::string expected = std::string(c.meta) == "TBL_QelMeta"
                                         ? "TBL_QelEventActionHistory"
                                         : "TBL_QelEventActionHistory" + std::string(c.meta).substr(11);
        EXPECT_EQ(history.GetDayTableName(), expected) << c.detected;
    }
    SystemTime day{};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 5;
    EXPECT_EQ(CQelDayTable::MakeName("TBL_QelThumbnail", day), "TBL_QelThumbnail_20240305");
    EXPECT_EQ(CQelDayTable::MakeHourName("TBL_QelMeta", day, 7), "TBL_QelMeta_20240305_07");
}

TEST(AnalyticsRecord, OnlyBaseNamesWithEightDigitsOfACalendarDayAreCopies)
{
    struct Case {
        const char* name;
        bool copy;
        int day;   // YYYYMMDD
        int hour;  // -1 for a whole day
    };
    const Case cases[] = {
        {"TBL_QelMeta_20201008", true, 20201008, -1},
        {"TBL_QelMeta_20201008_13", true, 20201008, 13},
        {"TBL_QelMeta_20201008_00", true, 20201008, 0},
        {"TBL_QelMeta_20240229", true, 20240229, -1},
        {"TBL_QelMeta", false, 0, 0},
        {"TBL_QelMeta_", false, 0, 0},
        {"TBL_QelMeta_2020108", false, 0, 0},
        {"TBL_QelMeta_202010081", false, 0, 0},
        {"TBL_QelMeta_2020100x", false, 0, 0},
        {"TBL_QelMeta_20201308", false, 0, 0},
        {"TBL_QelMeta_20230229", false, 0, 0},
        {"TBL_QelMeta_20201008_24", false, 0, 0},
        {"TBL_QelMeta_20201008_7", false, 0, 0},
        {"TBL_QelMeta_20201008_07x", false, 0, 0},
        {"TBL_QelMeta_20201008; DROP TABLE TBL_Qel", false, 0, 0},
        {"TBL_QelMetaObject_20201008", false, 0, 0},
        {"tbl_qelmeta_20201008", false, 0, 0},
        {"TBL_QelMeta_+2020108", false, 0, 0},
        {"TBL_QelMeta_18991231", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::optional<CQelDayTable::Day> day = CQelDayTable::ParseName(c.name, "TBL_QelMeta");
        ASSERT_EQ(day.has_value(), c.copy) << c.name;
        if (day) {
            EXPECT_EQ(day->date.wYear * 10000 + day->date.wMonth * 100 + day->date.wDay, c.day) << c.name;
            EXPECT_EQ(day->hour, c.hour) << c.name;
        }
    }
    EXPECT_TRUE(CQelDayTable::ParseName("TBL_QelMetaObject_20201008", "TBL_QelMetaObject").has_value());
    EXPECT_FALSE(CQelDayTable::ParseName("TBL_QelMeta_20201008", "").has_value());
}

TEST(AnalyticsRecord, FilteredClassesReadAsKeyValueItems)
{
    struct Case {
        const char* text;
        std::map<std::string, std::string> items;
    };
    const Case cases[] = {
        {"A=1&B=x,y", {{"A", "1"}, {"B", "x,y"}}},
        {"A=1&A=2", {{"A", "2"}}},
        {"A=&B=1", {{"B", "1"}}},
        {"A=1=2&B=3", {{"B", "3"}}},
        {"&&A=1&&", {{"A", "1"}}},
        {"WL=3|4&CWD=1", {{"CWD", "1"}, {"WL", "3|4"}}},
        {"no equals", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        CTBLQelMeta meta;
        meta.SetClassListEventFiltered(c.text);
        EXPECT_EQ(meta.GetClassListEventFilteredMap(), c.items) << c.text;
    }
    CTBLQelMeta meta;
    meta.SetClassListEventFiltered("a=1&A=2");
    const auto items = meta.GetClassListEventFilteredMap();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.begin()->first, "A");  // byte order
}

TEST(AnalyticsRecord, BoundingBoxesFillWhatTheTextGives)
{
    using Box = CTBLQelMetaObjectEvent::Box;
    using Frame = CTBLQelMetaObjectEvent::FrameSize;
    struct Case {
        const char* text;
        Box box;
        Frame frame;
    };
    const Case cases[] = {
        {"10,20,110,220", {10, 20, 110, 220}, {1920, 1080}},
        {"10,20,110,220,1280,720", {10, 20, 110, 220}, {1280, 720}},
        {"10,20,110", {0, 0, 0, 0}, {1920, 1080}},
        {"10,,20,110,220", {10, 20, 110, 220}, {1920, 1080}},
        {"10,20,110,220,1280", {10, 20, 110, 220}, {1920, 1080}},
        {"10,20,x,220,640,480,9", {10, 20, 0, 220}, {640, 480}},
        {"", {0, 0, 0, 0}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        CTBLQelMetaObjectEvent object;
        object.SetBoundingBox(c.text);
        Box box;
        Frame frame{1920, 1080};
        object.ParseBoundingBox(box, frame);
        EXPECT_EQ(std::tie(box.left, box.top, box.right, box.bottom),
                  std::tie(c.box.left, c.box.top, c.box.right, c.box.bottom))
            << c.text;
        EXPECT_EQ(std::tie(frame.width, frame.height), std::tie(c.frame.width, c.frame.height)) << c.text;
    }
}

TEST(AnalyticsRecord, HistoryRowsStartRightAlarmedAndProcessed)
{
    tablestest::RegisterTables();
    CTBLQelEventActionHistory history;
    for (const char* column : {"IsRightEvent", "IsAlarm", "IsProcessed"}) {
        EXPECT_EQ(ColumnText(history, column), "1") << column;
    }
    EXPECT_EQ(ColumnText(history, "QelMetaID"), "0");
    // Present but empty gives 0; a copy without IsProcessed leaves it at 1.
    history.SetColumnValues(MakeRecord({{"isrightevent", ""}, {"isalarm", ""}}));
    EXPECT_EQ(history.GetIsRightEvent(), 0);
    EXPECT_EQ(history.GetIsAlarm(), 0);
    EXPECT_EQ(history.GetIsProcessed(), 1);

    // 64-bit ids are written and read back whole.
    history.SetColumnValues(MakeRecord({{"qelmetaid", "4294967296"}, {"qelthumbnailid", "9007199254740993"}}));
    EXPECT_EQ(history.GetQelMetaID(), INT64_C(4294967296));
    EXPECT_EQ(ColumnText(history, "QelThumbnailID"), "9007199254740993");

    const SystemTime before = GetLocalSystemTime();
    history.SetDateTimeAddedNow();
    const SystemTime after = GetLocalSystemTime();
    EXPECT_TRUE(history.IsColumnModified("DateTimeAdded"));
    const std::string added = history.GetDateTimeAdded();
    ASSERT_EQ(added.size(), 19u) << added;  // no milliseconds
    EXPECT_TRUE(added == FormatSystemTimeText(before, false) || added == FormatSystemTimeText(after, false))
        << added;
}

TEST(AnalyticsRecord, MetaKeysAreSixtyFourBits)
{
    CTBLQelMeta meta;
    EXPECT_TRUE(meta.HasInt64Key());
    meta.SetColumnValues(MakeRecord({{"qelmetaid", "4294967296"}}));
    EXPECT_EQ(ColumnText(meta, "QelMetaID"), "4294967296");
    EXPECT_EQ(meta.GetKey64(), INT64_C(4294967296));
    EXPECT_EQ(meta.GetKey(), 0);  // the 32-bit key sees the low half
    CTBLQelThumbnail thumbnail;
    thumbnail.SetKey64(INT64_C(5000000000));
    EXPECT_EQ(ColumnText(thumbnail, "QelThumbnailID"), "5000000000");
    EXPECT_EQ(thumbnail.GetTableName(), "TBL_QelThumbnail");
}

TEST(AnalyticsRecord, ObjectCountsKeepTotalsAndTexts)
{
    CTBLQelObjectCount count;
    count.MakeCountTexts();
    EXPECT_EQ(count.GetForwardObjectCountPerClass(), "");
    EXPECT_EQ(count.GetBackwardObjectCountPerClass(), "");

    count.SetClassCount(2, 3, 1);
    count.SetClassCount(2, 5, 0);  // replaces, the totals move by the difference
    int32_t forward = -1;
    int32_t backward = -1;
    count.GetTotalCounts(forward, backward);
    EXPECT_EQ(std::make_pair(forward, backward), std::make_pair(5, 0));
    EXPECT_EQ(count.GetTotalForwardCount(), 5);
    EXPECT_TRUE(count.IsColumnModified("TotalForwardCount"));

    count.SetClassCount(7, 1, 4);
    count.SetClassCount(5, 0, 4);
    count.SetClassCount(-3, -2, 6);  // negative: in the totals, not in the texts
    count.GetTotalCounts(forward, backward);
    EXPECT_EQ(std::make_pair(forward, backward), std::make_pair(4, 14));
    EXPECT_EQ(count.GetForwardObjectCountPerClass(), "");  // not before MakeCountTexts
    count.MakeCountTexts();
    EXPECT_EQ(count.GetForwardObjectCountPerClass(), "2|5,7|1");
    EXPECT_EQ(count.GetBackwardObjectCountPerClass(), "-3|6,5|4,7|4");

    count.GetClassCount(9, forward, backward);
    EXPECT_EQ(std::make_pair(forward, backward), std::make_pair(0, 0));
    count.GetClassCount(7, forward, backward);
    EXPECT_EQ(std::make_pair(forward, backward), std::make_pair(1, 4));

    // A copy keeps the classes; CopyColumnValues and a fill carry columns only.
    CTBLQelObjectCount copy(count);
    copy.SetForwardObjectCountPerClass("");
    copy.MakeCountTexts();
    EXPECT_EQ(copy.GetForwardObjectCountPerClass(), "2|5,7|1");
    CTBLQelObjectCount target;
    ASSERT_TRUE(count.CopyColumnValues(target));
    EXPECT_EQ(target.GetForwardObjectCountPerClass(), "2|5,7|1");
    target.MakeCountTexts();
    EXPECT_EQ(target.GetForwardObjectCountPerClass(), "");
    CTBLQelObjectCount loaded;
    loaded.SetColumnValues(MakeRecord({{"forwardobjectcountperclass", "1|5,3|2"}, {"totalforwardcount", "7"}}));
    loaded.GetTotalCounts(forward, backward);
    EXPECT_EQ(forward, 0);
    loaded.MakeCountTexts();
    EXPECT_EQ(loaded.GetForwardObjectCountPerClass(), "");

    count.SetQelLineCrossID(4);
    count.ResetCounts();
    count.GetTotalCounts(forward, backward);
    EXPECT_EQ(std::make_pair(forward, backward), std::make_pair(0, 0));
    EXPECT_EQ(count.GetTotalBackwardCount(), 0);
    EXPECT_EQ(count.GetBackwardObjectCountPerClass(), "");
    EXPECT_EQ(count.GetQelLineCrossID(), 4);
}

TEST(AnalyticsRecord, StatisticsTablesShareTheirColumnsButNotTheirKeys)
{
    tablestest::RegisterTables();
    const char* const tables[] = {"TBL_QelStatistics", "TBL_QelWeeklyStatistics", "TBL_QelMonthlyStatistics"};
    const char* const keys[] = {"qelstatisticsid", "qelweeklystatisticsid", "qelmonthlystatisticsid"};
    std::vector<std::string> tails;
    for (size_t i = 0; i < std::size(tables); ++i) {
        EntityPtr row = CreateEntity(tables[i]);
        ASSERT_NE(row, nullptr);
        row->SetColumnValues(MakeRecord({{"qelstatisticsid", "5"}, {"totalcount2", "8"}, {"eventid", "100001"}}));
        EXPECT_EQ(row->GetKey(), i == 0 ? 5 : 0) << tables[i];
        row->SetColumnValues(MakeRecord({{keys[i], "6"}}));
        EXPECT_EQ(row->GetKey(), 6) << tables[i];
        std::string tail;
        const std::vector<CColumnValue> values = row->GetColumnValues();
        ASSERT_EQ(values.size(), 22u);
        for (size_t c = 1; c < values.size(); ++c) {
            tail += values[c].GetName() + "=" + values[c].GetValue() + "/" + std::to_string(values[c].GetKind()) + " ";
        }
        tails.push_back(tail);
    }
    EXPECT_EQ(tails[0], tails[1]);
    EXPECT_EQ(tails[0], tails[2]);
}
