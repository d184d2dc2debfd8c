#include "device/RTPDev.h"

#include "core/Log.h"
#include "device/RTPLive.h"
#include "device/makers/CamSDK.h"

#include <chrono>
#include <thread>

CRTPDev::CRTPDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CBaseDev(owner, info, callbacks)
{
    int count = info.streamCount;
    if (count > kMaxStreams) {
        WriteLogLevel(ZEM_LOG_SITE("CRTPDev::CRTPDev"), 1,
                      "ERROR - %s: %d streams described, %d used.\r\n", GetKey().c_str(), count, kMaxStreams);
        count = kMaxStreams;
    }
    for (int i = 0; i < count; ++i) {
        m_subDevices.push_back(std::make_unique<CRTPGenericDev>(owner, info, callbacks));
    }
    if (info.sdkPresent != 0 && info.sdkKind == 1 && !m_subDevices.empty()) {
        m_sdk = std::make_unique<CCamSDKHIKVISION>(m_subDevices.front().get());
        m_sdk->Open();
    } else if (info.sdkPresent != 0) {
        WriteLog(ZEM_LOG_SITE("CRTPDev::CRTPDev"), "INFO - %s: vendor SDK %d not available; using RTSP.\r\n",
                 GetKey().c_str(), info.sdkKind);
    }
}

CRTPDev::~CRTPDev()
{
    StopAndJoin();
    if (m_sdk) {
        m_sdk->Close();
        m_sdk.reset();
    }
    StopSubDevices();
    m_subDevices.clear();
}

VDL_CALLBACK_INFO CRTPDev::ReplaceCallbacks(const VDL_CALLBACK_INFO& callbacks)
{
    for (const auto& sub : m_subDevices) {
        sub->ReplaceCallbacks(callbacks);
    }
    return CBaseDev::ReplaceCallbacks(callbacks);
}

bool CRTPDev::SdkTakes(int32_t use) const
{
    return m_sdk && use != 0 && !m_sdk->IsCommandDeclined();
}

CRTPBaseDev* CRTPDev::GetSubDevice(int index) const
{
    return index >= 0 && index < GetSubDeviceCount() ? m_subDevices[static_cast<size_t>(index)].get() : nullptr;
}

void CRTPDev::TakeLinkedStream(int64_t streamAndChannel)
{
    if (!m_subDevices.empty()) {
        m_subDevices.front()->TakeLinkedStream(streamAndChannel);
    }
}

int32_t CRTPDev::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_GLB_VLOSS_TIMEOUT:
        if (m_subDevices.empty()) {
            return VDL_RESULT_NO_DEVICE;
        }
        CRTPLive::SetVideoLossTimeout(static_cast<int32_t>(command->arg1));
        return VDL_RESULT_OK;
    case VDL_CMD_PTZ:
    case VDL_CMD_PTZ_HOME:
    case VDL_CMD_PTZ_HOME_REARM:
        return Forward(command);
    case VDL_CMD_LIVE_OPEN_AUD:
    case VDL_CMD_LIVE_CLOSE_AUD:
        if (SdkTakes(GetInfo().sdkAudio)) {
            // A configured SDK whose library is missing fails the command rather than guess another road.
            const bool open = command->code == VDL_CMD_LIVE_OPEN_AUD;
            const bool done = m_sdk->IsOpen() && (open ? m_sdk->OpenLiveAudio() : m_sdk->CloseLiveAudio());
            return done ? VDL_RESULT_OK : VDL_RESULT_FAILED;
        }
        return CBaseDev::ExecCommand(command);
    case VDL_CMD_TALK:
        if (SdkTakes(GetInfo().sdkTalk)) {
            const bool on = command->arg2 != 0;
            const bool done = m_sdk->IsOpen() && (on ? m_sdk->StartAudioOut() : m_sdk->StopAudioOut());
            return done ? VDL_RESULT_OK : VDL_RESULT_FAILED;
        }
        return CBaseDev::ExecCommand(command);
    case VDL_CMD_EVENT_OPEN:
    case VDL_CMD_EVENT_CLOSE: {
        if (m_subDevices.empty()) {
            return VDL_RESULT_NOT_SUPPORTED;
        }
        CRTPBaseDev* first = m_subDevices.front().get();
        if (!first->IsDeviceRunning()) {
            first->SendCommand(GetKey(), VDL_CMD_DEV_START);
        }
        return first->ExecCommand(command);
    }
    default:
        if (CRTPBaseDev::IsTalkCode(command->code)) {
            return Forward(command);
        }
        // A close goes through the queue only, so that it reaches its sub-device exactly once.
        return CBaseDev::ExecCommand(command);
    }
}

