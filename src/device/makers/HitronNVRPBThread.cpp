#include "device/makers/HitronNVRPBThread.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "device/makers/HitronNVRPB.h"

#include <chrono>
#include <cstring>

namespace {

uint32_t HtVideoCodec(uint32_t recorderCodec)
{
    switch (recorderCodec) {
    case 1:
        return VDL_CODEC_H264;
    case 2:
        return VDL_CODEC_H265;
    case 4:
        return VDL_CODEC_MJPEG;
    case 8:
        return VDL_CODEC_MPEG4;
    default:
        return 0;
    }
}

}  // namespace

CHitronNVRPBThread::~CHitronNVRPBThread()
{
    StopAndJoin();
}

bool CHitronNVRPBThread::Start(CHitronNVRPB* owner)
{
    if (owner == nullptr) {
        return false;
    }
    m_owner = owner;
    if (m_frameBuffer.empty()) {
        m_frameBuffer.resize(kFrameBufferSize);
    }
    return CThread::Start("CHitronNVRPBThread-" + owner->GetKey(), kPriorityNormal);
}

void CHitronNVRPBThread::Close()
{
    if (IsStopRequested()) {
        return;
    }
    Stop();
    DropConnection();  // ends a read in progress at once
    if (!Wait(3)) {
        StopAndJoin();  // the loop uses the owner: never leave it running
    }
    std::lock_guard request(m_requestLock);
    m_afterPreview = false;
}

std::shared_ptr<CHTAPISession> CHitronNVRPBThread::TakeConnection()
{
    std::lock_guard lock(m_connectionLock);
    return m_connection;
}

bool CHitronNVRPBThread::HasConnection()
{
    return TakeConnection() != nullptr;
}

void CHitronNVRPBThread::DropConnection()
{
    std::shared_ptr<CHTAPISession> old;
    {
        std::lock_guard lock(m_connectionLock);
        old.swap(m_connection);
    }
    if (old) {
        old->Shutdown();
    }
}

void CHitronNVRPBThread::DropConnection(const std::shared_ptr<CHTAPISession>& which)
{
    {
        std::lock_guard lock(m_connectionLock);
        if (m_connection != which) {
            return;
        }
        m_connection.reset();
    }
    which->Shutdown();
}

bool CHitronNVRPBThread::SendRequest(const HT_PB_REQUEST& request)
{
    std::lock_guard lock(m_requestLock);
    if (m_owner == nullptr) {
        return false;
    }
    if (request.kind == REQ_CMD_PREVIEW) {
        DropConnection();
        m_afterPreview = true;
    } else if (m_afterPreview) {
        DropConnection();
        m_afterPreview = false;
    }
    std::shared_ptr<CHTAPISession> connection = TakeConnection();
    if (!connection) {
        std::string key;
        int32_t offset = 0;
        if (!m_owner->GetControlState(key, offset)) {
            return false;
        }
        connection = std::make_shared<CHTAPISession>();
        connection->SetKey(key);
        if (!connection->Connect(m_owner->GetHost(), m_owner->GetPort())) {
            return false;
        }
        m_channels = m_owner->GetChannelNumbers();
        std::lock_guard published(m_connectionLock);
        m_connection = connection;
    }
    bool sent = false;
    const auto value = static_cast<uint32_t>(request.value);
    switch (request.kind) {
    case REQ_CMD_PLAY:
        sent = CHTNVRAdapter::PBStart(*connection, m_channels, value, static_cast<uint8_t>(request.direction),
                                      request.speed);
        break;
    case REQ_CMD_STOP:
        sent = CHTNVRAdapter::PBStop(*connection);
        break;
    case REQ_CMD_PAUSE:
        sent = CHTNVRAdapter::PBPause(*connection);
        break;
    case REQ_CMD_PREVIEW:
        sent = CHTNVRAdapter::PBPreview(*connection, m_channels, value);
        break;
    case REQ_CMD_DIR:
        sent = CHTNVRAdapter::PBDir(*connection, static_cast<uint8_t>(request.value));
        break;
    case REQ_CMD_RESUME:
        sent = CHTNVRAdapter::PBResume(*connection);
        break;
    case REQ_CMD_STEP:
        sent = CHTNVRAdapter::PBStep(*connection, static_cast<int32_t>(request.value));
        break;
    case REQ_CMD_CHANGE_TIME:
        sent = CHTNVRAdapter::PBChangeTime(*connection, value);
        break;
    case REQ_CMD_CHANGE_SPEED:
        sent = CHTNVRAdapter::PBChangeSpeed(*connection, static_cast<int32_t>(request.value));
        break;
    default:
        break;
    }
    if (sent && request.kind == REQ_CMD_PREVIEW) {
        const auto utc = std::chrono::system_clock::from_time_t(
            static_cast<time_t>(request.value - m_owner->GetTimeZoneOffset()));
        WriteLog(ZEM_LOG_SITE("CHitronNVRPBThread::SendRequest"), "PBPReview - %s\r\n",
                 GetDateTimeText(ToLocalSystemTime(utc), true, true, kDateOrderSystem).c_str());
    }
    if (!sent) {
        DropConnection(connection);
    }
    return sent;
}

