#include "StoreTestDatabase.h"

#include "tables/RegisterTableEntities.h"

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace tablestest {

StoreTestDatabase::StoreTestDatabase(zemtest::MariaDbService server) : m_server(std::move(server))
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterTableEntities(); });
    m_name = UniqueMarker("zem_tables");
}

StoreTestDatabase::~StoreTestDatabase()
{
    if (m_adapter) {
        ReleaseDataAdapter(m_adapter);
    }
    if (m_created) {
        DataAdapterPtr admin = CreateDataAdapter("mariadb");
        if (admin->Open(m_server.address.host, m_server.address.port, "", m_server.user, m_server.password)) {
            admin->Execute("DROP DATABASE IF EXISTS `" + m_name + "`");
        }
    }
}

bool StoreTestDatabase::Open()
{
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (!admin->Open(m_server.address.host, m_server.address.port, "", m_server.user, m_server.password)) {
        m_error = "cannot connect: " + admin->GetLastError().ErrorText;
        return false;
    }
    if (!admin->Execute("CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4")) {
        m_error = "cannot create the database: " + admin->GetLastError().ErrorText;
        return false;
    }
    m_created = true;
    m_adapter = CreateDataAdapter("mariadb");
    if (!m_adapter->Open(m_server.address.host, m_server.address.port, m_name, m_server.user, m_server.password)) {
        m_error = "cannot open the database: " + m_adapter->GetLastError().ErrorText;
        return false;
    }
    std::ifstream file(std::string(ZEM_TABLES_GENERATED_DIR) + "/zem_tables.mariadb.sql");
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    if (script.empty()) {
        m_error = "no schema script";
        return false;
    }
    // Statements are separated by a blank line.
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find("\n\n", start);
        if (end == std::string::npos) {
            end = script.size();
        }
        std::string statement = script.substr(start, end - start);
        start = end + 2;
        if (statement.find_first_not_of(" \n;") == std::string::npos) {
            continue;
        }
        if (!m_adapter->Execute(statement)) {
            m_error = "cannot create a table: " + m_adapter->GetLastError().ErrorText;
            return false;
        }
    }
    m_adapter->ResetDBSchema();
    return true;
}

std::unique_ptr<CDBDataStore> StoreTestDatabase::OpenService()
{
    auto service = std::make_unique<CDBDataStore>();
    if (!service->Open(m_server.address.host, m_server.address.port, m_name, m_server.user, m_server.password)) {
        return nullptr;
    }
    return service;
}

std::string StoreTestDatabase::QueryText(const std::string& statement)
{
    SqlColumnMap columns;
    SqlRows rows;
    if (!m_adapter->ExecuteQuery(statement, columns, rows) || rows.empty() || rows[0].empty()) {
        return "<none>";
    }
    return rows[0][0];
}

std::string UniqueMarker(const std::string& prefix)
{
    std::random_device random;
    return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(random()) + "_" +
           std::to_string(random());
}

}  // namespace tablestest
