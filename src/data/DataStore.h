#pragma once
// The cached store: whole tables kept in memory by key, loaded from the source data service on first use,
// writes passed through to the source and then into the cache, related rows found by link column, cascades
// on delete, store-local transactions, and a change counter per table.
//
// Every entity in the cache has this store as its owner and is the very object every reader gets (shared).
// The cache follows the database only after the database change succeeded:
//   - a direct write (transaction 0) changes the cache after the source accepted it;
//   - a write under a transaction ID writes to the source inside that transaction and records the change in
//     the transaction's change set; CommitTransaction applies the change set after the source committed. A
//     failed commit drops the change set and reloads the tables it named (the outcome of a commit whose
//     connection broke is unknown, so the database is read again). A rollback drops the change set.
//   - a store-local batch (a negative ID from CreateTransactionID) is a database transaction too: its first
//     write to the source begins one (source->BeginTransaction), so rolling the batch back leaves neither the
//     database nor the cache changed. In a local-only store a batch only holds cache changes.
//   - a delete whose row has child rows runs the cascade and the delete in one transaction (a batch of its own
//     when the caller gave none). Relation action 1 deletes the children (recursively), action 2 writes "0"
//     into their link column (only that column). A row met twice in one cascade (a cycle, a row that is its
//     own parent) is deleted once. The children of a table kept out of the caches are read from the source.
//   - an update with a column list writes only those columns, to the database and to the cached row.
// A table whose source list fails is not cached: the next use tries again.
//
// LOADS. A load reads the table from the source holding no store-wide lock, so that a slow or large read of one
// table (a remote store's list can take its whole time-out) never holds up the readers or the loads of others:
//   1. query: under the table's lock (writes of the table wait for it, so none falls between the read and the
//      database), the source lists the rows into a list of the load's own. The rows read are then shown, as they
//      came, to the steps of other loads (below).
//   2. steps and filing, under the step lock: a derived store's steps (OnEntityListLoaded) drop or adjust rows,
//      reading other tables; then the list is filed in the cache and its version raised. A step never reads
//      the source nor waits: a table it reads that is not filed ends the run, which is made again, on the rows
//      as they came, once that table is filed. Only where waiting for that would never end (tables whose steps
//      read each other, loading at once: further up this thread's stack, or on a thread that waits for this
//      one) are the other load's rows taken as they came; its steps, yet to run, see this one's result. Steps
//      and filings run one at a time. A table without steps is filed as read, under no step lock.
//   3. the list is filed only when nothing touched the table since the query (a write of it, an unload, Clear
//      or a whole reload put in place): otherwise the table is read again, so the cache never loses a change.
// A table is loaded by one thread at a time: another thread that wants it waits for that load and takes its
// list; a thread that loads it again on purpose (LoadEntityList) waits and then reads it afresh. A wait that
// would close a circle of loads waiting on each other is not made: that load reads beside the other.
//
// LOCK ORDER (a thread takes locks only downwards in this list; the step lock and the table locks are never
// held together):
//   1. the step lock (store-wide, re-entrant): held while the steps of one load run and its list is filed, by
//      UnloadEntityList, Clear and SwapInTables. Nothing under it reads the source or waits for a load.
//   1'. the table locks (one re-entrant lock per table): held across the source call and the cache change of a
//      direct write, across the query of a load of that table and a list of it passed to the source, and while a
//      commit applies one change. A thread
//      holds one table lock at a time and never takes the step lock under it: writes make sure their table is
//      loaded before they take its lock.
//   2. the row lock (a reader-writer lock): held exclusively while a write copies columns into a cached row,
//      shared while related rows are grouped or cached rows cloned; nothing else is taken under it but the cache
//      lock.
//   3. the batch lock: the map of store-local batches to database transactions and the rows edited in place
//      under a transaction; held across the source's BeginTransaction when a batch starts its database
//      transaction, never while taking another store lock.
//   4. the load state lock: which tables are loading, by which thread, with the rows they read; loads wait on it.
//   5. the change-set lock (inside CTransactionChanges).
//   6. the cache lock (a reader-writer lock): guards the maps of tables, versions, touch counts, related rows and
//      table locks. Held only for map look-ups and changes; nothing is called out while it is held.
// The source's own locks (data service, connection manager, adapter, or another store's) are taken inside a
// table lock or with no store lock held. Writes under a transaction ID take no table lock at all, so a thread
// inside a database transaction never waits on a table lock while holding database row locks, except when it
// loads a table on first use (a plain read of the database).
// Readers of cached rows (GetEntity, GetEntityList, GetEntityCount, GetTableVersion, GetRelatedEntities, the
// clones) take only the cache lock and the row lock, neither ever held across the source: a reader of a cached
// table is not held up by loads or writes, of its own table or of others.
// An entity's own column values are changed in place (under its table lock) while other threads may hold the
// entity: reading columns of shared entities while they are updated is the entity classes' concern.