bool CHitronNVRPBThread::DoJob()
{
    while (!IsStopRequested()) {
        const std::shared_ptr<CHTAPISession> connection = TakeConnection();
        if (!connection) {
            SleepUnlessStopped(std::chrono::milliseconds(10));
            return true;
        }
        CHTNVRAdapter::RECEIVED received;
        const int got = CHTNVRAdapter::RecvPBFrame(*connection, m_frameBuffer, received, [this] { return IsStopRequested(); });
        if (got < 0) {
            // Closed by the recorder or out of step: the next request connects again.
            DropConnection(connection);
            SleepUnlessStopped(std::chrono::milliseconds(10));
            return true;
        }
        if (got == 0) {
            return true;
        }
        if (IsStopRequested()) {
            return false;
        }
        Deliver(received);
    }
    return true;
}

void CHitronNVRPBThread::Deliver(const CHTNVRAdapter::RECEIVED& received)
{
    const ht::HT_FRAME_INFO& frame = received.frame;
    CHitronNVRPB::CChannel channel;
    if (!m_owner->FindChannel(static_cast<int32_t>(frame.channel), channel)) {
        return;  // not open: dropped
    }
    const auto utc = std::chrono::system_clock::from_time_t(
        static_cast<time_t>(int64_t(frame.seconds) - m_owner->GetTimeZoneOffset()));
    SystemTime local = ToLocalSystemTime(utc);
    local.wDayOfWeek = 0;
    local.wMilliseconds = static_cast<uint16_t>(frame.microseconds / 1000 % 1000);

    const int number = static_cast<int>(frame.channel) + 1;
    auto counter = m_frameCounters.try_emplace(number, 0).first;
    if (frame.keyFrame) {
        counter->second = 0;
    }
    const uint16_t sequence = counter->second++;

    auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    record->streamId = static_cast<uint32_t>(channel.displayHigh);
    record->channel = static_cast<uint32_t>(channel.displayLow);
    record->streamIndex = static_cast<uint32_t>(channel.streamChannel);
    record->time = local;
    record->seconds = static_cast<uint32_t>(SystemTimeToTime(local));
    record->milliseconds = local.wMilliseconds;
    CopyVdlText(record->name, channel.text);
    VDL_VIDEO_DATA& video = record->video;
    video.codec = HtVideoCodec(frame.codec);
    video.data = record->AllocBuffer(frame.length);
    if (frame.length > 0) {
        std::memcpy(video.data, frame.data, frame.length);
    }
    video.size = static_cast<int32_t>(frame.length);
    video.frameType = frame.keyFrame ? 1 : 2;
    video.frameRate = frame.frameRate;
    video.sequence = static_cast<uint8_t>(sequence);
    video.width = static_cast<int16_t>(frame.width & 0xFFFF);
    video.height = static_cast<int16_t>(frame.height & 0xFFFF);
    const VDL_CALLBACK_INFO& callbacks = m_owner->GetCallbacks();
    if (callbacks.onData != nullptr && callbacks.onData(record.get(), callbacks.user) != 0) {
        record.release();  // the owner keeps it and frees it
    }
}
