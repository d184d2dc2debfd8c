#pragma once
// The playback searcher: reads back, one second at a time, the metadata the analytics servers stored for a
// recorded stretch, turns each stored detection and its object rows into a record, and hands the records of
// each request as one group to the player's play store. It also looks up the stored row of one event.
//
// The player owns it: `SetResultStore`, then the base's `Open(storage)` starts the thread
// "QelMetaSearcherEventPlay"; `AddSearch` queues a one-second request; `Close` (or destruction) stops it.

#include "analytics/search/QelMetaSearcher.h"
#include "core/Lock.h"
#include "core/SystemTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CTBLQelMeta;
class CTBLQelMetaObject;

// One finished search: the stretch it covered and its records in the order they were made (databases in
// storage-key order, rows in query order).
struct QelMetaVARGroup {
    SystemTime m_stStart{};
    SystemTime m_stEnd{};
    std::vector<std::shared_ptr<CVAR>> m_listVAR;
};
using QelMetaVARGroupPtr = std::shared_ptr<QelMetaVARGroup>;

// Where the playback searcher hands its groups (the player's play store). Called on the searcher's thread.
class IQelMetaPlayStore {
public:
    virtual ~IQelMetaPlayStore() = default;
    virtual void AddGroup(QelMetaVARGroupPtr group) = 0;
};

// One event lookup: the analytics device and the instant of the event; the further value is the caller's.
struct QEL_EVENT_META_SEARCH {
    int32_t m_nQelDeviceID = 0;
    SystemTime m_stTime{};
    int32_t m_nParam = 0;
};

// What one event lookup found: its stored detection rows and the object row of the last of them.
struct QelEventMetaResult {
    bool m_bDone = false;     // the lookup has run (or was superseded)
    bool m_bDropped = false;  // a later lookup was queued before this one ran; nothing was searched for it
    std::vector<std::shared_ptr<CTBLQelMeta>> m_listMeta;
    std::vector<std::shared_ptr<CTBLQelMetaObject>> m_listObjects;
};

class CQelMetaSearcherPlay : public CQelMetaSearcherBase {
public:
    CQelMetaSearcherPlay();
    ~CQelMetaSearcherPlay() override;

    // False until the storage's day index is loaded. Refreshes the searcher's day index once a day, queues a
    // copy of the request and wakes the thread.
    bool AddSearch(const META_SEARCH_PARM& request) override;
    // Queues an event lookup and wakes the thread; only the last lookup queued before the thread wakes runs.
    // The returned number names the lookup for `GetEventSearchResult`.
    uint64_t QueueEventSearch(const QEL_EVENT_META_SEARCH& item);
    // True once the last queued lookup has finished.
    bool IsEventSearchDone() const;
    // The lookup's result; m_bDone false while it has not run yet. Only the latest finished lookup's rows are
    // kept: an older lookup reads as done and dropped.
    QelEventMetaResult GetEventSearchResult(uint64_t lookup) const;
    // True while no request is queued and the thread waits for work.
    bool IsIdle() const;
    // Ends the listing of the request in progress; its group is not delivered.
    void CancelSearch();
    // Sets the stop flag and wakes the thread.
    void Stop() override;
    // The store that receives the groups (not owned); none drops them.
    void SetResultStore(IQelMetaPlayStore* store);

protected:
    std::string ThreadName() const override { return "QelMetaSearcherEventPlay"; }
    bool DoJob() override;

private:
    void Wake();
    void WaitForWork();
    // Reads the storage's day index into the searcher's on the first call of a day (or after the storage read its
    // databases again).
    void RefreshDaysOnceADay();
    std::string BuildQelMetaQuery(QelStorageKey storageKey);
    // "YYYYMMDD_HH" or "YYYYMMDD" by the searcher's day index (a missing day reads as hour tables).
    std::string GetTableSuffix(const SystemTime& time) const;
    template <class Row>
    bool CollectRow(const EntityPtr& entity, std::vector<std::shared_ptr<Row>>& rows, const char* function,
                    const char* name);
    bool InsertQelMeta(const EntityPtr& entity);
    bool OnInsertQelMetaObject(const EntityPtr& entity);
    // Lists one table's rows for the adapter; false after logging when the query failed.
    bool ListRows(IDataAdapter& adapter, const std::string& table, const std::string& statement, bool objects);
    std::shared_ptr<CVAR> MakeRecord(const CTBLQelMeta& meta);
    std::vector<VARObject> ExtractDetectObjectsFromQelMetaObject();
    void SearchEventMetaData(uint64_t lookup, const QEL_EVENT_META_SEARCH& item);

    mutable CLock m_lockQueue;  // the lookup queue and the last lookup's result
    std::vector<std::pair<uint64_t, QEL_EVENT_META_SEARCH>> m_vecEventSearches;
    uint64_t m_nNextLookup = 1;
    QelEventMetaResult m_lastEventResult;
    uint64_t m_nLastEventLookup = 0;
    uint64_t m_nDroppedBelow = 0;  // lookups queued before this one were dropped unrun
    std::atomic<bool> m_bEventSearchDone{true};

    SystemTime m_stLastRefresh{};  // year 0: never
    uint64_t m_nRefreshGeneration = 0;  // the storage's generation at the last refresh
    std::mutex m_lockRefresh;
    std::atomic<bool> m_bIdle{false};
    std::atomic<bool> m_bCancel{false};

    std::mutex m_wakeLock;
    std::condition_variable m_wakeCond;
    bool m_bWake = false;  // auto-reset: one wait consumes it

    std::atomic<IQelMetaPlayStore*> m_pResultStore{nullptr};
    std::vector<std::shared_ptr<CTBLQelMeta>> m_listMeta;
    std::vector<std::shared_ptr<CTBLQelMetaObject>> m_listObjects;
};
