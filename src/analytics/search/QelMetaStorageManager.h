#pragma once
// The one access point to the analytics databases named by "TBL_QelDatabase": which days each holds and in
// which table layout, whether each carries the stored function the similar-letter plate search needs, and the
// per-database adapters the metadata searchers query with.
//
// Per-day tables: "<base>_YYYYMMDD" (a day table) or "<base>_YYYYMMDD_HH" (hour tables), for the bases
// "TBL_QelMeta", "TBL_QelMetaObject" (the layout of TBL_QelMeta) and "TBL_QelEventActionHistory" (day tables).
// A day key is year * 10000 + month * 100 + day.

#include "analytics/search/QelMetaSearcher.h"
#include "core/Lock.h"
#include "core/MessagePublisher.h"
#include "core/SystemTime.h"
#include "core/Thread.h"
#include "management/QelMetaStorageHost.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IDataStore;

class CQelMetaStorageManager : public IMessagePublisher, public IQelMetaStorage, public IQelMetaStorageHost {
public:
    // One reachable analytics database.
    struct CQelDBStorage {
        std::shared_ptr<CTBLQelDatabase> m_pDatabase;  // resolved row
        std::map<int32_t, int32_t> m_mapMetaDays;      // day -> 1 hour tables, 0 one day table
        std::map<int32_t, int32_t> m_mapActionDays;    // day -> 1 when its table has IsProcessed
    };
    using StoragePtr = std::shared_ptr<CQelDBStorage>;
    // (store key, QelDatabaseID)
    using StorageKey = std::pair<int32_t, int32_t>;

    // Loads the day index on a thread of its own.
    class CRecDateInfoLoader : public CThread {
    public:
        CRecDateInfoLoader() = default;
        ~CRecDateInfoLoader() override;
        void SetOwner(CQelMetaStorageManager* owner) { m_pOwner.store(owner); }
        // Bit 1: load the day index. Refused while the thread exists.
        bool Start(int32_t requests);

    protected:
        bool DoJob() override;

    private:
        std::atomic<CQelMetaStorageManager*> m_pOwner{nullptr};
        std::atomic<int32_t> m_nRequests{0};
    };

    CQelMetaStorageManager();
    ~CQelMetaStorageManager() override;
    CQelMetaStorageManager(const CQelMetaStorageManager&) = delete;
    CQelMetaStorageManager& operator=(const CQelMetaStorageManager&) = delete;

    // Once only: keeps the store table, loads the day index and selects the first recorded day (on the loader
    // thread when `background`), then checks the stored function.
    bool Open(const std::map<int32_t, IDataStore*>& stores, bool background) override;
    // After Open, on the calling thread: the storages become those of the rows the stores list now, the stored
    // function is checked again, and the generation grows so that searchers make their adapters again. A row
    // that is new or changed since the last load must open: when one does not, nothing changes and the answer
    // is false. A row as it was whose database does not open at this moment keeps its storage (its former
    // days); a storage whose row is gone is dropped.
    bool Reload() override;
    void LoadDateInfo();
    // Makes the earliest recorded day (of the metadata days) the current one; 0 when none is recorded.
    void SelectFirstDate();
    // The current day's key; 0 before SelectFirstDate and when no day is recorded.
    int32_t GetCurrentDate() const { return m_nCurrentDate.load(); }
    // Sets the stored-function flag: true when every reachable database has sum_of_matched_letters.
    void CheckStoredFunctionForMatchingDigit();

    bool IsOpened() const override { return m_bOpened.load(); }
    bool IsDateInfoLoaded() const override { return m_bLoaded.load(); }
    bool HasStoredFunction() const { return m_bStoredFunction.load(); }
    // Kind 0 metadata days, any other kind action-history days; re-read from the databases on the first call
    // of each local day. A day several databases hold takes the value of the first in storage-key order.
    std::map<int32_t, int32_t> GetDateInfo(int kind) const override;
    // One open adapter per storage, by MakeQelStorageKey; owned by the caller.
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override;
    static void ReleaseSearchAdapters(std::map<QelStorageKey, DataAdapterPtr>& adapters);
    IDataStore* GetStore(int32_t storeKey) override;
    uint64_t GetGeneration() const override { return m_nGeneration.load(); }
    // After the load: the row of the database holding the latest day (the first storage on a tie or with no
    // day). Before it: the first row of the first store that has one. A copy; none without any.
    std::shared_ptr<CTBLQelDatabase> GetLatestDatabase() override;
    // The rows whose database did not open at the last load (as listed).
    std::vector<std::shared_ptr<CTBLQelDatabase>> GetUnreachableDatabases() const;
    // A copy of the storages, in key order.
    std::map<StorageKey, StoragePtr> GetStorages() const;

    // A copy of the row; a loopback Address listed by a store over a database data service becomes the host
    // that service's connection was opened with.
    static std::shared_ptr<CTBLQelDatabase> ResolveDatabaseRow(IDataStore* store, const CTBLQelDatabase& row);
    static int32_t MakeDateKey(const SystemTime& time);
    // The day key of a day or hour copy of the base table (CQelDayTable reads the name); 0 for any other name.
    static int32_t DateKeyOfTableName(const std::string& name, const char* baseTable);

    // The local clock (tests).
    void SetClock(std::function<SystemTime()> clock);

private:
    // Reads every row's database; the storages found replace those of the same keys, or (reload) the whole
    // table as Reload says. False when a reload found a new or changed row that did not open (nothing changed).
    bool LoadStorages(bool reload);
    // The day maps of one database from its tables (only adds or overwrites days).
    static void ReadDays(IDataAdapter& adapter, CQelDBStorage& storage);
    // A new adapter open on the row; none (logged with `what`) when it did not open.
    static DataAdapterPtr OpenAdapter(const CTBLQelDatabase& row, const char* function, const char* what);
    SystemTime Now() const;

    mutable CLock m_lockStores;
    std::map<int32_t, IDataStore*> m_mapStores;

    mutable CLock m_lockStorages;
    std::map<StorageKey, StoragePtr> m_mapStorages;
    mutable SystemTime m_stLastLoad{};
    std::vector<std::shared_ptr<CTBLQelDatabase>> m_vecUnreachable;
    // What each row listed at the last load connects with (address as resolved, port, database, login,
    // password), whether it opened or not: a reload tells new and changed rows from those as they were.
    std::map<StorageKey, std::string> m_mapListedRows;

    std::atomic<bool> m_bLoaded{false};
    std::atomic<bool> m_bOpened{false};
    std::atomic<bool> m_bStoredFunction{false};
    std::atomic<bool> m_bBackgroundCheck{false};
    std::atomic<uint64_t> m_nGeneration{0};
    std::atomic<int32_t> m_nCurrentDate{0};
    // One load at a time: the loader thread's first one and a reload.
    std::mutex m_loadLock;

    mutable CLock m_lockClock;
    std::function<SystemTime()> m_clock;

    CRecDateInfoLoader m_loader;
};