#include "core/Lock.h"
#include "data/DataService.h"
#include "data/TransactionChanges.h"
#include "entity/DBSchema.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CDataStore : public IDataStore {
public:
    // Numbered from the process-wide counter "_DATASTORE" (the first store gets 1); no source.
    CDataStore();
    ~CDataStore() override;
    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;

    using IDataService::DeleteEntity;
    using IDataService::UpdateEntity;

    // The source: a database data service, or another store (a staging store). Not owned.
    virtual void SetDataService(IDataService* source);
    // The database store sets its main store's number to 0 after opening the database.
    void SetStoreID(int32_t storeID) { m_storeID.store(storeID); }

    // Apply one committed change to the cache (the table is loaded first when it is not cached). An update
    // with a column list copies only those columns into the cached row.
    void OnDataAdded(const CDBEntity& entity);
    void OnDataUpdated(const CDBEntity& entity, const ColumnList* columns = nullptr);
    void OnDataDeleted(const CDBEntity& entity);

    // ---- A whole reload beside the store's readers
    // The tables cached when ReadCachedTablesAgain began, read again from the source into a store of their own,
    // and the version each had then.
    struct ReloadedTables {
        std::unique_ptr<CDataStore> store;
        std::map<std::string, int32_t, std::less<>> versions;
    };
    // Reads every table this store caches again, on the calling thread (a worker, on a connection of its own),
    // into a store made by MakeReloadStore: this store and its readers are left as they are. The rows read
    // belong to this store. Call it holding no lock of this store.
    ReloadedTables ReadCachedTablesAgain();
    // Puts the tables read in place of the cached ones, as Clear and a load of each would, in one step under
    // the store's locks: a table read again replaces its list unless it was written, dropped or loaded again
    // since the read began (it is then dropped, and its next use reads it); a table that could not be read is
    // dropped; local status rows come from the read, made for the configured rows read. The versions of the
    // tables put in are raised.
    void SwapInTables(ReloadedTables& tables);

    // The change log (transaction -1): every direct write and every committed change that altered the cache,
    // in order, while it is on. StartChangeLog empties it and turns it on.
    void StartChangeLog();
    std::vector<TransactionChange> GetChangeLog();

    // ---- IDataService
    std::string GetTypeName() override;
    int32_t GetConnectionID() override;
    bool IsOpen(int32_t connectionID = 0) override;
    void Close(int32_t connectionID = 0) override;
    int32_t BeginTransaction() override;
    bool CommitTransaction(int32_t transactionID) override;
    bool RollbackTransaction(int32_t transactionID) override;
    // The cached row of the key (GetEntity); the key column is not looked at.
    EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) override;
    bool AddEntity(CDBEntity& entity, int32_t transactionID = kNoTransaction) override;
    bool UpdateEntity(CDBEntity& entity, const ColumnList* columns, int32_t transactionID = kNoTransaction) override;
    bool DeleteEntityEx(CDBEntity& entity, bool physical, int32_t transactionID = kNoTransaction) override;
    // From the source, owned by this store, not cached; under the table's lock, as a load's read.
    bool GetEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities) override;
    // Clones (no owner) of every cached row; the condition is not looked at.
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override;
    // "DataStore<id> (<source's name>)", or "DataStore<id>" without a source.
    std::string GetDisplayName() override;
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
    // Deleted physically through the source; the cached row goes too.
    bool DeleteEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key) override;

    // ---- IDataStore
    int32_t GetStoreID() const override { return m_storeID.load(); }
    IDataService* GetDataService() override { return m_source.load(); }
    std::string GetLabel() override;
    EntityPtr GetEntity(const std::string& table, int32_t key) override;
    EntityMap GetEntityList(const std::string& table) override;
    int32_t GetEntityCount(const std::string& table) override;
    EntityMap GetRelatedEntities(const std::string& parentTable, int32_t parentKey, const std::string& childTable,
                                 const std::string& linkColumn) override;
    bool LoadEntityList(const std::string& table) override;
    void UnloadEntityList(const std::string& table) override;
    void Clear() override;
    int32_t GetTableVersion(const std::string& table) override;
    int32_t CreateTransactionID() override;
    bool IsLocalOnly() override { return m_localOnly.load(); }
    void SetLocalOnly(bool localOnly) override { m_localOnly.store(localOnly); }

