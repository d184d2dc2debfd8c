#include "device/rtp/BaseRTP.h"

#include "core/Base64.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/Queue.h"
#include "core/SystemTime.h"
#include "device/rtsp/BaseRTSP.h"
#include "device/rtsp/RtspConnection.h"
#include "device/rtsp/RtspReply.h"
#include "device/rtsp/RtspSdp.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

namespace {

// The local time now, with the same instant in seconds since 1970.
SystemTime RtpLocalNow(uint32_t& seconds)
{
    const auto now = std::chrono::system_clock::now();
    seconds = static_cast<uint32_t>(std::chrono::system_clock::to_time_t(now));
    return ToLocalSystemTime(now);
}

uint16_t RtpBe16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

std::vector<uint8_t> RtpBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

CBaseRTP::CBaseRTP()
{
    Reset();
}

CBaseRTP::~CBaseRTP()
{
    StopAndJoin();
}

void CBaseRTP::Reset()
{
    m_session = nullptr;
    m_connection.reset();
    m_deliveryQueue = nullptr;
    m_key.clear();
    m_streamId = 0;
    m_channel = -1;
    m_openValue = -1;
    m_streamIndex = -1;
    m_codec.reset();
    m_context = RTP_CODEC_CONTEXT{};
    m_frame.reset();
    m_lastMarker = true;
    m_lastSequence = 0;
    m_waitingForKey = false;
    m_droppingFrame = false;
    m_dropTimestamp = 0;
    m_droppedCount = 0;
    m_frameCount = 0;
    m_fps.Reset(false);
    m_cameraTimePresent = false;
    m_cameraTime = SystemTime{};
    m_cameraFlags = 0;
    m_cameraValue = 0;
    m_cameraFlag32 = 0;
    m_metadata.clear();
    m_lastKeepAlive = 0;
    m_backChannelSequence = 0;
}

bool CBaseRTP::Start(CBaseRTSP* session, const RTP_RECEIVER_PARAMS& params)
{
    if (IsRunning() || session == nullptr) {
        return false;
    }
    Reset();
    m_session = session;
    m_connection = session->GetReplyConnection();
    m_key = session->GetDeviceKey();
    m_streamId = params.streamId;
    m_channel = static_cast<int32_t>(params.channel);
    m_openValue = params.openValue;
    m_streamIndex = static_cast<int32_t>(params.streamIndex);
    m_deliveryQueue = params.deliveryQueue;
    m_codec = CRTPCodec::Create(static_cast<int32_t>(session->GetVideoCodecId()));
    if (!m_codec || !m_connection) {
        WriteLog(ZEM_LOG_SITE("CBaseRTP::Start"), "No receiver for video codec %u. (%s)\n",
                 session->GetVideoCodecId(), m_key.c_str());
        Reset();
        return false;
    }
    const RTSP_SDP_INFO& sdp = session->GetSdp();
    m_context.sdpVPS = RtpBytes(sdp.vps);
    m_context.sdpSPS = RtpBytes(sdp.sps);
    m_context.sdpPPS = RtpBytes(sdp.pps);
    m_context.sdpConfig = RtpBytes(sdp.mpeg4Config);
    m_context.maxDonDiff = sdp.maxDonDiff;
    m_context.channel = m_channel;
    m_frame = std::make_unique<CRTPFrameBuffer>(std::min(CRTPFrameBuffer::kInitialCapacity, params.frameBufferCap),
                                                params.frameBufferCap);
    if (!CThread::Start(m_key + "-rtp", kPriorityNormal)) {
        Reset();
        return false;
    }
    return true;
}

bool CBaseRTP::Close()
{
    Stop();
    if (!Wait(10)) {
        WriteLog(ZEM_LOG_SITE("CBaseRTP::Close"), "Wait failed\n");
        return false;
    }
    Reset();
    return true;
}

bool CBaseRTP::OnThreadBegin()
{
    m_fps.Reset(true);
    return !m_codec || m_codec->InitCodec(m_context);
}

bool CBaseRTP::OnStopped()
{
    return OnNormalExit();
}

bool CBaseRTP::OnAborted()
{
    return OnAbnormalExit();
}

bool CBaseRTP::OnNormalExit()
{
    WriteLog(ZEM_LOG_SITE("CBaseRTP::OnNormalExit"), "CBaseRTP::OnNormalExit( ), %s\n", GetName().c_str());
    return true;
}

bool CBaseRTP::OnAbnormalExit()
{
    WriteLog(ZEM_LOG_SITE("CBaseRTP::OnAbnormalExit"), "CBaseRTP::OnAbnormalExit( ), %s\n", GetName().c_str());
    // The session device closes the session and opens it again.
    PostSessionCommand(VDL_CMD_LIVE_CLOSE_VID, 1);
    return true;
}

bool CBaseRTP::PostSessionCommand(int32_t code, int64_t arg1)
{
    CQueue* queue = m_session != nullptr ? m_session->GetDeviceQueue() : nullptr;
    if (queue == nullptr) {
        return true;  // nobody to tell
    }
    auto command = MakeVdlCommand(m_key + "-rtsp", code, arg1);
    if (!queue->Put(command.get())) {
        return false;
    }
    command.release();
    return true;
}

std::unique_ptr<CStreamData> CBaseRTP::NewRecord(int32_t kind, bool localTime) const
{
    auto record = std::make_unique<CStreamData>(kind);
    record->streamId = m_streamId;
    record->channel = static_cast<uint32_t>(m_channel);
    record->streamIndex = static_cast<uint32_t>(m_streamIndex);
    CopyVdlText(record->key, m_session->GetDeviceInfo().key);
    CopyVdlText(record->name, m_session->GetDeviceInfo().name);
    if (localTime) {
        uint32_t seconds = 0;
        record->time = RtpLocalNow(seconds);
        record->seconds = seconds;
        record->milliseconds = record->time.wMilliseconds;
    }
    return record;
}

void CBaseRTP::Deliver(std::unique_ptr<CStreamData> record)
{
    // A refused record is freed here.
    if (m_deliveryQueue != nullptr && m_deliveryQueue->Put(record.get())) {
        record.release();
    }
}

void CBaseRTP::SetStreamNumbers(uint32_t streamId, int32_t channel, int32_t openValue, int32_t streamIndex)
{
    m_streamId = streamId;
    m_channel = channel;
    m_openValue = openValue;
    m_streamIndex = streamIndex;
}

bool CBaseRTP::SendBackChannelAudio(const uint8_t*, int)
{
    return true;
}

bool CBaseRTP::CheckRTP(const RTP_HEADER& header, bool checkSequence)
{
    if (header.version != 2) {
        WriteLog(ZEM_LOG_SITE("CBaseRTP::CheckRTP"), "%s: %d\n", __FILE__, __LINE__);
        return false;
    }
    if (!checkSequence) {
        return true;
    }
    // A last sequence of 0 counts as none.
    if (m_lastSequence != 0 && !m_waitingForKey && header.sequence != static_cast<uint16_t>(m_lastSequence + 1)) {
        if (!m_lastMarker) {
            // Inside a frame: the stream ends and the session is made again.
            WriteLog(ZEM_LOG_SITE("CBaseRTP::CheckRTP"), "%s: %d, prev:%d, cur:%d\n", __FILE__, __LINE__,
                     m_lastSequence, header.sequence);
            return false;
        }
        // Between frames: the frame this packet begins is dropped, and nothing is delivered until the next key
        // frame.
        WriteLog(ZEM_LOG_SITE("CBaseRTP::CheckRTP"), "[CH : %d] ######## prev:%d, cur:%d ########", m_openValue.load() + 1,
                 m_lastSequence, header.sequence);
        m_waitingForKey = true;
        m_droppingFrame = true;
        m_dropTimestamp = header.timestamp;
        if (m_frame && !m_frame->Empty()) {
            m_frame->Clear();
            ++m_droppedCount;
        }
    }
    m_lastSequence = header.sequence;
    m_lastMarker = header.marker != 0;
    return true;
}

bool CBaseRTP::CheckRTCP(const uint8_t* header)
{
    if (header == nullptr) {
        return false;
    }
    if ((header[0] >> 6) != 2) {
        WriteLog(ZEM_LOG_SITE("CBaseRTP::CheckRTCP"), "%s: %d\n", __FILE__, __LINE__);
        return false;
    }
    return header[1] == 204;  // APP
}

bool CBaseRTP::DeliverVideo(bool keyFrame, bool paramSetPacket)
{
    const size_t frameLength = m_frame->Length();
    if (frameLength == 0) {
        return true;
    }
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>& vps = keyFrame ? m_context.vps : none;
    const std::vector<uint8_t>& sps = keyFrame ? m_context.sps : none;
    const std::vector<uint8_t>& pps = keyFrame ? m_context.pps : none;
    const size_t prefix = vps.size() + sps.size() + pps.size();
    const size_t size = prefix + frameLength;
    if (size > 0x7fffffff - 256) {
        return true;
    }

    auto record = NewRecord(VDL_KIND_VIDEO, !m_cameraTimePresent);
    if (m_cameraTimePresent) {
        record->time = m_cameraTime;
        record->seconds = static_cast<uint32_t>(SystemTimeToTime(m_cameraTime));
        record->video.flags = static_cast<uint8_t>(m_cameraFlags & 0x03);
        record->video.replayValue1 = static_cast<int16_t>(m_cameraValue);
        record->video.replayValue2 = m_cameraFlag32;
        record->milliseconds = record->time.wMilliseconds;
    }

    VDL_VIDEO_DATA& v = record->video;
    v.codec = static_cast<uint32_t>(m_codec->GetCodecID());
    v.frameType = keyFrame ? 1 : 2;
    v.sequence = static_cast<uint8_t>(m_frameCount & 0xff);
    v.width = static_cast<int16_t>(m_context.width);
    v.height = static_cast<int16_t>(m_context.height);
    // 256 zero bytes beyond the frame: decoders may read a little past its end.
    uint8_t* data = record->AllocBuffer(size + 256);
    size_t pos = 0;
    for (const auto* set : {&vps, &sps, &pps}) {
        if (!set->empty()) {
            std::memcpy(data + pos, set->data(), set->size());
            pos += set->size();
        }
    }
    std::memcpy(data + pos, m_frame->Data(), frameLength);
    std::memset(data + size, 0, 256);
    v.data = data;
    v.size = static_cast<int32_t>(size);

    // Offsets behind each 4-byte start code, lengths without it (16-bit fields); an absent set
    // leaves its pair 0.
    auto place = [](const std::vector<uint8_t>& set, size_t at, uint16_t& offset, uint16_t& length) {
        if (set.size() > 4) {
            offset = static_cast<uint16_t>(std::min<size_t>(at + 4, 0xffff));
            length = static_cast<uint16_t>(std::min<size_t>(set.size() - 4, 0xffff));
        }
    };
    const uint16_t frameOffset = static_cast<uint16_t>(std::min<size_t>(prefix + 4, 0xffff));
    const uint32_t frameLength32 = static_cast<uint32_t>(frameLength >= 4 ? frameLength - 4 : 0);
    if (v.codec == VDL_CODEC_H264) {
        VDL_LAYOUT_H264& l = v.layout.h264;
        place(sps, vps.size(), l.spsOffset, l.spsLength);
        place(pps, vps.size() + sps.size(), l.ppsOffset, l.ppsLength);
        l.frameOffset = frameOffset;
        l.frameLength = frameLength32;
    } else if (v.codec == VDL_CODEC_H265) {
        VDL_LAYOUT_H265& l = v.layout.h265;
        place(vps, 0, l.vpsOffset, l.vpsLength);
        place(sps, vps.size(), l.spsOffset, l.spsLength);
        place(pps, vps.size() + sps.size(), l.ppsOffset, l.ppsLength);
        l.frameOffset = frameOffset;
        l.frameLength = frameLength32;
    } else if (v.codec == VDL_CODEC_MJPEG) {
        v.layout.jpeg = m_context.jpegHeader;
    }

    if (!paramSetPacket) {
        m_fps.NoteFormat(v.codec, m_context.width, m_context.height, keyFrame, m_context.sps.data(),
                         m_context.sps.size());
        m_fps.AddFrame(keyFrame, record->seconds, record->milliseconds);
    }
    v.frameRate = static_cast<uint8_t>(std::min<uint32_t>(m_fps.GetFrameRate(), 255));
    if (auto statistics = m_fps.MakeStatistics()) {
        record->AttachStatistics(*statistics);
    }
    ++m_frameCount;
    Deliver(std::move(record));
    return true;
}

bool CBaseRTP::ScheduleKeepAlive()
{
    static thread_local std::minstd_rand random(std::random_device{}());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (m_lastKeepAlive == 0) {
        // The first one comes after 0 to 50 s, so that many streams opened together spread out.
        m_lastKeepAlive = now - 30 + static_cast<int64_t>(random() % 51);
    }
    if (now - m_lastKeepAlive > 30) {
        if (!PostSessionCommand(VDL_CMD_RTSP_KEEP_ALIVE, 0)) {
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"),
                     "ERROR - Error raised while send keep alive packet. (%s)\r\n", m_key.c_str());
            return false;
        }
        m_lastKeepAlive = now;
    }
    return true;
}

