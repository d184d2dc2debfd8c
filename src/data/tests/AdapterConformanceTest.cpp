// One table of adapter cases, each run against a database of its own on the test MariaDB server and in an
// SQLite file. Where the back ends differ by design the case says so through the back end's traits.

#include "DataTestSupport.h"

#include "data/SqlDataAdapter.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataMember.h"
#include "data/tests/TBLDataRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using datatest::Backend;
using datatest::MakeDevice;
using datatest::TestDatabase;

namespace {

using DevicePtr = std::shared_ptr<CTBLDataDevice>;

const std::string kDevice = "TBL_DataDevice";
const std::string kRecord = "TBL_DataRecord";
const std::string kMember = "TBL_DataMember";

// Adds devices of these names; their generated keys in order.
std::vector<int32_t> AddDevices(IDataAdapter& adapter, std::initializer_list<const char*> names)
{
    std::vector<int32_t> keys;
    for (const char* name : names) {
        DevicePtr device = MakeDevice(0, name);
        EXPECT_TRUE(adapter.AddEntity(*device)) << adapter.GetLastError().ErrorText;
        keys.push_back(device->GetDeviceID());
    }
    return keys;
}

DevicePtr FindDevice(IDataAdapter& adapter, int32_t key)
{
    return std::dynamic_pointer_cast<CTBLDataDevice>(adapter.FindEntity(kDevice, "DeviceID", key));
}

std::set<int32_t> KeysOf(const EntityMap& entities)
{
    std::set<int32_t> keys;
    for (const auto& [key, entity] : entities) {
        keys.insert(key);
    }
    return keys;
}

std::set<int32_t> ListKeys(IDataAdapter& adapter, const SqlCondition& condition)
{
    EntityMap entities;
    EXPECT_TRUE(adapter.GetEntityList(kDevice, condition, entities)) << adapter.GetLastError().ErrorText;
    return KeysOf(entities);
}

// ---- The cases

void CaseFactoryAndType(TestDatabase& db)
{
    // The fixture made this adapter from a mixed-case kind text.
    EXPECT_EQ(db.Adapter().GetAdapterType(), db.GetBackend() == Backend::MariaDB ? "MARIADB" : "SQLITE");
    EXPECT_TRUE(db.Adapter().IsOpen());
}

void CaseSoftDeleteFilter(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::vector<int32_t> k = AddDevices(a, {"live", "deleted", "null"});
    DevicePtr deleted = FindDevice(a, k[1]);
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(a.DeleteEntity(*deleted, false));
    ASSERT_TRUE(a.Execute("UPDATE TBL_DataDevice SET IsDeleted = NULL WHERE DeviceID = " + std::to_string(k[2])));

    EXPECT_EQ(ListKeys(a, std::nullopt), (std::set<int32_t>{k[0], k[2]}));
    EXPECT_EQ(ListKeys(a, ""), (std::set<int32_t>{k[0], k[1], k[2]}));
    EXPECT_EQ(ListKeys(a, "WHERE `Name` = 'deleted'"), (std::set<int32_t>{k[1]}));
    EntityMap byTable;
    EXPECT_TRUE(a.GetEntityList(kDevice, byTable));
    EXPECT_EQ(KeysOf(byTable), (std::set<int32_t>{k[0], k[2]}));
}

void CaseCount(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::vector<int32_t> k = AddDevices(a, {"a", "b", "c"});
    DevicePtr b = FindDevice(a, k[1]);
    ASSERT_TRUE(b && a.DeleteEntity(*b, false));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 3);
    EXPECT_EQ(a.GetEntityCount(kDevice, "WHERE `IsDeleted` = 1"), 1);
    EXPECT_EQ(a.GetEntityCount(kDevice, "WHERE `Name` = 'nobody'"), 0);
    EXPECT_FALSE(a.GetLastError().HasError);
    EXPECT_EQ(a.GetEntityCount("TBL_Missing", std::nullopt), 0);
    EXPECT_TRUE(a.GetLastError().HasError);
}

