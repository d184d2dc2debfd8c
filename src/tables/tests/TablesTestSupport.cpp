#include "TablesTestSupport.h"

#include "core/TextUtil.h"
#include "entity/EntityFactory.h"
#include "tables/RegisterTableEntities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

namespace tablestest {

const char* BackendName(Backend backend)
{
    return backend == Backend::MariaDB ? "MariaDB" : "SQLite";
}

void RegisterTables()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterTableEntities(); });
}

void HeardNames::Callback(INotifyPropertyChanged* /*sender*/, const std::string& name, void* user)
{
    static_cast<HeardNames*>(user)->names.push_back(name);
}

CKeyValueData MakeRecord(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CKeyValueData record;
    for (const auto& [key, value] : pairs) {
        record.Add(key, value);
    }
    return record;
}

std::string ColumnText(const CDBEntity& entity, const std::string& name)
{
    for (const CColumnValue& value : entity.GetColumnValues()) {
        if (value.GetName() == name) {
            return value.GetValue();
        }
    }
    return "(absent)";
}

SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    SystemTime t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

std::string SchemaScriptPath(Backend backend)
{
    return std::string(ZEM_TABLES_GENERATED_DIR) +
           (backend == Backend::MariaDB ? "/zem_tables.mariadb.sql" : "/zem_tables.sqlite.sql");
}

namespace {

// The shared databases by back end; made by the first test that asks, dropped by ReleaseShared.
std::map<Backend, std::shared_ptr<datatest::TestDatabase>>& SharedTablesDatabases()
{
    static std::map<Backend, std::shared_ptr<datatest::TestDatabase>> databases;
    return databases;
}

}  // namespace

TablesDatabase::TablesDatabase(Backend backend, std::optional<zemtest::MariaDbService> server, bool shared)
    : m_backend(backend), m_shared(shared),
      m_service(backend == Backend::MariaDB ? std::string() : std::string("sqlite"))
{
    RegisterTables();
    if (shared) {
        m_db = SharedTablesDatabases()[backend];
    }
    if (!m_db) {
        m_db = std::make_shared<datatest::TestDatabase>(backend, std::move(server));
    }
}

void TablesDatabase::ReleaseShared()
{
    SharedTablesDatabases().clear();
}

TablesDatabase::~TablesDatabase()
{
    m_store.Clear();
    m_service.Close();
}

bool TablesDatabase::Open()
{
    const bool made = m_shared && SharedTablesDatabases()[m_backend] == m_db;
    if (!made) {
        if (!m_db->Open()) {
            m_error = m_db->Error();
            return false;
        }
        const std::string empty = m_db->Folder() + "/empty.sql";
        std::ofstream(empty) << "\n";
        if (!Adapter().CreateDatabase(SchemaScriptPath(m_backend), empty)) {
            m_error = "the schema script failed: " + Adapter().GetLastError().ErrorText;
            return false;
        }
        if (m_shared) {
            SharedTablesDatabases()[m_backend] = m_db;
        }
    }
    const bool opened = m_backend == Backend::MariaDB
                            ? m_service.Open(m_db->Server()->address.host, m_db->Server()->address.port, m_db->Name(),
                                             m_db->Server()->user, m_db->Server()->password)
                            : m_service.Open(m_db->Folder(), 0, m_db->Name(), "", "");
    if (!opened) {
        m_error = "the data service did not open";
        return false;
    }
    m_store.SetDataService(&m_service);
    return true;
}

bool TablesDatabase::Insert(const std::string& table,
                            std::initializer_list<std::pair<const char*, std::string>> values)
{
    std::string names;
    std::string literals;
    for (const auto& [name, value] : values) {
        names += std::string(names.empty() ? "" : ", ") + "`" + name + "`";
        literals += (literals.empty() ? "" : ", ") + Adapter().QuoteLiteral(value);
    }
    return Adapter().Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + literals + ")");
}

EntityMap TablesDatabase::ReadBack(const std::string& table)
{
    EntityMap rows;
    m_service.GetEntityList(table, SqlCondition(), rows);
    return rows;
}

int TablesDatabase::Count(const std::string& table, const std::string& predicate)
{
    const std::string text =
        QueryText("SELECT COUNT(*) FROM " + table + (predicate.empty() ? std::string() : " WHERE " + predicate));
    return text == "<none>" ? -1 : std::stoi(text);
}

EntityPtr AddThroughStore(CDataStore& store, const std::string& table,
                          std::initializer_list<std::pair<const char*, std::string>> values)
{
    EntityPtr entity = CreateEntity(table);
    if (!entity) {
        ADD_FAILURE() << "no class for " << table;
        return nullptr;
    }
    CKeyValueData record;
    for (const auto& [name, value] : values) {
        record.Add(LowerText(name), value);
    }
    entity->SetColumnValues(record);
    if (!store.AddEntity(*entity)) {
        ADD_FAILURE() << "the store refused a row of " << table;
        return nullptr;
    }
    return entity;
}

std::string QueryFirstText(IDataAdapter& adapter, const std::string& statement)
{
    SqlColumnMap columns;
    SqlRows rows;
    if (!adapter.ExecuteQuery(statement, columns, rows) || rows.empty() || rows[0].empty()) {
        return "<none>";
    }
    return rows[0][0];
}

}  // namespace tablestest
