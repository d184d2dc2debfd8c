// PTZ of a Cellinx device: the dispatcher with its four protocols, software presets, the home preset
// and preset tours.

#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "device/makers/CellinxDev.h"
#include "device/makers/CellinxTour.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool CxIs(const CTokenList& tokens, const char* name, const char* value)
{
    return EqualsNoCase(tokens.GetValue(name), value);
}

// The three numbers pan, tilt and zoom of a software preset; false unless there are exactly three.
bool CxSoftwarePreset(const CTokenList& tokens, int& pan, int& tilt, int& zoom)
{
    CStrList parts;
    if (parts.Split(tokens.GetValue("PresetNo"), ",") != 3) {
        return false;
    }
    pan = std::atoi(parts[0].c_str());
    tilt = std::atoi(parts[1].c_str());
    zoom = std::atoi(parts[2].c_str());
    return true;
}

std::vector<uint8_t> CxPelcoDPosition(uint8_t command, int value)
{
    return PelcoDFrame(0, command, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
}

}  // namespace

int32_t CCellinxDev::PTZControl(int32_t channel, const std::string& text, int32_t* reply)
{
    const CTokenList tokens = ParseDeviceQuery(text);
    const std::string& command = tokens.GetValue("Command");
    if (EqualsNoCase(command, "PresetTourStart")) {
        std::lock_guard tour(m_tourLock);
        CStrList steps;
        if (steps.Split(tokens.GetValue("TourList"), "|") > 0) {
            EndTourLocked();
            auto thread = std::make_unique<CPresetTourThread>();
            if (thread->Start(channel, tokens, this, GetClock())) {
                m_tour = std::move(thread);
            }
        }
        return VDL_RESULT_OK;
    }
    if (EqualsNoCase(command, "PresetTourStop")) {
        std::lock_guard tour(m_tourLock);
        return EndTourLocked() == 1 ? VDL_RESULT_OK : VDL_RESULT_FAILED;
    }
    if (!CxIs(tokens, "FromTourThread", "1")) {
        // Any command of the operator ends a running tour first, outside the PTZ lock that the tour's
        // own step may be waiting for.
        std::lock_guard tour(m_tourLock);
        EndTourLocked();
    }
    CScopedLock ptz(m_ptzLock);
    return PtzCommand(channel, tokens, reply);
}

int32_t CCellinxDev::StopPresetTour()
{
    std::lock_guard tour(m_tourLock);
    return EndTourLocked();
}

int32_t CCellinxDev::EndTourLocked()
{
    if (!m_tour) {
        return 1;
    }
    m_tour->Stop();
    const bool ended = m_tour->Wait(2);
    if (!ended) {
        m_tour->StopAndJoin();  // the object must not go while its thread runs
    }
    m_tour.reset();
    return ended ? 1 : 0;
}

int32_t CCellinxDev::PtzCommand(int32_t channel, const CTokenList& tokens, int32_t* reply)
{
    const std::string& protocol = tokens.GetValue("Protocol");
    if (protocol.empty() || EqualsNoCase(protocol, "Internal")) {
        m_protocol = "Internal";
    } else if (EqualsNoCase(protocol, "Pelco-D")) {
        m_protocol = "Pelco-D";
    } else if (EqualsNoCase(protocol, "SPD-3750")) {
        m_protocol = "SPD-3750";
    } else if (EqualsNoCase(protocol, "HSDC-101NH")) {
        m_protocol = "HSDC-101NH";
    } else {
        return VDL_RESULT_FAILED;
    }
    m_protocolHsdc = m_protocol == "HSDC-101NH";
    MarkActivity(tokens);
    if (m_protocol == "Internal") {
        return PtzInternal(channel, tokens);
    }
    if (m_protocol == "Pelco-D") {
        return PtzPelcoD(channel, tokens, reply);
    }
    if (m_protocol == "SPD-3750") {
        return PtzSpd3750(channel, tokens);
    }
    return PtzHsdc(channel, tokens, reply);
}

void CCellinxDev::MarkActivity(const CTokenList& tokens)
{
    // No home return while moving; it counts from a stop or a preset move.
    const bool stop = tokens.GetValue("Stop") == "1";
    m_home.SetStill(stop || CxIs(tokens, "Command", "PresetMove") ? GetClock()->Now() : 0);
}

bool CCellinxDev::SendSerial(int32_t channel, const CTokenList& tokens, const std::vector<uint8_t>& bytes)
{
    const uint16_t code = CxIs(tokens, "Port", "RS485") ? CELLINX_PORT_RS485 : CELLINX_PORT_OTHER;
    return SendPortControl(channel, bytes.data(), static_cast<int32_t>(bytes.size()), code) == VDL_RESULT_OK;
}

