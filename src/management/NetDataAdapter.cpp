#include "management/NetDataAdapter.h"

#include "core/Log.h"
#include "entity/ColumnValue.h"
#include "entity/DBEntity.h"
#include "management/JovDataAdapter.h"

#include <memory>
#include <type_traits>

#include <malloc.h>

CNetDataAdapter::~CNetDataAdapter()
{
    Close();
}

void CNetDataAdapter::SetLastErrorCode(int32_t code, const std::string& text, bool unanswered)
{
    std::lock_guard guard(m_errorLock);
    m_lastError.ErrorCode = code;
    m_lastError.ErrorText = text;
    m_lastError.HasError = code != 0 ? 1 : 0;
    m_lastErrorUnanswered = unanswered;
    if (!text.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CNetDataAdapter::SetLastErrorCode"), 1, "%s", text.c_str());
    }
}

DBErrorInfo CNetDataAdapter::GetLastError()
{
    std::lock_guard guard(m_errorLock);
    return m_lastError;
}

bool CNetDataAdapter::IsLastErrorUnanswered()
{
    std::lock_guard guard(m_errorLock);
    return m_lastErrorUnanswered;
}

bool CNetDataAdapter::Open(const std::string& address, int32_t port, const std::string& database,
                           const std::string& login, const std::string& password)
{
    CScopedLock lock(m_lock);
    m_address = address;
    m_port = port;
    m_database = database;
    m_login = login;
    m_password = password;
    std::string key;
    int status = kJovNoReply;
    // A port out of range names no server: nothing is sent, and asking again cannot help (a status that
    // refuses).
    const bool inRange = Port() != 0;
    if (!inRange) {
        status = 0;
    }
    const bool opened = inRange && CJovDataAdapter::OpenSession(m_address, Port(), m_login, m_password,
                                                                std::string(), 0, key, &status);
    if (opened) {
        m_sessionKey = key;
        ClearError();
    } else {
        SetLastErrorCode(kErrorOpenSession, "ERROR - Error raised when open session\r\n", IsJovUnanswered(status));
    }
    m_open.store(opened ? 1 : 0);
    return opened;
}

void CNetDataAdapter::Close()
{
    CScopedLock lock(m_lock);
    if (!m_sessionKey.empty() && !CJovDataAdapter::CloseSession(m_address, Port(), m_sessionKey)) {
        WriteLogLevel(ZEM_LOG_SITE("CNetDataAdapter::Close"), 1, "ERROR - Error raised when close session.\r\n");
    }
    m_sessionKey.clear();
    m_open.store(0);
    m_schemaLoaded = false;
}

std::string CNetDataAdapter::GetModulePath()
{
    std::lock_guard guard(m_pathLock);
    return m_modulePath;
}

void CNetDataAdapter::SetModulePath(const std::string& path)
{
    std::lock_guard guard(m_pathLock);
    m_modulePath = path;
}

bool CNetDataAdapter::Transaction(TransactionRequest request, int32_t failureCode, const char* failureText)
{
    CScopedLock lock(m_lock);
    if (m_sessionKey.empty()) {
        SetLastErrorCode(kErrorNoSession, "ERROR - Session is empty.\r\n");
        return false;
    }
    ClearError();
    if (!request(m_address, Port(), m_login, m_password, m_sessionKey)) {
        SetLastErrorCode(failureCode, failureText);
        return false;
    }
    return true;
}

bool CNetDataAdapter::BeginTrans()
{
    return Transaction(&CJovDataAdapter::BeginTrans, kErrorBegin, "ERROR - Error raised when begin transaction\r\n");
}

bool CNetDataAdapter::CommitTrans()
{
    return Transaction(&CJovDataAdapter::CommitTrans, kErrorCommit,
                       "ERROR - Error raised when commit transaction.\r\n");
}

bool CNetDataAdapter::RollbackTrans()
{
    return Transaction(&CJovDataAdapter::RollbackTrans, kErrorRollback,
                       "ERROR - Error raised when rollback transaction.\r\n");
}

EntityPtr CNetDataAdapter::Find(const std::string& table, int32_t key, const std::string& where,
                                const std::string& query)
{
    CScopedLock lock(m_lock);
    ClearError();
    EntityPtr found;
    int status = kJovNoReply;
    if (!CJovDataAdapter::FindEntity(m_address, Port(), m_login, m_password, table, key, where, query, found,
                                     m_sessionKey, &status)) {
        SetLastErrorCode(kErrorFind, "ERROR - Error raised when find entity.\r\n", IsJovUnanswered(status));
        return nullptr;
    }
    return found;
}

EntityPtr CNetDataAdapter::FindEntity(const std::string& table, const std::string& predicate)
{
    return Find(table, 0, predicate, std::string());
}

