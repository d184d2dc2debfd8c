#include "player/SyncThread.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "player/SyncPlayer.h"
#include "player/SyncThreadPB.h"

#include <chrono>
#include <cmath>
#include <thread>

CSyncThread::CSyncThread() = default;

CSyncThread::~CSyncThread()
{
    StopAndJoin();
}

bool CSyncThread::Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    if (!CSyncThread::Prepare(player, displayChannel, callback, user)) {
        return false;
    }
    if (IsRunning()) {
        return true;
    }
    const int kind = player->GetKind();
    const char* variant = kind == CSyncPlayer::kLive ? "Live" : kind == CSyncPlayer::kPlayback ? "PB" : "";
    return Start("CSyncThread" + std::string(variant) + " [" + std::to_string(displayChannel) + "]");
}

bool CSyncThread::Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    if (player == nullptr) {
        SetError("CSyncThread::Open", __LINE__, "");
        return false;
    }
    if (displayChannel < 0) {
        WriteLog(ZEM_LOG_SITE("CSyncThread::Open"), "disp_ch value is less than 0!\n");
        SetError("CSyncThread::Open", __LINE__, "");
        return false;
    }
    m_player = player;
    m_displayChannel = displayChannel;
    m_callback = callback;
    m_user = user;
    return true;
}

void CSyncThread::Clear()
{
    m_store.Clear();
}

void CSyncThread::Attach(const SyncDeviceKey& key)
{
    {
        std::lock_guard<std::mutex> guard(m_keyLock);
        m_key = key;
    }
    m_attached = true;
}

void CSyncThread::Detach()
{
    m_attached = false;
    std::lock_guard<std::mutex> guard(m_keyLock);
    m_key = SyncDeviceKey{};
}

SyncDeviceKey CSyncThread::GetKey() const
{
    std::lock_guard<std::mutex> guard(m_keyLock);
    return m_key;
}

bool CSyncThread::IsDoSync() const
{
    return m_player != nullptr && m_player->GetDoSync();
}

bool CSyncThread::DoJob()
{
    while (IsAttached() && KeepRunning()) {
        Sync();
    }
    if (KeepRunning()) {
        SleepUnlessStopped(std::chrono::milliseconds(10));
    }
    return true;
}

void CSyncThread::Deliver(VDL_STREAM_DATA* record)
{
    if (m_callback != nullptr && record != nullptr) {
        m_callback(record, 0, 0, m_user);
    }
}

void PauseThread(CThread& thread, const std::function<void(int ms)>& wait, int ms)
{
    if (ms <= 0) {
        return;
    }
    if (wait) {
        wait(ms);
    } else {
        thread.SleepUnlessStopped(std::chrono::milliseconds(ms));
    }
}

void CSyncThread::Pause(int ms)
{
    PauseThread(*this, m_wait, ms);
}

// ---- live

CSyncThreadLive::CSyncThreadLive()
{
    m_find.SetOwner(this);
}

CSyncThreadLive::~CSyncThreadLive()
{
    Close();
}

bool CSyncThreadLive::Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    if (!CSyncThread::Open(player, displayChannel, callback, user)) {
        return false;
    }
    PrepareQueue();
    if (!m_find.IsRunning()) {
        m_find.SetName("CSyncVARFindThread [" + std::to_string(displayChannel) + "]");
        if (!m_find.Start(this)) {
            SetError("CSyncThreadLive::Open", __LINE__, "");
            return false;
        }
    }
    return true;
}

bool CSyncThreadLive::Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    if (!CSyncThread::Prepare(player, displayChannel, callback, user)) {
        return false;
    }
    PrepareQueue();
    return true;
}

void CSyncThreadLive::PrepareQueue()
{
    m_targetDepth = 5;
    m_queue.Open();
    m_queue.SetLimit(kQueueLimit);
    m_queue.SetFreeCallback(DeleteDispBufQueued, nullptr);
}

bool CSyncThreadLive::Close()
{
    m_find.Close();
    Stop();
    m_queue.Put(nullptr, false);
    const bool ended = Wait(2);
    m_queue.Close();
    return ended;
}

void CSyncThreadLive::Clear()
{
    CSyncThread::Clear();
    {
        std::lock_guard<std::mutex> guard(m_peekLock);
        m_queue.RemoveAll();
    }
    m_find.Reset();
}

bool CSyncThreadLive::AddStream(VDL_STREAM_DATA* record, int attempts)
{
    if (record == nullptr || !IsAttached()) {
        return false;
    }
    const bool video = record->kind == VDL_KIND_VIDEO;
    // A video-loss notice is taken even with no frame queued: the tile is cleared when the stream stopped.
    if (!video && record->kind != VDL_KIND_VIDEO_LOSS && m_queue.GetCount() == 0) {
        WriteLog(ZEM_LOG_SITE("CSyncThreadLive::AddStream"), "stream_queue is empty (type:%d)\n", record->kind);
        return false;
    }
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_queue.Put(record, !video)) {
            return true;
        }
        if (m_queue.IsClosed()) {
            break;
        }
    }
    return false;
}

DispBufPtr CSyncThreadLive::MakeVARRecord(const std::shared_ptr<CVAR>& record) const
{
    if (!record) {
        return nullptr;
    }
    return DispBufPtr(new CVARRecord(*record, GetDisplayChannel()));
}

