#pragma once
// Helpers of the table tests: a database of its own per test on either back end, made by the tables' schema
// script, with the database data service and a cached store on it.

#include "core/SystemTime.h"
#include "data/DBDataStore.h"
#include "data/DataAdapter.h"
#include "data/DataStore.h"
#include "data/tests/DataTestSupport.h"

#include "TestServices.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tablestest {

using Backend = datatest::Backend;
const char* BackendName(Backend backend);

// Files the table classes with the entity factory (once per process).
void RegisterTables();

// The column names listeners were told, in order (register Callback with the object as user value).
struct HeardNames {
    std::vector<std::string> names;
    static void Callback(INotifyPropertyChanged* sender, const std::string& name, void* user);
};
// A fill record of (lower-case key, value) pairs.
CKeyValueData MakeRecord(std::initializer_list<std::pair<const char*, const char*>> pairs);
// The listed text of the named column; "(absent)" when the row lists no such column.
std::string ColumnText(const CDBEntity& entity, const std::string& name);
// The first column of the first row of the query on the adapter; "<none>" when there is no row or the query
// fails.
std::string QueryFirstText(IDataAdapter& adapter, const std::string& statement);
// Calendar fields of a date and time (day of week and milliseconds 0).
SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second = 0);
// The generated schema script of the back end.
std::string SchemaScriptPath(Backend backend);
// A new row of the table filled with (column, value) pairs (names in any case) and added through the store; none
// (with a test failure) when the store refuses it.
EntityPtr AddThroughStore(CDataStore& store, const std::string& table,
                          std::initializer_list<std::pair<const char*, std::string>> values);
// The named entity as its class.
template <class T>
std::shared_ptr<T> StoreRow(CDataStore& store, const std::string& table, int32_t key)
{
    return std::dynamic_pointer_cast<T>(store.GetEntity(table, key));
}

// A database that belongs to one test (a new MariaDB database on the test server, or an SQLite file in a folder
// of its own) with every table made by the schema script, the data service on it and a cached store on that.
class TablesDatabase {
public:
    // `server` is needed for MariaDB. With `shared`, the database the schema script made is made once per
    // process and back end and kept for the next test that asks for it shared (ReleaseShared drops them); the
    // data service and the store stay the test's own. For tests that each touch only tables of their own.
    TablesDatabase(Backend backend, std::optional<zemtest::MariaDbService> server, bool shared = false);
    static void ReleaseShared();
    ~TablesDatabase();
    TablesDatabase(const TablesDatabase&) = delete;
    TablesDatabase& operator=(const TablesDatabase&) = delete;

    // Makes the database, runs the schema script, opens the data service and binds the store to it; false with
    // Error() telling why.
    bool Open();
    const std::string& Error() const { return m_error; }

    // An adapter of the test's own on the database, for seeding and checking behind the store's back.
    IDataAdapter& Adapter() { return m_db->Adapter(); }
    // Another connection to the database (another client).
    DataAdapterPtr OpenAnother() { return m_db->OpenAnother(); }
    CDBDataStore& Service() { return m_service; }
    CDataStore& Store() { return m_store; }

    // Inserts a row of (column, value) pairs; values are written as literals of the back end.
    bool Insert(const std::string& table, std::initializer_list<std::pair<const char*, std::string>> values);
    // The live rows of the table as the database holds them (soft-deleted ones left out), read past the store,
    // by key.
    EntityMap ReadBack(const std::string& table);
    // QueryFirstText on the test's own adapter, past the store.
    std::string QueryText(const std::string& statement) { return QueryFirstText(Adapter(), statement); }
    // The number of rows of the table that match the bare predicate ("" for all), past the store.
    int Count(const std::string& table, const std::string& predicate = {});

private:
    Backend m_backend;
    bool m_shared;
    std::shared_ptr<datatest::TestDatabase> m_db;
    CDBDataStore m_service;
    CDataStore m_store;
    std::string m_error;
};

}  // namespace tablestest

// Inside a TEST_P body whose parameter gives the back end: binds `db` to an opened database of the back end, or
// skips (fails under CI) when the MariaDB server is not running.
#define TABLES_OPEN_DATABASE(db, backend) TABLES_OPEN_DATABASE_OF(db, backend, false)
// The same on the database shared by the suite's tests (TablesDatabase's `shared`).
#define TABLES_OPEN_SHARED_DATABASE(db, backend) TABLES_OPEN_DATABASE_OF(db, backend, true)
#define TABLES_OPEN_DATABASE_OF(db, backend, shared)                                       \
    std::optional<zemtest::MariaDbService> db##_server;                                    \
    if ((backend) == ::tablestest::Backend::MariaDB) {                                     \
        ZEM_REQUIRE_MARIADB(db##_found);                                                   \
        db##_server = db##_found;                                                          \
    }                                                                                      \
    ::tablestest::TablesDatabase db((backend), db##_server, (shared));                     \
    ASSERT_TRUE(db.Open()) << db.Error()
