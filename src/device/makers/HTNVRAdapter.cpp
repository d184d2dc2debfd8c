#include "device/makers/HTNVRAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"

#include <sys/socket.h>

#include <algorithm>

namespace {

// Reads and drops `length` bytes within the time-out: an answer too long for its buffer leaves the
// connection in step.
bool HtDiscard(int socket, uint32_t length, const sock::StopTest& stop)
{
    uint8_t scratch[4096];
    const auto deadline = sock::Deadline(CHTAPISession::kTimeoutMs);
    while (length > 0) {
        const int want = static_cast<int>(std::min<uint32_t>(length, sizeof(scratch)));
        const int got = sock::RecvAllCancellable(socket, scratch, want, 0, std::max(sock::MsLeft(deadline), 1), stop);
        if (got <= 0 || sock::MsLeft(deadline) <= 0) {
            return false;
        }
        length -= static_cast<uint32_t>(got);
    }
    return true;
}

}  // namespace

CHTAPISession::~CHTAPISession()
{
    sock::Close(m_socket);
}

bool CHTAPISession::Connect(const std::string& host, int port)
{
    Close();
    m_socket = sock::Connect(host, port, kTimeoutMs);
    return IsOpen();
}

void CHTAPISession::Close()
{
    sock::Close(m_socket);
    m_preambleSent = false;
    m_lastKeepAlive = 0;
    m_timeZoneOffset = 0;
}

void CHTAPISession::Shutdown()
{
    if (IsOpen()) {
        ::shutdown(m_socket, SHUT_RDWR);
    }
}

bool CHTNVRAdapter::Send(CHTAPISession& session, uint32_t kind, uint32_t headerLength,
                         const std::vector<uint8_t>& payload, int& built, int& sent)
{
    std::vector<uint8_t> buffer;
    buffer.reserve(ht::kPreambleSize + ht::kHeaderSize + payload.size());
    if (!session.IsPreambleSent()) {
        ht::AppendPreamble(buffer, session.GetKey());
        session.SetPreambleSent(true);
    }
    ht::AppendHeader(buffer, kind, headerLength);
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    built = static_cast<int>(buffer.size());
    sent = session.IsOpen() ? sock::SendAll(session.GetSocket(), buffer.data(), built, CHTAPISession::kTimeoutMs) : -1;
    return sent == built;
}

bool CHTNVRAdapter::ReadAnswer(CHTAPISession& session, uint32_t limit, ht::HT_HEADER& header,
                               std::vector<uint8_t>& payload, const sock::StopTest& stop)
{
    uint8_t head[ht::kHeaderSize];
    const int socket = session.GetSocket();
    if (sock::RecvAllCancellable(socket, head, sizeof(head), 0, CHTAPISession::kTimeoutMs, stop) !=
        static_cast<int>(sizeof(head))) {
        return false;
    }
    ht::ParseHeader(head, sizeof(head), header);
    if (header.length > limit) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::ReadAnswer"),
                 "ERROR : Answer %08x of %u bytes is longer than %u bytes; dropped.\r\n", header.kind, header.length,
                 limit);
        HtDiscard(socket, header.length, stop);
        return false;
    }
    payload.assign(header.length, 0);
    const int length = static_cast<int>(header.length);
    return sock::RecvAllCancellable(socket, payload.data(), length, 0, CHTAPISession::kTimeoutMs, stop) == length;
}

bool CHTNVRAdapter::DoLogin(CHTAPISession& session, const std::string& login, const std::string& password,
                            const sock::StopTest& stop)
{
    int built = 0;
    int sent = 0;
    const std::vector<uint8_t> block = ht::MakeLoginBlock(login, password);
    if (!Send(session, API_REQUEST_LOGIN, static_cast<uint32_t>(block.size()), block, built, sent)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::DoLogin"),
                 "ERROR : Sending API_REQUEST_LOGIN failed. req = %d bytes, send = %d bytes\r\n", built, sent);
        return false;
    }
    ht::HT_HEADER header;
    std::vector<uint8_t> payload;
    if (!ReadAnswer(session, ht::kMaxLoginAnswer, header, payload, stop)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::DoLogin"), "ERROR : Receive API_RESPONSE_LOGIN packet failed.\r\n");
        return false;
    }
    if (header.kind != API_RESPONSE_LOGIN) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::DoLogin"),
                 "ERROR : Response packet is API_RESPONSE_LOGIN. received payload = %08x\r\n", header.kind);
        return false;
    }
    session.SetKey(ht::ParseLoginKey(payload.data(), payload.size()));
    session.SetPreambleSent(true);
    return true;
}