void CaseInsertReturnsGeneratedKey(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    DevicePtr first = MakeDevice(0, "first", 80);
    first->SetDeviceID(777);  // a generated key is not written
    ASSERT_TRUE(a.AddEntity(*first)) << a.GetLastError().ErrorText;
    EXPECT_NE(first->GetDeviceID(), 777);
    EXPECT_GT(first->GetDeviceID(), 0);
    EXPECT_EQ(a.GetLastInsertID(), first->GetDeviceID());
    DevicePtr second = MakeDevice(0, "second");
    second->SetDateTimeAdded("2024-03-05 13:04:05");
    ASSERT_TRUE(a.AddEntity(*second));
    EXPECT_GT(second->GetDeviceID(), first->GetDeviceID());

    DevicePtr read = FindDevice(a, first->GetDeviceID());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNameColumn(), "first");
    EXPECT_EQ(read->GetPort(), 80);
    // The empty date-time was left out: the column keeps its default (NULL, read as "").
    EXPECT_EQ(read->GetDateTimeAdded(), "");
    EXPECT_EQ(FindDevice(a, second->GetDeviceID())->GetDateTimeAdded(), "2024-03-05 13:04:05");
}

void CaseUpdate(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    DevicePtr device = MakeDevice(0, "before", 10);
    ASSERT_TRUE(a.AddEntity(*device));
    const int32_t key = device->GetDeviceID();

    device->SetNameColumn("whole row");
    device->SetPort(11);
    EXPECT_TRUE(a.UpdateEntity(*device, nullptr)) << a.GetLastError().ErrorText;
    EXPECT_EQ(FindDevice(a, key)->GetNameColumn(), "whole row");
    EXPECT_EQ(FindDevice(a, key)->GetPort(), 11);

    // A column list writes only the listed columns; names match without regard to case.
    device->SetNameColumn("listed");
    device->SetPort(12);
    const std::vector<std::string> nameOnly{"NAME"};
    EXPECT_TRUE(a.UpdateEntity(*device, &nameOnly));
    EXPECT_EQ(FindDevice(a, key)->GetNameColumn(), "listed");
    EXPECT_EQ(FindDevice(a, key)->GetPort(), 11);
    EXPECT_TRUE(a.UpdateEntity(*device, std::string("Port")));
    EXPECT_EQ(FindDevice(a, key)->GetPort(), 12);
    // The change names of the entity (IsOnline) address their columns (isonline).
    device->SetIsOnline(1);
    const std::vector<std::string> changed{"IsOnline"};
    EXPECT_TRUE(a.UpdateEntity(*device, &changed));
    EXPECT_EQ(FindDevice(a, key)->GetIsOnline(), 1);

    // A list that matches none of the columns fails and changes nothing.
    device->SetNameColumn("never");
    const std::vector<std::string> nothing{"NoSuchColumn"};
    const std::vector<std::string> empty;
    EXPECT_FALSE(a.UpdateEntity(*device, &nothing));
    EXPECT_EQ(a.GetLastError().ErrorCode, kDBErrorRefused);
    EXPECT_FALSE(a.UpdateEntity(*device, &empty));
    EXPECT_EQ(FindDevice(a, key)->GetNameColumn(), "listed");
}

void CaseSoftAndForcedDelete(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::vector<int32_t> k = AddDevices(a, {"one", "two"});
    DevicePtr one = FindDevice(a, k[0]);
    ASSERT_TRUE(a.DeleteEntity(*one, false));
    ASSERT_TRUE(FindDevice(a, k[0]));
    EXPECT_EQ(FindDevice(a, k[0])->GetIsDeleted(), 1);
    EXPECT_EQ(ListKeys(a, std::nullopt), (std::set<int32_t>{k[1]}));
    ASSERT_TRUE(a.DeleteEntity(*one, true));
    EXPECT_FALSE(FindDevice(a, k[0]));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 1);

    // A table without IsDeleted and without a key column: the row is found by all its columns and deleted.
    ASSERT_TRUE(a.Execute("INSERT INTO TBL_DataMember (group_no, device_no, _order_) VALUES (1, 2, 3), (1, 3, 4)"));
    CTBLDataMember member;
    member.SetGroupNo(1);
    member.SetDeviceNo(2);
    member.SetOrder(3);
    EXPECT_TRUE(a.DeleteEntity(member, false)) << a.GetLastError().ErrorText;
    EXPECT_EQ(a.GetEntityCount(kMember, std::nullopt), 1);
}

