#include "player/SyncPlayer.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "data/DataService.h"
#include "player/SyncThread.h"
#include "player/VideoReceiver.h"
#include "tables/analytics/TBLQelDevice.h"

CSyncPlayer::CSyncPlayer(int kind, int channelCount) : m_kind(kind), m_channelCount(std::max(channelCount, 0))
{
    m_threads.resize(static_cast<size_t>(m_channelCount));
    for (auto& thread : m_threads) {
        thread = CreateSyncThread(kind);
    }
    m_receiver = CreateVideoReceiver(kind);
}

CSyncPlayer::~CSyncPlayer()
{
    StopCallers();
    m_threads.clear();
    m_decoders.clear();
    m_receiver.reset();
}

void CSyncPlayer::StopCallers()
{
    if (m_receiver) {
        m_receiver->Close();
    }
    for (auto& thread : m_threads) {
        if (thread) {
            thread->Close();
        }
    }
}

CSyncThread* CSyncPlayer::GetSyncThread(int channel) const
{
    if (channel < 0 || channel >= m_channelCount) {
        return nullptr;
    }
    return m_threads[static_cast<size_t>(channel)].get();
}

void CSyncPlayer::SetTimeCallback(TimeCallback callback, void* context)
{
    m_timeCallback = callback;
    m_timeContext = context;
}

void CSyncPlayer::SetFrameCallback(FrameCallback callback, void* context)
{
    m_frameCallback = callback;
    m_frameContext = context;
}

void CSyncPlayer::SetOverlayWindow(const OverlayWindow& window)
{
    std::lock_guard<std::mutex> guard(m_windowLock);
    m_overlayWindow = window;
}

OverlayWindow CSyncPlayer::GetOverlayWindow() const
{
    std::lock_guard<std::mutex> guard(m_windowLock);
    return m_overlayWindow;
}

bool CSyncPlayer::OpenVideoReceiver()
{
    if (!m_receiver) {
        SetError("CSyncPlayer::OpenVideoReceiver", __LINE__, "VideoReceiver is null");
        return false;
    }
    return m_receiver->Open(this);
}

bool CSyncPlayer::Open()
{
    if (m_display_area == nullptr) {
        SetError("CSyncPlayer::Open", __LINE__, "");
        return false;
    }
    if (!OpenVideoReceiver()) {
        SetError("CSyncPlayer::Open", __LINE__, "");
        return false;
    }
    for (int channel = 0; channel < m_channelCount; ++channel) {
        CSyncThread* thread = m_threads[static_cast<size_t>(channel)].get();
        if (thread == nullptr || !thread->Open(this, channel, &CSyncPlayer::OnSyncOutput, this)) {
            SetError("CSyncPlayer::Open", __LINE__, "");
            return false;
        }
    }
    m_decoders.clear();
    for (int channel = 0; channel < m_channelCount; ++channel) {
        m_decoders.push_back(std::make_unique<CVideoDecoder>());
    }
    if (!OpenDecoder()) {
        SetError("CSyncPlayer::Open", __LINE__, "");
        return false;
    }
    SetOpen(true);
    return true;
}

bool CSyncPlayer::OpenDecoder()
{
    if (m_display_area == nullptr) {
        SetError("CSyncPlayer::OpenDecoder", __LINE__, "m_display_area is null");
        return false;
    }
    void* device = m_display_area->GetDeviceHandle();
    if (m_decoders.empty()) {
        SetError("CSyncPlayer::OpenDecoder", __LINE__, "VideoDecoder is null");
        return false;
    }
    if (device == nullptr) {
        WriteLog(ZEM_LOG_SITE("CSyncPlayer::OpenDecoder"), "Device handle is null. use d3d9.\n");
        return true;
    }
    for (auto& decoder : m_decoders) {
        decoder->SetCodec(m_decoderName, device);
    }
    return true;
}

bool CSyncPlayer::Close()
{
    m_active = false;
    if (m_receiver) {
        m_receiver->Close();
    } else {
        SetError("CSyncPlayer::Close", __LINE__, "");
    }
    for (auto& thread : m_threads) {
        if (!thread) {
            SetError("CSyncPlayer::Close", __LINE__, "");
            break;
        }
        thread->Clear();
        thread->Close();
    }
    CloseDecoders();
    m_decoders.clear();
    SetOpen(false);
    return true;
}

