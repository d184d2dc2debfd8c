#pragma once
// The data service that stands directly on a database: every entity operation runs on the adapter of one of
// its connection manager's connections. It keeps no rows; the stores built on it cache them.
//
// Which connection a call uses: a number above 0 names a connection (a transaction's number is its
// connection's number); 0 or less means the calling thread's own connection, else the default connection made
// by Open. A transaction is a connection of its own, made by BeginTransaction and closed by its commit or
// rollback. Connections made by a thread are closed when the thread ends (the default one is kept; see
// CDBConnectionManager).

#include "data/DBConnectionManager.h"
#include "data/DataService.h"
#include "entity/DBSchema.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDBDataStore : public IDataService {
public:
    // An empty kind keeps the manager's "MARIADB"; any other kind text is handed to the adapter factory.
    explicit CDBDataStore(const std::string& kind = std::string());
    // Closes the destroying thread's connection, then every other one.
    ~CDBDataStore() override;
    CDBDataStore(const CDBDataStore&) = delete;
    CDBDataStore& operator=(const CDBDataStore&) = delete;

    using IDataService::DeleteEntity;
    using IDataService::UpdateEntity;

    // Keeps the settings, makes a connection bound to the calling thread and makes it the default one. True
    // when it opened; a connection that did not open stays the default (its adapter tries again later).
    // Calling it again makes a further connection the default; the earlier one stays registered. `unanswered`
    // (when given): whether a connection that did not open failed because the database did not answer.
    bool Open(const std::string& address, int32_t port, const std::string& database, const std::string& login,
              const std::string& password, bool* unanswered = nullptr);
    // The connection a call with this number uses (see the top of the file); none when there is none.
    DBConnectionPtr GetConnection(int32_t number);
    // The address given to Open; empty before.
    std::string GetAddress() const;
    CDBConnectionManager& GetConnectionManager() { return m_manager; }

    std::string GetTypeName() override;
    int32_t GetConnectionID() override;
    bool IsOpen(int32_t connectionID = 0) override;
    void Close(int32_t connectionID = 0) override;
    int32_t BeginTransaction() override;
    bool CommitTransaction(int32_t transactionID) override;
    bool RollbackTransaction(int32_t transactionID) override;
    EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) override;
    bool AddEntity(CDBEntity& entity, int32_t transactionID = kNoTransaction) override;
    bool UpdateEntity(CDBEntity& entity, const ColumnList* columns, int32_t transactionID = kNoTransaction) override;
    bool DeleteEntityEx(CDBEntity& entity, bool physical, int32_t transactionID = kNoTransaction) override;
    bool GetEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override;
    std::string GetDisplayName() override;
    // The schema of the default connection (else of the calling thread's).
    CDBSchema& GetDBSchema() override;
    EntityPtr FindEntity(const std::string& table, const std::string& predicate) override;
    EntityPtr FindEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key) override;
    EntityPtr FindEntityEx(const std::string& table, const std::string& statement) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, const EntityListCallback& callback,
                       intptr_t userValue) override;
    bool QueryEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities) override;
    bool QueryEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, const EntityListCallback& callback,
                         intptr_t userValue) override;
    int32_t GetEntityCount(const std::string& table, const SqlCondition& condition) override;
    bool DeleteEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key) override;

private:
    // The connection with its adapter for a call, or none with the line "Can't find '<n>' connection."
    // written under the function's name.
    DBConnectionPtr FindConnection(int32_t number, const char* function);
    // Runs a listing on the adapter of the calling thread's connection. Only a table the entity factory knows
    // is listed; a local status table lists nothing, without a database call, and succeeds.
    bool RunList(const std::string& table, const char* function,
                 const std::function<bool(IDataAdapter& adapter)>& list);
    bool EndTransaction(int32_t transactionID, bool commit);

    CDBConnectionManager m_manager;
    std::atomic<int32_t> m_defaultConnection{0};
    CLock m_schemaLock;
    // Connections whose schema was handed out, kept so that the reference stays valid.
    std::vector<DBConnectionPtr> m_schemaHolders;
    CDBSchema m_emptySchema;
};