bool CSyncThreadLive::AddAnalytics(std::shared_ptr<CVAR> record)
{
    if (!record || !IsAttached()) {
        return false;
    }
    const SyncDeviceKey key = GetKey();
    if (record->m_nQelID != key.first || record->m_nQelDeviceID != key.second) {
        return false;
    }
    if (IsDoSync()) {
        {
            std::lock_guard<std::mutex> guard(m_newestLock);
            m_newestAnalytics = record->GetTime();
        }
        GetAnalyticsStore().Add(std::move(record));
        return true;
    }
    DispBufPtr wrapped = MakeVARRecord(record);
    if (!AddStream(wrapped.get(), kAddAttempts)) {
        WriteLog(ZEM_LOG_SITE("CSyncThreadLive::AddAnalytics"), "AddAnalytics failed(%d)\n", record->m_nQelDeviceID);
        return false;
    }
    wrapped.release();
    return true;
}

bool CSyncThreadLive::Sync()
{
    DoIt();
    return true;
}

CSyncThreadLive::AdaptiveStep CSyncThreadLive::ComputeAdaptive(CDelay& delay, uint32_t gap, int frameRate,
                                                                int64_t lagMs, int depth, bool catchUp)
{
    AdaptiveStep step;
    gap = std::min<uint32_t>(gap, 1000);
    const int interval = 1000 / frameRate;
    const int n = static_cast<int>(std::ceil(static_cast<double>(gap) / interval));
    int target = n + (n >> 2);
    if (lagMs > 0) {
        target += static_cast<int>(std::ceil(static_cast<double>(lagMs) / interval));
    }
    target = std::clamp(target, kMinTarget, kMaxTarget);
    if (!catchUp && depth >= kCatchUpDepth) {
        catchUp = true;
    } else if (catchUp && depth <= target) {
        catchUp = false;
    }
    step.target = target;
    step.catchUp = catchUp;
    step.wait = delay.GetPlaybackFrameWait(frameRate, depth, target, catchUp);
    return step;
}

int CSyncThreadLive::ComputeLiveWait(CDelay& delay, const VDL_STREAM_DATA& record, int depth, int64_t lagMs,
                                     bool& catchUp, std::atomic<int>& targetDepth)
{
    const bool video = record.kind == VDL_KIND_VIDEO;
    if (!video || record.video.extPresent != 1 || record.video.ext == nullptr || record.video.frameRate == 0) {
        return delay.GetLiveFrameWait(video ? record.video.frameRate : 0, depth);
    }
    const AdaptiveStep step =
        ComputeAdaptive(delay, record.video.ext->maxInterval, record.video.frameRate, lagMs, depth, catchUp);
    catchUp = step.catchUp;
    const int current = targetDepth.load();
    if (current < step.target) {
        targetDepth = current + 1;
    } else if (current > step.target) {
        targetDepth = current - 1;
    }
    return step.wait;
}

void CSyncThreadLive::Pace(const VDL_STREAM_DATA& record)
{
    int64_t lag = 0;
    if (IsDoSync()) {
        std::lock_guard<std::mutex> guard(m_newestLock);
        // Before the first analytics record there is nothing to wait for.
        if (m_newestAnalytics.wYear != 0) {
            lag = SystemTimeDiffMs(record.time, m_newestAnalytics);
        }
    }
    const int depth = m_queue.GetCount();
    Pause(ComputeLiveWait(m_buffering.delay, record, depth, lag, m_buffering.catchUp, m_targetDepth));
}

DispBufPtr TakeLeadingVideoLoss(CDualQueue& queue, std::mutex& peekLock)
{
    std::lock_guard<std::mutex> guard(peekLock);
    auto* next = static_cast<VDL_STREAM_DATA*>(queue.PeekFront(false, 0));
    if (next != nullptr && next->kind == VDL_KIND_VIDEO_LOSS) {
        return DispBufPtr(static_cast<VDL_STREAM_DATA*>(queue.Get(false, 0)));
    }
    return nullptr;
}

void CSyncThreadLive::DeliverFound()
{
    std::deque<VDL_STREAM_DATA*> found;
    m_find.TakeFound(found);
    for (VDL_STREAM_DATA* record : found) {
        Deliver(record);
        DeleteDispBufItem(record);
    }
}

void CSyncThreadLive::DoIt()
{
    if (m_buffering.buffering) {
        const int target = m_targetDepth.load();
        const int depth = m_queue.GetCount();
        if (target > 0 && depth < target) {
            Deliver(TakeLeadingVideoLoss(m_queue, m_peekLock).get());
            if (depth > 0 && HasWaitFunction()) {
                Pause(1);  // a thread stepped by hand records the wait instead
            } else {
                // Woken by the frame that completes the target, a new notice or record, or a close, not by
                // polling, and not by the records that wait for video meanwhile.
                m_queue.WaitForCount(target, 1000);
            }
            return;
        }
        m_buffering.buffering = false;
    }
    DispBufPtr record(static_cast<VDL_STREAM_DATA*>(m_queue.Get(false, 0)));
    if (!record) {
        m_queue.PeekFront(true, 1000);
        m_buffering.buffering = true;
        return;
    }
    const bool doSync = IsDoSync();
    if (record->kind == VDL_KIND_PLAYER && !doSync) {
        if (m_queue.GetCount() > 0) {
            Deliver(record.get());
        }
        return;
    }
    if (m_buffering.warmUp == 0) {
        m_buffering.warmUp = 1;
        return;
    }
    if (!m_find.IsPending()) {
        m_find.RequestFind(record.get());
    }
    Pace(*record);
    if (doSync) {
        DeliverFound();
    }
    Deliver(record.get());
}

std::unique_ptr<CSyncThread> CreateSyncThread(int playerKind)
{
    if (playerKind == CSyncPlayer::kLive) {
        return std::make_unique<CSyncThreadLive>();
    }
    if (playerKind == CSyncPlayer::kPlayback) {
        return std::make_unique<CSyncThreadPB>();
    }
    return nullptr;
}