bool CHTNVRAdapter::SendKeepAlive(CHTAPISession& session, const sock::StopTest& stop)
{
    int built = 0;
    int sent = 0;
    if (!Send(session, API_REQUEST_KEEPALIVE, 0, {}, built, sent)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::SendKeepAlive"),
                 "ERROR : Sending API_REQUEST_KEEPALIVE failed. req = %d bytes, send = %d bytes\r\n", built, sent);
        return false;
    }
    ht::HT_HEADER header;
    std::vector<uint8_t> payload;
    if (!ReadAnswer(session, ht::kMaxKeepAliveAnswer, header, payload, stop)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::SendKeepAlive"), "ERROR : Receiving API_RESPONSE_KEEPALIVE failed.\r\n");
        return false;
    }
    if (header.kind != API_RESPONSE_KEEPALIVE) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::SendKeepAlive"),
                 "ERROR : Response packet is not API_RESPONSE_KEEPALIVE. received payload = %08x\r\n", header.kind);
        return false;
    }
    return true;
}

bool CHTNVRAdapter::GetTimeZoneOffset(CHTAPISession& session, int32_t& offset, const sock::StopTest& stop)
{
    int built = 0;
    int sent = 0;
    if (!Send(session, API_REQUEST_DEVICE_INFO, ht::kDeviceInfoRequestSize,
              std::vector<uint8_t>(ht::kDeviceInfoRequestSize, 0), built, sent)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetTimeZoneOffset"),
                 "ERROR : Sending API_REQUEST_DEVICE_INFO failed. req = %d bytes, send = %d bytes\r\n", built, sent);
        return false;
    }
    ht::HT_HEADER header;
    std::vector<uint8_t> payload;
    if (!ReadAnswer(session, ht::kMaxInfoAnswer, header, payload, stop)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetTimeZoneOffset"),
                 "ERROR : Receiving API_REQUEST_DEVICE_INFO failed.\r\n");
        return false;
    }
    if (header.kind != API_RESPONSE_DEVICE_INFO) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetTimeZoneOffset"),
                 "ERROR : Response packet is not API_RESPONSE_DEVICE_INFO. received payload = %08x\r\n", header.kind);
        return false;
    }
    if (!ht::ParseTimeZoneOffset(payload.data(), payload.size(), offset)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetTimeZoneOffset"),
                 "ERROR : API_RESPONSE_DEVICE_INFO of %u bytes holds no time-zone offset.\r\n", header.length);
        return false;
    }
    return true;
}

bool CHTNVRAdapter::GetDiskInfo(CHTAPISession& session, ht::HT_DISK_MAP& disks, const sock::StopTest& stop)
{
    int built = 0;
    int sent = 0;
    if (!Send(session, API_REQUEST_DISK_INFO, ht::kDiskInfoRequestSize,
              std::vector<uint8_t>(ht::kDiskInfoRequestSize, 0), built, sent)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetDiskInfo"),
                 "ERROR : Sending API_REQUEST_DISK_INFO failed. req = %d bytes, send = %d bytes\r\n", built, sent);
        return false;
    }
    ht::HT_HEADER header;
    std::vector<uint8_t> payload;
    if (!ReadAnswer(session, ht::kMaxInfoAnswer, header, payload, stop)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetDiskInfo"), "ERROR : Receiving API_RESPONSE_DISK_INFO failed.\r\n");
        return false;
    }
    if (header.kind != API_RESPONSE_DISK_INFO) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetDiskInfo"),
                 "ERROR : Response packet is not API_RESPONSE_DISK_INFO. received payload = %08x\r\n", header.kind);
        return false;
    }
    if (!ht::ParseDiskTable(payload.data(), payload.size(), disks)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::GetDiskInfo"),
                 "ERROR : API_RESPONSE_DISK_INFO of %u bytes is shorter than its disk count.\r\n", header.length);
        return false;
    }
    return true;
}

