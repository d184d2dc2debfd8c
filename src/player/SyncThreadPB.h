#pragma once
// The synchronisation thread of a playback channel. Recorded frames arrive decoded from the playback decode
// thread; the thread releases them at the pace of the chosen speed and direction, kept in step with the wall
// clock, drops frames at high forward speeds, obeys the player's play state (playing, single step, paused,
// preview, clearing) and follows every shown frame with the analytics overlay the play store holds for it.

#include "player/AnalyticsStore.h"
#include "player/SyncThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CQelMetaPlayStore;

// The play state a playback player shares with its threads; written by the user-interface thread, read by the
// others (the synchronisation thread turns a single step into a pause).
struct PlaybackControl {
    static constexpr int kPlaying = 1;
    static constexpr int kStep = 2;
    static constexpr int kPaused = 3;
    static constexpr int kPreview = 4;
    static constexpr int kClearing = 5;

    std::atomic<int> state{kPaused};
    std::atomic<int> direction{1};  // 1 or more forward, below 0 backward, 0 none
    std::atomic<int> speed{1};      // 0 half speed, else that many times normal speed (at most 10)
};

// Frames dropped after each shown frame when playing forward fast.
int FastForwardSkipCount(int speed, int frameRate);
// The seconds of a record's time: its time stamp, or the local seconds of its `time` when that is 0.
uint32_t MediaSeconds(const VDL_STREAM_DATA& record);

// Waits between recorded frames by speed and direction, corrected for drift against the wall clock.
class PlaybackPacer {
public:
    static constexpr int32_t kJumpMs = 1100;
    using TickFunction = std::function<uint32_t()>;

    PlaybackPacer();
    void SetTickFunction(TickFunction tick) { m_tick = std::move(tick); }

    // The wait (ms) before showing a frame of media time seconds * 1000 + ms.
    int Pace(int state, int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction);
    // A plainer wait: backward a fixed 305 - 30 x speed ms (not below 0); forward the wait Pace computes, less
    // 10 ms instead of 3 (0 when it is 10 or less).
    int PaceSimple(int state, int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction);
    // The drift correction (ms, negative: wait less) for a frame of media time `media`; rebases on a change of
    // state, direction or speed and on jumps.
    int ComputeDrift(int state, int direction, int speed, uint32_t media);
    void Reset();
    // Whether to show a frame just paced: going forward at speed 2 or more, each shown frame is followed by
    // FastForwardSkipCount dropped ones.
    bool ShowFastForward(int speed, int direction, int frameRate);

private:
    void Rebase(uint32_t now, uint32_t media);
    // Pace's body: forward waits are shortened by forwardMargin ms; fixedBackward waits 305 - 30 x speed ms
    // whatever the media step.
    int PaceWith(int state, int frameRate, uint32_t media, int speed, int direction, int forwardMargin,
                 bool fixedBackward);

    TickFunction m_tick;
    uint32_t m_prevPaced = 0;
    int m_state = PlaybackControl::kPreview;  // so the first frame counts as a change
    int m_direction = 0;
    int m_speed = 0;
    uint32_t m_prevTick = 0;
    uint32_t m_baseTick = 0;
    uint32_t m_prevMedia = 0;
    uint32_t m_baseMedia = 0;
    int m_skip = 0;  // frames still to drop
};

class CSyncThreadPB : public CSyncThread {
public:
    static constexpr int kStoreLimit = 30;

    CSyncThreadPB();
    ~CSyncThreadPB() override;

    bool Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user) override;
    bool Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user) override;
    bool Close() override;
    void Clear() override;
    bool AddStream(VDL_STREAM_DATA* record, int attempts) override;
    bool AddAnalytics(std::shared_ptr<CVAR> record) override;
    bool Sync() override;

    void SetPlayStore(CQelMetaPlayStore* store) { m_playStore = store; }
    // The control read at every step; by default the player's.
    void SetPlaybackControl(PlaybackControl* control) { m_control = control; }
    void SetTickFunction(PlaybackPacer::TickFunction tick) { m_pacer.SetTickFunction(std::move(tick)); }
    // The overlay record for a frame of `time`: a kind-12 record with a copy of the play store's record for it.
    DispBufPtr MakeVARRecord(const SystemTime& time, int32_t deviceNumber, int32_t displayChannel) const;
    bool IsStoreFull() const { return m_frames.IsFull(); }
    int GetStoreCount() const { return m_frames.Count(); }

private:
    PlaybackControl* Control() const;
    // Waits up to ms for a frame to arrive (a thread stepped by hand records the wait instead).
    void WaitForFrame(int ms);

    std::atomic<CQelMetaPlayStore*> m_playStore{nullptr};
    std::atomic<PlaybackControl*> m_control{nullptr};
    PlaybackPacer m_pacer;
    CStreamStore m_frames;
    std::atomic<uint64_t> m_clears{0};  // Clear calls: a frame popped before one is not shown
    std::mutex m_arrivalLock;
    std::condition_variable m_arrived;
};