// ---- CRTPoverRTSP

bool CRTPoverRTSP::DoJob()
{
    if (!m_connection || !m_connection->IsOpen()) {
        return false;
    }
    auto stop = [this] { return IsStopRequested(); };
    int r = m_connection->Fill(4, kReceiveTimeoutMs, stop);
    if (r <= 0) {
        if (IsStopRequested()) {
            return true;
        }
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::DoJob"), "%s: %d, %d\n", __FILE__, __LINE__,
                 r == 0 ? 0 : m_connection->GetLastError());
        return false;
    }
    const uint8_t* head = m_connection->Data();
    if (head[0] == '$') {
        const int channel = head[1];
        const size_t length = RtpBe16(head + 2);
        if (channel != m_session->GetRtpChannel(RtspMedia::Video) &&
            channel != m_session->GetRtpChannel(RtspMedia::Audio) &&
            channel != m_session->GetRtpChannel(RtspMedia::Metadata) && length > 1024) {
            // RTCP and the media we did not ask for are small; anything larger means lost framing.
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::DoJob"), "%s: %d, error -- interleaved : %d, data_size : %d\n",
                     __FILE__, __LINE__, channel, static_cast<int>(length));
            return false;
        }
        const bool ours = channel == m_session->GetRtpChannel(RtspMedia::Video) ||
                          channel == m_session->GetRtpChannel(RtspMedia::Audio) ||
                          channel == m_session->GetRtpChannel(RtspMedia::Metadata);
        // RTCP and the media not asked for are read within a second and dropped.
        r = m_connection->Fill(4 + length, ours ? kReceiveTimeoutMs : kOtherChannelTimeoutMs, stop);
        if (r <= 0) {
            if (IsStopRequested()) {
                return true;
            }
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::DoJob"), "%s: %d, %d\n", __FILE__, __LINE__,
                     r == 0 ? 0 : m_connection->GetLastError());
            return false;
        }
        const uint8_t* packet = m_connection->Data() + 4;
        bool ok = true;
        if (channel == m_session->GetRtpChannel(RtspMedia::Video)) {
            ok = OnVideo(packet, length);
        } else if (channel == m_session->GetRtpChannel(RtspMedia::Audio)) {
            ok = OnAudio(packet, length);
        } else if (channel == m_session->GetRtpChannel(RtspMedia::Metadata)) {
            ok = OnMeta(packet, length);
        }
        m_connection->Consume(4 + length);
        return ok;
    }
    if (strncasecmp(reinterpret_cast<const char*>(head), "RTSP", 4) == 0) {
        return OnRtspReply();
    }
    return false;
}

