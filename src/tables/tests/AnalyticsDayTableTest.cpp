// The per-day copies of the analytics data tables in a real database: rows of a copy load into the base
// table's class with 64-bit keys intact, a copy without IsProcessed still loads, names that are no copy never
// reach the database, and 64-bit keys stay whole through the store.
#include "TablesTestSupport.h"

#include "tables/analytics/QelDayTable.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "tables/analytics/TBLQelMeta.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

// Makes a copy of the table under another name from its CREATE statement, without the named column when one
// is given.
template <class Layer>
bool DayTableCreateCopy(TablesDatabase& db, Backend backend, const std::string& copy, const std::string& without = {})
{
    const SqlDialect dialect = backend == Backend::MariaDB ? SqlDialect::MariaDB : SqlDialect::SQLite;
    const char quote = backend == Backend::MariaDB ? '`' : '"';
    std::string statement = Layer::CreateStatement(dialect);
    const std::string name = quote + Layer::TableName() + quote;
    statement.replace(statement.find(name), name.size(), quote + copy + quote);
    if (!without.empty()) {
        std::istringstream lines(statement);
        std::string line;
        std::string kept;
        while (std::getline(lines, line)) {
            if (line.find(quote + without + quote) != std::string::npos) {
                continue;
            }
            if (!line.empty() && line[0] == ')' && kept.size() >= 2 && kept[kept.size() - 2] == ',') {
                kept.erase(kept.size() - 2, 1);  // the dropped column was the last one
            }
            kept += line + "\n";
        }
        statement = kept;
    }
    return db.Adapter().Execute(statement);
}

std::string DayTableGeneralLog()
{
    const char* path = std::getenv("ZEM_TEST_MARIADB_GENERAL_LOG");
    if (path == nullptr) {
        return {};
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

class AnalyticsDayTableTest : public ::testing::TestWithParam<Backend> {};

TEST_P(AnalyticsDayTableTest, RowsOfADayCopyLoadWithWholeKeys)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(DayTableCreateCopy<CTBLQelMetaBase>(db, GetParam(), "TBL_QelMeta_20201008"));
    ASSERT_TRUE(db.Insert("TBL_QelMeta_20201008", {{"QelMetaID", "4294967296"},
                                                   {"QelThumbnailID", "8589934593"},
                                                   {"DateTimeDetected", "2020-10-08 13:05:07"},
                                                   {"ClassListEventFiltered", "WL=1|2&CWD=3"},
                                                   {"IsProcessed", "0"}}));
    IDataAdapter& adapter = db.Adapter();
    EntityMap64 rows;
    ASSERT_TRUE(CQelDayTable::LoadRows(adapter, "TBL_QelMeta", "TBL_QelMeta_20201008", "", rows));
    ASSERT_EQ(rows.size(), 1u);
    auto meta = std::dynamic_pointer_cast<CTBLQelMeta>(rows.begin()->second);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(rows.begin()->first, INT64_C(4294967296));
    EXPECT_EQ(meta->GetQelMetaID(), INT64_C(4294967296));
    EXPECT_EQ(meta->GetQelThumbnailID(), INT64_C(8589934593));
    EXPECT_EQ(meta->GetTableName(), "TBL_QelMeta");
    EXPECT_EQ(meta->GetDayTableName(), "TBL_QelMeta_20201008");
    EXPECT_EQ(meta->GetClassListEventFilteredMap().at("WL"), "1|2");

    // A new row gets the next key after it, whole; the handled flag is written into the same copy.
    CTBLQelMeta added;
    added.SetDateTimeDetected("2020-10-08 14:00:00");
    ASSERT_TRUE(CQelDayTable::AddRow(adapter, added.GetDayTableName(), added));
    EXPECT_EQ(added.GetKey64(), INT64_C(4294967297));
    meta->SetIsProcessed(1);
    const std::vector<std::string> processed{"IsProcessed"};
    ASSERT_TRUE(CQelDayTable::UpdateRow(adapter, meta->GetDayTableName(), *meta, &processed));
    ASSERT_TRUE(CQelDayTable::LoadRows(adapter, "TBL_QelMeta", "TBL_QelMeta_20201008",
                                       "WHERE `QelMetaID` = 4294967296", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<CTBLQelMeta>(rows.begin()->second)->GetIsProcessed(), 1);
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM TBL_QelMeta_20201008 WHERE IsProcessed = 1"), "1");
}

TEST_P(AnalyticsDayTableTest, CopiesWithoutIsProcessedStillLoad)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(DayTableCreateCopy<CTBLQelMetaBase>(db, GetParam(), "TBL_QelMeta_20201009", "IsProcessed"));
    ASSERT_TRUE(DayTableCreateCopy<CTBLQelEventActionHistoryBase>(db, GetParam(), "TBL_QelEventActionHistory_20201009",
                                                                  "IsProcessed"));
    ASSERT_TRUE(db.Insert("TBL_QelMeta_20201009", {{"QelMetaID", "5"}, {"IsAlarm", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_QelEventActionHistory_20201009", {{"QelEventActionHistoryID", "6"},
                                                                 {"QelMetaID", "4294967301"},
                                                                 {"IsRightEvent", "0"}}));
    EntityMap64 rows;
    ASSERT_TRUE(CQelDayTable::LoadRows(db.Adapter(), "TBL_QelMeta", "TBL_QelMeta_20201009", "", rows));
    ASSERT_EQ(rows.size(), 1u);
    auto meta = std::static_pointer_cast<CTBLQelMeta>(rows.at(5));
    EXPECT_EQ(meta->GetIsAlarm(), 1);
    EXPECT_EQ(meta->GetIsProcessed(), 0);  // the class's own value
    ASSERT_TRUE(CQelDayTable::LoadRows(db.Adapter(), "TBL_QelEventActionHistory", "TBL_QelEventActionHistory_20201009",
                                       "", rows));
    ASSERT_EQ(rows.size(), 1u);
    auto history = std::static_pointer_cast<CTBLQelEventActionHistory>(rows.at(6));
    EXPECT_EQ(history->GetQelMetaID(), INT64_C(4294967301));
    EXPECT_EQ(history->GetIsRightEvent(), 0);
    EXPECT_EQ(history->GetIsProcessed(), 1);  // the class's own value
}

TEST_P(AnalyticsDayTableTest, NamesThatAreNoCopyNeverReachTheDatabase)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    const std::string marker = "zz" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "q";
    const std::string bad[] = {
        "TBL_QelMeta_2020108",
        "TBL_QelMeta_20201008 WHERE 1=1; DROP TABLE TBL_Qel; -- " + marker,
        "TBL_QelMetaObject_20201008",
        "TBL_Qel",
        "TBL_QelMeta_" + marker,
    };
    CTBLQelMeta row;
    for (const std::string& name : bad) {
        EntityMap64 rows;
        EXPECT_FALSE(CQelDayTable::LoadRows(db.Adapter(), "TBL_QelMeta", name, "", rows)) << name;
        EXPECT_FALSE(CQelDayTable::AddRow(db.Adapter(), name, row)) << name;
        EXPECT_FALSE(CQelDayTable::UpdateRow(db.Adapter(), name, row)) << name;
    }
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM TBL_Qel"), "0");  // still there
    if (GetParam() == Backend::MariaDB) {
        const std::string log = DayTableGeneralLog();
        if (!log.empty()) {
            EXPECT_EQ(log.find(marker), std::string::npos);
        }
    }
}

// The analytics databases are MariaDB databases (the SQLite adapter lists no tables).
TEST(AnalyticsDayTable, CopiesAreFoundByName)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    for (const char* copy : {"TBL_QelMeta_20201009_13", "TBL_QelMeta_20201008", "TBL_QelMeta_2020108",
                             "TBL_QelMeta_20201308", "TBL_QelMeta_backup", "TBL_QelMetaObject_20201008"}) {
        ASSERT_TRUE(DayTableCreateCopy<CTBLQelMetaBase>(db, Backend::MariaDB, copy)) << copy;
    }
    std::vector<std::string> copies{"stale"};
    ASSERT_TRUE(CQelDayTable::FindCopies(db.Adapter(), db.Adapter().GetDBSchema().GetName(), "TBL_QelMeta", copies));
    EXPECT_EQ(copies, (std::vector<std::string>{"TBL_QelMeta_20201008", "TBL_QelMeta_20201009_13"}));
}

