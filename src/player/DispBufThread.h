#pragma once
// Display-buffer threads: self-contained pacing threads, each with its own two-list record queue (video frames on
// the first list, every other kind on the second, read in arrival order). A thread takes the records one at a
// time, paces them and hands each to its output callback, then releases it. CLiveDispThread paces live frames by
// one of four modes; CPBDispThread plays recorded frames by play state, speed and direction. The players pace
// through their synchronisation threads instead; these serve an owner that wants pacing without a player.
//
// Ownership: a record accepted by AddStream belongs to the thread; the callback reads it only during the call.

#include "core/Delay.h"
#include "core/Queue.h"
#include "core/SystemTime.h"
#include "core/Thread.h"
#include "player/PlayerRecord.h"
#include "player/SyncThreadPB.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The output: (record, caption text or null, callback argument, user data).
using DispBufCallback = void (*)(VDL_STREAM_DATA* record, const char* caption, void* argument, void* user);

class CDispBufThread : public CThread {
public:
    // A caption is cut to this many bytes.
    static constexpr size_t kCaptionLimit = 1024;

    CDispBufThread();
    // Stops the thread, wakes it, waits for it and releases what is still queued.
    ~CDispBufThread() override;

    void SetCallback(DispBufCallback callback, void* argument, void* user);
    // Queues a record: a video frame on the first list, any other kind on the second. False when that list is
    // full, the queue is closed or the record is null: the caller keeps it.
    bool AddStream(VDL_STREAM_DATA* record);
    // Takes every queued record without waiting and releases it.
    virtual void Clear();
    // Sets the stop flag and, while the thread runs, puts an empty entry on the first list to wake a wait on
    // the queue.
    void Stop() override;

    // Prepares the queue as a start does, for a thread stepped by hand.
    void Prepare() { PrepareQueue(); }
    // One step of the thread's work on the calling thread (a thread stepped by hand).
    bool Step() { return DoJob(); }

    void SetTargetDepth(int depth) { m_targetDepth = depth; }
    int GetTargetDepth() const { return m_targetDepth.load(); }
    std::string GetCaption() const;
    int GetQueuedVideo() const { return m_queue.GetCount(); }
    int GetQueuedOther() const { return m_queue.GetSecondCount(); }

    // The waits (pacing, naps and, when the queue is empty, waits for a record): by default sleeps and
    // queue waits cut short by a stop. Tests record them instead.
    using WaitFunction = std::function<void(int ms)>;
    void SetWaitFunction(WaitFunction wait) { m_wait = std::move(wait); }

protected:
    bool OnStart() override;
    // Readies the queue for a run.
    virtual void PrepareQueue();
    // Stop, wake, wait up to 2 s (then on until the thread ended: its steps use the derived part), close the
    // queue. The most derived destructor calls it first.
    void Shutdown();

    // Takes the next record, waiting up to ms for one (0: no wait).
    DispBufPtr Take(uint32_t ms);
    // Waits up to ms for a record to arrive, without taking it.
    void AwaitRecord(uint32_t ms);
    // When the next record is a kind-7 notice: takes it, delivers it and releases it.
    void DeliverNotice();
    void Deliver(VDL_STREAM_DATA* record, const char* caption);
    void Pause(int ms);
    void SetCaption(std::string caption);
    // The caption for the callback, or null when it is empty; on the thread that sets it.
    const char* CaptionOrNull() const { return m_caption.empty() ? nullptr : m_caption.c_str(); }
    // True when the waits go to a wait function (a thread stepped by hand).
    bool HasWaitFunction() const { return static_cast<bool>(m_wait); }
    // True when the thread runs and was asked to stop (a thread stepped by hand never stops).
    bool Stopping() const { return IsRunning() && IsStopRequested(); }

