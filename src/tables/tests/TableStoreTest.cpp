// Every table through the real back ends: the schema script makes it, and a row of it is added, listed,
// updated and deleted through the cached store, checked in the store and in the database.
#include "TablesTestSupport.h"

#include "entity/EntityFactory.h"
#include "core/TextUtil.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/devices/TBLRecordSchedule.h"
#include "tables/servers/TBLClient.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>
#include <vector>

using tablestest::Backend;

namespace {

// Every table of the device and server subjects, and the analytics tables their lookups reach.
const char* const kDeviceServerTables[] = {
    "TBL_Camera",          "TBL_Camera_Group",   "TBL_Camera_Group_Camera_List", "TBL_Client",
    "TBL_Xun",             "TBL_DeviceSettings", "TBL_Applications",             "TBL_AssetHistories",
    "TBL_Associations",    "TBL_Failovers",      "TBL_FailoverConnections",      "TBL_FailoverHistories",
    "TBL_Presets",         "TBL_Record",         "TBL_Record_Schedule",          "TBL_ServerSettings",
    "TBL_Sites",           "TBL_Tour",           "TBL_Qel",                      "TBL_QelDevice",
    "TBL_QelSettings",
};

// Every table of accounts, events, schedules and maps.
const char* const kAccountEventMapTables[] = {
    "TBL_User", "TBL_SystemSettings", "TBL_UserSettings", "TBL_Permissions", "TBL_UserPermissions",
    "TBL_EventTypes", "TBL_ResultCodes", "TBL_UserLog", "TBL_Event_Log", "TBL_SystemEvents", "TBL_SystemEventChanges",
    "TBL_GavrelEvents", "TBL_GavrelChanges", "TBL_Schedules", "TBL_ScheduleTasks", "TBL_ScheduleWeeks",
    "TBL_TimeCoverages", "TBL_CustomLayouts", "TBL_CustomLayoutCells", "TBL_Maps", "TBL_Markers",
    "TBL_MarkerResources", "TBL_Resources", "TBL_Facility_Group", "TBL_GIS_Camera_Histroy", "TBL_GIS_Config",
    "TBL_GIS_Favorite", "TBL_Mobiles", "TBL_NetworkFilters", "TBL_WorkScheduleTemplates", "TBL_WorkSchedules",
    "TBL_Workers", "TBL_WorkScheduleMessages", "TBL_ListItems", "TBL_UserMacAddress", "TBL_UserResources",
    "TBL_NasStorage", "TBL_IntelligentSearchReason", "TBL_IntelligentSearchResultEvaluation",
    "TBL_AffiliatedInstitution", "TBL_Department", "TBL_Statute", "TBL_IntelligentSearchEventResult",
    "TBL_IntelligentSearchUnuseReason", "TBL_PelkamProduct", "TBL_PelkamBarcode", "TBL_PelkamProcess",
    "TBL_FRPerson", "TBL_FRPersonDetail", "TBL_FRImage", "TBL_FRProperties", "TBL_PwdCreationRule",
    "TBL_PwdDevice", "TBL_PwdLog",
};

// The other analytics tables.
const char* const kAnalyticsTables[] = {
    "TBL_QelDatabase", "TBL_QelClassGroup", "TBL_QelIntelligentEvent", "TBL_QelEventAreaColor", "TBL_QelLineCross",
    "TBL_QelMonitoringGroupList", "TBL_QelDeviceEventPausedStatus", "TBL_QelMeta", "TBL_QelMetaObject",
    "TBL_QelMetaObjectEvent", "TBL_QelMetaColor", "TBL_QelMetaAdditional", "TBL_QelThumbnail",
    "TBL_QelEventActionHistory", "TBL_QelROI", "TBL_QelROIPoints", "TBL_QelROIClassGroup", "TBL_QelCrowdDensity",
    "TBL_QelWaterLevel", "TBL_Zones", "TBL_ZonePoints", "TBL_ZoneSettings", "TBL_VideoAnalysisSettings",
    "TBL_VideoAnalysisZones", "TBL_VideoAnalysisPoints", "TBL_QelMetaObjectCount", "TBL_QelObjectCount",
    "TBL_QelStatistics", "TBL_QelWeeklyStatistics", "TBL_QelMonthlyStatistics", "TBL_VehiclePlates",
    "TBL_VehiclePlateImages",
};

const std::vector<const char*> kStoreTables = [] {
    std::vector<const char*> tables(std::begin(kDeviceServerTables), std::end(kDeviceServerTables));
    tables.insert(tables.end(), std::begin(kAccountEventMapTables), std::end(kAccountEventMapTables));
    tables.insert(tables.end(), std::begin(kAnalyticsTables), std::end(kAnalyticsTables));
    return tables;
}();

// The tables whose rows are marked deleted instead of removed.
const char* const kSoftDeleteTables[] = {
    "TBL_User",    "TBL_ResultCodes", "TBL_Maps",            "TBL_Resources",
    "TBL_Mobiles", "TBL_NasStorage",  "TBL_PwdCreationRule", "TBL_PwdDevice",
    "TBL_Qel",     "TBL_QelDevice",   "TBL_QelIntelligentEvent",
};

// A value of the column's kind that differs from its default; `round` makes a second, different one.
std::string StoreSampleValue(const CColumnValue& column, int index, int round)
{
    switch (column.GetKind()) {
    case kColumnText:
        if (column.GetName() == "schedule") {
            return std::string(84, round == 0 ? 'R' : 'E') + std::string(84, 'C');
        }
        return (round == 0 ? "O'Neil \\ 카메라 " : "second ") + column.GetName();
    case kColumnBool:
        return round == 0 ? "1" : "0";
    case kColumnDateTime:
        return round == 0 ? "2024-01-02 03:04:05" : "2025-06-07 08:09:10";
    case kColumnDate:
        return round == 0 ? "2024-01-02" : "2025-06-07";
    case kColumnTime:
        return round == 0 ? "03:04:05" : "08:09:10";
    case kColumnInt64:
        return round == 0 ? "-5000000000" : "9000000000";
    case kColumnUInt:
        return round == 0 ? "4000000000" : "7";
    case kColumnDouble:
        return round == 0 ? "1.5" : "-2.25";
    case kColumnFloat:
        return round == 0 ? "2.5" : "0.125";
    default:
        return std::to_string((index + 2) * (round == 0 ? 3 : 5));
    }
}

// Values of every column but a generated key, kept soft-delete columns at 0 and the key columns of a
// membership at fixed numbers.
CKeyValueData StoreSampleRow(const CDBEntity& entity, int round)
{
    CKeyValueData record;
    int index = 0;
    for (const CColumnValue& column : entity.GetColumnValues()) {
        const std::string& name = column.GetName();
        std::string value = StoreSampleValue(column, index++, round);
        if (name == entity.GetKeyColumnName()) {
            if (entity.IsAutoIncrementKey()) {
                continue;
            }
            value = "42";
        } else if (EqualsNoCase(name, "IsDeleted")) {
            value = "0";
        } else if (entity.HasCompositeKey() && (name == entity.GetCompositeKeyValue1().GetName() ||
                                                name == entity.GetCompositeKeyValue2().GetName())) {
            value = name == "camera_group_no" ? "3" : "17";
        }
        record.Add(LowerText(name), value);
    }
    return record;
}

std::string StoreColumnsText(const CDBEntity& entity, bool withKey)
{
    std::string text;
    for (const CColumnValue& value : entity.GetColumnValues()) {
        if (!withKey && value.GetName() == entity.GetKeyColumnName()) {
            continue;
        }
        text += value.GetName() + "=" + value.GetValue() + "\n";
    }
    return text;
}

// The row of the map that stands for the entity: by key, or by its values for a table without a key column
// (whose keys are the entities' own).
EntityPtr StoreFindRow(const EntityMap& rows, const CDBEntity& entity)
{
    if (entity.HasKeyColumn()) {
        auto it = rows.find(entity.GetKey());
        return it == rows.end() ? nullptr : it->second;
    }
    const std::string wanted = StoreColumnsText(entity, true);
    for (const auto& [key, row] : rows) {
        if (StoreColumnsText(*row, true) == wanted) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

// Each test adds, changes and deletes a row of its own table only: the tests share one database a back end,
// which the schema script makes once.
class TableStoreTest : public ::testing::TestWithParam<std::tuple<const char*, Backend>> {
protected:
    static void TearDownTestSuite() { tablestest::TablesDatabase::ReleaseShared(); }
};

TEST_P(TableStoreTest, RowIsAddedListedUpdatedAndDeleted)
{
    const std::string table = std::get<0>(GetParam());
    TABLES_OPEN_SHARED_DATABASE(db, std::get<1>(GetParam()));
    CDataStore& store = db.Store();

    EntityPtr entity = CreateEntity(table);
    ASSERT_NE(entity, nullptr);
    entity->SetColumnValues(StoreSampleRow(*entity, 0));
    // The store's list: its cache, or for a table kept out of the cache the list of its source (live rows).
    auto storeList = [&]() {
        EntityMap rows;
        if (entity->IsUncached()) {
            store.GetDataService()->GetEntityList(table, std::nullopt, rows);
        } else {
            rows = store.GetEntityList(table);
        }
        return rows;
    };
    const size_t cachedBefore = store.GetEntityList(table).size();
    ASSERT_TRUE(store.AddEntity(*entity));
    if (entity->IsAutoIncrementKey()) {
        EXPECT_GT(entity->GetKey(), 0);
    }
    if (entity->IsUncached()) {
        EXPECT_EQ(store.GetEntityList(table).size(), cachedBefore);  // the loaded table does not gain the row
    }

    // Listed by the store and held by the database, every column as written.
    const std::string written = StoreColumnsText(*entity, entity->HasKeyColumn());
    EntityPtr listed = StoreFindRow(storeList(), *entity);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(StoreColumnsText(*listed, entity->HasKeyColumn()), written);
    EntityPtr stored = StoreFindRow(db.ReadBack(table), *entity);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(StoreColumnsText(*stored, entity->HasKeyColumn()), written);

    // Every column changed but the keys.
    CKeyValueData second = StoreSampleRow(*entity, 1);
    if (entity->HasCompositeKey()) {
        CKeyValueData order;
        order.Add("_order_", "99");
        entity->SetColumnValues(order);
    } else {
        entity->SetColumnValues(second);
    }
    if (!entity->HasKeyColumn() && !entity->HasCompositeKey()) {
        // Nothing addresses one row of a table without any key: the update is refused, the row stays.
        EXPECT_FALSE(store.UpdateEntity(*entity));
        EXPECT_NE(StoreFindRow(db.ReadBack(table), *listed), nullptr);
        ASSERT_TRUE(store.DeleteEntity(*listed));
        EXPECT_EQ(StoreFindRow(db.ReadBack(table), *listed), nullptr);
        return;
    }
    ASSERT_TRUE(store.UpdateEntity(*entity));
    const std::string updated = StoreColumnsText(*entity, entity->HasKeyColumn());
    EXPECT_NE(updated, written);
    stored = StoreFindRow(db.ReadBack(table), *entity);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(StoreColumnsText(*stored, entity->HasKeyColumn()), updated);
    if (entity->HasKeyColumn() && !entity->IsUncached()) {
        EXPECT_EQ(StoreColumnsText(*store.GetEntity(table, entity->GetKey()), true), updated);
    }

    ASSERT_TRUE(store.DeleteEntity(*entity));
    EXPECT_EQ(StoreFindRow(db.ReadBack(table), *entity), nullptr);
    EXPECT_EQ(StoreFindRow(storeList(), *entity), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableStoreTest,
                         ::testing::Combine(::testing::ValuesIn(kStoreTables),
                                            ::testing::Values(Backend::MariaDB, Backend::SQLite)),
                         [](const ::testing::TestParamInfo<TableStoreTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    tablestest::BackendName(std::get<1>(info.param));
                         });

class TableSchemaTest : public ::testing::TestWithParam<Backend> {};

TEST_P(TableSchemaTest, ScriptMakesEveryTableWithEveryColumn)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDBSchema& schema = db.Adapter().GetDBSchema();
    for (const char* table : kStoreTables) {
        SCOPED_TRACE(table);
        std::shared_ptr<CDBTableSchema> description = schema.GetTable(table);
        ASSERT_NE(description, nullptr);
        EntityPtr entity = CreateEntity(table);
        ASSERT_NE(entity, nullptr);
        for (const CColumnValue& column : entity->GetColumnValues()) {
            EXPECT_TRUE(description->HasColumn(column.GetName())) << column.GetName();
        }
        EXPECT_EQ(description->GetColumnNames().size(), entity->GetColumnValues().size());
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableSchemaTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });

class TablePartialUpdateTest : public ::testing::TestWithParam<Backend> {};

// An update that writes only the columns the change record names reaches the database for every setter that
// records: the clients table's lower-case columns and a membership addressed by its group and camera; the
// schedule codes, which their setter does not record, go with the whole row.
TEST_P(TablePartialUpdateTest, ChangeRecordColumnsReachTheDatabase)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    auto changedColumns = [](const CDBEntity& entity) {
        ColumnList columns;
        for (const CColumnValue& value : entity.GetColumnValues()) {
            if (entity.IsColumnModified(value.GetName())) {
                columns.push_back(value.GetName());
            }
        }
        return columns;
    };
    auto readColumn = [&](const std::string& table, const CDBEntity& entity, const std::string& column) {
        EntityPtr row = StoreFindRow(db.ReadBack(table), entity);
        if (!row) {
            return std::string("(no row)");
        }
        for (const CColumnValue& value : row->GetColumnValues()) {
            if (value.GetName() == column) {
                return value.GetValue();
            }
        }
        return std::string("(no column)");
    };

    auto client = std::dynamic_pointer_cast<CTBLClient>(CreateEntity("TBL_Client"));
    ASSERT_NE(client, nullptr);
    client->SetNameColumn("op1");
    ASSERT_TRUE(store.AddEntity(*client));
    client->ClearModified();
    client->SetIsOnline(1);
    client->SetVersion("2.0.1");
    const ColumnList clientColumns = changedColumns(*client);
    EXPECT_EQ(clientColumns, (ColumnList{"isonline", "Version"}));
    ASSERT_TRUE(store.UpdateEntity(*client, &clientColumns));
    EXPECT_EQ(readColumn("TBL_Client", *client, "isonline"), "1");
    EXPECT_EQ(readColumn("TBL_Client", *client, "Version"), "2.0.1");

    auto schedule = std::dynamic_pointer_cast<CTBLRecordSchedule>(CreateEntity("TBL_Record_Schedule"));
    ASSERT_NE(schedule, nullptr);
    schedule->SetCameraNo(5);
    ASSERT_TRUE(store.AddEntity(*schedule));
    schedule->ClearModified();
    const std::string codes = std::string(24, 'E') + std::string(144, 'C');
    // The schedule's setter records nothing: the codes reach the database with the whole row.
    schedule->SetSchedule(codes);
    EXPECT_EQ(changedColumns(*schedule), ColumnList{});
    ASSERT_TRUE(store.UpdateEntity(*schedule));
    EXPECT_EQ(readColumn("TBL_Record_Schedule", *schedule, "schedule"), codes);

    auto member = std::dynamic_pointer_cast<CTBLCameraList>(CreateEntity("TBL_Camera_Group_Camera_List"));
    ASSERT_NE(member, nullptr);
    member->SetCameraGroupNo(3);
    member->SetCameraNo(17);
    ASSERT_TRUE(store.AddEntity(*member));
    auto other = std::dynamic_pointer_cast<CTBLCameraList>(CreateEntity("TBL_Camera_Group_Camera_List"));
    other->SetCameraGroupNo(3);
    other->SetCameraNo(18);
    ASSERT_TRUE(store.AddEntity(*other));
    member->ClearModified();
    member->SetOrder(5);
    const ColumnList memberColumns = changedColumns(*member);
    ASSERT_TRUE(store.UpdateEntity(*member, &memberColumns));
    EXPECT_EQ(readColumn("TBL_Camera_Group_Camera_List", *member, "_order_"), "5");
    EXPECT_EQ(readColumn("TBL_Camera_Group_Camera_List", *other, "_order_"), "-1");
}

INSTANTIATE_TEST_SUITE_P(Tables, TablePartialUpdateTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });

TEST(TableSoftDelete, OnlyTheMarkedTablesHaveADeletedFlag)
{
    tablestest::RegisterTables();
    const std::set<std::string> marked(std::begin(kSoftDeleteTables), std::end(kSoftDeleteTables));
    for (const char* table : kAccountEventMapTables) {
        EntityPtr entity = CreateEntity(table);
        ASSERT_NE(entity, nullptr) << table;
        EXPECT_EQ(tablestest::ColumnText(*entity, "IsDeleted") != "(absent)", marked.count(table) != 0) << table;
    }
}

class TableSoftDeleteTest : public ::testing::TestWithParam<std::tuple<const char*, Backend>> {};

// A marked row stays in the database and is left out of every list: the store's, and for a table kept out of
// the caches its source's.
TEST_P(TableSoftDeleteTest, MarkedRowsAreLeftOutOfLists)
{
    const std::string table = std::get<0>(GetParam());
    TABLES_OPEN_DATABASE(db, std::get<1>(GetParam()));
    EntityPtr entity = CreateEntity(table);
    ASSERT_NE(entity, nullptr);
    const char* key = entity->GetKeyColumnName().c_str();
    ASSERT_TRUE(db.Insert(table, {{key, "1"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert(table, {{key, "2"}, {"IsDeleted", "1"}}));
    EntityMap rows;
    if (entity->IsUncached()) {
        ASSERT_TRUE(db.Store().GetDataService()->GetEntityList(table, std::nullopt, rows));
    } else {
        rows = db.Store().GetEntityList(table);
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 1);
    EXPECT_EQ(db.Count(table), 2);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableSoftDeleteTest,
                         ::testing::Combine(::testing::ValuesIn(kSoftDeleteTables),
                                            ::testing::Values(Backend::MariaDB, Backend::SQLite)),
                         [](const ::testing::TestParamInfo<TableSoftDeleteTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    tablestest::BackendName(std::get<1>(info.param));
                         });