bool CRTPoverRTSP::RecvRTPHeader(const uint8_t* packet, size_t length, bool checkSequence, RTP_HEADER& header,
                                 size_t& payloadOffset, size_t& payloadLength)
{
    auto fail = [&](int line) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::RecvRTPHeader"), "%s: %d, ret:%d\n", __FILE__, line,
                 static_cast<int>(length));
        return false;
    };
    if (length < 12) {
        return fail(__LINE__);
    }
    header = RTP_HEADER::FromBytes(packet);
    // The packet's own layout first: a malformed packet leaves the sequence state alone, so the packet
    // after it shows the gap as a lost one would.
    size_t offset = 12 + 4 * size_t(header.csrcCount);
    if (header.version != 2 || offset > length) {
        return fail(__LINE__);
    }
    uint16_t profile = 0;
    size_t extension = 0;
    size_t extLength = 0;
    if (header.extension) {
        if (offset + 4 > length) {
            return fail(__LINE__);
        }
        profile = RtpBe16(packet + offset);
        extLength = size_t(RtpBe16(packet + offset + 2)) * 4;
        offset += 4;
        if (offset + extLength > length) {
            return fail(__LINE__);
        }
        extension = offset;
        offset += extLength;
    }
    size_t payload = length - offset;
    if (header.padding) {
        const size_t pad = payload > 0 ? packet[length - 1] : 0;
        if (pad == 0 || pad > payload) {
            return fail(__LINE__);
        }
        payload -= pad;
    }
    if (!CheckRTP(header, checkSequence)) {
        return fail(__LINE__);
    }
    if (header.marker && extLength > 0) {
        ReadCameraTime(profile, packet + extension, extLength);
    }
    payloadOffset = offset;
    payloadLength = payload;
    return true;
}

