#include "device/makers/CellinxThreads.h"

#include "device/makers/CellinxDev.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t CxVideoCodec(uint32_t tag)
{
    if (tag == NVS_TAG_DX50 || tag == NVS_TAG_MP4S) {
        return 36;
    }
    if (tag == NVS_TAG_MPG1) {
        return 34;
    }
    if (tag == NVS_TAG_MPG2) {
        return 35;
    }
    if (tag == NVS_TAG_MJPG) {
        return 33;
    }
    return 37;  // H.264
}

uint8_t CxPictureType(char frameType)
{
    switch (frameType) {
    case 'B':
        return 3;
    case 'H':
        return 1;
    case 'P':
        return 2;
    default:
        return 0;
    }
}

bool CxStartCode(const uint8_t* at)
{
    return at[0] == 0 && at[1] == 0 && at[2] == 0 && at[3] == 1;
}

void CxStamp(CStreamData& record, int64_t second, int32_t milliseconds)
{
    record.seconds = static_cast<uint32_t>(second);
    record.milliseconds = static_cast<uint16_t>(milliseconds);
    record.time = ToLocalSystemTime(std::chrono::system_clock::from_time_t(static_cast<time_t>(second)));
    record.time.wMilliseconds = static_cast<uint16_t>(milliseconds);
}

}  // namespace

// ---- command thread

CCellinxCmd::~CCellinxCmd()
{
    StopAndJoin();
}

bool CCellinxCmd::Start(CCellinxDev* device)
{
    if (device == nullptr || IsRunning()) {
        return false;
    }
    Reset();
    m_device = device;
    m_session = device->GetSession();
    if (!m_session) {
        return false;
    }
    return CThread::Start("CCellinxCmd-" + device->GetKey(), kPriorityNormal);
}

bool CCellinxCmd::Wait(int seconds)
{
    if (!CThread::Wait(seconds)) {
        return false;
    }
    Reset();
    return true;
}

void CCellinxCmd::Reset()
{
    m_device = nullptr;
    m_session.reset();
    m_flagA = m_flagB = m_flagC = 0;
    m_lastSecond = 0;
    m_milliseconds = 0;
    m_frameCounter = 0;
    m_heldLength = 0;
    m_serialFill = 0;
}

bool CCellinxCmd::DoJob()
{
    m_session->Wait(0, 100000);
    const int32_t word = m_session->Receive();
    if (word == -1) {
        return false;  // the session has ended
    }
    const int32_t cls = word & NVS_CLASS_MASK;
    if (cls != 0) {
        const NVS_ITEM_INFO item = m_session->GetItem();
        OnSuccess(word, item);
        if (cls == NVS_CLASS_VIDEO) {
            Queue(MakeVideo(item));
        } else if (cls == NVS_CLASS_AUDIO) {
            Queue(MakeAudio(item));
        }
        return true;
    }
    const uint32_t top = static_cast<uint32_t>(word) & 0xF0000000u;
    if (top == 0) {
        SleepUnlessStopped(std::chrono::milliseconds(10));
        return true;
    }
    SleepUnlessStopped(std::chrono::milliseconds(3));
    if (top == 0x10000000u || top == 0x20000000u) {
        return false;
    }
    SleepUnlessStopped(std::chrono::milliseconds(3));
    return true;
}

void CCellinxCmd::Queue(std::unique_ptr<CStreamData> record)
{
    if (record && m_device->GetFrameQueue()->Put(record.get())) {
        record.release();
    }
}

void CCellinxCmd::Edge(int32_t kind, int32_t value)
{
    Queue(m_device->MakeNotify(kind, value));
}

void CCellinxCmd::OnSuccess(int32_t word, const NVS_ITEM_INFO& item)
{
    const int32_t cls = word & NVS_CLASS_MASK;
    if (cls == NVS_CLASS_VIDEO || cls == NVS_CLASS_EVENT) {
        auto edge = [&](int32_t bit, int32_t& state, int32_t kind) {
            const int32_t on = (word & bit) != 0 ? 1 : 0;
            if (on != state) {
                state = on;
                Edge(kind, on);
            }
        };
        edge(0x00010000, m_flagA, VDL_KIND_STATE3);
        edge(0x00100000, m_flagB, VDL_KIND_STATE1);
        if (cls == NVS_CLASS_VIDEO) {
            const int32_t lost = (item.status & 0x40) == 0 ? 1 : 0;
            if (lost != m_device->SignalLost().load()) {
                m_device->SignalLost() = lost;
                Edge(VDL_KIND_SIGNAL, lost);
            }
        }
        edge(0x00400000, m_flagC, VDL_KIND_STATE2);
    } else if (cls == NVS_CLASS_SERIAL) {
        OnSerial(item);
    }
}