EntityPtr CNetDataAdapter::FindEntity(const std::string& table, const std::string& /*keyColumn*/, int32_t key)
{
    return Find(table, key, std::string(), std::string());
}

EntityPtr CNetDataAdapter::FindEntityEx(const std::string& table, const std::string& statement)
{
    return Find(table, 0, std::string(), statement);
}

bool CNetDataAdapter::AddEntity(CDBEntity& entity)
{
    CScopedLock lock(m_lock);
    ClearError();
    if (!CJovDataAdapter::AddEntity(m_address, Port(), m_login, m_password, entity, m_sessionKey)) {
        SetLastErrorCode(kErrorAdd, "ERROR - Error raised when add entity.\r\n");
        return false;
    }
    return true;
}

bool CNetDataAdapter::AddEntityEx(CDBEntity& /*entity*/, const std::string& /*table*/)
{
    return false;
}

bool CNetDataAdapter::UpdateEntity(CDBEntity& entity, const std::vector<std::string>* columns)
{
    CScopedLock lock(m_lock);
    ClearError();
    if (!CJovDataAdapter::UpdateEntity(m_address, Port(), m_login, m_password, columns, entity, m_sessionKey)) {
        SetLastErrorCode(kErrorUpdate, "ERROR - Error raised when update entity.\r\n");
        return false;
    }
    return true;
}

bool CNetDataAdapter::UpdateEntityEx(CDBEntity& /*entity*/, const std::string& /*table*/,
                                     const std::vector<std::string>* /*columns*/)
{
    return false;
}

bool CNetDataAdapter::UpdateEntity(CDBEntity& entity, const std::string& column)
{
    const std::vector<std::string> columns{column};
    return UpdateEntity(entity, &columns);
}

bool CNetDataAdapter::DeleteEntity(CDBEntity& entity, bool force)
{
    CScopedLock lock(m_lock);
    ClearError();
    if (!CJovDataAdapter::DeleteEntity(m_address, Port(), m_login, m_password, force, entity, m_sessionKey)) {
        SetLastErrorCode(kErrorDelete, "ERROR - Error raised when delete entity.\r\n");
        return false;
    }
    return true;
}

bool CNetDataAdapter::Stream(const std::string& where, const std::string& query, const std::string& table,
                             const EntityListCallback& sink, intptr_t userValue)
{
    return CJovDataAdapter::GetEntityListEx(m_address, Port(), m_login, m_password, table, where, query, sink,
                                            userValue, m_sessionKey);
}

bool CNetDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition,
                                    const EntityListCallback& callback, intptr_t userValue)
{
    CScopedLock lock(m_lock);
    if (!Stream(condition.value_or(std::string()), std::string(), table, callback, userValue)) {
        SetLastErrorCode(kErrorList, "ERROR - Error raised when get entity list.\r\n");
        return false;
    }
    ClearError();
    return true;
}

template <class Map>
bool CNetDataAdapter::ListIntoMap(const std::string& table, const SqlCondition& condition, Map& entities)
{
    CScopedLock lock(m_lock);
    // The request empties its own map; the caller's keeps what it held.
    Map got;
    int status = kJovNoReply;
    if (!CJovDataAdapter::GetEntityList(m_address, Port(), m_login, m_password, table,
                                        condition.value_or(std::string()), got, m_sessionKey, &status)) {
        SetLastErrorCode(kErrorList, "ERROR - Error raised when get entity list.\r\n", IsJovUnanswered(status));
        // A list refused by its bound built entities up to it on this thread's own heap, which the list another
        // thread reads next would not reuse: given back to the system now, a client reading such lists from
        // several threads holds one list's worth at its peak, not one per thread.
        malloc_trim(0);
        return false;
    }
    for (auto& [key, entity] : got) {
        entities[key] = std::move(entity);
    }
    ClearError();
    return true;
}

bool CNetDataAdapter::GetEntityList(const std::string& table, EntityMap64& entities)
{
    return ListIntoMap(table, std::nullopt, entities);
}

bool CNetDataAdapter::GetEntityList(const std::string& table, EntityMap& entities)
{
    return ListIntoMap(table, std::nullopt, entities);
}

bool CNetDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    return ListIntoMap(table, condition, entities);
}

bool CNetDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities)
{
    return ListIntoMap(table, condition, entities);
}

bool CNetDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement,
                                      const EntityListCallback& callback, intptr_t userValue)
{
    CScopedLock lock(m_lock);
    if (!Stream(std::string(), statement, table, callback, userValue)) {
        SetLastErrorCode(kErrorList, "ERROR - Error raised when get entity list.\r\n");
        return false;
    }
    ClearError();
    return true;
}