bool CRTPoverRTSP::DropMalformed(const char* what, size_t length)
{
    // One line for a run of bad packets; a stream of nothing else ends like one of lost packets.
    if (m_malformedRun++ == 0) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::DropMalformed"),
                 "ERROR - Malformed %s RTP packet of %zu bytes dropped. (%s)\r\n", what, length, m_key.c_str());
    }
    if (++m_droppedCount > kMaxDroppedPackets) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::DropMalformed"), "ERROR - Many packets was dropped. (%s)\r\n",
                 m_key.c_str());
        return false;
    }
    return true;
}

void CRTPoverRTSP::ReadCameraTime(uint16_t profile, const uint8_t* data, size_t length)
{
    // An extension shorter than its fields counts as absent.
    auto time = [&](const uint8_t* p) {
        SystemTime t;
        t.wYear = RtpBe16(p);
        t.wMonth = RtpBe16(p + 2);
        t.wDayOfWeek = RtpBe16(p + 4);
        t.wDay = RtpBe16(p + 6);
        t.wHour = RtpBe16(p + 8);
        t.wMinute = RtpBe16(p + 10);
        t.wSecond = RtpBe16(p + 12);
        t.wMilliseconds = RtpBe16(p + 14);
        return t;
    };
    if (profile == 0xABA1 && length >= 16) {
        m_cameraTime = time(data);
        if (length >= 20) {
            m_cameraFlags = static_cast<uint8_t>(data[16] >> 6);
            m_cameraFlag32 = (data[16] >> 5) & 1;
            m_cameraValue = RtpBe16(data + 18);
        }
        m_cameraTimePresent = true;
    } else if (profile == 0xBEDE && length >= 23) {
        m_cameraFlags = static_cast<uint8_t>(data[1] & 0x03);
        m_cameraTime = time(data + 3);
        m_cameraFlag32 = data[20] & 1;
        m_cameraValue = RtpBe16(data + 21);
        m_cameraTimePresent = true;
    }
}

