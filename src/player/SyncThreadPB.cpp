#include "player/SyncThreadPB.h"

#include "analytics/records/VAR.h"
#include "core/Tick.h"
#include "player/PlayStore.h"
#include "player/SyncPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

int FastForwardSkipCount(int speed, int frameRate)
{
    if (speed == 2) {
        return frameRate > 20 ? 1 : 0;
    }
    if (speed == 3) {
        return frameRate > 25 ? 2 : frameRate >= 16 ? 1 : 0;
    }
    return 0;
}

// ---- pacer

PlaybackPacer::PlaybackPacer() : m_tick(&GetTickCount32) {}

void PlaybackPacer::Reset()
{
    m_prevPaced = 0;
    m_state = PlaybackControl::kPreview;
    m_direction = 0;
    m_speed = 0;
    m_prevTick = m_baseTick = 0;
    m_prevMedia = m_baseMedia = 0;
    m_skip = 0;
}

bool PlaybackPacer::ShowFastForward(int speed, int direction, int frameRate)
{
    if (direction < 1 || speed < 2) {
        return true;
    }
    if (m_skip > 0) {
        --m_skip;
        return false;
    }
    m_skip = FastForwardSkipCount(speed, frameRate);
    return true;
}

void PlaybackPacer::Rebase(uint32_t now, uint32_t media)
{
    m_prevTick = m_baseTick = now;
    m_prevMedia = m_baseMedia = media;
}

int PlaybackPacer::ComputeDrift(int state, int direction, int speed, uint32_t media)
{
    if (state != m_state || direction != m_direction || speed != m_speed) {
        m_state = state;
        m_direction = direction;
        m_speed = speed;
        Rebase(m_tick(), media);
        return 0;
    }
    if (state != PlaybackControl::kPlaying || direction < 1 || speed > 3) {
        return 0;
    }
    const uint32_t now = m_tick();
    // Differences of wrapping 32-bit counts, read as signed: "below" is a negative step.
    const auto mediaStep = static_cast<int32_t>(media - m_prevMedia);
    const auto tickStep = static_cast<int32_t>(now - m_prevTick);
    if (mediaStep < 0 || mediaStep > kJumpMs || tickStep < 0 || tickStep > kJumpMs) {
        Rebase(now, media);
        return 0;
    }
    m_prevTick = now;
    m_prevMedia = media;
    int64_t played = static_cast<int32_t>(media - m_baseMedia);
    if (speed > 1) {
        played /= speed;
    } else if (speed == 0) {
        played *= 2;
    }
    const int64_t drift = static_cast<int64_t>(static_cast<int32_t>(now - m_baseTick)) - played;
    if (speed > 1 && drift > static_cast<int64_t>(speed) * 1000) {
        m_baseTick = now;
        m_baseMedia = media;
        return 0;
    }
    if (std::llabs(drift) <= 100) {
        return 0;
    }
    int correction = static_cast<int>(std::min<int64_t>(std::llabs(drift) / 100, 30));
    if (speed > 1) {
        correction /= speed;
    }
    // Behind the clock: wait less.
    return drift > 0 ? -correction : correction;
}

uint32_t MediaSeconds(const VDL_STREAM_DATA& record)
{
    return record.seconds != 0 ? record.seconds : static_cast<uint32_t>(LocalSeconds(record.time));
}

int PlaybackPacer::Pace(int state, int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction)
{
    return PaceWith(state, frameRate, seconds * 1000u + ms, speed, direction, 3, false);
}

int PlaybackPacer::PaceSimple(int state, int frameRate, uint32_t seconds, uint16_t ms, int speed, int direction)
{
    return PaceWith(state, frameRate, seconds * 1000u + ms, speed, direction, 10, true);
}

int PlaybackPacer::PaceWith(int state, int frameRate, uint32_t media, int speed, int direction, int forwardMargin,
                            bool fixedBackward)
{
    const int correction = ComputeDrift(state, direction, speed, media);
    // The media step from the previous paced frame, shortened by 30 ms of handling and scaled to the speed.
    const auto stepWait = [speed](int32_t step, int fallback) {
        if (step <= 0 || step >= 3000) {
            return fallback;
        }
        int wait = step > 30 ? step - 30 : step;
        if (speed > 1) {
            wait /= speed;
        } else if (speed == 0) {
            wait *= 2;
        }
        return wait;
    };
    int sleep = 0;
    if (direction >= 1) {
        int wait = 0;
        if (frameRate > 0 && speed <= 3) {
            wait = speed == 0 ? 2000 / frameRate + correction : 1000 / (frameRate * speed) + correction;
        } else {
            wait = stepWait(static_cast<int32_t>(media - m_prevPaced), std::max(100 - 6 * speed, 0));
        }
        const int cap = speed == 0 ? 4000 : 1500;
        if (wait > cap || wait < 0) {
            wait = 0;
        }
        sleep = wait > forwardMargin ? wait - forwardMargin : 0;
    } else if (direction < 0) {
        const int fixed = 305 - 30 * speed;
        sleep = std::max(fixedBackward ? fixed : stepWait(static_cast<int32_t>(m_prevPaced - media), fixed), 0);
    }
    m_prevPaced = media;
    return sleep;
}

