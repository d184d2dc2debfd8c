#include "player/SyncPlayerPB.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "player/PlaybackThreads.h"
#include "player/VideoReceiverPB.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex g_factoryLock;
CSyncPlayerPB::SearcherFactory g_searcherFactory;

std::unique_ptr<IQelMetaSearcherPlay> MakeSearcher()
{
    CSyncPlayerPB::SearcherFactory factory;
    {
        std::lock_guard guard(g_factoryLock);
        factory = g_searcherFactory;
    }
    std::unique_ptr<IQelMetaSearcherPlay> searcher = factory ? factory() : nullptr;
    return searcher ? std::move(searcher) : std::make_unique<CNullMetaSearcherPlay>();
}

}  // namespace

void CSyncPlayerPB::SetSearcherFactory(SearcherFactory factory)
{
    std::lock_guard guard(g_factoryLock);
    g_searcherFactory = std::move(factory);
}

bool CSyncPlayerPB::HasSearcherFactory()
{
    std::lock_guard guard(g_factoryLock);
    return static_cast<bool>(g_searcherFactory);
}

CSyncPlayerPB::CSyncPlayerPB()
    : CSyncPlayer(kPlayback, 1),
      m_searcher(MakeSearcher()),
      m_decodeThread(std::make_unique<CDecodePBThread>()),
      m_requestThread(std::make_unique<CRequestPBThread>())
{
}

CSyncPlayerPB::~CSyncPlayerPB()
{
    // The threads and the device layer call into this player: they stop before its members go.
    m_requestThread->Close();
    m_decodeThread->Close();
    StopCallers();
    m_searcher->Close();
}

bool CSyncPlayerPB::IsComplete() const
{
    return GetReceiver() != nullptr && GetSyncThread(0) != nullptr && m_decodeThread && m_requestThread;
}

CVideoReceiverPB* CSyncPlayerPB::GetPBReceiver() const
{
    return static_cast<CVideoReceiverPB*>(GetReceiver());
}

bool CSyncPlayerPB::OpenPlayback(IQelMetaStorage* storage)
{
    if (!CSyncPlayer::Open() || !IsComplete()) {
        return false;
    }
    OpenRequestPBThread();
    OpenDecodePBThread();
    m_searcher->SetResultStore(&m_playStore);
    if (!m_searcher->IsRunning()) {
        m_searcher->Start(storage);
    }
    auto* thread = static_cast<CSyncThreadPB*>(GetSyncThread(0));
    if (thread == nullptr) {
        return false;
    }
    thread->SetPlayStore(&m_playStore);
    return true;
}

bool CSyncPlayerPB::OpenRequestPBThread()
{
    if (!m_requestThread) {
        SetError("CSyncPlayerPB::OpenRequestPBThread", __LINE__, "RequestPBThread is null");
        return false;
    }
    if (m_requestThread->IsRunning()) {
        return true;
    }
    if (!m_requestThread->Start(this)) {
        SetError("CSyncPlayerPB::OpenRequestPBThread", __LINE__, "RequestPBThread Open Failed");
        return false;
    }
    return true;
}

bool CSyncPlayerPB::OpenDecodePBThread()
{
    if (!m_decodeThread) {
        SetError("CSyncPlayerPB::OpenDecodePBThread", __LINE__, "DecodePBThread is null");
        return false;
    }
    return m_decodeThread->Open(this);
}

bool CSyncPlayerPB::Close()
{
    if (!IsComplete()) {
        WriteLog(ZEM_LOG_SITE("CSyncPlayerPB::Close"), "CheckMembers failed\n");
        return false;
    }
    if (!CSyncPlayer::Close()) {
        WriteLog(ZEM_LOG_SITE("CSyncPlayerPB::Close"), "SyncPlayer::Close failed\n");
    }
    m_decodeThread->Close();
    m_requestThread->Close();
    if (m_searcher->IsRunning()) {
        m_searcher->Close();
    }
    return true;
}

bool CSyncPlayerPB::ConnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    if (!IsComplete() || !key.IsValid()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_requestLock);
        m_request.key = key;
    }
    CSyncThread* thread = GetSyncThread(displayChannel);
    if (!GetReceiver()->ConnectDevice(key, displayChannel) || thread == nullptr) {
        return false;
    }
    thread->Attach(key);
    return true;
}

bool CSyncPlayerPB::DisconnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    CSyncThread* thread = GetSyncThread(displayChannel);
    if (!IsComplete() || !key.IsValid() || thread == nullptr || !GetReceiver()->DisconnectDevice(key, displayChannel)) {
        return false;
    }
    thread->Detach();
    thread->Clear();
    {
        std::lock_guard<std::mutex> guard(m_requestLock);
        m_request.Reset();
    }
    m_playStore.Clear();
    m_searcher->SetDropResults(true);
    return true;
}

