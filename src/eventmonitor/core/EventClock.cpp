#include "eventmonitor/core/EventClock.h"

#include "core/DateTime.h"

SystemTime CFixedEventClock::Now() const
{
    std::lock_guard guard(m_lock);
    return m_now;
}

void CFixedEventClock::Set(const SystemTime& now)
{
    std::lock_guard guard(m_lock);
    m_now = now;
}

void CFixedEventClock::Advance(int64_t seconds)
{
    AdvanceMs(seconds * 1000);
}

void CFixedEventClock::AdvanceMs(int64_t milliseconds)
{
    std::lock_guard guard(m_lock);
    int64_t ms = m_now.wMilliseconds + milliseconds;
    int64_t seconds = ms / 1000;
    ms %= 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const uint16_t keep = static_cast<uint16_t>(ms);
    m_now.wMilliseconds = 0;
    m_now = AddSecondsToSystemTime(m_now, seconds);
    m_now.wMilliseconds = keep;
}