int32_t CRTPDev::Forward(VDL_COMMAND_DATA* command)
{
    if (m_subDevices.empty()) {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    if (command->code == VDL_CMD_PTZ_HOME) {
        int32_t result = VDL_RESULT_NO_SUBDEVICE;
        for (const auto& sub : m_subDevices) {
            result = sub->ExecCommand(command);
        }
        return result;
    }
    for (const auto& sub : m_subDevices) {
        if (sub->IsDeviceRunning() && sub->HasOpeners()) {
            return sub->ExecCommand(command);
        }
    }
    return VDL_RESULT_NO_SUBDEVICE;
}

bool CRTPDev::DoJob()
{
    const bool retrying = m_talkRetry.load();
    VdlCommandPtr command = TakeCommand(retrying ? 100 : CQueue::kInfinite);
    if (!command) {
        if (retrying && !IsStopRequested()) {
            Talk(true);
        }
        return true;  // woken to stop, or the retry's pause
    }
    if (command->code == VDL_CMD_DEV_STOP) {
        StopSubDevices();
        return false;
    }
    const int64_t index = command->arg3;
    CRTPBaseDev* sub = index >= 0 && index < GetSubDeviceCount() ? m_subDevices[static_cast<size_t>(index)].get()
                                                                 : nullptr;
    const std::string key = GetKey();
    auto startSub = [&] {
        if (!sub->IsDeviceRunning()) {
            sub->SendCommand(key, VDL_CMD_DEV_START);
        }
    };
    switch (command->code) {
    case VDL_CMD_LIVE_OPEN_VID:
    case VDL_CMD_LIVE_OPEN_AUD:
    case VDL_CMD_LIVE_CHANGE_STREAM:
        if (sub != nullptr) {
            startSub();
            sub->SendCommand(key, command->code, command->arg1, command->arg2, index, command->arg4);
        }
        break;
    case VDL_CMD_LIVE_CLOSE_VID:
    case VDL_CMD_LIVE_CLOSE_AUD:
        if (sub != nullptr && sub->IsDeviceRunning()) {
            sub->SendCommand(key, command->code, command->arg1, command->arg2, index);
        }
        break;
    case VDL_CMD_LIVE_STATE:
        Forward(command.get());
        break;
    case VDL_CMD_TALK:
        Talk(command->arg2 != 0);
        break;
    default:
        break;
    }
    return true;
}

void CRTPDev::Talk(bool on)
{
    VDL_COMMAND_DATA talk = VdlCommandRecord(GetKey(), VDL_CMD_TALK, 0, on ? 1 : 0);
    const int32_t result = Forward(&talk);
    // A talk-on no sub-device took waits for one; a taken one or a talk-off ends the wait.
    m_talkRetry = on && result != VDL_RESULT_OK;
}

void CRTPDev::StopSubDevices()
{
    const std::string key = GetKey();
    for (const auto& sub : m_subDevices) {
        if (sub->IsDeviceRunning()) {
            sub->SendCommand(key, VDL_CMD_DEV_STOP);
        }
    }
    for (int pass = 0;; ++pass) {
        bool running = false;
        for (const auto& sub : m_subDevices) {
            running = running || sub->IsDeviceRunning();
        }
        if (!running) {
            return;
        }
        if (pass == 100) {
            WriteLogLevel(ZEM_LOG_SITE("CRTPDev::StopSubDevices"), 1,
                          "ERROR - %s: a stream did not stop within 10 s; waiting for it.\r\n", key.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