void CSyncPlayer::ResetDecoders()
{
    for (auto& decoder : m_decoders) {
        decoder->ResetSize();
    }
}

void CSyncPlayer::CloseDecoders()
{
    for (auto& decoder : m_decoders) {
        decoder->ResetSize();
    }
    for (auto& decoder : m_decoders) {
        decoder->Close();
    }
    for (auto& decoder : m_decoders) {
        decoder->ReleaseHardware();
    }
}

std::string CSyncPlayer::StreamName(const VDL_STREAM_DATA& record)
{
    const size_t nameLength = strnlen(record.name, sizeof(record.name));
    const size_t keyLength = strnlen(record.key, sizeof(record.key));
    return nameLength >= keyLength ? std::string(record.name, nameLength) : std::string(record.key, keyLength);
}

bool CSyncPlayer::Decode(int displayChannel, VDL_STREAM_DATA* record, StreamDataPtr& out)
{
    if (m_decoders.empty() || record == nullptr || record->kind != VDL_KIND_VIDEO || displayChannel < 0 ||
        displayChannel >= static_cast<int>(m_decoders.size())) {
        return false;
    }
    const std::string name = StreamName(*record);
    return m_decoders[static_cast<size_t>(displayChannel)]->Decode(name.c_str(), record, out) && out != nullptr;
}

bool CSyncPlayer::PushToChannel(VDL_STREAM_DATA* record)
{
    if (record == nullptr) {
        return false;
    }
    CSyncThread* thread = GetSyncThread(static_cast<int>(record->channel));
    return thread != nullptr && thread->AddStream(record, CSyncThread::kAddAttempts);
}

bool CSyncPlayer::OnSyncOutput(VDL_STREAM_DATA* record, int64_t value1, int64_t value2, void* user)
{
    auto* player = static_cast<CSyncPlayer*>(user);
    return player != nullptr && player->Output(record, value1, value2);
}

bool CSyncPlayer::Output(VDL_STREAM_DATA* record, int64_t value1, int64_t value2)
{
    if (m_display_area == nullptr || record == nullptr || !m_display_area->IsWindow()) {
        return false;
    }
    const int channel = static_cast<int>(record->channel);
    switch (record->kind) {
    case VDL_KIND_VIDEO: {
        if (m_frameCallback != nullptr) {
            m_frameCallback(*record, m_frameContext);
        }
        if (!IsInPlayRange(record->time)) {
            if (m_restart.load()) {
                OnPlayEnd();
            }
            return true;
        }
        if (m_timeCallback != nullptr) {
            m_timeCallback(record->time, m_timeContext);
        }
        const VDL_VIDEO_DATA& video = record->video;
        // A picture held in its decoder's surface is still YV12 in memory: only the texture format is a texture.
        const bool texture = video.codec == VD_FMT_D3D11_TEXTURE;
        FrameCaption caption;
        caption.time = record->time;
        caption.timeText = GetDateTimeText(record->time, true, true, kDateOrderSystem);
        caption.width = video.width;
        caption.height = video.height;
        caption.frameRate = video.frameRate;
        caption.rotation = video.rotation < 0 ? 0 : video.rotation;
        caption.codec = std::string(GetVideoCodecName(video.layout.sourceCodec)) + (texture ? " HW" : "");
        const int taken = m_display_area->DrawFrame(channel, texture, *record, record->name, caption, value1, value2);
        if (taken != 0) {
            ++m_shown;
        }
        return taken != 0;
    }
    case VDL_KIND_VIDEO_LOSS:
        return m_display_area->ResetChannel(channel) != 0;
    case VDL_KIND_END:
        if (m_restart.load()) {
            OnPlayEnd();
        }
        return true;
    case VDL_KIND_META:
        if (channel > kMaxOverlayChannel) {
            return false;
        }
        return m_display_area->ReadDeviceMetaText(
                   channel, record->meta.text != nullptr && record->meta.length > 0
                                ? std::string(record->meta.text, static_cast<size_t>(record->meta.length))
                                : std::string()) != 0;
    case VDL_KIND_PLAYER:
        return DrawAnalytics(record);
    default:
        return true;
    }
}

std::shared_ptr<CTBLQelDevice> CSyncPlayer::GetQelDevice(int32_t deviceNumber) const
{
    if (m_dataStore == nullptr) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<CTBLQelDevice>(m_dataStore->GetEntity("TBL_QelDevice", deviceNumber));
}
