#pragma once
// The playback player: recorded video of one camera in one display channel, from its recording server through
// the playback receiver. The operator previews a moment, plays forwards or backwards at a chosen speed, pauses,
// steps and jumps. A request thread keeps video and stored analytics flowing while playing, a decode thread
// decodes off the device's thread, and the play searcher loads the stored analytics of the range into the play
// store the channel's synchronisation thread draws overlays from.
//
// Control operations run on the owner's (user-interface) thread; the play state, direction and speed are
// shared with the threads through PlaybackControl.

#include "player/PlayStore.h"
#include "player/SyncPlayer.h"
#include "player/SyncThreadPB.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class CDecodePBThread;
class CRequestPBThread;
class CVideoReceiverPB;
class IQelMetaStorage;

class CSyncPlayerPB : public CSyncPlayer {
public:
    static constexpr int kClearPasses = 2;
    static constexpr int kClearPauseMs = 50;
    static constexpr int kEventWindowSeconds = 3;
    // After a jump, pictures more than this far from the asked moment are the old position's and are not shown.
    static constexpr int64_t kSeekWindowMs = 1000;
    // A recorder that answers a jump from elsewhere (a gap in the recording) without numbering its answers is
    // shown after this long; one that numbers them is shown as soon as the jump's own answer comes.
    static constexpr int kSeekGateMs = 5000;

    CSyncPlayerPB();
    ~CSyncPlayerPB() override;

    // Opens the player, its request and decode threads and the play searcher over the metadata storage.
    bool OpenPlayback(IQelMetaStorage* storage);
    bool Close() override;
    // An analytics device (row of "TBL_QelDevice" by the key's second number).
    bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    // Queues a recorded record for decoding; false: the caller still owns it.
    bool PushStream(VDL_STREAM_DATA* record) override;
    bool IsClassSelected(int32_t classId) override;
    // A frame left the range: the request thread restarts playback from the range's edge.
    bool OnPlayEnd() override;
    bool IsInPlayRange(const SystemTime& time) override;
    PlaybackControl* GetPlaybackControl() override { return &m_control; }
    bool ClearPlayStore();
    // The recorder has nothing more to play: once the pictures received before this are shown, playback starts
    // over as when a picture leaves the range (a range that ends past the last recorded picture shows none
    // outside it). False when the decode queue refused the mark.
    bool MarkPlaybackEnd();
    // A jump waits for its first picture; what comes meanwhile answers requests for the old position.
    bool IsSeekPending() const { return m_seekPending.load(); }

    // Stores the range and event time; with the window flag, overlays are limited to [event, event + 3 s).
    void SetPlayRange(const SystemTime& start, const SystemTime& end, const SystemTime& eventTime, bool window);
    bool Preview(const SystemTime& time);
    // Sets the play state; a pause asked while a preview's picture is still on its way to the tile (the panel
    // restores its pause right after asking for the preview) takes effect once that picture is shown.
    void SetStateAfterPreview(int state);
    // On the decode thread, between decodes: a pause held back by SetStateAfterPreview takes effect once the
    // preview has returned and nothing it handed on waits to be decoded or shown.
    void SettlePreview();
    bool Play(const SystemTime& time, int direction, int speed, bool force);
    // Empties everything between the recorder and the tile; leaves the play state at clearing.
    void ClearBuffers();
    void RequestPlayFromLast();
    // The request thread's follow-up request from the last play time; refused unless playing, and never
    // interleaved with a jump (it would ask for the old position after the jump's clear).
    bool ContinuePlay();
    // Whether a decoded picture may be shown: after a jump, none until one of the asked moment arrives, or one
    // of the jump's own answer (`answer`, 0: not told) past the asked moment in the play's direction (the
    // recording goes on there after a gap), or the gate's time runs out.
    bool TakesSeekPicture(const SystemTime& time, uint32_t answer);
    // How long a jump's gate waits at most (kSeekGateMs; tests lengthen it).
    void SetSeekGateMs(int ms) { m_seekGateMs = ms; }
    // Asks the recorder for the recording from `from` on; forward requests carry the range's end, every one.
    bool SendPlay(const SystemTime& from);
    void StepOrPause(int direction, const SystemTime& time);
    bool IsPlaybackIdle(int& count) const;
    // Queues a search of stored analytics ahead of the last received frame when the play store runs short.
    void PrefetchMeta();
    // Has the play searcher look up the stored analytics record of one event; IsEventMetaDone is false until
    // it has run.
    void RequestEventMeta(int32_t qelDeviceID, const SystemTime& detected, int32_t syncPoint);
    bool IsEventMetaDone() const;
    // Runs a restart asked for by OnPlayEnd (on the request thread); true when one ran.
    bool RunPendingLoop();