bool CRTPoverRTSP::OnVideo(const uint8_t* packet, size_t length)
{
    m_cameraTimePresent = false;
    m_cameraFlags = 0;
    m_cameraValue = 0;
    m_cameraFlag32 = 0;
    RTP_HEADER header;
    size_t offset = 0;
    size_t payload = 0;
    if (!RecvRTPHeader(packet, length, true, header, offset, payload)) {
        // The packet goes, not the session.
        return DropMalformed("video", length);
    }
    m_malformedRun = 0;
    if (m_droppingFrame) {
        if (header.timestamp == m_dropTimestamp) {
            // A packet of the unit a gap broke.
            ++m_droppedCount;
            if (header.marker) {
                WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"), "ERROR - Packet dropped. (%s)\r\n", m_key.c_str());
                m_droppingFrame = false;
            }
            if (m_droppedCount > kMaxDroppedPackets) {
                WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"), "ERROR - Many packets was dropped. (%s)\r\n",
                         m_key.c_str());
                return false;
            }
            return true;
        }
        // A new unit began (its predecessor's end was lost with the gap).
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"), "ERROR - Packet dropped. (%s)\r\n", m_key.c_str());
        m_droppingFrame = false;
    }
    if (m_droppedCount > kMaxDroppedPackets) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"), "ERROR - Many packets was dropped. (%s)\r\n", m_key.c_str());
        return false;
    }

    auto finish = [&](bool keyFrame, bool paramSetPacket) {
        if (m_waitingForKey && !keyFrame) {
            ++m_droppedCount;
            return true;
        }
        m_waitingForKey = false;
        m_droppedCount = 0;
        return DeliverVideo(keyFrame, paramSetPacket) && ScheduleKeepAlive();
    };

    bool keyFrame = false;
    if (m_codec->EndsPreviousUnit(header, *m_frame, keyFrame)) {
        // The sender never marked that unit's end: the new timestamp ends it.
        bool ok = finish(keyFrame, false);
        m_frame->Clear();
        if (!ok) {
            return false;
        }
    }
    bool unitDone = false;
    bool paramSetPacket = false;
    keyFrame = false;
    if (!m_codec->RecvStream(header, packet + offset, payload, *m_frame, unitDone, keyFrame, paramSetPacket)) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnVideo"), "ERROR - Error raised while process rtp data. (%s)\r\n",
                 m_key.c_str());
        // The unit is lost: its remaining packets are dropped and the stream waits for a key frame.
        m_frame->Clear();
        m_waitingForKey = true;
        m_droppingFrame = !header.marker;
        m_dropTimestamp = header.timestamp;
        ++m_droppedCount;
        return true;
    }
    if (unitDone) {
        bool ok = finish(keyFrame, paramSetPacket);
        m_frame->Clear();
        return ok;
    }
    return true;
}

