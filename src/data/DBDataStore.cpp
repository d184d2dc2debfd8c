#include "data/DBDataStore.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/EntityFactory.h"

#include <algorithm>

CDBDataStore::CDBDataStore(const std::string& kind)
{
    if (!kind.empty()) {
        m_manager.SetDBKind(kind);
    }
}

CDBDataStore::~CDBDataStore()
{
    m_manager.CloseConnection(0);
    m_manager.CloseAllConnections();
}

bool CDBDataStore::Open(const std::string& address, int32_t port, const std::string& database, const std::string& login,
                        const std::string& password, bool* unanswered)
{
    if (unanswered != nullptr) {
        *unanswered = false;
    }
    m_manager.SetConnectionInfo(address, port, database, login, password);
    DBConnectionPtr connection = m_manager.CreateConnection();
    if (!connection) {
        return false;
    }
    connection->SetKept(true);
    m_defaultConnection = connection->GetNumber();
    const bool opened = connection->IsOpen();
    if (!opened && unanswered != nullptr && connection->GetAdapter() != nullptr) {
        *unanswered = connection->GetAdapter()->IsLastErrorUnanswered();
    }
    return opened;
}

DBConnectionPtr CDBDataStore::GetConnection(int32_t number)
{
    if (number > 0) {
        return m_manager.GetConnection(number);
    }
    if (DBConnectionPtr own = m_manager.GetConnection(0)) {
        return own;
    }
    const int32_t fallback = m_defaultConnection.load();
    return fallback > 0 ? m_manager.GetConnection(fallback) : nullptr;
}

std::string CDBDataStore::GetAddress() const
{
    return m_manager.GetAddress();
}

DBConnectionPtr CDBDataStore::FindConnection(int32_t number, const char* function)
{
    DBConnectionPtr connection = GetConnection(number);
    if (!connection || connection->GetAdapter() == nullptr) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "ERROR - Can't find '%d' connection.\r\n",
                      number);
        return nullptr;
    }
    return connection;
}

bool CDBDataStore::RunList(const std::string& table, const char* function,
                           const std::function<bool(IDataAdapter& adapter)>& list)
{
    EntityPtr sample = CreateEntity(table);
    if (!sample) {
        // A table without an entity class: nothing is listed and the caller's list stays as it was; the result
        // says that no list was made.
        return false;
    }
    if (sample->IsLocalStatus()) {
        return true;
    }
    DBConnectionPtr connection = FindConnection(0, function);
    return connection && list(*connection->GetAdapter());
}

std::string CDBDataStore::GetTypeName()
{
    return "CDBDataStore";
}

int32_t CDBDataStore::GetConnectionID()
{
    DBConnectionPtr connection = m_manager.CreateConnection();
    return connection ? connection->GetNumber() : 0;
}

bool CDBDataStore::IsOpen(int32_t connectionID)
{
    DBConnectionPtr connection = GetConnection(connectionID);
    return connection && connection->IsOpen();
}

void CDBDataStore::Close(int32_t connectionID)
{
    DBConnectionPtr connection = m_manager.GetConnection(connectionID);
    if (!connection) {
        return;
    }
    int32_t number = connection->GetNumber();
    m_defaultConnection.compare_exchange_strong(number, 0);
    m_manager.CloseConnection(connection->GetNumber());
}

int32_t CDBDataStore::BeginTransaction()
{
    DBConnectionPtr connection = m_manager.CreateConnection();
    if (!connection) {
        return 0;
    }
    if (!connection->BeginTrans()) {
        // A connection that cannot hold the transaction must not stay bound to the thread.
        WriteLogLevel(ZEM_LOG_SITE("CDBDataStore::BeginTransaction"), 1,
                      "ERROR - Can't begin a transaction on '%d' connection.\r\n", connection->GetNumber());
        m_manager.CloseConnection(connection->GetNumber());
        return 0;
    }
    return connection->GetNumber();
}

bool CDBDataStore::EndTransaction(int32_t transactionID, bool commit)
{
    const char* function = commit ? "CDBDataStore::CommitTransaction" : "CDBDataStore::RollbackTransaction";
    DBConnectionPtr connection = transactionID > 0 ? m_manager.GetConnection(transactionID) : nullptr;
    if (!connection) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "ERROR - Can't find '%d' connection.\r\n",
                      transactionID);
        return false;
    }
    // Ending what is no transaction would close a connection its thread still uses (the default one too).
    if (!connection->IsInTransaction()) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - No transaction on '%d' connection.\r\n", transactionID);
        return false;
    }
    const bool done = commit ? connection->CommitTrans() : connection->RollbackTrans();
    m_manager.CloseConnection(transactionID);
    return done;
}

bool CDBDataStore::CommitTransaction(int32_t transactionID)
{
    return EndTransaction(transactionID, true);
}

bool CDBDataStore::RollbackTransaction(int32_t transactionID)
{
    return EndTransaction(transactionID, false);
}