void CaseCallbackStopsEarly(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    AddDevices(a, {"a", "b", "c"});
    int calls = 0;
    intptr_t seen = 0;
    EXPECT_TRUE(a.GetEntityList(
        kDevice, std::nullopt,
        [&](const EntityPtr& entity, intptr_t user) {
            ++calls;
            seen = user;
            return entity == nullptr;
        },
        42));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 42);
    calls = 0;
    EXPECT_TRUE(a.GetEntityListEx(
        kDevice, "SELECT * FROM TBL_DataDevice ORDER BY DeviceID",
        [&](const EntityPtr&, intptr_t) { return ++calls < 2; }, 0));
    EXPECT_EQ(calls, 2);
}

void CaseTextRoundTrip(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::string text = "O'Brien\\x \"quoted\" `tick` ''; --\n\t한글 텍스트 \xF0\x9F\x93\xB7";
    DevicePtr device = MakeDevice(0, text);
    ASSERT_TRUE(a.AddEntity(*device)) << a.GetLastError().ErrorText;
    DevicePtr read = FindDevice(a, device->GetDeviceID());
    ASSERT_TRUE(read);
    EXPECT_EQ(datatest::HexOf(read->GetNameColumn()), datatest::HexOf(text));

    // The bytes the database holds are the UTF-8 bytes, not a re-encoding of them.
    SqlColumnMap columns;
    SqlRows rows;
    ASSERT_TRUE(a.ExecuteQuery("SELECT HEX(`Name`) AS h FROM TBL_DataDevice WHERE DeviceID = " +
                                   std::to_string(device->GetDeviceID()),
                               columns, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][static_cast<size_t>(columns.at("h"))], datatest::HexOf(text));

    // A condition built with the adapter's literal finds the row; an update writes the text back unchanged.
    EXPECT_TRUE(a.FindEntity(kDevice, "`Name` = " + a.QuoteLiteral(text)));
    read->SetNameColumn(text + "'");
    ASSERT_TRUE(a.UpdateEntity(*read, nullptr));
    EXPECT_EQ(FindDevice(a, device->GetDeviceID())->GetNameColumn(), text + "'");
}

void CaseKeysAbove32Bits(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const int64_t first = 5'000'000'000;
    ASSERT_TRUE(db.SetNextKey(kRecord, first)) << a.GetLastError().ErrorText;
    std::vector<std::shared_ptr<CTBLDataRecord>> records;
    for (int i = 0; i < 3; ++i) {
        auto record = std::make_shared<CTBLDataRecord>();
        record->SetDeviceID(i);
        record->SetNote("note " + std::to_string(i));
        ASSERT_TRUE(a.AddEntity(*record)) << a.GetLastError().ErrorText;
        EXPECT_EQ(record->GetRecordID(), first + i);
        records.push_back(record);
    }
    EXPECT_EQ(a.GetLastInsertID(), first + 2);

    records[1]->SetNote("changed");
    ASSERT_TRUE(a.UpdateEntity(*records[1], nullptr));
    ASSERT_TRUE(a.DeleteEntity(*records[2], false));
    EntityMap64 entities;
    ASSERT_TRUE(a.GetEntityList(kRecord, entities));
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLDataRecord>(entities.at(first))->GetNote(), "note 0");
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLDataRecord>(entities.at(first + 1))->GetNote(), "changed");
}