bool CSyncPlayerPB::PushStream(VDL_STREAM_DATA* record)
{
    return m_decodeThread && m_decodeThread->Push(record);
}

bool CSyncPlayerPB::IsClassSelected(int32_t classId)
{
    std::lock_guard<std::mutex> guard(m_searchLock);
    return m_search.HasClass(classId);
}

void CSyncPlayerPB::SetSearchRequest(const META_SEARCH_PARM& request)
{
    std::lock_guard<std::mutex> guard(m_searchLock);
    m_search = request;
}

bool CSyncPlayerPB::OnPlayEnd()
{
    // Runs on the synchronisation thread, which must not clear its own store under the user's commands: the
    // request thread restarts playback instead.
    m_loopPending = true;
    return true;
}

bool CSyncPlayerPB::RunPendingLoop()
{
    if (!m_loopPending.exchange(false)) {
        return false;
    }
    const PB_PLAY_PARM request = GetPlayRequest();
    const int direction = GetDirection();
    ClearBuffers();
    Play(direction >= 1 ? request.start : request.end, direction, GetSpeed(), true);
    return true;
}

bool CSyncPlayerPB::IsInPlayRange(const SystemTime& time)
{
    const PB_PLAY_PARM request = GetPlayRequest();
    if (GetDirection() >= 1) {
        return SystemTimeOrder(request.end, time) == 1;
    }
    return SystemTimeOrder(time, request.start) == 1;
}

bool CSyncPlayerPB::ClearPlayStore()
{
    m_playStore.Clear();
    return true;
}

bool CSyncPlayerPB::MarkPlaybackEnd()
{
    // Queued behind the pictures still to be decoded and shown, so the end of the range is seen to the end.
    DispBufPtr mark(new CStreamData(VDL_KIND_END));
    if (!PushStream(mark.get())) {
        return false;
    }
    mark.release();
    return true;
}

void CSyncPlayerPB::SetPlayRange(const SystemTime& start, const SystemTime& end, const SystemTime& eventTime,
                                 bool window)
{
    {
        std::lock_guard<std::mutex> guard(m_requestLock);
        m_request.start = start;
        m_request.end = end;
        m_request.eventTime = eventTime;
    }
    if (!window) {
        return;
    }
    OverlayWindow overlay;
    overlay.active = true;
    const int64_t at = eventTime.wYear < 1900 ? 0 : SystemTimeToTime(eventTime);
    const auto toLocal = [](int64_t seconds) {
        return ToLocalSystemTime(std::chrono::system_clock::from_time_t(static_cast<time_t>(seconds)));
    };
    overlay.start = toLocal(at);
    overlay.end = toLocal(at + kEventWindowSeconds);
    SetOverlayWindow(overlay);
}

PB_PLAY_PARM CSyncPlayerPB::GetPlayRequest() const
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    return m_request;
}

void CSyncPlayerPB::SetLastPlayTime(const SystemTime& time)
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    m_lastPlayTime = time;
}

SystemTime CSyncPlayerPB::GetLastPlayTime() const
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    return m_lastPlayTime;
}

SystemTime CSyncPlayerPB::GetLastPrefetchTime() const
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    return m_lastPrefetchTime;
}

bool CSyncPlayerPB::Preview(const SystemTime& time)
{
    const PB_PLAY_PARM request = GetPlayRequest();
    CVideoReceiverPB* receiver = GetPBReceiver();
    if (!request.IsValid() || receiver == nullptr) {
        return false;
    }
    // The preview answers the asked moment (or steps back from it) itself: no jump gate holds it back.
    m_seekPending = false;
    {
        std::lock_guard<std::mutex> guard(m_previewLock);
        m_previewRunning = true;
        m_stateAfterPreview = kNoStateAfterPreview;
    }
    if (GetPlayState() != PlaybackControl::kPreview) {
        m_refresh = true;
        SetPlayState(PlaybackControl::kPreview);
    }
    WriteLog(ZEM_LOG_SITE("CSyncPlayerPB::Preview"), "{ corrective measure time sync debug } time = %s\n",
             FormatSystemTimeText(time, true).c_str());
    const bool shown = receiver->Preview(request.key, time);
    std::lock_guard<std::mutex> guard(m_previewLock);
    m_previewRunning = false;
    return shown;
}