// ---- thread

CSyncThreadPB::CSyncThreadPB()
{
    m_frames.SetMaxCount(kStoreLimit);
}

CSyncThreadPB::~CSyncThreadPB()
{
    Close();
    m_frames.Clear();
}

bool CSyncThreadPB::Open(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    m_frames.SetMaxCount(kStoreLimit);
    return CSyncThread::Open(player, displayChannel, callback, user);
}

bool CSyncThreadPB::Prepare(CSyncPlayer* player, int displayChannel, SyncOutputCallback callback, void* user)
{
    m_frames.SetMaxCount(kStoreLimit);
    return CSyncThread::Prepare(player, displayChannel, callback, user);
}

bool CSyncThreadPB::Close()
{
    Stop();
    m_arrived.notify_all();
    return Wait(2);
}

void CSyncThreadPB::Clear()
{
    ++m_clears;
    CSyncThread::Clear();
    m_frames.Clear();
}

bool CSyncThreadPB::AddStream(VDL_STREAM_DATA* record, int attempts)
{
    if (record == nullptr || !IsAttached()) {
        return false;
    }
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_frames.Push(record)) {
            std::lock_guard<std::mutex> guard(m_arrivalLock);
            m_arrived.notify_all();
            return true;
        }
    }
    return false;
}

bool CSyncThreadPB::AddAnalytics(std::shared_ptr<CVAR> record)
{
    if (!record || !IsAttached()) {
        return false;
    }
    const SyncDeviceKey key = GetKey();
    if (record->m_nQelID != key.first || record->m_nQelDeviceID != key.second) {
        return false;
    }
    GetAnalyticsStore().Add(std::move(record));
    return true;
}

PlaybackControl* CSyncThreadPB::Control() const
{
    if (PlaybackControl* control = m_control.load()) {
        return control;
    }
    return m_player != nullptr ? m_player->GetPlaybackControl() : nullptr;
}

DispBufPtr CSyncThreadPB::MakeVARRecord(const SystemTime& time, int32_t deviceNumber, int32_t displayChannel) const
{
    CQelMetaPlayStore* store = m_playStore.load();
    if (store == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CVAR> found = store->FindRecord(time);
    if (!found) {
        return nullptr;
    }
    auto record = std::make_unique<CVARRecord>(*found, displayChannel);
    record->streamId = static_cast<uint32_t>(deviceNumber);
    return DispBufPtr(record.release());
}

void CSyncThreadPB::WaitForFrame(int ms)
{
    if (HasWaitFunction()) {
        Pause(1);
        return;
    }
    std::unique_lock<std::mutex> lock(m_arrivalLock);
    m_arrived.wait_for(lock, std::chrono::milliseconds(ms),
                       [this] { return m_frames.Count() > 0 || IsStopRequested(); });
}

bool CSyncThreadPB::Sync()
{
    PlaybackControl* control = Control();
    const int state = control != nullptr ? control->state.load() : PlaybackControl::kPaused;
    const int speed = control != nullptr ? control->speed.load() : 1;
    const int direction = control != nullptr ? control->direction.load() : 1;
    if (state == PlaybackControl::kPaused) {
        if (HasWaitFunction()) {
            Pause(1);
        } else {
            SleepUnlessStopped(std::chrono::milliseconds(1));
        }
        return true;
    }
    const uint64_t clears = m_clears.load();
    DispBufPtr record(m_frames.PopFront());
    if (!record) {
        WaitForFrame(1);  // 1 ms, or until a frame comes
        return true;
    }
    if (record->kind == VDL_KIND_META || state == PlaybackControl::kClearing) {
        return true;
    }
    if (record->kind == VDL_KIND_END) {
        // Playback starts over only while it plays: shown in a step or a preview, the end would turn the step at
        // the recording's end into playing again from the range start.
        if (state == PlaybackControl::kPlaying && m_clears.load() == clears) {
            Deliver(record.get());
        }
        return true;
    }
    const bool video = record->kind == VDL_KIND_VIDEO;
    bool show = true;
    if (state == PlaybackControl::kPlaying && video) {
        const int wait = m_pacer.Pace(state, record->video.frameRate, MediaSeconds(*record),
                                      record->time.wMilliseconds, speed, direction);
        Pause(wait);
        if (IsRunning() && IsStopRequested()) {
            return true;
        }
        show = m_pacer.ShowFastForward(speed, direction, record->video.frameRate);
    }
    if (state == PlaybackControl::kStep && video && control != nullptr) {
        int expected = PlaybackControl::kStep;
        control->state.compare_exchange_strong(expected, PlaybackControl::kPaused);
    }
    // A frame taken before a clear (one waiting out its pace while the operator jumped) is the old position's: shown,
    // the picture of before the jump would come back after it.
    if (!show || m_clears.load() != clears) {
        return true;
    }
    const SystemTime time = record->time;
    const int32_t channel = static_cast<int32_t>(record->channel);
    Deliver(record.get());
    if (video) {
        DispBufPtr overlay = MakeVARRecord(time, GetKey().second, channel);
        Deliver(overlay.get());
    }
    return true;
}