template <class Map>
bool CNetDataAdapter::StreamIntoMap(const std::string& table, const std::string& statement, Map& entities,
                                    bool keepsError)
{
    CScopedLock lock(m_lock);
    const bool listed = Stream(
        std::string(), statement, table,
        [&entities](const EntityPtr& entity, intptr_t) {
            if constexpr (std::is_same_v<Map, EntityMap64>) {
                entities[entity->GetKey64()] = entity;
            } else {
                entities[entity->GetKey()] = entity;
            }
            return true;
        },
        0);
    if (!listed) {
        if (keepsError) {
            SetLastErrorCode(kErrorList, "ERROR - Error raised when get entity list.\r\n");
        } else {
            WriteLogLevel(ZEM_LOG_SITE("CNetDataAdapter::GetEntityListEx"), 1,
                          "ERROR - Error raised when get entity list.\r\n");
        }
        return false;
    }
    if (keepsError) {
        ClearError();
    }
    return true;
}

bool CNetDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement, EntityMap64& entities)
{
    return StreamIntoMap(table, statement, entities, false);
}

bool CNetDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement, EntityMap& entities)
{
    return StreamIntoMap(table, statement, entities, true);
}

int32_t CNetDataAdapter::GetEntityCount(const std::string& table, const SqlCondition& condition)
{
    CScopedLock lock(m_lock);
    ClearError();
    int32_t count = 0;
    int status = kJovNoReply;
    if (!CJovDataAdapter::GetEntityCount(m_address, Port(), m_login, m_password, table,
                                         condition.value_or(std::string()), count, m_sessionKey, &status)) {
        SetLastErrorCode(kErrorCount, "ERROR - Error raised when get entity count.\r\n", IsJovUnanswered(status));
        return 0;
    }
    return count;
}

CDBSchema& CNetDataAdapter::GetDBSchema()
{
    CScopedLock lock(m_lock);
    if (!m_schemaLoaded) {
        if (CJovDataAdapter::GetDBSchema(m_address, Port(), m_login, m_password, m_schema)) {
            m_schemaLoaded = true;
            ClearError();
        } else {
            SetLastErrorCode(kErrorSchema, "ERROR - Error raised when load db schema.\r\n");
            WriteLogLevel(ZEM_LOG_SITE("CNetDataAdapter::GetDBSchema"), 1,
                          "ERROR - Error raised while load database schema.\r\n");
        }
    }
    return m_schema;
}

void CNetDataAdapter::ResetDBSchema()
{
    CScopedLock lock(m_lock);
    m_schemaLoaded = false;
}

bool CNetDataAdapter::NotOffered()
{
    SetLastErrorCode(kErrorNotOffered, std::string());
    return false;
}

bool CNetDataAdapter::GetTableList(const std::string& /*database*/, std::vector<std::string>& /*tables*/)
{
    return NotOffered();
}

bool CNetDataAdapter::TrimTable(const std::string& /*table*/, int32_t /*keep*/, const std::string& /*orderColumn*/,
                                bool /*descending*/)
{
    return NotOffered();
}

bool CNetDataAdapter::DropTable(const std::string& /*table*/)
{
    return NotOffered();
}

bool CNetDataAdapter::Execute(const std::string& /*statement*/)
{
    return NotOffered();
}

bool CNetDataAdapter::ExecuteQuery(const std::string& /*statement*/, SqlColumnMap& /*columns*/, SqlRows& /*rows*/)
{
    return NotOffered();
}

int64_t CNetDataAdapter::GetLastInsertID()
{
    NotOffered();
    return 0;
}

bool CNetDataAdapter::CreateDatabase(const std::string& /*createScriptPath*/, const std::string& /*initScriptPath*/)
{
    return false;
}

bool CNetDataAdapter::AddField(const std::string& /*table*/, const std::string& /*column*/,
                               const std::string& /*type*/, const std::string& /*after*/)
{
    return NotOffered();
}

bool CNetDataAdapter::ModifyField(const std::string& /*table*/, const std::string& /*column*/,
                                  const std::string& /*type*/)
{
    return NotOffered();
}

bool CNetDataAdapter::ChangeField(const std::string& /*table*/, const std::string& /*column*/,
                                  const std::string& /*newColumn*/, const std::string& /*type*/)
{
    return NotOffered();
}

bool CNetDataAdapter::DropField(const std::string& /*table*/, const std::string& /*column*/)
{
    return NotOffered();
}

bool CNetDataAdapter::CheckField(const std::string& /*table*/, const std::string& /*column*/)
{
    return NotOffered();
}

bool CNetDataAdapter::ChangePassword(const std::string& /*account*/, const std::string& /*newPassword*/)
{
    return NotOffered();
}

std::string CNetDataAdapter::QuoteLiteral(std::string_view text)
{
    return CColumnValue::QuoteSqlText(text, SqlDialect::MariaDB);
}

void RegisterRemoteDataAdapter()
{
    SetRemoteDataAdapterCreator([]() -> DataAdapterPtr { return std::make_unique<CNetDataAdapter>(); });
}