bool CCellinxDev::PollPtz(int times, const std::function<bool()>& done)
{
    for (int i = 0; i < times; ++i) {
        GetClock()->Sleep(100);
        if (done()) {
            return true;
        }
    }
    return false;
}

int32_t CCellinxDev::PtzInternal(int32_t channel, const CTokenList& tokens)
{
    CELLINX_PTZ_MESSAGE message;
    if (!CellinxInternalCommand(tokens.GetValue("Command"), tokens.GetValue("Stop") == "1",
                                CellinxSpeedStep(tokens.GetValue("Speed")), std::atoi(tokens.GetValue("PresetNo").c_str()),
                                message)) {
        return VDL_RESULT_FAILED;
    }
    return SendPortControl(channel, message.bytes.data(), static_cast<int32_t>(message.bytes.size()), message.code);
}

int32_t CCellinxDev::PtzPelcoD(int32_t channel, const CTokenList& tokens, int32_t* reply)
{
    const bool stop = tokens.GetValue("Stop") == "1";
    const std::string& command = tokens.GetValue("Command");
    if (!stop && CxIs(tokens, "UseSoftwarePreset", "1") && EqualsNoCase(command, "PresetSet")) {
        m_ptz.pan = -1;
        m_ptz.tilt = -1;
        m_ptz.zoom = -1;
        SendSerial(channel, tokens, PelcoDFrame(0, 0x51, 0, 0));
        GetClock()->Sleep(500);
        SendSerial(channel, tokens, PelcoDFrame(0, 0x53, 0, 0));
        GetClock()->Sleep(500);
        SendSerial(channel, tokens, PelcoDFrame(0, 0x55, 0, 0));
        if (!PollPtz(40, [this] { return m_ptz.pan >= 0 && m_ptz.tilt >= 0 && m_ptz.zoom >= 0; })) {
            return VDL_RESULT_FAILED;
        }
        if (reply != nullptr) {
            reply[0] = m_ptz.pan;
            reply[1] = m_ptz.tilt;
            reply[2] = m_ptz.zoom;
        }
        return VDL_RESULT_OK;
    }
    if (!stop && CxIs(tokens, "UseSoftwarePreset", "1") && EqualsNoCase(command, "PresetMove")) {
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
        if (!CxSoftwarePreset(tokens, pan, tilt, zoom)) {
            return VDL_RESULT_FAILED;
        }
        if (pan >= 0) {
            SendSerial(channel, tokens, CxPelcoDPosition(0x4B, pan));
            GetClock()->Sleep(2000);
        }
        if (tilt >= 0) {
            SendSerial(channel, tokens, CxPelcoDPosition(0x4D, tilt));
            GetClock()->Sleep(500);
        }
        if (zoom >= 0) {
            SendSerial(channel, tokens, CxPelcoDPosition(0x4F, zoom));
        }
        return VDL_RESULT_OK;
    }
    std::vector<uint8_t> bytes;
    if (!PelcoDCommand(command, stop, CellinxSpeedStep(tokens.GetValue("Speed")),
                       std::atoi(tokens.GetValue("PresetNo").c_str()), bytes)) {
        return VDL_RESULT_FAILED;
    }
    return SendSerial(channel, tokens, bytes) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CCellinxDev::PtzSpd3750(int32_t channel, const CTokenList& tokens)
{
    std::vector<uint8_t> bytes;
    if (!Spd3750Command(tokens.GetValue("Command"), tokens.GetValue("Stop") == "1",
                        CellinxSpeedStep(tokens.GetValue("Speed")), std::atoi(tokens.GetValue("PresetNo").c_str()),
                        bytes)) {
        return VDL_RESULT_FAILED;
    }
    return SendSerial(channel, tokens, bytes) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CCellinxDev::PtzHsdc(int32_t channel, const CTokenList& tokens, int32_t* reply)
{
    if (m_ptz.moduleProbed == 0) {
        m_ptz.moduleIdentified = 0;
        m_ptz.expectedLength = 5;
        SendSerial(channel, tokens, kHsdcModuleProbe);
        PollPtz(10, [this] { return m_ptz.moduleIdentified != 0; });
        m_ptz.moduleProbed = 1;
    }
    m_ptz.replySeen = 0;
    const int32_t result = PtzHsdcFrames(channel, tokens, reply);
    if (result == VDL_RESULT_OK && !CxIs(tokens, "Command", "PresetSet")) {
        PollPtz(20, [this] { return m_ptz.replySeen != 0; });
    }
    return result;
}

int32_t CCellinxDev::PtzHsdcFrames(int32_t channel, const CTokenList& tokens, int32_t* reply)
{
    const bool stop = tokens.GetValue("Stop") == "1";
    const std::string& command = tokens.GetValue("Command");
    const int step = CellinxSpeedStep(tokens.GetValue("Speed"));
    const bool module = m_ptz.moduleIdentified != 0;
    const bool presetSet = EqualsNoCase(command, "PresetSet");
    const bool presetMove = EqualsNoCase(command, "PresetMove");
    if (!stop && (presetSet || presetMove)) {
        if (!CxIs(tokens, "UseSoftwarePreset", "1")) {
            return VDL_RESULT_FAILED;
        }
        if (presetSet) {
            m_ptz.pan = -1;
            m_ptz.tilt = -1;
            m_ptz.zoom = -1;
            m_ptz.expectedLength = 15;
            SendSerial(channel, tokens, kHsdcPositionQuery);
            if (!PollPtz(30, [this] { return m_ptz.pan >= 0 && m_ptz.tilt >= 0; })) {
                return VDL_RESULT_FAILED;
            }
            if (reply != nullptr) {
                reply[0] = m_ptz.pan;
                reply[1] = m_ptz.tilt;
            }
            m_ptz.expectedLength = module ? 15 : 12;
            SendSerial(channel, tokens, module ? kHsdcModuleZoomQuery : kHsdcOtherZoomQuery);
            if (!PollPtz(30, [this] { return m_ptz.zoom >= 0; })) {
                return VDL_RESULT_FAILED;
            }
            if (reply != nullptr) {
                reply[2] = m_ptz.zoom;
            }
            return VDL_RESULT_OK;
        }
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
        if (!CxSoftwarePreset(tokens, pan, tilt, zoom)) {
            return VDL_RESULT_FAILED;
        }
        if (pan >= 0 && tilt >= 0) {
            SendSerial(channel, tokens, HsdcStopFrame());
            SendSerial(channel, tokens, HsdcAbsoluteMove(pan, tilt));
        }
        if (zoom >= 0) {
            if (module) {
                GetClock()->Sleep(200);
                SendSerial(channel, tokens, HsdcModuleZoomTo(zoom));
                GetClock()->Sleep(800);
                SendSerial(channel, tokens, kHsdcModuleZoomEnd);
                GetClock()->Sleep(300);
                SendSerial(channel, tokens, HsdcModuleZoomTo(zoom));
                GetClock()->Sleep(300);
                SendSerial(channel, tokens, kHsdcModuleZoomEnd);
            } else {
                GetClock()->Sleep(800);
                SendSerial(channel, tokens, HsdcOtherZoomTo(zoom));
            }
        }
        return VDL_RESULT_OK;
    }
    std::vector<uint8_t> bytes;
    if (!HsdcZoomCommand(command, stop, step, module, bytes)) {
        if (stop) {
            bytes = HsdcStopFrame();
        } else if (!HsdcMoveCommand(command, step, bytes)) {
            return VDL_RESULT_FAILED;
        }
    }
    return SendSerial(channel, tokens, bytes) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CCellinxDev::SetHomePreset(bool on, const char* text)
{
    CScopedLock ptz(m_ptzLock);
    if (!on) {
        m_home.Clear();
        return VDL_RESULT_OK;
    }
    if (text == nullptr) {
        return VDL_RESULT_FAILED;
    }
    m_home.Set(ParseDeviceQuery(text), CPresetTourThread::kMinDwellSeconds, true, GetClock()->Now());
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::ArmHomePreset(bool off)
{
    CScopedLock ptz(m_ptzLock);
    // Re-armed, the return is due at once: home on the next idle pass more than a second later.
    m_home.Rearm(off, GetClock()->Now());
    return VDL_RESULT_OK;
}

void CCellinxDev::CheckHomeReturn()
{
    std::unique_lock tour(m_tourLock, std::try_to_lock);
    if (!tour.owns_lock() || m_tour) {
        return;  // a tour runs, or is being started or ended
    }
    CScopedLock ptz(m_ptzLock);
    if (GetDisplayNumber() < 0) {
        return;
    }
    if (m_home.IsDue(GetClock()->Now())) {
        PtzCommand(m_channelIndex.load(), m_home.Move(), nullptr);
        m_home.SetStill(0);
    }
}