void CCellinxCmd::OnSerial(const NVS_ITEM_INFO& item)
{
    // Tag, port tag, byte count, 4 more bytes, then the data.
    constexpr int32_t kSeriHead = 16;
    if (item.data == nullptr || item.length < kSeriHead || std::memcmp(item.data, "SERI", 4) != 0) {
        return;
    }
    uint32_t portTag = 0;
    int32_t count = 0;
    std::memcpy(&portTag, item.data + 4, 4);
    std::memcpy(&count, item.data + 8, 4);
    count = std::clamp(count, 0, item.length - kSeriHead);  // never past what came
    const uint8_t* data = item.data + kSeriHead;
    if (m_serialFill + count > kBufferSize) {
        // The buffer never runs over: what waited is given up for the newer bytes.
        m_serialFill = 0;
        data += std::max(0, count - kBufferSize);
        count = std::min(count, kBufferSize);
    }
    std::memcpy(m_serial + m_serialFill, data, static_cast<size_t>(count));
    m_serialFill += count;

    CELLINX_PTZ_STATE& ptz = m_device->GetPtzState();
    const int32_t expected = ptz.expectedLength.load();
    if (expected > 0 && m_serialFill < expected) {
        return;  // wait for the rest
    }
    const bool hsdc = m_device->IsHsdcProtocol();
    if (!ApplyCellinxReplyRules(m_serial, m_serialFill, hsdc, ptz)) {
        if (hsdc && ptz.replySeen == 0) {
            ptz.replySeen = 1;
        }
        const int32_t forward = std::min(expected, m_serialFill);
        const int32_t port = portTag == NVS_TAG_P232 ? 1 : 0;
        for (int32_t at = 0; at < forward; at += 64) {
            auto record = m_device->MakeNotify(VDL_KIND_SERIAL, port);
            record->serial.length = std::min(64, forward - at);
            std::memcpy(record->serial.bytes, m_serial + at, static_cast<size_t>(record->serial.length));
            Queue(std::move(record));
        }
    }
    ptz.expectedLength = 0;
    m_serialFill = 0;
}

void CCellinxCmd::FindH264Layout(const uint8_t* data, int32_t size, VDL_LAYOUT_H264& layout)
{
    layout = VDL_LAYOUT_H264{};
    int sps = -1;
    int pps = -1;
    for (int i = 0; i < 40 && i + 4 < size; ++i) {
        if (!CxStartCode(data + i)) {
            continue;
        }
        const int type = data[i + 4] & 0x1F;
        if (sps < 0) {
            if (type == 7) {
                sps = i;
            }
        } else if (pps < 0) {
            if (type == 8) {
                pps = i;
            }
        } else {
            const int s = pps - sps;
            const int p = i - pps;
            layout.spsOffset = 4;
            layout.spsLength = static_cast<uint16_t>(s - 4);
            layout.ppsOffset = static_cast<uint16_t>(s + 4);
            layout.ppsLength = static_cast<uint16_t>(p - 4);
            layout.frameOffset = static_cast<uint16_t>(s + p + 4);
            layout.frameLength = static_cast<uint32_t>(size - s - p - 4);
            return;
        }
    }
}

std::unique_ptr<CStreamData> CCellinxCmd::MakeVideo(const NVS_ITEM_INFO& item)
{
    const bool h264 = item.videoCodec == NVS_TAG_H264;
    const int32_t length = std::max(item.length, 0);
    if (h264 && length < 20 && (length < 5 || item.data[4] != 0x61)) {
        // A parameter set or other small unit: held for the next frame.
        if (m_heldLength + length < kBufferSize) {
            std::memcpy(m_held + m_heldLength, item.data, static_cast<size_t>(length));
            m_heldLength += length;
        } else {
            m_heldLength = 0;
            m_frameCounter = 0;
        }
        return nullptr;
    }
    const int64_t now = m_device->GetClock()->Now();
    if (now == m_lastSecond) {
        m_milliseconds = std::min(m_milliseconds + 1000 / std::max<int32_t>(item.frameRate, 1), 999);
    } else {
        m_lastSecond = now;
        m_milliseconds = 0;
    }
    auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    record->channel = static_cast<uint32_t>(m_device->GetDisplayNumber());
    record->streamIndex = static_cast<uint32_t>(m_device->GetStreamIndex());
    CxStamp(*record, now, m_milliseconds);
    CopyVdlText(record->key, m_device->GetInfo().key);
    VDL_VIDEO_DATA& video = record->video;
    const int32_t size = m_heldLength + length;
    video.codec = CxVideoCodec(item.videoCodec);
    video.data = record->AllocBuffer(static_cast<size_t>(size) + 32);
    std::memcpy(video.data, m_held, static_cast<size_t>(m_heldLength));
    if (length > 0) {
        std::memcpy(video.data + m_heldLength, item.data, static_cast<size_t>(length));
    }
    std::memset(video.data + size, 0, 32);
    video.size = size;
    video.frameType = m_heldLength > 0 ? 1 : CxPictureType(item.frameType);
    m_heldLength = 0;
    if (h264) {
        if (video.frameType != 1) {
            video.layout.h264 = VDL_LAYOUT_H264{0, 0, 0, 0, 4, static_cast<uint32_t>(std::max(size - 4, 0))};
        } else if (size >= 50) {
            FindH264Layout(video.data, size, video.layout.h264);
        }
    }
    video.sequence = m_frameCounter++;
    video.frameRate = item.frameRate;
    video.width = static_cast<int16_t>(item.width);
    video.height = static_cast<int16_t>(item.height);
    return record;
}

