#include "player/DispBufThread.h"

#include "core/Tick.h"
#include "player/PlayStore.h"
#include "player/SyncThread.h"

#include <algorithm>
#include <cstring>

namespace {

// How long a thread waits for a record to arrive when its queue ran dry.
constexpr uint32_t kArrivalWaitMs = 1000;
// The live take in the modes that wait for a record.
constexpr uint32_t kLiveTakeWaitMs = 10;
// The playback take outside playing.
constexpr uint32_t kPlaybackTakeWaitMs = 100;

bool IsOverlayKind(int32_t kind)
{
    return kind == VDL_KIND_META || kind == VDL_KIND_PLAYER;
}

}  // namespace

// ---- base

CDispBufThread::CDispBufThread()
{
    m_queue.SetFreeCallback(DeleteDispBufQueued, nullptr);
}

CDispBufThread::~CDispBufThread()
{
    Shutdown();
}

void CDispBufThread::Shutdown()
{
    Stop();
    if (!Wait(2)) {
        StopAndJoin();
    }
    m_queue.Close();
}

void CDispBufThread::SetCallback(DispBufCallback callback, void* argument, void* user)
{
    m_callback = callback;
    m_argument = argument;
    m_user = user;
}

bool CDispBufThread::AddStream(VDL_STREAM_DATA* record)
{
    return record != nullptr && m_queue.Put(record, record->kind != VDL_KIND_VIDEO);
}

void CDispBufThread::Clear()
{
    std::lock_guard<std::mutex> guard(m_peekLock);
    m_queue.RemoveAll();
}

void CDispBufThread::Stop()
{
    const bool running = IsRunning();
    CThread::Stop();
    if (running) {
        m_queue.Put(nullptr, false);
    }
}

bool CDispBufThread::OnStart()
{
    PrepareQueue();
    return true;
}

void CDispBufThread::PrepareQueue()
{
    m_queue.Open();
    m_queue.SetFreeCallback(DeleteDispBufQueued, nullptr);
}

std::string CDispBufThread::GetCaption() const
{
    std::lock_guard<std::mutex> guard(m_captionLock);
    return m_caption;
}

void CDispBufThread::SetCaption(std::string caption)
{
    std::lock_guard<std::mutex> guard(m_captionLock);
    m_caption = std::move(caption);
}

DispBufPtr CDispBufThread::Take(uint32_t ms)
{
    if (ms == 0 || m_wait) {
        DispBufPtr record(static_cast<VDL_STREAM_DATA*>(m_queue.Get(false, 0)));
        if (!record && ms > 0) {
            Pause(static_cast<int>(ms));
        }
        return record;
    }
    return DispBufPtr(static_cast<VDL_STREAM_DATA*>(m_queue.Get(true, ms)));
}

void CDispBufThread::AwaitRecord(uint32_t ms)
{
    if (Stopping()) {
        return;
    }
    if (m_wait) {
        if (m_queue.GetCount() + m_queue.GetSecondCount() == 0) {
            Pause(static_cast<int>(ms));
        }
        return;
    }
    m_queue.PeekFront(true, ms);
}

void CDispBufThread::DeliverNotice()
{
    Deliver(TakeLeadingVideoLoss(m_queue, m_peekLock).get(), nullptr);
}

void CDispBufThread::Deliver(VDL_STREAM_DATA* record, const char* caption)
{
    if (m_callback != nullptr && record != nullptr) {
        m_callback(record, caption, m_argument, m_user);
    }
}

void CDispBufThread::Pause(int ms)
{
    PauseThread(*this, m_wait, ms);
}

// ---- live

CLiveDispThread::CLiveDispThread() : m_tick(&GetTickCount64) {}

CLiveDispThread::~CLiveDispThread()
{
    Shutdown();
}

void CLiveDispThread::PrepareQueue()
{
    CDispBufThread::PrepareQueue();
    m_targetDepth = kStartDepth;
    m_queue.SetLimit(kQueueLimit);
}

bool CLiveDispThread::DoJob()
{
    if (m_buffering) {
        const int target = m_targetDepth.load();
        const int depth = m_queue.GetCount();
        if (target > 0 && depth < target) {
            DeliverNotice();
            if (HasWaitFunction()) {
                // A thread stepped by hand records the wait instead.
                if (depth == 0) {
                    AwaitRecord(kArrivalWaitMs);
                } else {
                    Pause(1);
                }
            } else if (!Stopping()) {
                // Woken by the frame that completes the target, a new notice or a stop's empty entry, not by
                // polling, and not by the overlays that wait for video meanwhile.
                m_queue.WaitForCount(target, kArrivalWaitMs);
            }
            return true;
        }
        m_buffering = false;
    }
    const int mode = m_mode.load();
    const bool waitingTake = mode == kPaceUntilDue || mode == kPaceNone;
    DispBufPtr record = Take(waitingTake ? kLiveTakeWaitMs : 0);
    if (!record) {
        if (!waitingTake) {
            AwaitRecord(kArrivalWaitMs);
            m_buffering = true;
        }
        return true;
    }
    if (record->kind == VDL_KIND_VIDEO_LOSS) {
        Deliver(record.get(), nullptr);
        return true;
    }
    if (IsOverlayKind(record->kind)) {
        // Without video to go with them, overlays have nothing to be drawn over.
        if (mode == kPaceNone || m_queue.GetCount() > 0) {
            Deliver(record.get(), nullptr);
        }
        return true;
    }
    if (m_warmUp == 0) {
        m_warmUp = 1;
        return true;
    }
    Pace(*record, mode);
    Deliver(record.get(), nullptr);
    if (record->kind == VDL_KIND_VIDEO) {
        m_lastTimeStamp = MediaSeconds(*record);
    }
    return true;
}

