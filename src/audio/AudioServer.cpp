#include "audio/AudioServer.h"

#include "device/makers/AxisSpeakerDevice.h"
#include "device/makers/CellinxDev.h"

#include <chrono>
#include <thread>

CAudioServer::CAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks,
                           std::unique_ptr<CBaseDev> inner)
    : CBaseDev(owner, info, callbacks), m_inner(std::move(inner))
{
}

CAudioServer::~CAudioServer()
{
    StopAndJoin();
    m_inner.reset();  // its destructor joins its thread
}

int32_t CAudioServer::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_TALK:
    case VDL_CMD_TALK_OPEN_BACKCHANNEL:
    case VDL_CMD_TALK_SEND_AUDIO:
    case VDL_CMD_TALK_END:
    case VDL_CMD_TALK_SEND_ENCODED:
        if (GetChannelCount() < 1) {
            return VDL_RESULT_NOT_SUPPORTED;
        }
        if (!m_inner || !m_inner->IsDeviceRunning() || !IsInnerSending()) {
            return VDL_RESULT_NO_DEVICE;
        }
        return m_inner->ExecCommand(command);
    case VDL_CMD_TRANS_START:
        // At once rather than through the queue: the audio that follows the start must find the
        // transmission begun (the speaker makes its connection on its own thread).
        if (m_inner) {
            StartInner();
            m_inner->SendCommand(m_inner->GetKey(), VDL_CMD_TRANS_START);
        }
        return VDL_RESULT_OK;
    case VDL_CMD_TRANS_STOP:
        SendToRunningInner(VDL_CMD_TRANS_STOP);
        return VDL_RESULT_OK;
    case VDL_CMD_EVENT_OPEN:
    case VDL_CMD_EVENT_CLOSE:
        if (!m_inner) {
            return VDL_RESULT_NO_DEVICE;
        }
        StartInner();
        return m_inner->ExecCommand(command);
    default:
        return CBaseDev::ExecCommand(command);
    }
}

void CAudioServer::StartInner()
{
    if (m_inner && !m_inner->IsDeviceRunning()) {
        m_inner->SendCommand(m_inner->GetKey(), VDL_CMD_DEV_START);
    }
}

void CAudioServer::SendToRunningInner(int32_t code, int64_t arg1, int64_t arg2, int64_t arg3)
{
    if (m_inner && m_inner->IsDeviceRunning()) {
        m_inner->SendCommand(m_inner->GetKey(), code, arg1, arg2, arg3);
    }
}

bool CAudioServer::DoJob()
{
    VdlCommandPtr command = TakeCommand(CQueue::kInfinite);
    if (!command) {
        return true;  // woken to stop
    }
    const int64_t channel = command->arg3;
    switch (command->code) {
    case VDL_CMD_DEV_STOP:
        if (GetChannelCount() > 0 && m_inner) {
            SendToRunningInner(VDL_CMD_DEV_STOP);
            for (int check = 0; check < kInnerStopChecks && m_inner->IsDeviceRunning(); ++check) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    case VDL_CMD_LIVE_OPEN_AUD:
        if (HasChannel(channel) && m_inner) {
            StartInner();
            m_inner->SendCommand(m_inner->GetKey(), VDL_CMD_LIVE_OPEN_AUD, command->arg1, command->arg2, channel);
        }
        break;
    case VDL_CMD_LIVE_CLOSE_AUD:
        if (HasChannel(channel)) {
            SendToRunningInner(VDL_CMD_LIVE_CLOSE_AUD, command->arg1, command->arg2, channel);
        }
        break;
    default:
        break;
    }
    return true;
}

namespace {

// The inner device, made from the server's own description when it has channels.
template <class Inner>
std::unique_ptr<CBaseDev> MakeInner(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
{
    if (info.streamCount <= 0) {
        return nullptr;
    }
    return std::make_unique<Inner>(owner, info, callbacks);
}

}  // namespace

CAxisAudioServer::CAxisAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CAudioServer(owner, info, callbacks, MakeInner<CAxisSpeakerDevice>(owner, info, callbacks))
{
}

CAxisAudioServer::~CAxisAudioServer()
{
    StopAndJoin();
}

bool CAxisAudioServer::IsInnerSending() const
{
    const auto* speaker = static_cast<const CAxisSpeakerDevice*>(GetInnerDevice());
    return speaker != nullptr && (speaker->GetLiveAudioCount() >= 1 || speaker->GetTransmissionCount() >= 1);
}

CCellinxAudioServer::CCellinxAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CAudioServer(owner, info, callbacks, MakeInner<CCellinxDev>(owner, info, callbacks))
{
}

CCellinxAudioServer::~CCellinxAudioServer()
{
    StopAndJoin();
}

bool CCellinxAudioServer::IsInnerSending() const
{
    auto* device = static_cast<CCellinxDev*>(GetInnerDevice());
    return device != nullptr && (device->GetAudioCount() >= 1 || device->GetTransCount() >= 1);
}