    // Small members.
    void SetPlayState(int state) { m_control.state = state; }
    int GetPlayState() const { return m_control.state.load(); }
    void SetDirection(int direction) { m_control.direction = direction; }
    int GetDirection() const { return m_control.direction.load(); }
    int GetSpeed() const { return m_control.speed.load(); }
    bool GetRefresh() const { return m_refresh.load(); }
    void SetLastPlayTime(const SystemTime& time);
    SystemTime GetLastPlayTime() const;
    SystemTime GetLastPrefetchTime() const;
    bool IsDecodeQueueFull() const;
    bool IsDecodeQueueEmpty() const;
    // The first channel's frame store is full.
    bool IsFrameStoreFull() const;
    // Playing, the decode queue is empty and the first channel's store has room.
    bool NeedsMoreVideo() const;
    SystemTime GetLastFrameTime() const;
    SystemTime PlayTimeAt(int64_t seconds) const;
    void ClearRecorder();
    PB_PLAY_PARM GetPlayRequest() const;
    CQelMetaPlayStore& GetPlayStore() { return m_playStore; }
    // Replaces the play searcher before OpenPlayback (the default searches nothing).
    void SetSearcher(std::unique_ptr<IQelMetaSearcherPlay> searcher) { m_searcher = std::move(searcher); }
    // What makes the play searcher of every player constructed afterwards (the program installs the search over
    // the analytics databases at start-up); none: players search nothing.
    using SearcherFactory = std::function<std::unique_ptr<IQelMetaSearcherPlay>()>;
    static void SetSearcherFactory(SearcherFactory factory);
    static bool HasSearcherFactory();
    IQelMetaSearcherPlay& GetSearcher() { return *m_searcher; }
    void SetSearchRequest(const META_SEARCH_PARM& request);
    // Whether stored analytics are drawn (the request thread prefetches only then).
    void SetMetaOverlay(bool on) { m_metaOverlay = on; }
    bool GetMetaOverlay() const { return m_metaOverlay.load(); }
    CVideoReceiverPB* GetPBReceiver() const;
    CDecodePBThread* GetDecodeThread() const { return m_decodeThread.get(); }
    CRequestPBThread* GetRequestThread() const { return m_requestThread.get(); }

private:
    bool IsComplete() const;
    bool OpenRequestPBThread();
    bool OpenDecodePBThread();

    std::mutex m_searchLock;
    META_SEARCH_PARM m_search;
    CQelMetaPlayStore m_playStore;
    std::unique_ptr<IQelMetaSearcherPlay> m_searcher;
    std::unique_ptr<CDecodePBThread> m_decodeThread;
    std::unique_ptr<CRequestPBThread> m_requestThread;
    PlaybackControl m_control;
    std::atomic<bool> m_refresh{true};
    std::atomic<bool> m_metaOverlay{true};
    std::atomic<bool> m_loopPending{false};
    mutable std::mutex m_requestLock;  // the playback request and the two times
    PB_PLAY_PARM m_request;
    SystemTime m_lastPlayTime;
    SystemTime m_lastPrefetchTime;
    std::mutex m_clearLock;  // one ClearBuffers at a time
    std::mutex m_playLock;   // a jump and the request thread's follow-up requests
    std::atomic<bool> m_seekPending{false};
    std::mutex m_seekLock;  // the jump's moment and start
    SystemTime m_seekTarget;
    std::chrono::steady_clock::time_point m_seekSince;
    bool m_seekForward = true;
    uint32_t m_seekAnswer = 0;  // the number of the jump's answer, once its request went out (0: unknown)
    std::atomic<int> m_seekGateMs{kSeekGateMs};
    static constexpr int kNoStateAfterPreview = -1;
    std::mutex m_previewLock;  // a preview's start and end, and the pause held back until its picture is shown
    bool m_previewRunning = false;
    int m_stateAfterPreview = kNoStateAfterPreview;
};
