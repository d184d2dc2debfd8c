#include "device/RTPPresetTourThread.h"

#include "core/TextUtil.h"
#include "device/BaseDev.h"

#include <algorithm>
#include <cstdlib>

CRTPPresetTourThread::~CRTPPresetTourThread()
{
    StopAndJoin();
}

bool CRTPPresetTourThread::Start(int32_t channel, const CTokenList& tokens, CBaseDev* device,
                                 std::shared_ptr<CDeviceClock> clock, const std::string& threadName)
{
    if (IsRunning() || device == nullptr) {
        return false;
    }
    m_channel = channel;
    m_device = device;
    m_clock = clock ? std::move(clock) : CDeviceClock::System();
    m_useSoftwarePreset = std::atoi(tokens.GetValue("UseSoftwarePreset").c_str());
    // Built as text, not as a format: the values are the caller's and may hold '%'.
    m_commandPrefix = "Protocol=" + tokens.GetValue("Protocol") +
                      "&Command=PresetMove&UseSoftwarePreset=" + std::to_string(m_useSoftwarePreset) +
                      "&Stop=0&Speed=5&Port=" + tokens.GetValue("Port");
    m_tourList.Split(tokens.GetValue("TourList"), "|");
    m_nextStep = 0;
    m_schedule.Split(tokens.GetValue("TourSchedule"), "|");
    return CThread::Start(threadName, kPriorityNormal);
}

bool CRTPPresetTourThread::InWindow(const std::string& window, const std::string& timeOfDay)
{
    CStrList ends;
    if (ends.Split(window, "-") != 2) {
        return false;
    }
    return ends[0] <= timeOfDay && timeOfDay <= ends[1];
}

std::string CRTPPresetTourThread::MakeStepCommand(const std::string& step, int& dwellSeconds) const
{
    CStrList fields;
    fields.Split(step, ",");
    std::string presets;
    int dwellField = 1;
    if (m_useSoftwarePreset != 0) {
        presets = fields[0] + "," + fields[1] + "," + fields[2];
        dwellField = 3;
    } else {
        presets = fields[0];
    }
    dwellSeconds = std::max(std::atoi(fields[dwellField].c_str()), kMinDwellSeconds);
    return m_commandPrefix + "&PresetNo=" + presets + "&FromTourThread=1";
}

bool CRTPPresetTourThread::Pause(int64_t ms)
{
    for (int64_t waited = 0; waited < ms; waited += 100) {
        if (IsStopRequested()) {
            return false;
        }
        m_clock->Sleep(100);
    }
    return !IsStopRequested();
}

bool CRTPPresetTourThread::DoJob()
{
    if (m_schedule.GetCount() > 0) {
        const SystemTime now = m_clock->LocalTime();
        const std::string timeOfDay = FormatText("%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
        const bool inside = std::any_of(m_schedule.begin(), m_schedule.end(),
                                        [&](const std::string& window) { return InWindow(window, timeOfDay); });
        if (!inside) {
            Pause(1000);
            return true;
        }
    }
    const int count = m_tourList.GetCount();
    if (count == 0) {
        Pause(1000);
        return true;
    }
    int dwell = kMinDwellSeconds;
    const std::string command = MakeStepCommand(m_tourList[m_nextStep], dwell);
    m_device->SendCommand(m_device->GetKey(), VDL_CMD_PTZ, m_channel, reinterpret_cast<int64_t>(command.c_str()));
    Pause(int64_t(dwell) * 1000);
    m_nextStep = (m_nextStep + 1) % count;
    return true;
}