std::unique_ptr<CStreamData> CCellinxCmd::MakeAudio(const NVS_ITEM_INFO& item)
{
    auto record = std::make_unique<CStreamData>(VDL_KIND_AUDIO);
    record->channel = static_cast<uint32_t>(m_device->GetDisplayNumber());
    record->streamIndex = static_cast<uint32_t>(m_device->GetStreamIndex());
    CxStamp(*record, m_device->GetClock()->Now(), 0);
    CopyVdlText(record->key, m_device->GetInfo().key);
    VDL_AUDIO_DATA& audio = record->audio;
    if (item.audioCodec == NVS_TAG_A711) {
        audio.codec = CELLINX_AUDIO_ALAW;
    } else if (item.audioCodec == NVS_TAG_U711) {
        audio.codec = CELLINX_AUDIO_ULAW;
    } else {
        audio.codec = CELLINX_AUDIO_G726;
        audio.bitRate = 16000;
    }
    const int32_t length = item.data != nullptr ? std::max(item.length, 0) : 0;
    audio.data = record->AllocBuffer(static_cast<size_t>(length));
    if (length > 0) {
        std::memcpy(audio.data, item.data, static_cast<size_t>(length));
    }
    audio.size = length;
    audio.sampleRate = item.sampleRateCode < 8000 ? item.sampleRateCode * 1000 : item.sampleRateCode;
    audio.channels = item.audioFormat1;
    audio.bitsPerSample = item.audioFormat2 == 4 ? 16 : item.audioFormat2;
    return record;
}

// ---- live thread

CCellinxLive::CCellinxLive()
{
    m_queue.SetLimit(kQueueLimit);
    m_queue.SetFreeCallback(CStreamData::FreeQueued, nullptr);
}

CCellinxLive::~CCellinxLive()
{
    StopAndJoin();
    m_queue.RemoveAll();
}

bool CCellinxLive::Start(CCellinxDev* device)
{
    if (device == nullptr || IsRunning()) {
        return false;
    }
    m_device = device;
    m_loss = CChkVLoss{};
    m_lossReported = 0;
    m_firstRecord = 1;
    return CThread::Start("CCellinxLive-" + device->GetKey(), kPriorityNormal);
}

bool CCellinxLive::Wait(int seconds)
{
    if (!CThread::Wait(seconds)) {
        return false;
    }
    m_queue.RemoveAll();
    return true;
}

bool CCellinxLive::DoJob()
{
    auto* record = static_cast<VDL_STREAM_DATA*>(m_queue.Get(false, 0));
    const int64_t now = m_device->GetClock()->Now();
    if (record != nullptr) {
        m_loss.Check(true, now);
        if (m_device->SignalLost() == 0 && (m_firstRecord != 0 || m_lossReported != 0)) {
            ReportLoss(0);
            m_firstRecord = 0;
            m_lossReported = 0;
        }
        const bool media = record->kind == VDL_KIND_VIDEO || record->kind == VDL_KIND_AUDIO;
        if (!(media && m_device->SignalLost() == 1)) {
            Deliver(record);
        }
        CStreamData::Free(record);
        return true;
    }
    if (m_lossReported == 0 && m_loss.Check(false, now) != 0) {
        ReportLoss(1);
        m_lossReported = 1;
        m_firstRecord = 1;
        m_device->SignalLost() = 0;
    }
    SleepUnlessStopped(std::chrono::milliseconds(10));
    return true;
}

void CCellinxLive::Deliver(VDL_STREAM_DATA* record)
{
    const VDL_CALLBACK_INFO& callbacks = m_device->GetCallbacks();
    if (callbacks.onData != nullptr && !IsStopRequested()) {
        callbacks.onData(record, callbacks.user);
    }
}

void CCellinxLive::ReportLoss(int32_t state)
{
    auto record = m_device->MakeNotify(VDL_KIND_VIDEO_LOSS, state);
    record->state.channel = static_cast<uint32_t>(m_device->GetDisplayNumber());
    Deliver(record.get());
}