void CaseTrimTable(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::vector<int32_t> k = AddDevices(a, {"1", "2", "3", "4", "5", "6", "7", "8"});
    const bool trims = db.GetBackend() == Backend::MariaDB;
    EXPECT_EQ(a.TrimTable(kDevice, 5, "DeviceID", true), trims);
    if (!trims) {
        EXPECT_EQ(a.GetLastError().ErrorCode, kDBErrorRefused);
        EXPECT_EQ(ListKeys(a, "").size(), 8u);
        return;
    }
    EXPECT_EQ(ListKeys(a, ""), (std::set<int32_t>{k[3], k[4], k[5], k[6], k[7]}));
    EXPECT_TRUE(a.TrimTable(kDevice, 2, "DeviceID", false));
    EXPECT_EQ(ListKeys(a, ""), (std::set<int32_t>{k[3], k[4]}));
    EXPECT_FALSE(a.TrimTable(kDevice, -1, "DeviceID", false));
    EXPECT_FALSE(a.TrimTable(kDevice, 1, "DeviceID) OR (1", false));
    EXPECT_EQ(ListKeys(a, "").size(), 2u);
}

void CaseMapKeepsTheLaterRow(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    // Membership rows carry no key of the table: all come in under one map key, and the last row stays.
    ASSERT_TRUE(a.Execute("INSERT INTO TBL_DataMember (group_no, device_no, _order_) VALUES (1, 1, 5), (1, 2, 9), "
                          "(2, 1, 7)"));
    EntityMap entities;
    entities[-5] = nullptr;
    ASSERT_TRUE(a.GetEntityListEx(kMember, "SELECT * FROM TBL_DataMember ORDER BY _order_", entities));
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLDataMember>(entities.begin()->second)->GetOrder(), 9);
}

void CaseCompositeKeyUpdate(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    ASSERT_TRUE(a.Execute("INSERT INTO TBL_DataMember (group_no, device_no, _order_) VALUES (1, 1, 5), (1, 2, 6)"));
    auto member = std::dynamic_pointer_cast<CTBLDataMember>(
        a.FindEntity(kMember, "`group_no` = 1 AND `device_no` = 2"));
    ASSERT_TRUE(member);
    member->SetOrder(60);
    EXPECT_TRUE(a.UpdateEntity(*member, nullptr)) << a.GetLastError().ErrorText;
    EXPECT_EQ(a.GetEntityCount(kMember, "WHERE _order_ = 60"), 1);
    EXPECT_EQ(a.GetEntityCount(kMember, "WHERE _order_ = 5"), 1);
}

void CaseFindForms(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::vector<int32_t> k = AddDevices(a, {"x", "y"});
    EXPECT_EQ(std::dynamic_pointer_cast<CTBLDataDevice>(a.FindEntity(kDevice, "`Name` = 'y'"))->GetDeviceID(), k[1]);
    auto ex = a.FindEntityEx(kDevice, "SELECT * FROM TBL_DataDevice ORDER BY DeviceID DESC");
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->GetKey(), k[1]);
    EXPECT_FALSE(FindDevice(a, k[1] + 100));
    EXPECT_FALSE(a.GetLastError().HasError);
    // No entity class for the table: nothing is sent, the error says why.
    EXPECT_FALSE(a.FindEntity("TBL_NoClass", "1 = 1"));
    EXPECT_EQ(a.GetLastError().ErrorCode, kDBErrorRefused);
    EntityMap none;
    EXPECT_FALSE(a.GetEntityList("TBL_NoClass", none));
}

void CaseNamesAreChecked(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    AddDevices(a, {"kept"});
    EntityMap entities;
    EXPECT_FALSE(a.GetEntityList("TBL_DataDevice; DROP TABLE TBL_DataDevice", "", entities));
    EXPECT_EQ(a.GetLastError().ErrorCode, kDBErrorRefused);
    EXPECT_EQ(a.GetEntityCount("TBL_DataDevice WHERE 1 = 0 UNION SELECT 5", std::nullopt), 0);
    EXPECT_FALSE(a.DropTable("TBL_DataDevice, TBL_DataRecord"));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 1);
    EXPECT_TRUE(CSqlDataAdapter::IsSqlName("zem.TBL_Camera"));
    EXPECT_TRUE(CSqlDataAdapter::IsSqlName("TBL_QelMeta_20240105"));
    EXPECT_FALSE(CSqlDataAdapter::IsSqlName("a.b.c"));
    EXPECT_FALSE(CSqlDataAdapter::IsSqlName("`a`"));
    EXPECT_FALSE(CSqlDataAdapter::IsSqlName(""));
}