bool CHTNVRAdapter::SendControl(const char* site, CHTAPISession& session, uint32_t code, const char* name,
                                uint32_t time, uint8_t direction, int32_t speedIndex, const std::vector<int>& channels)
{
    const std::vector<uint8_t> block = ht::MakeControlBlock(code, time, direction, speedIndex, channels);
    int built = 0;
    int sent = 0;
    if (!Send(session, API_REQUEST_PLAYBACK_CONTROL, ht::ControlHeaderLength(code, block.size()), block, built, sent)) {
        WriteLog(LogSite{__FILE__, site, __LINE__, nullptr},
                 "ERROR : Sending API_REQUEST_PLAYBACK_CONTROL with %s failed. req = %d bytes, send = %d bytes\r\n",
                 name, built, sent);
        return false;
    }
    return true;
}

bool CHTNVRAdapter::PBStart(CHTAPISession& session, const std::vector<int>& channels, uint32_t start,
                            uint8_t direction, int32_t speedIndex)
{
    return SendControl("CHTNVRAdapter::PBStart", session,
                       API_PB_START, "API_PB_START", start, direction, speedIndex, channels);
}

bool CHTNVRAdapter::PBStop(CHTAPISession& session)
{
    return SendControl("CHTNVRAdapter::PBStop", session, API_PB_STOP, "API_PB_STOP", 0, 0, 0, {});
}

bool CHTNVRAdapter::PBPause(CHTAPISession& session)
{
    return SendControl("CHTNVRAdapter::PBPause", session, API_PB_PAUSE, "API_PB_PAUSE", 0, 0, 0, {});
}

bool CHTNVRAdapter::PBResume(CHTAPISession& session)
{
    return SendControl("CHTNVRAdapter::PBResume", session, API_PB_RESUME, "API_PB_RESUME", 0, 0, 0, {});
}

bool CHTNVRAdapter::PBDir(CHTAPISession& session, uint8_t direction)
{
    return SendControl("CHTNVRAdapter::PBDir", session, API_PB_DIR_CHANGE, "API_PB_DIR_CHANGE", 0, direction, 0, {});
}

bool CHTNVRAdapter::PBStep(CHTAPISession& session, int32_t step)
{
    return SendControl("CHTNVRAdapter::PBStep", session,
                       API_PB_STEP_CHANGE, "API_PB_STEP_CHANGE", 0, step != 0 ? 1 : 0, 0, {});
}

bool CHTNVRAdapter::PBChangeTime(CHTAPISession& session, uint32_t time)
{
    return SendControl("CHTNVRAdapter::PBChangeTime", session,
                       API_PB_TIME_CHANGE, "API_PB_TIME_CHANGE", time, 0, 0, {});
}

bool CHTNVRAdapter::PBChangeSpeed(CHTAPISession& session, int32_t speedIndex)
{
    return SendControl("CHTNVRAdapter::PBChangeSpeed", session,
                       API_PB_SPEED_CHANGE, "API_PB_SPEED_CHANGE", 0, 0, speedIndex, {});
}

bool CHTNVRAdapter::PBPreview(CHTAPISession& session, const std::vector<int>& channels, uint32_t time)
{
    return SendControl("CHTNVRAdapter::PBPreview", session, API_PB_PREVIEW, "API_PB_PREVIEW", time, 0, 0, channels);
}

