#pragma once
// The two interfaces between the code that reads and writes table rows and the place the rows come from.
//
// IDataService is an entity source: it finds, lists, counts, adds, updates and deletes table entities and runs
// transactions. CDBDataStore implements it over the connections of one database. IDataStore adds a cache of
// whole tables (cached lookups, related rows, per-table change counters, store-local transactions); CDataStore
// implements it over any IDataService, another store included. Every entity a store hands out has that store
// as its owner, so table classes reach related rows through entity.GetOwnerAs<IDataStore>().
//
// Conditions (SqlCondition, as the adapters take them): std::nullopt is no condition, and a list then hides
// soft-deleted rows; an empty text selects every row, soft-deleted ones too; otherwise a tail clause with its
// own keywords ("WHERE `kind` = 3"). FindEntity by condition takes a bare predicate instead. Condition and
// statement texts are SQL: build outside values into them with the adapter's QuoteLiteral.
//
// Transaction IDs:
//   0 (kNoTransaction)   no transaction: the calling thread's connection, else the source's default one;
//   above 0              a database transaction; the number of the connection BeginTransaction made for it;
//   below 0              a store-local batch from IDataStore::CreateTransactionID. A store makes such a batch
//                        a database transaction of its own, so a rollback leaves neither the database nor
//                        the cache changed. -1 (kChangeLogID) is never handed out: it names a store's change
//                        log.
// The database layer treats any ID of 0 or less as "the calling thread's connection".
//
// Local status rows (CDBEntity::IsLocalStatus) are never written to a database: the writes return true for
// them without touching one, and a database source lists nothing for a local table or a table the entity
// factory does not know. A failing operation returns false, 0 or an empty result and leaves a log line; nothing
// throws to the caller.

#include "data/DataAdapter.h"
#include "entity/DBEntity.h"
#include "entity/EntityTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CDBSchema;

// No transaction.
inline constexpr int32_t kNoTransaction = 0;
// The change set a store with its change log on records every direct write under.
inline constexpr int32_t kChangeLogID = -1;

// An ordered list of column names for a partial update; a column is written when its name equals a listed
// one (compared without case).
using ColumnList = std::vector<std::string>;

class IDataService {
public:
    virtual ~IDataService() = default;

    // "CDBDataStore", "DataStore" or "ClientDataStore".
    virtual std::string GetTypeName() = 0;
    // Opens a new connection bound to the calling thread and returns its number; 0 when there is none to open.
    virtual int32_t GetConnectionID() = 0;
    // Whether that connection (0: the calling thread's, else the default one) is open.
    virtual bool IsOpen(int32_t connectionID = 0) = 0;
    // Closes that connection (0: the calling thread's own; never the default one through 0 on another thread).
    virtual void Close(int32_t connectionID = 0) = 0;

    // Starts a database transaction on a new connection of its own and returns that connection's number; 0 when
    // it could not start (the connection is then closed again).
    virtual int32_t BeginTransaction() = 0;
    // Ends the transaction and releases its connection. True when the database committed; on false nothing of
    // the transaction was stored.
    virtual bool CommitTransaction(int32_t transactionID) = 0;
    // True when the database rolled back (a lost connection rolls back too, and reports false).
    virtual bool RollbackTransaction(int32_t transactionID) = 0;

