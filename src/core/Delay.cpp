#include "core/Delay.h"

#include "core/Tick.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

constexpr int kDelayNoRate = INT_MIN;

int DelayClampIndex(int index)
{
    return std::clamp(index, 0, CDelay::kTableSize - 1);
}

}  // namespace

CDelay::CDelay() : m_liveRate(kDelayNoRate), m_playbackRate(kDelayNoRate) {}

int CDelay::Sleep(int ms)
{
    if (ms <= 0) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ms;
}

void CDelay::BuildPlaybackTable(int frameRate)
{
    static constexpr int kHead[] = {3, 2, 1, 0, -1, -3, -5, -7, -9, -11, -13};
    static constexpr int kTail[] = {-13, -14, -15, -17, -20, -23, -26, -29, -29, -29};
    const int b = (frameRate >= 1 && frameRate <= 30) ? 1000 / frameRate : 30;
    const int c = b - (b - 33) / 3;
    for (int i = 0; i < 11; ++i) {
        m_table[size_t(i)] = b + kHead[i];
    }
    for (int i = 0; i < 10; ++i) {
        m_table[size_t(11 + i)] = c + kTail[i];
    }
}

int CDelay::GetLiveFrameWait(int frameRate, int depth)
{
    if (frameRate != m_liveRate) {
        m_liveRate = frameRate;
        m_playbackRate = kDelayNoRate;
        if (frameRate >= 11) {
            BuildPlaybackTable(frameRate);
        } else {
            static constexpr int kHead[] = {8, 20, 25, 30, 30, 30};
            const int a = frameRate <= 0 ? 30 : 1000 / frameRate;
            for (int i = 0; i < 6; ++i) {
                m_table[size_t(i)] = a - kHead[i];
            }
            for (int i = 6; i < kTableSize; ++i) {
                m_table[size_t(i)] = a - (a - 33) / 3 - 35;
            }
        }
    }
    return m_table[size_t(DelayClampIndex(depth))];
}

int CDelay::GetPlaybackFrameWait(int frameRate, int depth, int target, bool catchUp)
{
    if (catchUp) {
        return depth > 0 ? 1000 / depth : 0;
    }
    if (frameRate != m_playbackRate) {
        m_playbackRate = frameRate;
        m_liveRate = kDelayNoRate;
        BuildPlaybackTable(frameRate);
    }
    int index = target <= 5 ? std::min(depth, kTableSize - 1) : depth + 5 - target;
    return m_table[size_t(DelayClampIndex(index))];
}

int CDelay::GetDueWait(int frameRate, int depth, uint64_t lastTick, uint64_t nowTick)
{
    int interval = 30;
    if (frameRate > 0) {
        interval = depth >= 2 * frameRate ? 1000 / depth : 1000 / frameRate;
    }
    // A clock that went back leaves the interval whole.
    if (nowTick >= lastTick) {
        uint64_t elapsed = nowTick - lastTick;
        interval = elapsed >= uint64_t(interval) ? 0 : interval - int(elapsed);
    }
    int more = std::clamp(depth, 0, 10);
    if (more <= interval) {
        interval -= more;
    }
    return interval;
}

int CDelay::WaitLiveFrame(int frameRate, int depth)
{
    return Sleep(GetLiveFrameWait(frameRate, depth));
}

int CDelay::WaitPlaybackFrame(int frameRate, int depth, int target, bool catchUp)
{
    return Sleep(GetPlaybackFrameWait(frameRate, depth, target, catchUp));
}

int CDelay::WaitUntilDue(int frameRate, int depth)
{
    int waited = Sleep(GetDueWait(frameRate, depth, m_lastDueTick, GetTickCount64()));
    m_lastDueTick = GetTickCount64();
    return waited;
}