bool CRTPoverRTSP::OnAudio(const uint8_t* packet, size_t length)
{
    RTP_HEADER header;
    size_t offset = 0;
    size_t payload = 0;
    if (!RecvRTPHeader(packet, length, false, header, offset, payload)) {
        return DropMalformed("audio", length);
    }
    if (payload > kMaxAudioPayload) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnAudio"), "%s: %d\n", __FILE__, __LINE__);
        return false;
    }
    m_malformedRun = 0;
    if (payload == 0) {
        // Kept, not a reason to end the stream: cameras send audio packets of padding alone (silence).
        return true;
    }
    const RTSP_AUDIO_FORMAT& format = m_session->GetAudioFormat();
    if (format.codec == 0) {
        return true;
    }
    auto record = NewRecord(VDL_KIND_AUDIO, true);
    record->audio.codec = format.codec;
    record->audio.data = record->AllocBuffer(payload);
    std::memcpy(record->audio.data, packet + offset, payload);
    record->audio.size = static_cast<int32_t>(payload);
    record->audio.bitRate = format.bitRate;
    record->audio.sampleRate = format.sampleRate;
    record->audio.channels = format.channels;
    record->audio.bitsPerSample = format.bitsPerSample;
    Deliver(std::move(record));
    return true;
}

bool CRTPoverRTSP::OnMeta(const uint8_t* packet, size_t length)
{
    RTP_HEADER header;
    size_t offset = 0;
    size_t payload = 0;
    if (!RecvRTPHeader(packet, length, false, header, offset, payload)) {
        // The message it belonged to is incomplete: it is dropped up to its last packet.
        m_metadata.clear();
        m_skipMetadata = true;
        return DropMalformed("metadata", length);
    }
    m_malformedRun = 0;
    if (m_skipMetadata || m_metadata.size() + payload >= kMaxMetadata) {
        if (!m_skipMetadata) {
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnMeta"), "ERROR - Metadata message of more than %zu bytes dropped. (%s)\r\n",
                     kMaxMetadata, m_key.c_str());
        }
        m_metadata.clear();
        m_skipMetadata = !header.marker;
        return true;
    }
    m_metadata.append(reinterpret_cast<const char*>(packet + offset), payload);
    if (!header.marker) {
        return true;  // the message goes on in the next packet
    }
    // Only the system's own metadata is handed on, as text; ONVIF metadata has no rules to match here.
    if (m_session->GetMetadataKind() == 2 && m_session->IsMetadataPresent() && !m_metadata.empty()) {
        auto record = NewRecord(VDL_KIND_META, true);
        char* text = reinterpret_cast<char*>(record->AllocBuffer(m_metadata.size() + 1));
        std::memcpy(text, m_metadata.data(), m_metadata.size());
        text[m_metadata.size()] = '\0';
        record->meta.text = text;
        record->meta.length = static_cast<int32_t>(m_metadata.size());
        Deliver(std::move(record));
    }
    m_metadata.clear();
    return true;
}