protected:
    // A load's steps, run under the step lock on a list of the rows as the source gave them (owned by this store),
    // before the list is filed. A derived store drops or adjusts rows here; it may read other tables through the
    // cached operations, which here never read the source nor wait: a table that is not there yet reads as none
    // and the steps are run again, on the rows as they came, once it is; what they change beside `rows` (cached
    // rows, through EditCachedRows) must therefore come out the same when they run again.
    virtual void OnEntityListLoaded(const std::string& table, EntityMap& rows);
    // Whether a load of the table runs OnEntityListLoaded; one that does not files the rows as they came, holding
    // no step lock. This one: every table.
    virtual bool HasLoadSteps(const std::string& table);
    // The condition a load reads the table's rows from the source with (asked before each read, under no store
    // lock); none, the default, reads every row the source lists. A derived store that drops rows in
    // OnEntityListLoaded may leave them out here, so that they are neither sent nor built; OnEntityListLoaded still
    // decides on every row read. It may read other tables only if their loads read no table of their own steps.
    virtual SqlCondition LoadCondition(const std::string& table);

    // The store a whole reload reads into: of this store's kind, on its source, with the settings its loads
    // depend on, and no table cached. This one: a plain store on the same source.
    virtual std::unique_ptr<CDataStore> MakeReloadStore();

    // Loads the table when it is not cached; true when it is cached afterwards. Call it holding no table lock.
    bool EnsureLoaded(const std::string& table);

    // Changes the cached rows of a table in place, without the source (rows kept in memory only, such as local
    // status rows): the table is loaded first when it is not cached, then `edit` runs on its list under the
    // cache lock, so it must only add (rows owned by this store, under their keys), replace or remove rows,
    // calling out to nothing. The version is raised once when `edit` answers true. False when the table is not
    // cached. Call it holding no table lock, or from OnEntityListLoaded.
    bool EditCachedRows(const std::string& table, const std::function<bool(EntityMap& rows)>& edit);
    // Files an empty list for a table kept in memory only (a local status table, never read from the source) when
    // it has none, as its first load would: also from OnEntityListLoaded, where a table is never loaded.
    void FileEmptyList(const std::string& table);
    // Reads the cached rows of a table without copying them, as GetEntityList would list them (loaded first when
    // not cached): `read` runs on the list under the cache lock, so it must only read the rows, calling out to
    // nothing. False, without a call, when the table is not there. From OnEntityListLoaded, a table being loaded
    // whose rows were read is read as they came.
    bool ReadCachedRows(const std::string& table, const std::function<void(const EntityMap& rows)>& read);
    // Whether a load of the table is under way whose steps have not run yet (from OnEntityListLoaded: its steps
    // will see the list this load files).
    bool IsLoading(const std::string& table);