void CLiveDispThread::Pace(const VDL_STREAM_DATA& record, int mode)
{
    const int depth = m_queue.GetCount();
    const int rate = record.kind == VDL_KIND_VIDEO ? record.video.frameRate : 0;
    switch (mode) {
    case kPaceUntilDue:
        Pause(CDelay::GetDueWait(rate, depth, m_lastDueTick, m_tick()));
        m_lastDueTick = m_tick();
        break;
    case kPaceLiveTable:
        Pause(m_delay.GetLiveFrameWait(rate, depth));
        break;
    case kPaceNone:
        break;
    default: {
        bool catchUp = m_catchUp.load();
        Pause(CSyncThreadLive::ComputeLiveWait(m_delay, record, depth, 0, catchUp, m_targetDepth));
        m_catchUp = catchUp;
        break;
    }
    }
}

// ---- playback

CPBDispThread::CPBDispThread() = default;

CPBDispThread::~CPBDispThread()
{
    Shutdown();
}

void CPBDispThread::PrepareQueue()
{
    CDispBufThread::PrepareQueue();
    const int depth = m_targetDepth.load();
    if (depth > 0) {
        m_queue.SetLimit(static_cast<uint32_t>(depth));
    }
}

void CPBDispThread::Clear()
{
    CDispBufThread::Clear();
    m_cleared = true;
}

int CPBDispThread::MapSpeed(int index)
{
    static constexpr int kSpeeds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32};
    constexpr int count = static_cast<int>(sizeof(kSpeeds) / sizeof(kSpeeds[0]));
    return index >= 0 && index < count ? kSpeeds[index] : index;
}

int CPBDispThread::Pace(int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction)
{
    return m_pacer.Pace(PlaybackControl::kPlaying, frameRate, seconds, ms, speed, direction);
}

int CPBDispThread::PaceSimple(int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction)
{
    return m_pacer.PaceSimple(PlaybackControl::kPlaying, frameRate, seconds, ms, speed, direction);
}

uint64_t CPBDispThread::PackShownTime(const SystemTime& time, uint16_t dupNo)
{
    return (PackSystemTime(time) << 12) | (dupNo & 0xFFFu);
}

SystemTime CPBDispThread::GetLastTime() const
{
    std::lock_guard<std::mutex> guard(m_timeLock);
    return m_lastTime;
}

void CPBDispThread::Note(const VDL_STREAM_DATA& record)
{
    m_lastTimeStamp = record.seconds;
    std::lock_guard<std::mutex> guard(m_timeLock);
    m_lastTime = record.time;
}

bool CPBDispThread::DoJob()
{
    const int state = m_control.state.load();
    if (state == PlaybackControl::kPaused) {
        if (m_afterStep) {
            // The overlay that follows the stepped frame is still shown.
            DispBufPtr record = Take(0);
            if (record && IsOverlayKind(record->kind)) {
                Deliver(record.get(), CaptionOrNull());
                m_afterStep = false;
            }
        }
        Pause(1);
        return true;
    }
    m_afterStep = false;
    DispBufPtr record = Take(state == PlaybackControl::kPlaying ? 0 : kPlaybackTakeWaitMs);
    if (!record) {
        Pause(1);
        return true;
    }
    m_cleared = false;
    if (IsOverlayKind(record->kind)) {
        Deliver(record.get(), CaptionOrNull());
        return true;
    }
    if (state == PlaybackControl::kClearing) {
        Note(*record);
        return true;
    }
    const bool video = record->kind == VDL_KIND_VIDEO;
    bool show = true;
    if (state == PlaybackControl::kPlaying && video) {
        int speed = m_control.speed.load();
        if (m_speedMapping) {
            speed = MapSpeed(speed);
        }
        const int direction = m_control.direction.load();
        Pause(Pace(record->video.frameRate, MediaSeconds(*record), record->time.wMilliseconds, speed, direction));
        if (Stopping()) {
            return true;
        }
        show = m_pacer.ShowFastForward(speed, direction, record->video.frameRate);
    }
    if (record->kind == VDL_KIND_PB_STATUS && record->state.value == kCaptionSubKind) {
        std::string caption;
        if (record->video.data != nullptr && record->video.size > 0) {
            const auto* text = reinterpret_cast<const char*>(record->video.data);
            const size_t size = std::min(static_cast<size_t>(record->video.size), kCaptionLimit);
            caption.assign(text, strnlen(text, size));
        }
        SetCaption(std::move(caption));
    }
    if (state == PlaybackControl::kStep && video) {
        int expected = PlaybackControl::kStep;
        m_control.state.compare_exchange_strong(expected, PlaybackControl::kPaused);
        m_afterStep = true;
    }
    if (show && !m_cleared) {
        Deliver(record.get(), CaptionOrNull());
        if (video) {
            m_lastShown = PackShownTime(record->time, GetDupNo(*record));
        }
    }
    Note(*record);
    return true;
}