EntityPtr CDBDataStore::FindEntity(const std::string& table, const std::string& keyColumn, int32_t key)
{
    if (table.empty() || keyColumn.empty()) {
        return nullptr;
    }
    DBConnectionPtr connection = FindConnection(0, "CDBDataStore::FindEntity");
    return connection ? connection->GetAdapter()->FindEntity(table, keyColumn, key) : nullptr;
}

bool CDBDataStore::AddEntity(CDBEntity& entity, int32_t transactionID)
{
    if (entity.IsLocalStatus()) {
        return true;
    }
    DBConnectionPtr connection = FindConnection(transactionID, "CDBDataStore::AddEntity");
    return connection && connection->GetAdapter()->AddEntity(entity);
}

bool CDBDataStore::UpdateEntity(CDBEntity& entity, const ColumnList* columns, int32_t transactionID)
{
    if (entity.IsLocalStatus()) {
        return true;
    }
    DBConnectionPtr connection = FindConnection(transactionID, "CDBDataStore::UpdateEntity");
    return connection && connection->GetAdapter()->UpdateEntity(entity, columns);
}

bool CDBDataStore::DeleteEntityEx(CDBEntity& entity, bool physical, int32_t transactionID)
{
    if (entity.IsLocalStatus()) {
        return true;
    }
    DBConnectionPtr connection = FindConnection(transactionID, "CDBDataStore::DeleteEntityEx");
    return connection && connection->GetAdapter()->DeleteEntity(entity, physical);
}

bool CDBDataStore::GetEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    return RunList(table, "CDBDataStore::GetEntityList64", [&](IDataAdapter& adapter) {
        return adapter.GetEntityList(table, condition, entities);
    });
}

bool CDBDataStore::GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities)
{
    return RunList(table, "CDBDataStore::GetEntityList", [&](IDataAdapter& adapter) {
        return adapter.GetEntityList(table, condition, entities);
    });
}

std::string CDBDataStore::GetDisplayName()
{
    return FormatText("%s:%d", m_manager.GetAddress().c_str(), m_manager.GetPort());
}

CDBSchema& CDBDataStore::GetDBSchema()
{
    const int32_t fallback = m_defaultConnection.load();
    DBConnectionPtr connection = fallback > 0 ? m_manager.GetConnection(fallback) : nullptr;
    if (!connection) {
        connection = m_manager.GetConnection(0);
    }
    if (!connection || connection->GetAdapter() == nullptr) {
        return m_emptySchema;
    }
    CScopedLock hold(m_schemaLock);
    if (std::find(m_schemaHolders.begin(), m_schemaHolders.end(), connection) == m_schemaHolders.end()) {
        m_schemaHolders.push_back(connection);
    }
    return connection->GetAdapter()->GetDBSchema();
}

EntityPtr CDBDataStore::FindEntity(const std::string& table, const std::string& predicate)
{
    if (table.empty() || predicate.empty()) {
        return nullptr;
    }
    DBConnectionPtr connection = FindConnection(0, "CDBDataStore::FindEntity");
    return connection ? connection->GetAdapter()->FindEntity(table, predicate) : nullptr;
}

EntityPtr CDBDataStore::FindEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key)
{
    return CDBDataStore::FindEntity(table, keyColumn, key);
}

EntityPtr CDBDataStore::FindEntityEx(const std::string& table, const std::string& statement)
{
    if (table.empty() || statement.empty()) {
        return nullptr;
    }
    DBConnectionPtr connection = FindConnection(0, "CDBDataStore::FindEntityEx");
    return connection ? connection->GetAdapter()->FindEntityEx(table, statement) : nullptr;
}

bool CDBDataStore::GetEntityList(const std::string& table, const SqlCondition& condition,
                                 const EntityListCallback& callback, intptr_t userValue)
{
    return RunList(table, "CDBDataStore::GetEntityList", [&](IDataAdapter& adapter) {
        return adapter.GetEntityList(table, condition, callback, userValue);
    });
}

bool CDBDataStore::QueryEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    return GetEntityList64(table, condition.value_or(std::string()), entities);
}

bool CDBDataStore::QueryEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities)
{
    return CDBDataStore::GetEntityList(table, SqlCondition(condition.value_or(std::string())), entities);
}

bool CDBDataStore::GetEntityListEx(const std::string& table, const std::string& statement,
                                   const EntityListCallback& callback, intptr_t userValue)
{
    return RunList(table, "CDBDataStore::GetEntityListEx", [&](IDataAdapter& adapter) {
        return adapter.GetEntityListEx(table, statement, callback, userValue);
    });
}

int32_t CDBDataStore::GetEntityCount(const std::string& table, const SqlCondition& condition)
{
    DBConnectionPtr connection = FindConnection(0, "CDBDataStore::GetEntityCount");
    return connection ? connection->GetAdapter()->GetEntityCount(table, condition) : 0;
}

bool CDBDataStore::DeleteEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key)
{
    EntityPtr entity = CDBDataStore::FindEntity(table, keyColumn, key);
    return entity && CDBDataStore::DeleteEntityEx(*entity, true, kNoTransaction);
}