bool CHTNVRAdapter::PBTimeLine(CHTAPISession& session, uint32_t first, uint32_t last, uint32_t slotSeconds,
                               const std::set<int>& wanted, ht::HT_CHANNEL_MAP& channels, const sock::StopTest& stop)
{
    int built = 0;
    int sent = 0;
    // The query's header announces only 36 bytes; the recorder reads the 60 by the kind.
    if (!Send(session, API_REQUEST_TIMELINE, static_cast<uint32_t>(ht::kHeaderSize),
              ht::MakeTimelineQuery(slotSeconds, first, last), built, sent)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::PBTimeLine"),
                 "ERROR : Sending API_REQUEST_TIMELINE failed. req = %d bytes, send = %d bytes\r\n", built, sent);
        return false;
    }
    ht::HT_HEADER header;
    std::vector<uint8_t> payload;
    if (!ReadAnswer(session, ht::kMaxTimelineAnswer, header, payload, stop)) {
        return false;
    }
    if (!ht::ParseTimeline(payload.data(), payload.size(), wanted, channels)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::PBTimeLine"),
                 "ERROR : Timeline answer of %u bytes is shorter than its slots.\r\n", header.length);
        return false;
    }
    return true;
}

int CHTNVRAdapter::RecvPBFrame(CHTAPISession& session, std::vector<uint8_t>& buffer, RECEIVED& received,
                               const sock::StopTest& stop)
{
    uint8_t head[ht::kHeaderSize];
    const int socket = session.GetSocket();
    // The first read tells a silent connection (0) from a closed one (-1).
    int got = sock::RecvCancellable(socket, head, sizeof(head), 0, CHTAPISession::kTimeoutMs, stop);
    if (got <= 0) {
        return got;
    }
    if (got < static_cast<int>(sizeof(head))) {
        const int rest = static_cast<int>(sizeof(head)) - got;
        if (sock::RecvAllCancellable(socket, head + got, rest, 0, CHTAPISession::kTimeoutMs, stop) != rest) {
            return -1;  // a header in part: the connection is out of step
        }
    }
    ht::ParseHeader(head, sizeof(head), received.header);
    const uint32_t length = received.header.length;
    if (length > buffer.size()) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"),
                 "ERROR : Packet %08x of %u bytes does not fit the %zu-byte frame buffer.\r\n", received.header.kind,
                 length, buffer.size());
        return -1;
    }
    if (length > 0) {
        got = sock::RecvAllCancellable(socket, buffer.data(), static_cast<int>(length), 0, CHTAPISession::kTimeoutMs,
                                       stop);
        // Once a header is taken its payload must follow whole: read as a later header, its bytes would put
        // the connection out of step.
        if (got != static_cast<int>(length)) {
            if (stop && stop()) {
                return -1;
            }
            WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"),
                     "ERROR : Packet %08x: %d of its %u payload bytes came.\r\n", received.header.kind,
                     std::max(got, 0), length);
            return -1;
        }
    }
    if (received.header.kind != API_RESPONSE_PB_FRAME) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"), "stPacket.payload = %08X\r\n", received.header.kind);
        ht::HT_PB_STATUS status;
        if (received.header.kind == API_RESPONSE_PLAYBACK_CONTROL &&
            ht::ParsePlaybackStatus(buffer.data(), length, status)) {
            WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"),
                     "PB Status : seqID=%d, pbState=%d, pbTime=%d, dir=%d, Speed=%d/%d, totalChannels=%d\r\n",
                     static_cast<int>(status.seqId), static_cast<int>(status.state), static_cast<int>(status.time),
                     status.direction, status.speedNumerator, status.speedDenominator,
                     static_cast<int>(status.recModes.size()));
            // One line for all channels: a status packet cannot flood the log.
            std::string modes;
            for (size_t i = 0; i < status.recModes.size(); ++i) {
                modes += FormatText(" ch-%d=%08x", static_cast<int>(i), status.recModes[i]);
            }
            WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"), "\t recmode :%s\r\n", modes.c_str());
        } else if (received.header.kind == API_RESPONSE_PLAYBACK_CONTROL) {
            WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"),
                     "ERROR : Status packet of %u bytes refused (more than %d channels, or cut short).\r\n", length,
                     ht::kMaxStatusChannels);
        }
        return 0;
    }
    if (!ht::ParseFrame(buffer.data(), length, received.frame)) {
        WriteLog(ZEM_LOG_SITE("CHTNVRAdapter::RecvPBFrame"),
                 "ERROR : Frame packet of %u bytes is shorter than its header and data.\r\n", length);
        return 0;
    }
    return static_cast<int>(length);
}
