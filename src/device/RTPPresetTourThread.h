#pragma once
// A preset tour of a PTZ camera ("CRTPPresetTourThread" by default): moves the camera through the presets of
// the tour list, waiting each step's dwell (at least 3 s), within the schedule's time windows when it
// has any. Each step is an immediate PTZ command to the device (an RTSP camera's stream sub-device, a
// Cellinx device) marked "FromTourThread=1", so that it does not end the tour.

#include "core/StrList.h"
#include "core/Thread.h"
#include "core/TokenList.h"
#include "device/DeviceClock.h"

#include <cstdint>
#include <memory>
#include <string>

class CBaseDev;

class CRTPPresetTourThread : public CThread {
public:
    static constexpr int kMinDwellSeconds = 3;

    CRTPPresetTourThread() = default;
    ~CRTPPresetTourThread() override;

    // Takes "Protocol", "UseSoftwarePreset", "Port", "TourList" (steps "preset,dwell", or
    // "preset,preset,preset,dwell" with software presets, joined by "|") and "TourSchedule"
    // ("hh:mm:ss-hh:mm:ss" windows joined by "|") from the start command and starts the thread.
    bool Start(int32_t channel, const CTokenList& tokens, CBaseDev* device, std::shared_ptr<CDeviceClock> clock,
               const std::string& threadName = "CRTPPresetTourThread");

    // Whether the time of day "hh:mm:ss" lies in the window "hh:mm:ss-hh:mm:ss", ends included, compared as
    // texts: a window whose start is after its end (over midnight) never holds it.
    static bool InWindow(const std::string& window, const std::string& timeOfDay);
    // The PTZ command of one step of the tour list, and its dwell in seconds (at least 3).
    std::string MakeStepCommand(const std::string& step, int& dwellSeconds) const;

protected:
    bool DoJob() override;

private:
    // Waits in steps of 100 ms; false as soon as the thread is stopped.
    bool Pause(int64_t ms);

    int32_t m_channel = -1;
    CBaseDev* m_device = nullptr;
    int32_t m_useSoftwarePreset = 0;
    std::string m_commandPrefix;  // the command of every step up to its preset numbers
    CStrList m_tourList;
    int m_nextStep = -1;
    CStrList m_schedule;
    std::shared_ptr<CDeviceClock> m_clock;
};
