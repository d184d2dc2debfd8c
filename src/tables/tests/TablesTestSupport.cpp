#include "TablesTestSupport.h"

#include "tables/RegisterTableEntities.h"

#include <fstream>
#include <mutex>
#include <random>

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

std::string SchemaScriptPath(Backend backend)
{
    return std::string(ZEM_TABLES_GENERATED_DIR) +
           (backend == Backend::MariaDB ? "/zem_tables.mariadb.sql" : "/zem_tables.sqlite.sql");
}

TablesDatabase::TablesDatabase(Backend backend, std::optional<zemtest::MariaDbService> server)
    : m_backend(backend), m_server(std::move(server)),
      m_service(backend == Backend::MariaDB ? std::string() : std::string("sqlite"))
{
    RegisterTables();
    std::random_device random;
    m_name = backend == Backend::MariaDB ? "zem_tables_" + std::to_string(random()) + "_" + std::to_string(random())
                                         : "tables.db";
}

TablesDatabase::~TablesDatabase()
{
    m_store.Clear();
    m_service.Close();
    if (m_adapter) {
        ReleaseDataAdapter(m_adapter);
    }
    if (m_created && m_server) {
        DataAdapterPtr admin = CreateDataAdapter("mariadb");
        if (admin->Open(m_server->address.host, m_server->address.port, "", m_server->user, m_server->password)) {
            admin->Execute("DROP DATABASE IF EXISTS `" + m_name + "`");
        }
    }
}

bool TablesDatabase::Open()
{
    const bool maria = m_backend == Backend::MariaDB;
    if (maria) {
        if (!m_server) {
            m_error = "no MariaDB server";
            return false;
        }
        DataAdapterPtr admin = CreateDataAdapter("mariadb");
        if (!admin->Open(m_server->address.host, m_server->address.port, "", m_server->user, m_server->password) ||
            !admin->Execute("CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4")) {
            m_error = "cannot create the database: " + admin->GetLastError().ErrorText;
            return false;
        }
        m_created = true;
    }
    m_adapter = CreateDataAdapter(maria ? "mariadb" : "sqlite");
    const std::string host = maria ? m_server->address.host : m_folder.Path();
    const int32_t port = maria ? m_server->address.port : 0;
    const std::string user = maria ? m_server->user : std::string();
    const std::string password = maria ? m_server->password : std::string();
    if (!m_adapter->Open(host, port, m_name, user, password)) {
        m_error = "cannot open: " + m_adapter->GetLastError().ErrorText;
        return false;
    }
    const std::string empty = m_folder.Path() + "/empty.sql";
    std::ofstream(empty) << "\n";
    if (!m_adapter->CreateDatabase(SchemaScriptPath(m_backend), empty)) {
        m_error = "the schema script failed: " + m_adapter->GetLastError().ErrorText;
        return false;
    }
    if (!m_service.Open(host, port, m_name, user, password)) {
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
        literals += (literals.empty() ? "" : ", ") + m_adapter->QuoteLiteral(value);
    }
    return m_adapter->Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + literals + ")");
}

EntityMap TablesDatabase::ReadBack(const std::string& table)
{
    EntityMap rows;
    m_service.GetEntityList(table, SqlCondition(), rows);
    return rows;
}

}  // namespace tablestest