void CaseTransactions(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    EXPECT_FALSE(a.CommitTrans());
    ASSERT_TRUE(a.BeginTrans());
    DevicePtr rolledBack = MakeDevice(0, "rolled back");
    ASSERT_TRUE(a.AddEntity(*rolledBack));
    EXPECT_TRUE(a.RollbackTrans());
    EXPECT_FALSE(FindDevice(a, rolledBack->GetDeviceID()));

    ASSERT_TRUE(a.BeginTrans());
    DevicePtr committed = MakeDevice(0, "committed");
    ASSERT_TRUE(a.AddEntity(*committed));
    EXPECT_TRUE(a.CommitTrans());
    DataAdapterPtr other = db.OpenAnother();
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->FindEntity(kDevice, "DeviceID", committed->GetDeviceID()));
}

void CaseSchema(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    CDBSchema& schema = a.GetDBSchema();
    EXPECT_EQ(schema.GetAdapterType(), a.GetAdapterType());
    EXPECT_EQ(schema.GetName(), db.Name());
    auto device = schema.GetTable(kDevice);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->GetColumn("deviceid"));
    EXPECT_TRUE(device->GetColumn("deviceid")->primary);
    EXPECT_TRUE(device->GetColumn("deviceid")->autoIncrement);
    EXPECT_TRUE(device->HasColumn("IsDeleted"));
    ASSERT_TRUE(schema.GetTable(kMember));
    EXPECT_TRUE(schema.GetTable(kMember)->GetColumn("group_no")->primary);
    EXPECT_FALSE(schema.GetTable(kMember)->GetColumn("group_no")->autoIncrement);

    // A table made behind the adapter's back shows after ResetDBSchema.
    ASSERT_TRUE(a.Execute("CREATE TABLE TBL_Later (n INT)"));
    EXPECT_FALSE(a.GetDBSchema().HasTable("TBL_Later"));
    a.ResetDBSchema();
    EXPECT_TRUE(a.GetDBSchema().HasTable("TBL_Later"));
    EXPECT_TRUE(a.DropTable("TBL_Later"));
    EXPECT_FALSE(a.GetDBSchema().HasTable("TBL_Later"));
}

void CaseExecuteQuery(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    AddDevices(a, {"a", "b"});
    SqlColumnMap columns{{"old", 7}};
    SqlRows rows{{"kept"}};
    ASSERT_TRUE(a.ExecuteQuery("SELECT Name, port AS Port FROM TBL_DataDevice ORDER BY DeviceID", columns, rows));
    EXPECT_EQ(columns, (SqlColumnMap{{"name", 0}, {"port", 1}}));
    EXPECT_EQ(rows, (SqlRows{{"kept"}, {"a", "554"}, {"b", "554"}}));
    // No row: the map and the rows stay as they were.
    ASSERT_TRUE(a.ExecuteQuery("SELECT Name FROM TBL_DataDevice WHERE 1 = 0", columns, rows));
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_FALSE(a.ExecuteQuery("SELECT nothing FROM nowhere", columns, rows));
    EXPECT_TRUE(a.GetLastError().HasError);
    EXPECT_NE(a.GetLastError().ErrorCode, 0);
}

void CaseColumns(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const bool maria = db.GetBackend() == Backend::MariaDB;
    AddDevices(a, {"row"});
    EXPECT_TRUE(a.CheckField(kDevice, "isonline"));
    EXPECT_FALSE(a.CheckField(kDevice, "isonlin_"));  // "_" is no wildcard
    EXPECT_TRUE(a.AddField(kDevice, "Extra1", "INT DEFAULT 5", "port"));
    EXPECT_TRUE(a.CheckField(kDevice, "Extra1"));
    EXPECT_TRUE(a.GetDBSchema().GetTable(kDevice)->HasColumn("extra1"));
    EXPECT_TRUE(a.ChangeField(kDevice, "Extra1", "Extra2", "INT DEFAULT 5"));
    EXPECT_FALSE(a.CheckField(kDevice, "Extra1"));
    EXPECT_TRUE(a.CheckField(kDevice, "Extra2"));
    // The renamed column kept its value.
    EXPECT_EQ(a.GetEntityCount(kDevice, "WHERE Extra2 = 5"), 1);
    EXPECT_EQ(a.ModifyField(kDevice, "Extra2", "BIGINT"), maria);
    EXPECT_TRUE(a.DropField(kDevice, "Extra2"));
    EXPECT_FALSE(a.CheckField(kDevice, "Extra2"));
    EXPECT_FALSE(a.GetDBSchema().GetTable(kDevice)->HasColumn("extra2"));
}

