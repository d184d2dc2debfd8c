#pragma once
// The synchronisation thread of one display channel. It takes the channel's decoded frames and analytics
// records, holds them in a short queue and releases them one at a time through the player's output callback,
// paced by the queue's depth and the stream's measured jitter (CSyncThreadLive), so a live tile runs about 5
// to 30 frames behind the camera and catches up at 1000 / depth ms a frame once 50 frames piled up.
//
// Ownership: a record offered to AddStream belongs to the thread once accepted and stays the caller's when
// refused; the output callback reads a record only during the call, and the thread releases it afterwards.

#include "core/Delay.h"
#include "core/Queue.h"
#include "core/Thread.h"
#include "player/AnalyticsStore.h"
#include "player/PlayerRecord.h"
#include "player/SyncVARFindThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CSyncPlayer;
class CVAR;

// The player's output: (record, value 1, value 2, user data); true when the wall took it.
using SyncOutputCallback = bool (*)(VDL_STREAM_DATA* record, int64_t value1, int64_t value2, void* user);

class CSyncThread : public CThread, public CSyncModuleBase {
public:
    static constexpr int kAddAttempts = 10;

    CSyncThread();
    ~CSyncThread() override;

    // Starts the thread as "CSyncThread<Live|PB> [<channel>]". False without a player or with a negative channel.
    virtual bool Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user);
    virtual bool Close() = 0;
    // Drops the channel's analytics records.
    virtual void Clear();
    // Offers a record with up to `attempts` tries 10 ms apart. False: the caller keeps it.
    virtual bool AddStream(VDL_STREAM_DATA* record, int attempts) = 0;
    virtual bool AddAnalytics(std::shared_ptr<CVAR> record) = 0;
    // One pacing step.
    virtual bool Sync() = 0;
    // Binds the player, channel and callback without starting anything: the caller steps Sync itself (tests).
    virtual bool Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user);

    void Attach(const SyncDeviceKey& key);
    void Detach();
    SyncDeviceKey GetKey() const;
    bool IsAttached() const { return m_attached.load(); }
    int GetDisplayChannel() const { return m_displayChannel.load(); }
    int GetTargetDepth() const { return m_targetDepth.load(); }
    // The player's DoSync flag; false without a player.
    bool IsDoSync() const;
    CAnalyticsStore& GetAnalyticsStore() { return m_store; }

    // The pacer's waits: by default sleeps cut short by a stop. Tests record them instead.
    using WaitFunction = std::function<void(int ms)>;
    void SetWaitFunction(WaitFunction wait) { m_wait = std::move(wait); }

protected:
    bool DoJob() override;
    // Hands the record to the output callback (which does not keep it).
    void Deliver(VDL_STREAM_DATA* record);
    void Pause(int ms);
    // True when the waits go to a wait function (a thread stepped by hand).
    bool HasWaitFunction() const { return static_cast<bool>(m_wait); }

    std::atomic<int> m_targetDepth{15};
    CSyncPlayer* m_player = nullptr;

private:
    std::atomic<bool> m_attached{false};
    mutable std::mutex m_keyLock;
    SyncDeviceKey m_key;
    std::atomic<int> m_displayChannel{-1};
    CAnalyticsStore m_store;
    SyncOutputCallback m_callback = nullptr;
    void* m_user = nullptr;
    WaitFunction m_wait;
};

class CSyncThreadLive : public CSyncThread {
public:
    static constexpr int kQueueLimit = 60;
    static constexpr int kCatchUpDepth = 50;
    static constexpr int kMinTarget = 5;
    static constexpr int kMaxTarget = 30;

    // One adaptive step: the target depth the jitter asks for, the catch-up state and the wait.
    struct AdaptiveStep {
        int target = 0;
        bool catchUp = false;
        int wait = 0;
    };
    // gap: the largest frame gap of the statistics block (ms); lagMs: how far analytics lag behind the frame
    // (0 without DoSync).
    static AdaptiveStep ComputeAdaptive(CDelay& delay, uint32_t gap, int frameRate, int64_t lagMs, int depth,
                                        bool catchUp);
    // The wait before releasing `record` with `depth` video frames queued: the adaptive wait for a video frame
    // with a statistics block and a frame rate (which updates catchUp and moves targetDepth one frame toward the
    // adaptive target), else the live table's wait.
    static int ComputeLiveWait(CDelay& delay, const VDL_STREAM_DATA& record, int depth, int64_t lagMs, bool& catchUp,
                               std::atomic<int>& targetDepth);

    CSyncThreadLive();
    ~CSyncThreadLive() override;

    bool Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user) override;
    bool Close() override;
    void Clear() override;
    bool AddStream(VDL_STREAM_DATA* record, int attempts) override;
    bool AddAnalytics(std::shared_ptr<CVAR> record) override;
    bool Sync() override;
    bool Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user) override;

    // A kind-12 record holding a copy of the analytics record for this channel; none for an empty share.
    DispBufPtr MakeVARRecord(const std::shared_ptr<CVAR>& record) const;
    int GetVideoDepth() const { return m_queue.GetCount(); }
    bool IsBuffering() const { return m_buffering.buffering; }
    bool IsCatchingUp() const { return m_buffering.catchUp; }
    CSyncVARFindThread& GetFindThread() { return m_find; }

private:
    // The pacing state of CBuffering, stepped by DoIt on the thread.
    struct CBuffering {
        bool buffering = true;
        bool catchUp = false;
        int warmUp = 0;
        CDelay delay;
    };
    void PrepareQueue();
    void DoIt();
    void Pace(const VDL_STREAM_DATA& record);
    void DeliverFound();

    CBuffering m_buffering;
    CDualQueue m_queue;
    std::mutex m_peekLock;  // a look at the queue's head against Clear
    std::mutex m_newestLock;
    SystemTime m_newestAnalytics;
    CSyncVARFindThread m_find;
};

// A pacing wait of ms on `thread`: handed to `wait` when there is one (a thread stepped by hand), else a sleep
// cut short by a stop; none for 0 or less.
void PauseThread(CThread& thread, const std::function<void(int ms)>& wait, int ms);

// Takes the queue's first record when it is a video-loss notice (which goes out even while buffering); null
// otherwise. `peekLock` is the lock the queue's Clear takes, since a peeked record still belongs to the queue.
DispBufPtr TakeLeadingVideoLoss(CDualQueue& queue, std::mutex& peekLock);

// Kind 0 a live thread, kind 1 a playback thread; any other kind none.
std::unique_ptr<CSyncThread> CreateSyncThread(int playerKind);