    // The row whose key column equals the key; none when not found or the table or column is empty.
    virtual EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) = 0;
    // Inserts the row; a key the database generates is stored into the entity.
    virtual bool AddEntity(CDBEntity& entity, int32_t transactionID = kNoTransaction) = 0;
    // Writes the listed columns (every column when none) of the row with the entity's key.
    virtual bool UpdateEntity(CDBEntity& entity, const ColumnList* columns,
                              int32_t transactionID = kNoTransaction) = 0;
    // The same with every column.
    bool UpdateEntity(CDBEntity& entity, int32_t transactionID = kNoTransaction)
    {
        return UpdateEntity(entity, nullptr, transactionID);
    }
    // DeleteEntityEx with physical false.
    bool DeleteEntity(CDBEntity& entity, int32_t transactionID = kNoTransaction)
    {
        return DeleteEntityEx(entity, false, transactionID);
    }
    // Deletes the row: with physical false a table with an IsDeleted column gets a soft delete, else the row
    // is removed.
    virtual bool DeleteEntityEx(CDBEntity& entity, bool physical, int32_t transactionID = kNoTransaction) = 0;

    // The table's rows that match, by 64-bit key. The list is emptied first unless the table is unknown or a
    // local table (then it is left as it was).
    virtual bool GetEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities) = 0;
    // The same by 32-bit key.
    virtual bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) = 0;

    // A readable name of the source: "address:port" for a database.
    virtual std::string GetDisplayName() = 0;
    // The schema of the source's database. The reference stays valid while the service lives.
    virtual CDBSchema& GetDBSchema() = 0;

    // The first row that matches the bare predicate; none when the table or predicate is empty.
    virtual EntityPtr FindEntity(const std::string& table, const std::string& predicate) = 0;
    // As FindEntity by key column, always from the source (a cached store does not answer it from its cache).
    virtual EntityPtr FindEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key) = 0;
    // The first row of a whole statement, made an entity of the table.
    virtual EntityPtr FindEntityEx(const std::string& table, const std::string& statement) = 0;
    // Hands each matching row to the callback until it returns false.
    virtual bool GetEntityList(const std::string& table, const SqlCondition& condition,
                               const EntityListCallback& callback, intptr_t userValue) = 0;
    // As GetEntityList64 / GetEntityList, but no condition counts as an empty one: every row, soft-deleted
    // ones too.
    virtual bool QueryEntityList64(const std::string& table, const SqlCondition& condition,
                                   EntityMap64& entities) = 0;
    virtual bool QueryEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) = 0;
    // Hands each row of a whole statement, made an entity of the table, to the callback.
    virtual bool GetEntityListEx(const std::string& table, const std::string& statement,
                                 const EntityListCallback& callback, intptr_t userValue) = 0;
    // Number of matching rows (no soft-delete filter); 0 on failure.
    virtual int32_t GetEntityCount(const std::string& table, const SqlCondition& condition) = 0;
    // Finds the row by key column and deletes it physically, outside any transaction; false when not found.
    virtual bool DeleteEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key) = 0;
};

// The cached store. It owns the entities it hands out (IEntityOwner).
class IDataStore : public IDataService, public IEntityOwner {
public:
    ~IDataStore() override = default;

    using IDataService::FindEntity;
    using IDataService::GetEntityCount;
    using IDataService::GetEntityList;
    using IDataService::UpdateEntity;

    // GetStoreID (of IEntityOwner): the store's number, from the process-wide counter "_DATASTORE".
    // The source the store reads from and writes through; none before it is set.
    virtual IDataService* GetDataService() = 0;
    // A label of the store; empty when it is built.
    virtual std::string GetLabel() = 0;

    // The cached row of that key (the cached object itself, shared); loads the table first. None for an empty
    // table name or an unknown key.
    virtual EntityPtr GetEntity(const std::string& table, int32_t key) = 0;
    // The cached rows of the table (the very objects of the cache, shared); loads the table first.
    virtual EntityMap GetEntityList(const std::string& table) = 0;
    // Number of cached rows; loads the table first.
    virtual int32_t GetEntityCount(const std::string& table) = 0;
    // The cached rows of the child table whose link column (compared without case) holds the parent key.
    virtual EntityMap GetRelatedEntities(const std::string& parentTable, int32_t parentKey,
                                         const std::string& childTable, const std::string& linkColumn) = 0;

    // (Re)loads the table from the source into the cache; false when the source could not list it (the table
    // is then not cached, and the next use tries again).
    virtual bool LoadEntityList(const std::string& table) = 0;
    // Drops the table's cache and every related-row result that names the table.
    virtual void UnloadEntityList(const std::string& table) = 0;
    // Drops every cached table, related-row result and pending change set.
    virtual void Clear() = 0;
    // The table's change counter: 1 after its first load, +1 on every reload and every cached change; 0 when
    // never loaded. It never decreases.
    virtual int32_t GetTableVersion(const std::string& table) = 0;

    // A new store-local (negative) transaction ID, never -1 or 0.
    virtual int32_t CreateTransactionID() = 0;
    // Whether writes stay in the store (true) or also go to the source (false).
    virtual bool IsLocalOnly() = 0;
    virtual void SetLocalOnly(bool localOnly) = 0;
};