void CaseClosedAdapterSendsNothing(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    AddDevices(a, {"a"});
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EntityMap entities;
    EXPECT_FALSE(a.GetEntityList(kDevice, entities));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 0);
    EXPECT_FALSE(a.Execute("DELETE FROM TBL_DataDevice"));
    EXPECT_TRUE(a.GetLastError().HasError);
    DataAdapterPtr reopened = db.OpenAnother();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetEntityCount(kDevice, std::nullopt), 1);
}

void CaseErrorsClearAndHideValues(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    EXPECT_FALSE(a.Execute("SELEKT 1"));
    EXPECT_TRUE(a.GetLastError().HasError);
    AddDevices(a, {"ok"});
    EXPECT_FALSE(a.GetLastError().HasError);
    EXPECT_EQ(a.GetLastError().ErrorText, "");

    // A table of its own goes behind the adapter's back, so the insert reaches the database and fails there.
    std::random_device random;
    const std::string unique = std::to_string(random()) + std::to_string(random());
    const std::string table = "TBL_Gone" + unique;
    std::string create = CTBLDataDeviceBase::CreateStatement(db.Dialect());
    create.replace(create.find(kDevice), kDevice.size(), table);
    ASSERT_TRUE(a.Execute(create));
    a.ResetDBSchema();
    ASSERT_TRUE(a.GetDBSchema().HasTable(table));
    ASSERT_TRUE(a.Execute("DROP TABLE " + table));
    const std::string secret = "secret-" + unique;
    DevicePtr device = MakeDevice(0, secret);
    EXPECT_FALSE(a.AddEntityEx(*device, table));
    EXPECT_NE(a.GetLastError().ErrorCode, 0);
    // The line names the statement and its table, and holds no value.
    EXPECT_EQ(datatest::LogLinesWith("INSERT on " + table).size(), 1u);
    EXPECT_TRUE(datatest::LogLinesWith(secret).empty());
}

void CaseSharedByThreads(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::mutex keysLock;
    std::set<int32_t> keys;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                DevicePtr device = MakeDevice(0, "t" + std::to_string(t) + "-" + std::to_string(i));
                if (!a.AddEntity(*device)) {
                    ++failures;
                }
                {
                    std::lock_guard<std::mutex> guard(keysLock);
                    keys.insert(device->GetDeviceID());
                }
                EntityMap entities;
                if (!a.GetEntityList(kDevice, entities) || a.GetEntityCount(kDevice, std::nullopt) <= 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(keys.size(), 80u);
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 80);
}

void CaseCreateDatabaseScripts(TestDatabase& db)
{
    IDataAdapter& a = db.Adapter();
    const std::string dir = db.Folder();
    // The generated CREATE script of the test tables, and an initialisation script.
    const std::string script = std::string(ZEM_DATA_GENERATED_DIR) + "/zem_data_testtables." +
                               (db.GetBackend() == Backend::MariaDB ? "mariadb" : "sqlite") + ".sql";
    {
        std::ofstream init(dir + "/init.sql", std::ios::binary);
        init << "INSERT INTO TBL_DataDevice (Name) VALUES ('from script');\r\n\r\n"
                "INSERT INTO TBL_DataDevice (Name) VALUES ('second');\r\n";
    }
    ASSERT_TRUE(a.CreateDatabase(script, dir + "/init.sql")) << a.GetLastError().ErrorText;
    EXPECT_TRUE(a.GetDBSchema().HasTable(kRecord));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 2);
    // A missing initialisation script fails after the creation script ran.
    EXPECT_FALSE(a.CreateDatabase(script, dir + "/missing.sql"));
    EXPECT_EQ(a.GetEntityCount(kDevice, std::nullopt), 2);
}