    CDualQueue m_queue;
    std::atomic<int> m_targetDepth{0};

private:
    std::mutex m_peekLock;  // a look at the queue's head against Clear
    mutable std::mutex m_captionLock;
    std::string m_caption;
    DispBufCallback m_callback = nullptr;
    void* m_argument = nullptr;
    void* m_user = nullptr;
    WaitFunction m_wait;
};

class CLiveDispThread : public CDispBufThread {
public:
    // Pacing modes; any other value is the adaptive wait.
    static constexpr int kPaceUntilDue = 1;
    static constexpr int kPaceLiveTable = 2;
    static constexpr int kPaceNone = 4;
    static constexpr int kPaceAdaptive = 0;
    static constexpr int kQueueLimit = 60;
    static constexpr int kStartDepth = 5;

    CLiveDispThread();
    ~CLiveDispThread() override;

    void SetPacingMode(int mode) { m_mode = mode; }
    int GetPacingMode() const { return m_mode.load(); }
    bool IsBuffering() const { return m_buffering.load(); }
    bool IsCatchingUp() const { return m_catchUp.load(); }
    // The time stamp (seconds) of the last delivered frame.
    uint32_t GetLastTimeStamp() const { return m_lastTimeStamp.load(); }
    // The clock of the paced-until-due mode (ms); by default the steady tick count.
    using TickFunction = std::function<uint64_t()>;
    void SetTickFunction(TickFunction tick) { m_tick = std::move(tick); }

protected:
    bool DoJob() override;
    void PrepareQueue() override;

private:
    void Pace(const VDL_STREAM_DATA& record, int mode);

    CDelay m_delay;
    std::atomic<int> m_mode{kPaceAdaptive};
    std::atomic<bool> m_buffering{true};
    std::atomic<bool> m_catchUp{false};
    int m_warmUp = 0;
    std::atomic<uint32_t> m_lastTimeStamp{0};
    uint64_t m_lastDueTick = 0;
    TickFunction m_tick;
};

class CPBDispThread : public CDispBufThread {
public:
    // A kind-10 record of this sub-kind (state.value) carries a caption text in video.data / video.size.
    static constexpr int32_t kCaptionSubKind = 17;

    CPBDispThread();
    ~CPBDispThread() override;

    // Also sets the cleared flag: a frame being paced meanwhile is not shown.
    void Clear() override;

    // Play state, direction and speed, read at every step; the thread turns a single step into a pause.
    PlaybackControl& Control() { return m_control; }
    // With speed mapping the speed is an index into 0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32.
    void SetSpeedMapping(bool on) { m_speedMapping = on; }
    static int MapSpeed(int index);
    // The wait before a frame of media time seconds * 1000 + ms while playing.
    int Pace(int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction);
    int PaceSimple(int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction);
    void SetTickFunction(PlaybackPacer::TickFunction tick) { m_pacer.SetTickFunction(std::move(tick)); }

    // A shown time packed for comparison: year in the top 12 bits, then month, day, hour, minute and second
    // (6 bits each), milliseconds (10 bits) and the low 12 bits of the duplicate number.
    static uint64_t PackShownTime(const SystemTime& time, uint16_t dupNo);
    uint64_t GetLastShownTime() const { return m_lastShown.load(); }
    uint32_t GetLastTimeStamp() const { return m_lastTimeStamp.load(); }
    SystemTime GetLastTime() const;
    bool IsAfterStep() const { return m_afterStep.load(); }

protected:
    bool DoJob() override;
    void PrepareQueue() override;

private:
    void Note(const VDL_STREAM_DATA& record);

    PlaybackControl m_control;
    std::atomic<bool> m_speedMapping{false};
    std::atomic<bool> m_afterStep{false};
    std::atomic<bool> m_cleared{false};
    PlaybackPacer m_pacer;
    std::atomic<uint64_t> m_lastShown{0};
    std::atomic<uint32_t> m_lastTimeStamp{0};
    mutable std::mutex m_timeLock;
    SystemTime m_lastTime;
};
