#pragma once
// The data adapter of a client that reaches the configuration database only through the management server
// ("remotedb", type "REMOTEDB"). Open starts a session on the server's data service; each entity operation is
// one request of the management-server client; conditions and statements go to the server as texts, and the
// server builds and runs the SQL. Operations that would need SQL or DDL of the adapter's own are refused with
// code 100 and send nothing.
//
// The operation lock serialises the requests of one adapter (callbacks of lists run under it); the error lock
// guards only the last error, so it can be read while a request runs. The map forms of the lists add to what
// the caller's map holds, an entity replacing an entry of the same key.

#include "core/Lock.h"
#include "data/DataAdapter.h"
#include "entity/DBSchema.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CNetDataAdapter : public IDataAdapter {
public:
    // Error codes this adapter keeps.
    static constexpr int32_t kErrorSchema = 2;
    static constexpr int32_t kErrorOpenSession = 3;
    static constexpr int32_t kErrorBegin = 4;
    static constexpr int32_t kErrorCommit = 5;
    static constexpr int32_t kErrorRollback = 6;
    static constexpr int32_t kErrorNoSession = 8;
    static constexpr int32_t kErrorList = 9;
    static constexpr int32_t kErrorFind = 10;
    static constexpr int32_t kErrorAdd = 11;
    static constexpr int32_t kErrorUpdate = 12;
    static constexpr int32_t kErrorDelete = 13;
    static constexpr int32_t kErrorCount = 14;
    static constexpr int32_t kErrorNotOffered = 100;

    CNetDataAdapter() = default;
    ~CNetDataAdapter() override;
    CNetDataAdapter(const CNetDataAdapter&) = delete;
    CNetDataAdapter& operator=(const CNetDataAdapter&) = delete;

    std::string GetAdapterType() const override { return kAdapterTypeRemote; }
    // Address and port of the management server, the database name (kept, never sent), the login and password.
    bool Open(const std::string& address, int32_t port, const std::string& database, const std::string& login,
              const std::string& password) override;
    void Close() override;
    bool IsOpen() override { return m_open.load() != 0; }
    std::string GetModulePath() override;
    void SetModulePath(const std::string& path) override;

    bool BeginTrans() override;
    bool CommitTrans() override;
    bool RollbackTrans() override;

    EntityPtr FindEntity(const std::string& table, const std::string& predicate) override;
    EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) override;
    EntityPtr FindEntityEx(const std::string& table, const std::string& statement) override;

    bool AddEntity(CDBEntity& entity) override;
    bool AddEntityEx(CDBEntity& entity, const std::string& table) override;
    bool UpdateEntity(CDBEntity& entity, const std::vector<std::string>* columns) override;
    bool UpdateEntityEx(CDBEntity& entity, const std::string& table, const std::vector<std::string>* columns) override;
    bool UpdateEntity(CDBEntity& entity, const std::string& column) override;
    bool DeleteEntity(CDBEntity& entity, bool force) override;

    bool GetEntityList(const std::string& table, const SqlCondition& condition, const EntityListCallback& callback,
                       intptr_t userValue) override;
    bool GetEntityList(const std::string& table, EntityMap64& entities) override;
    bool GetEntityList(const std::string& table, EntityMap& entities) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap64& entities) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, const EntityListCallback& callback,
                         intptr_t userValue) override;
    // A failure writes its line but keeps no code; a success leaves the last error as it was.
    bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap64& entities) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap& entities) override;
    int32_t GetEntityCount(const std::string& table, const SqlCondition& condition) override;

    bool GetTableList(const std::string& database, std::vector<std::string>& tables) override;
    bool TrimTable(const std::string& table, int32_t keep, const std::string& orderColumn, bool descending) override;
    bool DropTable(const std::string& table) override;

    // Fetched once per session; a fetch that failed is tried again on the next use.
    CDBSchema& GetDBSchema() override;
    void ResetDBSchema() override;

    bool Execute(const std::string& statement) override;
    bool ExecuteQuery(const std::string& statement, SqlColumnMap& columns, SqlRows& rows) override;
    int64_t GetLastInsertID() override;
    bool CreateDatabase(const std::string& createScriptPath, const std::string& initScriptPath) override;

    bool AddField(const std::string& table, const std::string& column, const std::string& type,
                  const std::string& after) override;
    bool ModifyField(const std::string& table, const std::string& column, const std::string& type) override;
    bool ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                     const std::string& type) override;
    bool DropField(const std::string& table, const std::string& column) override;
    bool CheckField(const std::string& table, const std::string& column) override;
    bool ChangePassword(const std::string& account, const std::string& newPassword) override;

    DBErrorInfo GetLastError() override;
    // True when the session could not be opened, or a find, plain list or count failed, because the server did not
    // answer its request (IsJovUnanswered): the same call may succeed later. False for every other error.
    bool IsLastErrorUnanswered() override;
    // The server's database holds the configuration: MariaDB's literal rule.
    std::string QuoteLiteral(std::string_view text) override;

private:
    // Keeps the code and text as the last error; a text that is not empty goes to the log. `unanswered`: the
    // server did not answer the request that failed.
    void SetLastErrorCode(int32_t code, const std::string& text, bool unanswered = false);
    void ClearError() { SetLastErrorCode(0, std::string()); }
    // The streamed list; every entity goes to the sink.
    bool Stream(const std::string& where, const std::string& query, const std::string& table,
                const EntityListCallback& sink, intptr_t userValue);
    template <class Map>
    bool ListIntoMap(const std::string& table, const SqlCondition& condition, Map& entities);
    template <class Map>
    bool StreamIntoMap(const std::string& table, const std::string& statement, Map& entities, bool keepsError);
    bool NotOffered();
    using TransactionRequest = bool (*)(const std::string&, uint16_t, const std::string&, const std::string&,
                                        const std::string&);
    bool Transaction(TransactionRequest request, int32_t failureCode, const char* failureText);
    EntityPtr Find(const std::string& table, int32_t key, const std::string& where, const std::string& query);
    // The kept port as the requests take it; 0 (which reaches no server) for a port outside 1 to 65535, rather
    // than the other port its low 16 bits would name.
    uint16_t Port() const { return m_port > 0 && m_port <= 65535 ? static_cast<uint16_t>(m_port) : 0; }

    CLock m_lock;
    std::mutex m_errorLock;
    std::mutex m_pathLock;
    std::string m_address;
    int32_t m_port = 0;
    std::string m_database;
    std::string m_login;
    std::string m_password;
    std::string m_modulePath;
    std::string m_sessionKey;
    CDBSchema m_schema;
    bool m_schemaLoaded = false;
    std::atomic<int32_t> m_open{0};
    DBErrorInfo m_lastError;
    bool m_lastErrorUnanswered = false;
};

// Installs the "remotedb" creator into the data layer's adapter factory. The program calls it once at start-up.
void RegisterRemoteDataAdapter();