void CSyncPlayerPB::SetStateAfterPreview(int state)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    // The preview's picture is in the decode queue or the frame store when Preview returns; paused at once, the
    // decode and sync threads would leave it there and the tile would keep the old moment.
    if (state == PlaybackControl::kPaused && GetPlayState() == PlaybackControl::kPreview) {
        m_stateAfterPreview = state;
        return;
    }
    m_stateAfterPreview = kNoStateAfterPreview;
    SetPlayState(state);
}

void CSyncPlayerPB::SettlePreview()
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    if (m_stateAfterPreview == kNoStateAfterPreview || m_previewRunning || !IsDecodeQueueEmpty()) {
        return;
    }
    for (int channel = 0; channel < GetChannelCount(); ++channel) {
        // A picture the sync thread has taken from its store is shown whatever the state turns to meanwhile.
        auto* thread = static_cast<CSyncThreadPB*>(GetSyncThread(channel));
        if (thread != nullptr && thread->GetStoreCount() > 0) {
            return;
        }
    }
    // Only from preview: a play or a clear that came meanwhile stands.
    int expected = PlaybackControl::kPreview;
    m_control.state.compare_exchange_strong(expected, m_stateAfterPreview);
    m_stateAfterPreview = kNoStateAfterPreview;
}

bool CSyncPlayerPB::SendPlay(const SystemTime& from)
{
    const PB_PLAY_PARM request = GetPlayRequest();
    CVideoReceiverPB* receiver = GetPBReceiver();
    if (receiver == nullptr) {
        return false;
    }
    const SystemTime end = GetDirection() >= 1 ? request.end : SystemTime{};
    return receiver->Play(request.key, from, end);
}

bool CSyncPlayerPB::Play(const SystemTime& time, int direction, int speed, bool force)
{
    const PB_PLAY_PARM request = GetPlayRequest();
    if (!request.IsValid() || GetPBReceiver() == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> play(m_playLock);
    SetPlayState(PlaybackControl::kPaused);
    if (force || direction != GetDirection()) {
        WriteLog(ZEM_LOG_SITE("CSyncPlayerPB::Play"), "Start time : %s, Play time : %s\n",
                 FormatSystemTimeText(GetLastPlayTime(), false).c_str(), FormatSystemTimeText(time, false).c_str());
        // Armed before the clear: a picture of the old position still in the decoder or on the wire is not
        // shown after it.
        {
            std::lock_guard<std::mutex> guard(m_seekLock);
            m_seekTarget = time;
            m_seekTarget.wMilliseconds = 0;
            m_seekSince = std::chrono::steady_clock::now();
            m_seekForward = direction >= 1;
            m_seekAnswer = 0;
        }
        m_seekPending = true;
        ClearBuffers();
        m_refresh = true;
        SetLastPlayTime(time);
    }
    m_control.direction = direction;
    m_control.speed = speed;
    const bool sent = SendPlay(time);
    if (sent && m_seekPending.load()) {
        // Frames of this answer and later are the jump's own, wherever the recording lets it start.
        const uint32_t answer = GetPBReceiver()->GetLastAnswerNumber(request.key);
        std::lock_guard<std::mutex> guard(m_seekLock);
        m_seekAnswer = answer;
    }
    m_refresh = false;
    SetPlayState(sent ? PlaybackControl::kPlaying : PlaybackControl::kPaused);
    return sent;
}

void CSyncPlayerPB::ClearBuffers()
{
    std::lock_guard<std::mutex> guard(m_clearLock);
    CVideoReceiverPB* receiver = GetPBReceiver();
    for (int pass = 0; pass < kClearPasses; ++pass) {
        if (pass > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kClearPauseMs));
        }
        if (receiver != nullptr) {
            SetPlayState(PlaybackControl::kClearing);
            receiver->VDLClear();
        }
        m_decodeThread->ClearQueue();
        for (int channel = 0; channel < GetChannelCount(); ++channel) {
            if (CSyncThread* thread = GetSyncThread(channel)) {
                thread->Clear();
            }
        }
        ResetDecoders();
    }
    m_playStore.Clear();
    m_searcher->SetDropResults(true);
}

bool CSyncPlayerPB::ContinuePlay()
{
    std::lock_guard<std::mutex> play(m_playLock);
    return GetPlayState() == PlaybackControl::kPlaying && SendPlay(GetLastPlayTime());
}

