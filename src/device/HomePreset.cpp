#include "device/HomePreset.h"

#include "device/BaseDev.h"
#include "device/DeviceClock.h"

#include <algorithm>
#include <cstdlib>

void CHomePreset::Set(const CTokenList& query, int minDwell, bool keepPort, int64_t now)
{
    m_dwell = std::max(std::atoi(query.GetValue("HomeDwell").c_str()), minDwell);
    // Built as text, not as a format: the values are the caller's and may hold '%'.
    m_move = "Protocol=" + query.GetValue("Protocol") + "&Command=PresetMove&UseSoftwarePreset=" +
             std::to_string(std::atoi(query.GetValue("UseSoftwarePreset").c_str())) +
             "&PresetNo=" + query.GetValue("PresetNo") + "&Stop=0&Speed=5" +
             (keepPort ? "&Port=" + query.GetValue("Port") : std::string()) + "&HomeDwell=" + std::to_string(m_dwell);
    m_still = now;
    m_armed = true;
}

void CHomePreset::Clear()
{
    m_move.clear();
    m_armed = false;
}

void CHomePreset::Rearm(bool off, int64_t now)
{
    if (off) {
        m_armed = false;
        return;
    }
    if (m_move.empty()) {
        return;
    }
    m_dwell = std::atoi(ParseDeviceQuery(m_move).GetValue("HomeDwell").c_str());
    if (m_dwell > 0) {
        m_still = now - m_dwell - 1;
        m_armed = true;
    }
}

bool CHomePreset::IsDue(int64_t now) const
{
    return m_armed && IsHomeReturnDue(now, m_still, m_dwell);
}

CTokenList CHomePreset::Move() const
{
    return ParseDeviceQuery(m_move);
}