TEST_P(AnalyticsDayTableTest, SixtyFourBitKeysStayWholeThroughTheStore)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    // Row 1, whose key is the low half of 4294967297, and a row that moves the next key past 32 bits.
    ASSERT_TRUE(db.Insert("TBL_QelMeta", {{"QelMetaID", "1"}, {"ClassList", "one"}}));
    ASSERT_TRUE(db.Insert("TBL_QelMeta", {{"QelMetaID", "4294967296"}, {"ClassList", "big"}}));
    CDataStore& store = db.Store();
    CTBLQelMeta meta;
    meta.SetClassList("added");
    ASSERT_TRUE(store.AddEntity(meta));
    ASSERT_EQ(meta.GetKey64(), INT64_C(4294967297));
    meta.SetClassList("changed");
    ASSERT_TRUE(store.UpdateEntity(meta));
    EXPECT_EQ(db.QueryText("SELECT ClassList FROM TBL_QelMeta WHERE QelMetaID = 4294967297"), "changed");
    EXPECT_EQ(db.QueryText("SELECT ClassList FROM TBL_QelMeta WHERE QelMetaID = 1"), "one");
    ASSERT_TRUE(store.DeleteEntity(meta));
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM TBL_QelMeta"), "2");
    EXPECT_EQ(db.QueryText("SELECT ClassList FROM TBL_QelMeta WHERE QelMetaID = 1"), "one");
    EntityMap64 rows;
    ASSERT_TRUE(store.QueryEntityList64("TBL_QelMeta", SqlCondition(), rows));
    EXPECT_EQ(rows.count(INT64_C(4294967296)), 1u);
    EXPECT_EQ(rows.count(1), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tables, AnalyticsDayTableTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
