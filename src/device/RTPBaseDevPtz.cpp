// PTZ, the return-home timer and preset tours of an RTSP camera's stream sub-device.

#include "core/StrList.h"
#include "core/TokenList.h"
#include "device/RTPBaseDev.h"
#include "device/RTPPresetTourThread.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool PtzIsMovement(const std::string& command)
{
    static const char* const kMoves[] = {"Left",  "LeftUp",   "Up",   "RightUp", "Right", "RightDown",
                                         "Down",  "LeftDown", "Tele", "Wide",    "PresetSet", "PresetMove"};
    return std::find(std::begin(kMoves), std::end(kMoves), command) != std::end(kMoves);
}

}  // namespace

int32_t CRTPBaseDev::RunPtz(int32_t channel, const std::string& text)
{
    const CTokenList tokens = ParseDeviceQuery(text);
    if (tokens.GetValue("FromTourThread") == "1") {
        // A step of the running tour: the operator's side may hold the tour lock while it waits
        // for the tour to end, so the step takes only the PTZ lock.
        CScopedLock ptz(m_ptzLock);
        return PtzCommand(channel, tokens);
    }
    std::lock_guard tour(m_tourLock);
    const std::string& command = tokens.GetValue("Command");
    if (command == "PresetTourStart") {
        CStrList steps;
        if (steps.Split(tokens.GetValue("TourList"), "|") > 0) {
            EndTourLocked();
            std::shared_ptr<CDeviceClock> clock;
            {
                CScopedLock ptz(m_ptzLock);
                clock = m_clock;
            }
            auto thread = std::make_unique<CRTPPresetTourThread>();
            if (thread->Start(channel, tokens, this, clock)) {
                m_tourThread = std::move(thread);
            }
        }
        return VDL_RESULT_OK;
    }
    // A stop, and any command of the operator, ends a running tour before it runs.
    EndTourLocked();
    if (command == "PresetTourStop") {
        return VDL_RESULT_OK;
    }
    CScopedLock ptz(m_ptzLock);
    return PtzCommand(channel, tokens);
}

int32_t CRTPBaseDev::PtzCommand(int32_t, const CTokenList& tokens)
{
    if (tokens.GetValue("Protocol") == "Internal") {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    if (!CanPtz()) {
        return VDL_RESULT_FAILED;
    }
    return PtzMove(tokens) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

bool CRTPBaseDev::PtzMove(const CTokenList& tokens)
{
    if (tokens.GetValue("Stop") == "1") {
        m_home.SetStill(m_clock->Now());
        return SendPtz(tokens);
    }
    if (PtzIsMovement(tokens.GetValue("Command"))) {
        m_home.SetStill(0);  // the home timer waits for the stop
        return SendPtz(tokens);
    }
    return false;
}

int32_t CRTPBaseDev::SetHome(bool enable, const char* text)
{
    CScopedLock ptz(m_ptzLock);
    if (!enable) {
        m_home.Clear();
        return VDL_RESULT_OK;
    }
    if (text == nullptr || *text == '\0') {
        return VDL_RESULT_FAILED;
    }
    m_home.Set(ParseDeviceQuery(text), CRTPPresetTourThread::kMinDwellSeconds, false, m_clock->Now());
    return VDL_RESULT_OK;
}

int32_t CRTPBaseDev::RearmHome(bool disarm)
{
    CScopedLock ptz(m_ptzLock);
    // Re-armed, the return is due at once: home within about two seconds.
    m_home.Rearm(disarm, m_clock->Now());
    return VDL_RESULT_OK;
}

void CRTPBaseDev::CheckHomeReturn()
{
    std::unique_lock tour(m_tourLock, std::try_to_lock);
    if (!tour.owns_lock() || m_tourThread) {
        return;  // a tour runs, or is being started or ended
    }
    CScopedLock ptz(m_ptzLock);
    if (GetVideoChannel() < 0) {
        return;
    }
    if (m_home.IsDue(m_clock->Now())) {
        PtzCommand(GetOpenValue(), m_home.Move());
        m_home.SetStill(0);
    }
}

void CRTPBaseDev::EndTourLocked()
{
    if (m_tourThread) {
        // Without a time limit: the object must not go while its thread runs.
        m_tourThread->StopAndJoin();
        m_tourThread.reset();
    }
}
