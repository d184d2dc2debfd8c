#pragma once
// The lookup thread of a live channel: pairs the frame the channel is about to show with the latest analytics
// record not later than the frame's time and duplicate number, so the synchronisation thread never waits for
// a lookup. It serves one request at a time and sleeps on a condition until the next one is posted.

#include "core/SystemTime.h"
#include "core/Thread.h"
#include "player/AnalyticsStore.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class CSyncThreadLive;

class CSyncVARFindThread : public CThread {
public:
    static constexpr int kFoundMax = 15;

    CSyncVARFindThread();
    ~CSyncVARFindThread() override;

    // False without an owner; else starts the thread under its name (SetName before).
    bool Start(CSyncThreadLive* owner);
    // False for no record or while a request is pending; else stores its time and duplicate number.
    bool RequestFind(const VDL_STREAM_DATA* record);
    // Moves every found record to `out`.
    void TakeFound(std::deque<VDL_STREAM_DATA*>& out);
    // Stops the thread (up to 2 s), then as Reset. True when it ended.
    bool Close();
    // Releases the found records and drops the last match.
    void Reset();
    bool IsPending() const { return m_pending.load(); }

    // One lookup of the pending request, on the calling thread (the thread's own work; tests call it).
    void DoFind();
    void SetOwner(CSyncThreadLive* owner) { m_owner = owner; }

protected:
    bool DoJob() override;

private:
    DispBufPtr ProcessVAR();

    std::mutex m_lock;
    std::condition_variable m_requested;
    SystemTime m_time;
    int32_t m_dupNo = -1;
    CStreamStore m_found;
    CSyncThreadLive* m_owner = nullptr;
    std::shared_ptr<CVAR> m_last;  // only the lookup (or Reset while it is stopped) touches it
    std::mutex m_lastLock;
    std::atomic<bool> m_pending{false};
};