bool CRTPoverRTSP::OnRtspReply()
{
    auto stop = [this] { return IsStopRequested(); };
    // The whole reply (head and body) within one deadline.
    const sock::CDeadline deadline(kReceiveTimeoutMs);
    size_t headerEnd = std::string_view::npos;
    while (!deadline.Passed() && !IsStopRequested()) {
        std::string_view data(reinterpret_cast<const char*>(m_connection->Data()), m_connection->Buffered());
        headerEnd = CRtspReply::FindHeaderEnd(data);
        if (headerEnd != std::string_view::npos || data.size() > CRtspReply::kMaxReply) {
            break;
        }
        if (m_connection->ReadMore(deadline.MsLeft(), stop) < 0) {
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnRtspReply"), "%s: %d\n", __FILE__, __LINE__);
            return false;
        }
    }
    if (headerEnd == std::string_view::npos) {
        WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnRtspReply"), "ERROR - Incomplete RTSP reply in the stream. (%s)\r\n",
                 m_key.c_str());
        return IsStopRequested();
    }
    CRtspReply reply;
    const bool parsed = reply.ParseHeader(
        std::string_view(reinterpret_cast<const char*>(m_connection->Data()), headerEnd));
    m_connection->Consume(headerEnd);
    if (!parsed) {
        return false;
    }
    // The body (if any) is skipped, not left in the stream: its bytes would be taken for the next frame and end
    // the stream.
    size_t body = reply.GetContentLength();
    while (body > 0) {
        if (m_connection->Buffered() == 0 && m_connection->ReadMore(deadline.MsLeft(), stop) <= 0) {
            WriteLog(ZEM_LOG_SITE("CRTPoverRTSP::OnRtspReply"), "%s: %d\n", __FILE__, __LINE__);
            return IsStopRequested();
        }
        size_t take = std::min(body, m_connection->Buffered());
        m_connection->Consume(take);
        body -= take;
    }
    // Only the back-channel SETUP's answer sets the back-channel pair: the keep-alive's answer every 30 s would
    // put back 6 and 7 in place of the channels the camera gave, and the talk-back would go where none listens.
    const uint32_t setup = m_session->GetBackChannelSetupCSeq();
    if (setup != 0 && reply.GetCSeq() == static_cast<int64_t>(setup) && reply.GetStatusCode() == 200) {
        int rtp = 6;
        int rtcp = 7;
        ParseInterleaved(reply.GetText(), rtp, rtcp);
        m_session->SetChannels(RtspMedia::BackChannel, rtp, rtcp);
    }
    return true;
}

bool CRTPoverRTSP::SendBackChannelAudio(const uint8_t* audio, int length)
{
    if (m_session == nullptr || audio == nullptr || length <= 0 || length + 16 > 1400) {
        return false;
    }
    const int channel = m_session->GetRtpChannel(RtspMedia::BackChannel);
    if (channel < 0) {
        return false;
    }
    uint8_t packet[1400];
    const int rtpLength = length + 12;
    packet[0] = '$';
    packet[1] = static_cast<uint8_t>(channel & 0xff);
    packet[2] = static_cast<uint8_t>(rtpLength >> 8);
    packet[3] = static_cast<uint8_t>(rtpLength & 0xff);
    packet[4] = 0x80;  // version 2, no padding, extension or CSRC
    packet[5] = static_cast<uint8_t>(0x80 | (m_session->GetSdp().backChannelPayloadType & 0x7f));
    const uint16_t sequence = m_backChannelSequence++;
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence & 0xff);
    uint32_t seconds = 0;
    SystemTime now = RtpLocalNow(seconds);
    const uint32_t timestamp = seconds * 8000u + now.wMilliseconds * 8u;
    for (int i = 0; i < 4; ++i) {
        packet[8 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        packet[12 + i] = 0;  // SSRC 0
    }
    std::memcpy(packet + 16, audio, static_cast<size_t>(length));
    return SendInterleaved(packet, length + 16);
}

bool CRTPoverRTSP::SendInterleaved(const uint8_t* packet, int length)
{
    auto connection = m_session->GetRequestConnection();
    return connection && connection->SendAll(packet, length, 3000) == length;
}

bool CRTPoverHTTP::SendInterleaved(const uint8_t* packet, int length)
{
    // Everything the client sends in the tunnel goes Base64-encoded on the POST connection.
    auto connection = m_session->GetRequestConnection();
    const std::string text = Base64Encode(packet, static_cast<size_t>(length));
    const int textLength = static_cast<int>(text.size());
    return connection && connection->SendAll(text.data(), textLength, 3000) == textLength;
}
