#include "device/RTPLive.h"

#include "device/RTPBaseDev.h"

#include <ctime>

namespace {

std::atomic<int32_t> g_liveVideoLossTimeout{10};

}  // namespace

CRTPLive::CRTPLive()
{
    m_queue.SetLimit(kQueueLimit);
    m_queue.SetFreeCallback(CStreamData::FreeQueued, nullptr);
}

CRTPLive::~CRTPLive()
{
    StopAndJoin();
    m_queue.RemoveAll();
}

void CRTPLive::SetVideoLossTimeout(int32_t seconds)
{
    g_liveVideoLossTimeout = seconds;
}

int32_t CRTPLive::GetVideoLossTimeout()
{
    return g_liveVideoLossTimeout.load();
}

bool CRTPLive::Start(CRTPBaseDev* device)
{
    if (IsRunning() || device == nullptr) {
        return false;
    }
    m_device = device;
    m_loss = CChkVLoss{};
    m_loss.timeOut = GetVideoLossTimeout();
    m_lossReported = 0;
    return CThread::Start("CRTPLive-" + device->GetKey(), kPriorityNormal);
}

bool CRTPLive::Wait(int seconds)
{
    if (!CThread::Wait(seconds)) {
        return false;
    }
    m_queue.RemoveAll();
    return true;
}

bool CRTPLive::DoJob()
{
    auto* record = static_cast<VDL_STREAM_DATA*>(m_queue.Get(true, 10));
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (record != nullptr) {
        m_loss.Check(true, now);
        if (m_lossReported != 0) {
            ReportLoss(0);
        }
        const VDL_CALLBACK_INFO& callbacks = m_device->GetCallbacks();
        if (!IsStopRequested() && callbacks.onData != nullptr) {
            switch (record->kind) {
            case VDL_KIND_VIDEO:
            case VDL_KIND_STATE1:
            case VDL_KIND_STATE3:
            case VDL_KIND_META:
                if (m_device->GetVideoOpens() > 0) {
                    record->streamId = static_cast<uint32_t>(m_device->GetVideoStreamId());
                    record->channel = static_cast<uint32_t>(m_device->GetVideoChannel());
                    callbacks.onData(record, callbacks.user);
                }
                break;
            case VDL_KIND_AUDIO: {
                const VDL_DEVICE_INFO& info = m_device->GetInfo();
                const bool sdkAudio = info.sdkPresent != 0 && info.sdkAudio != 0;
                if (!sdkAudio && m_device->GetAudioOpens() > 0) {
                    record->streamId = static_cast<uint32_t>(m_device->GetAudioStreamId());
                    record->channel = static_cast<uint32_t>(m_device->GetAudioChannel());
                    callbacks.onData(record, callbacks.user);
                }
                break;
            }
            default:
                break;
            }
        }
        CStreamData::Free(record);
    } else if (m_lossReported == 0 && m_loss.Check(false, now) != 0) {
        ReportLoss(1);
    }
    m_loss.timeOut = GetVideoLossTimeout();
    return true;
}

void CRTPLive::ReportLoss(int32_t value)
{
    const int32_t channel = m_device->GetVideoChannel();
    auto record = m_device->CreateNotify(VDL_KIND_VIDEO_LOSS, value, static_cast<uint32_t>(m_device->GetVideoStreamId()),
                                         static_cast<uint32_t>(channel),
                                         static_cast<uint32_t>(m_device->GetStreamIndex()));
    record->state.channel = static_cast<uint32_t>(channel);
    const VDL_CALLBACK_INFO& callbacks = m_device->GetCallbacks();
    if (callbacks.onData != nullptr) {
        callbacks.onData(record.get(), callbacks.user);
    }
    m_lossReported = value;
}
