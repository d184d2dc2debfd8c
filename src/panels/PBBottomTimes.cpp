#include "panels/PBBottomTimes.h"

#include "core/DateTime.h"

bool CPBBottomTimes::SetRange(const SystemTime& from, const SystemTime& to, const SystemTime& eventTime)
{
    std::lock_guard guard(m_lock);
    if (SystemTimeEqual(from, m_from) && SystemTimeEqual(to, m_to) && SystemTimeEqual(eventTime, m_event)) {
        return false;
    }
    m_from = from;
    m_to = to;
    m_event = eventTime;
    return true;
}

int CPBBottomTimes::SetCurrent(const SystemTime& time)
{
    std::lock_guard guard(m_lock);
    m_current = time;
    return static_cast<int>(SystemTimeDiffMs(time, m_from) / 1000);
}

SystemTime CPBBottomTimes::GetCurrent() const
{
    std::lock_guard guard(m_lock);
    return m_current;
}