bool CSyncPlayerPB::TakesSeekPicture(const SystemTime& time, uint32_t answer)
{
    if (!m_seekPending.load()) {
        return true;
    }
    std::lock_guard<std::mutex> guard(m_seekLock);
    SystemTime second = time;
    second.wMilliseconds = 0;
    const int64_t off = SystemTimeDiffMs(second, m_seekTarget);
    // Answer numbers run on and may wrap: the difference tells which came first.
    const bool ownAnswer = m_seekAnswer != 0 && answer != 0 && static_cast<int32_t>(answer - m_seekAnswer) >= 0;
    const bool beyond = m_seekForward ? off > kSeekWindowMs : off < -kSeekWindowMs;
    if ((off >= -kSeekWindowMs && off <= kSeekWindowMs) || (ownAnswer && beyond) ||
        std::chrono::steady_clock::now() - m_seekSince >= std::chrono::milliseconds(m_seekGateMs.load())) {
        m_seekPending = false;
        return true;
    }
    return false;
}

void CSyncPlayerPB::RequestPlayFromLast()
{
    if (GetPBReceiver() != nullptr) {
        SendPlay(GetLastPlayTime());
    }
}

void CSyncPlayerPB::StepOrPause(int direction, const SystemTime& time)
{
    if (!IsComplete()) {
        return;
    }
    const bool turned = direction != GetDirection();
    if (turned) {
        ClearBuffers();
    }
    if (GetPlayState() == PlaybackControl::kPlaying) {
        SetPlayState(PlaybackControl::kPaused);
        return;
    }
    if (turned) {
        ClearBuffers();
        m_control.direction = direction;
        m_refresh = true;
    } else {
        int count = 0;
        if (!IsPlaybackIdle(count)) {
            SetPlayState(PlaybackControl::kStep);
            m_refresh = false;
            return;
        }
    }
    // A step asks from the time to the range end, backward as forward.
    if (CVideoReceiverPB* receiver = GetPBReceiver()) {
        const PB_PLAY_PARM request = GetPlayRequest();
        receiver->Play(request.key, time, request.end);
    }
    SetPlayState(PlaybackControl::kStep);
    m_refresh = false;
}

bool CSyncPlayerPB::IsDecodeQueueFull() const
{
    return m_decodeThread->IsFull();
}

bool CSyncPlayerPB::IsDecodeQueueEmpty() const
{
    return m_decodeThread->GetCount() == 0;
}

bool CSyncPlayerPB::IsFrameStoreFull() const
{
    auto* thread = static_cast<CSyncThreadPB*>(GetSyncThread(0));
    return thread != nullptr && thread->IsStoreFull();
}

bool CSyncPlayerPB::IsPlaybackIdle(int& count) const
{
    count = 0;
    const PB_PLAY_PARM request = GetPlayRequest();
    CVideoReceiverPB* receiver = GetPBReceiver();
    return IsDecodeQueueEmpty() && request.IsValid() && receiver != nullptr &&
           receiver->IsPlaybackIdle(request.key, count);
}

bool CSyncPlayerPB::NeedsMoreVideo() const
{
    int count = 0;
    return GetPlayState() == PlaybackControl::kPlaying && !IsFrameStoreFull() &&
           IsPlaybackIdle(count);
}

SystemTime CSyncPlayerPB::GetLastFrameTime() const
{
    CVideoReceiverPB* receiver = GetPBReceiver();
    return receiver != nullptr ? receiver->GetLastFrameTime() : SystemTime{};
}

void CSyncPlayerPB::RequestEventMeta(int32_t qelDeviceID, const SystemTime& detected, int32_t syncPoint)
{
    m_searcher->RequestEventMeta(qelDeviceID, detected, syncPoint);
}

bool CSyncPlayerPB::IsEventMetaDone() const
{
    return m_searcher->IsEventMetaDone();
}

void CSyncPlayerPB::PrefetchMeta()
{
    SystemTime time = GetLastFrameTime();
    time.wMilliseconds = 0;
    if (time.wYear == 0 || !GetMetaOverlay()) {
        return;
    }
    const bool backward = GetDirection() < 0;
    if (m_searcher->GetSearchCount() != 0 || !m_searcher->IsIdle() || !m_playStore.NeedsSearch(time, backward)) {
        return;
    }
    META_SEARCH_PARM request;
    {
        std::lock_guard<std::mutex> guard(m_searchLock);
        request = m_search;
    }
    if (m_playStore.PrepareSearch(request, time, backward) != 0) {
        m_searcher->SetDropResults(false);
        m_searcher->AddSearch(request);
    }
    std::lock_guard<std::mutex> guard(m_requestLock);
    m_lastPrefetchTime = time;
}

SystemTime CSyncPlayerPB::PlayTimeAt(int64_t seconds) const
{
    return AddSecondsToSystemTime(GetPlayRequest().start, seconds);
}

void CSyncPlayerPB::ClearRecorder()
{
    SetPlayState(PlaybackControl::kClearing);
    if (CVideoReceiverPB* receiver = GetPBReceiver()) {
        receiver->VDLClear();
    }
}