struct ConformanceCase {
    const char* name;
    void (*run)(TestDatabase&);
    bool needsTables = true;
};

const ConformanceCase kConformanceCases[] = {
    {"FactoryAndType", CaseFactoryAndType},
    {"SoftDeleteFilter", CaseSoftDeleteFilter},
    {"Count", CaseCount},
    {"InsertReturnsGeneratedKey", CaseInsertReturnsGeneratedKey},
    {"Update", CaseUpdate},
    {"SoftAndForcedDelete", CaseSoftAndForcedDelete},
    {"CallbackStopsEarly", CaseCallbackStopsEarly},
    {"TextRoundTrip", CaseTextRoundTrip},
    {"KeysAbove32Bits", CaseKeysAbove32Bits},
    {"TrimTable", CaseTrimTable},
    {"MapKeepsTheLaterRow", CaseMapKeepsTheLaterRow},
    {"CompositeKeyUpdate", CaseCompositeKeyUpdate},
    {"FindForms", CaseFindForms},
    {"NamesAreChecked", CaseNamesAreChecked},
    {"Transactions", CaseTransactions},
    {"Schema", CaseSchema},
    {"ExecuteQuery", CaseExecuteQuery},
    {"Columns", CaseColumns},
    {"ClosedAdapterSendsNothing", CaseClosedAdapterSendsNothing},
    {"ErrorsClearAndHideValues", CaseErrorsClearAndHideValues},
    {"SharedByThreads", CaseSharedByThreads},
    {"CreateDatabaseScripts", CaseCreateDatabaseScripts, false},
};

class AdapterConformance : public ::testing::TestWithParam<std::tuple<Backend, ConformanceCase>> {};

TEST_P(AdapterConformance, Case)
{
    const auto& [backend, conformanceCase] = GetParam();
    std::optional<zemtest::MariaDbService> server;
    if (backend == Backend::MariaDB) {
        ZEM_REQUIRE_MARIADB(found);
        server = found;
    }
    TestDatabase db(backend, server);
    ASSERT_TRUE(db.Open()) << db.Error();
    if (conformanceCase.needsTables) {
        ASSERT_TRUE(db.CreateTables()) << db.Error();
    }
    conformanceCase.run(db);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, AdapterConformance,
    ::testing::Combine(::testing::Values(Backend::MariaDB, Backend::SQLite), ::testing::ValuesIn(kConformanceCases)),
    [](const ::testing::TestParamInfo<AdapterConformance::ParamType>& info) {
        return std::string(std::get<0>(info.param) == Backend::MariaDB ? "MariaDB_" : "SQLite_") +
               std::get<1>(info.param).name;
    });

}  // namespace

TEST(DataAdapterFactory, KindTexts)
{
    struct Case {
        const char* kind;
        const char* type;  // none: no adapter
    };
    const Case cases[] = {
        {"", "MARIADB"},     {"mariadb", "MARIADB"}, {"MaRiAdB", "MARIADB"}, {"MARIADB", "MARIADB"},
        {"sqlite", "SQLITE"}, {"SQLite", "SQLITE"},  {"mysql", nullptr},     {"sqlite3", nullptr},
        {" mariadb", nullptr}, {"remotedb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DataAdapterPtr adapter = CreateDataAdapter(c.kind);
        if (c.type == nullptr) {
            EXPECT_FALSE(adapter);
            continue;
        }
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetAdapterType(), c.type);
        EXPECT_FALSE(adapter->IsOpen());
        ReleaseDataAdapter(adapter);
        EXPECT_FALSE(adapter);
        ReleaseDataAdapter(adapter);
    }
}

TEST(DataAdapterFactory, RemoteAdapterComesFromItsRegisteredMaker)
{
    SetRemoteDataAdapterCreator([]() -> DataAdapterPtr { return CreateDataAdapter("sqlite"); });
    DataAdapterPtr adapter = CreateDataAdapter("RemoteDB");
    SetRemoteDataAdapterCreator(nullptr);
    ASSERT_TRUE(adapter);
    EXPECT_FALSE(CreateDataAdapter("remotedb"));
}
