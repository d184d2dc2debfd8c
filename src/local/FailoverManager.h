#pragma once
// Removes stale failover histories. When a recording server stands in for another, the configuration database
// holds a "TBL_FailoverHistories" row for the event, "TBL_FailoverConnections" rows for the cameras moved, and a
// "TBL_Failovers" row naming the history while the failover is in force. A history no failover row names any
// more is stale: every ten minutes the manager's worker opens the database of its entry, deletes (softly) each
// stale history with its connection rows, and tells its owner which standing-in recording servers were
// concerned (code 2 with their keys). A history added less than 300 s before the check is left alone; the
// added time is read as UTC.
//
// Each check is self-contained: a data service, a connection on the worker thread and a client store of its
// own, gone when the check ends.

#include "core/SimpleThreadPool.h"
#include "local/LocalDatabase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CFailoverManager {
public:
    // The time between the end of one check and the start of the next.
    static constexpr uint32_t kCheckIntervalMs = 600000;
    // A history younger than this is left alone.
    static constexpr int64_t kGraceSeconds = 300;
    // The code of the notification: stale histories were removed.
    static constexpr int32_t kCodeHistoriesRemoved = 2;

    // Told (code, the recording-server keys, 0, the user value) on the checking thread; the keys are lent for
    // the call.
    using NotifyCallback = void (*)(int32_t code, const std::vector<int32_t>& xunKeys, intptr_t argument,
                                    void* user);

    CFailoverManager();
    // Stop.
    ~CFailoverManager();
    CFailoverManager(const CFailoverManager&) = delete;
    CFailoverManager& operator=(const CFailoverManager&) = delete;

    // The database the checks open.
    void SetDatabase(const CLocalDatabase& entry);
    void SetCallback(NotifyCallback callback, void* user);
    // While the hold counter is above 0, checks still delete but the owner is not told.
    void SetHoldCounter(int32_t count) { m_holdCounter.store(count); }
    int32_t GetHoldCounter() const { return m_holdCounter.load(); }
    // The current time in seconds since 1970 (UTC); the system clock unless a test replaces it.
    void SetClock(std::function<int64_t()> now);

    // Starts the worker ("FailoverManager") and the first check at once; each check then schedules the next.
    // True when the worker runs.
    bool Start();
    // Stops the worker: a check that runs is waited for, the next is not started.
    void Stop();

    // One check (see the top of the file).
    void OnCheckDataValidation();

private:
    static void CheckJob(void* context, void* argument);
    void Notify(const std::vector<int32_t>& xunKeys);

    std::atomic<int32_t> m_holdCounter{0};
    std::mutex m_lock;  // the entry, callback and clock
    CLocalDatabase m_database;
    NotifyCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::function<int64_t()> m_clock;
    CSimpleThreadPool m_pool;
};