private:
    using EntityMapPtr = std::shared_ptr<EntityMap>;
    // Rows of a child table by link value, then by key.
    using RelatedGrouping = std::map<int32_t, EntityMap>;
    struct RelatedEntry {
        int32_t version = 0;
        std::weak_ptr<EntityMap> source;  // the cached list it was built from
        std::shared_ptr<const RelatedGrouping> grouping;
    };

    // The lock of the table's writes (and of the three commit steps), held across a write's source call.
    CLock& TableLock(const std::string& table);
    // The lock of the table's lists from the source, loads included: one at a time, so that a large table is held in
    // memory once while it is read. Writes never wait for it.
    CLock& ListLock(const std::string& table);
    // A list of the table from the source (`list` fills `entities`) under the table's lock, its rows made this
    // store's.
    template <class Map, class List>
    bool ListFromSource(const std::string& table, Map& entities, List list);
    // The table's cached list, loaded first when it is not cached (or, under way, waited for); none when it
    // cannot be loaded. Holding no table lock. From OnEntityListLoaded it never reads the source nor waits.
    EntityMapPtr LoadedList(const std::string& table);
    // One load of the table (again, when `reload`): the list it filed, or the one another load filed meanwhile.
    // Given `loadingElsewhere`, a load under way on another thread is not waited for: none, and the flag set.
    EntityMapPtr LoadTable(const std::string& table, bool reload, bool* loadingElsewhere = nullptr);
    // Waits, holding `state`, until the load of the table by another thread ends. False, at once, when that load
    // waits for this thread: the caller goes on without it.
    bool WaitForLoad(std::unique_lock<std::mutex>& state, const std::string& table);
    // Gets the tables a step run found missing filed: waited for, or loaded on this thread. Those that cannot be
    // (their load failed, or waits for this one) join `unavailable`: the next run takes them as they are.
    void FetchStepTables(const std::vector<std::string>& missing, std::set<std::string>& unavailable);
    // Files a load's list, with the writes noted with the load put in (`rows` becomes the list filed), and raises
    // the table's version, unless the table was touched since `touches` were read. `keepFiled`: a list filed
    // meanwhile stays (`rows` becomes it), for a table whose rows live in the cache alone.
    bool FileLoaded(const std::string& table, EntityMapPtr& rows, const std::pair<uint64_t, uint64_t>& touches,
                    bool keepFiled);
    // A write of a cached table, its source call done: a load of the table under way files it with its rows.
    void NoteWriteForLoad(int32_t kind, const CDBEntity& entity, const ColumnList* columns);
    // What touched the table (writes, unloads) and the store (Clear, a whole reload), under the cache lock.
    std::pair<uint64_t, uint64_t> TouchesLocked(const std::string& table) const;
    // Marks the table touched: a load reading it now reads it again.
    void Touch(const std::string& table);
    // How a write finds its table's list: cached, or loaded now; a load under way on another thread is not waited
    // for; unavailable when it cannot be loaded.
    enum class TableState { Cached, LoadingElsewhere, Unavailable };
    TableState ListForWrite(const std::string& table);
    bool IsRowCached(const std::string& table, int32_t key);
    // The one way of the three writes: under a store transaction, sent inside its database transaction and the
    // change kept for the commit (a row to change or delete looked for first); else, holding the table's lock, sent
    // to the source, the table touched and the cache changed.
    bool Write(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical, int32_t transactionID);
    EntityMapPtr FindCachedList(const std::string& table);
    // Whether writes of this store reach its source.
    IDataService* WriteTarget();
    EntityPtr OwnedClone(const CDBEntity& entity);
    void RaiseVersionLocked(const std::string& table);
    void RecordChangeLog(int32_t kind, const CDBEntity& entity, const ColumnList* columns);
    // The source's transaction for a store transaction: the ID itself when positive; for a batch, the
    // database transaction it began (begun now when `begin`); 0 when the source is not written.
    bool ResolveTransaction(int32_t transactionID, int32_t& sourceTransaction);
    int32_t TakeBatchTransaction(int32_t transactionID);
    // Rolls back the source's transactions of the batches nobody committed or rolled back (Clear and the end
    // of the store), so that none keeps its connection inside a database transaction.
    void RollBackAbandonedBatches();
    // Commits or rolls back the source's transaction of a store transaction (a batch's is forgotten); true when
    // there is none.
    bool EndSourceTransaction(int32_t transactionID, bool commit);
    void InstallList(const std::string& table, EntityMapPtr rows, bool raiseVersion);
    void ForgetTableLocked(const std::string& table);

    // Whether the entity is the cached row itself (a caller changed it in place).
    bool IsCachedObject(const CDBEntity& entity);
    // Reads the cached row back from the source into the cached object (removed when the source no longer has
    // it; the table is forgotten when the source cannot be read). Call it holding the table's lock.
    void RestoreRow(const std::string& table, int32_t key);
    std::set<std::pair<std::string, int32_t>> TakeEditedRows(int32_t transactionID);

    // Sends the write of the kind (an update with its columns, a delete physical or not) to the write target
    // under the source's transaction; true when there is no target. A refusal is logged.
    bool SendToSource(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical,
                      int32_t sourceTransaction);
    // A write under a store transaction: sent to the source inside the database transaction that matches it,
    // and the change of a cached row kept for the commit.
    bool SendInTransaction(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical,
                           int32_t transactionID, bool cached);
    // The cache side of a write, called holding the table's lock: the row put into, copied into or removed
    // from the cached table, and its version raised. Nothing when the table is not cached; a row to update or
    // delete that the cache lacks is logged under the function's name.
    enum class CacheResult { NotCached, Missing, Changed };
    bool CacheAdd(const CDBEntity& entity);
    CacheResult CacheUpdate(const CDBEntity& entity, const ColumnList* columns, const char* function);
    CacheResult CacheDelete(const CDBEntity& entity, const char* function);

    bool DeleteOne(CDBEntity& entity, bool physical, int32_t transactionID);
    bool DeleteCascade(CDBEntity& entity, bool physical, int32_t transactionID,
                       std::set<std::pair<std::string, int32_t>>& visited);
    bool HasRelatedRows(const CDBEntity& entity);
    // The child rows a relation of the entity names: the cached related rows, or for a table kept out of the
    // caches the rows the source holds.
    EntityMap GetCascadeChildren(const CDBEntity& entity, const CRelationInfo& relation);
    void ApplyChange(const TransactionChange& change);

    std::atomic<int32_t> m_storeID;
    std::atomic<IDataService*> m_source{nullptr};
    std::atomic<bool> m_localOnly{false};
    std::atomic<bool> m_changeLog{false};

    CLock m_stepLock;
    std::mutex m_batchLock;
    std::map<int32_t, int32_t> m_batches;  // store-local batch -> the source's transaction
    // Per transaction, the cached rows that callers changed in place before the commit.
    std::map<int32_t, std::set<std::pair<std::string, int32_t>>> m_editedRows;
    // Loads under way (under the load state lock): by which thread, and the rows as the source gave them once read.
    struct LoadMark {
        std::thread::id loader;
        EntityMapPtr rows;
        bool read = false;
        std::vector<TransactionChange> writes;  // made while the load is under way, filed with its rows
    };
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    std::map<std::string, LoadMark, std::less<>> m_loads;
    std::map<std::thread::id, std::string> m_waits;  // the table each waiting thread waits for
    CTransactionChanges m_changes;

    // In-place changes of cached rows' columns (exclusive) against the store's own readers of those columns
    // (grouping, cloning); held only around the copies, never across the source.
    std::shared_mutex m_rowLock;
    mutable std::shared_mutex m_cacheLock;
    std::map<std::string, EntityMapPtr, std::less<>> m_tables;
    std::map<std::string, int32_t, std::less<>> m_versions;
    std::map<std::string, std::unique_ptr<CLock>, std::less<>> m_tableLocks;
    std::map<std::string, std::unique_ptr<CLock>, std::less<>> m_listLocks;
    std::map<std::string, RelatedEntry, std::less<>> m_related;
    std::map<std::string, uint64_t, std::less<>> m_touches;  // per table: writes, unloads
    uint64_t m_storeTouches = 0;                              // Clear, whole reloads put in place

    CDBSchema m_emptySchema;
};
