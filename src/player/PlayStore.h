#pragma once
// What travels with playback: the analytics records searched for the played range (CQelMetaPlayStore, filled
// group by group by the play searcher and read by the playback synchronisation thread for each shown frame),
// the playback request (PB_PLAY_PARM), and the play searcher the playback player drives (IQelMetaSearcherPlay).

#include "analytics/search/QelMetaSearcher.h"
#include "core/SystemTime.h"
#include "player/PlayerRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CVAR;

// A time packed into one comparable number, to the millisecond; the day of week takes no part.
uint64_t PackSystemTime(const SystemTime& t);
// Seconds of a local time (0 for a year below 1900).
int64_t LocalSeconds(const SystemTime& t);

class CQelMetaPlayStore {
public:
    // Records within 15 s of a looked-up time are kept.
    static constexpr int64_t kKeepSeconds = 15;
    // Metadata is searched once the played position comes within 10 s of the stored range's edge.
    static constexpr int64_t kSearchMarginSeconds = 10;

    // One finished search: the stretch it covered and the records found, in the order found.
    struct CVARGroup {
        SystemTime start;
        SystemTime end;
        std::vector<std::shared_ptr<CVAR>> records;

        bool Contains(const SystemTime& time) const;
        void Clear();
        // The first record whose time lies between a and b, both included, in either order.
        std::shared_ptr<CVAR> FindInRange(const SystemTime& a, const SystemTime& b) const;
    };
    using GroupPtr = std::shared_ptr<CVARGroup>;

    virtual ~CQelMetaPlayStore() = default;

    void Clear();
    void AddGroup(GroupPtr group);
    // The record to show with a frame of `time`: looked for between the previous lookup's time and this one,
    // so a record that falls between two frames is still found. Prunes around the time afterwards.
    std::shared_ptr<CVAR> FindRecord(const SystemTime& time);
    // Keeps only the groups that start or end within 15 s of the time.
    void Prune(const SystemTime& time);
    // Zero when empty.
    SystemTime GetEarliestStart() const;
    SystemTime GetLatestEnd() const;
    bool Contains(const SystemTime& time) const;
    bool Covers(const SystemTime& start, const SystemTime& end) const;
    // Whether the stored range leaves less than 10 s ahead of the time in the play direction.
    bool NeedsSearch(const SystemTime& time, bool backward) const;
    // Narrows the request to the next second to search; 1 when a search should run, 0 when none is needed.
    int PrepareSearch(META_SEARCH_PARM& request, const SystemTime& time, bool backward) const;
    size_t GroupCount() const;

private:
    mutable std::mutex m_lock;
    SystemTime m_lastLookup;
    std::vector<GroupPtr> m_groups;
};

// The playback request: the range to play, the moment under review and the device shown.
struct PB_PLAY_PARM {
    SystemTime start;
    SystemTime end;
    SystemTime eventTime;
    SyncDeviceKey key;
    META_SEARCH_PARM search;

    PB_PLAY_PARM() { Reset(); }
    void Reset();
    // A device is set and the range is at least one second long.
    bool IsValid() const;
    int64_t GetDurationSeconds() const;
};

// The searcher that loads stored analytics records of the played range into a play store, one second at a
// time. Its thread is named "QelMetaSearcherEventPlay".
class IQelMetaSearcherPlay {
public:
    virtual ~IQelMetaSearcherPlay() = default;
    virtual bool IsRunning() const = 0;
    // Starts the thread over the metadata storage (not owned).
    virtual bool Start(IQelMetaStorage* storage) = 0;
    // Stops the thread, waits up to 2 s and releases the search adapters.
    virtual bool Close() = 0;
    // False when searching is disabled: nothing queued.
    virtual bool AddSearch(const META_SEARCH_PARM& request) = 0;
    virtual int32_t GetSearchCount() const = 0;
    // Set while no search runs.
    virtual bool IsIdle() const = 0;
    // While set, the results of the search in progress are not added to the store.
    virtual void SetDropResults(bool drop) = 0;
    virtual void SetResultStore(CQelMetaPlayStore* store) = 0;
    // Looks up the stored analytics record of one event (analytics device, detection time, sync point); a
    // searcher without stored analytics has nothing to look up and is done at once.
    virtual void RequestEventMeta(int32_t /*qelDeviceID*/, const SystemTime& /*time*/, int32_t /*syncPoint*/) {}
    // False from a RequestEventMeta until its lookup has run.
    virtual bool IsEventMetaDone() const { return true; }
};

// Stands in until the searcher over the analytics databases is built: searches nothing, so playback shows no
// stored overlays.
class CNullMetaSearcherPlay : public IQelMetaSearcherPlay {
public:
    bool IsRunning() const override { return m_running.load(); }
    bool Start(IQelMetaStorage* /*storage*/) override
    {
        m_running = true;
        return true;
    }
    bool Close() override
    {
        m_running = false;
        return true;
    }
    bool AddSearch(const META_SEARCH_PARM& /*request*/) override { return false; }
    int32_t GetSearchCount() const override { return 0; }
    bool IsIdle() const override { return true; }
    void SetDropResults(bool /*drop*/) override {}
    void SetResultStore(CQelMetaPlayStore* /*store*/) override {}

private:
    std::atomic<bool> m_running{false};
};
