#include "device/rtsp/BaseTCP.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "net/UrlFormatter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// URLs and paths go into request lines: no blanks, no control characters.
bool TcpIsSafeTarget(const std::string& text)
{
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

const char* TcpMediaName(RtspMedia media)
{
    switch (media) {
    case RtspMedia::Video:
        return "video";
    case RtspMedia::Audio:
        return "audio";
    case RtspMedia::Metadata:
        return "metadata";
    default:
        return "back-channel";
    }
}

// How a request was answered, for a log line: the status, and the reply's CSeq when that is what
// made a 200 unusable.
std::string TcpAnswerText(const CRtspReply& answer, uint32_t cseq)
{
    if (answer.GetStatusCode() == 200 && !answer.IsOkFor(cseq)) {
        return FormatText("200 with CSeq %lld, not the request's %u; the reply is refused",
                          static_cast<long long>(answer.GetCSeq()), cseq);
    }
    return std::to_string(answer.GetStatusCode());
}

}  // namespace

CBaseTCP::CBaseTCP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue) : CBaseRTSP(info, deviceQueue) {}

CBaseTCP::~CBaseTCP()
{
    CloseSockets();
}

bool CBaseTCP::PrepareOpen(RTSP_OPEN_PARAMS& params)
{
    // Credentials travel only in Authorization lines.
    m_requestUrl = StripUrlCredentials(params.url);
    m_tunnelPath = params.tunnelPath;
    m_user = params.user;
    m_password = params.password;
    m_digestSeen = params.digest != 0;
    m_digestActive = false;
    m_digest = HttpDigestState{};
    m_noQop = params.noQop;
    m_setupBackChannel = params.setupBackChannel;
    m_backChannel = params.backChannel != 0;
    m_stopFlag = params.stopFlag;
    m_metadataWanted = params.metadataWanted || m_info.metaText1[0] != '\0' || m_info.metaText2[0] != '\0';
    m_exchangeTimeoutMs = params.exchangeTimeoutMs;
    m_playRange = params.playRange;
    m_playRefusal = 0;
    m_attemptLines = params.attemptLines;
    m_authorization.clear();
    m_sessionCookie = MakeSessionCookie();
    m_sessionId.clear();
    m_contentBase.clear();
    if (m_requestUrl.empty() || !TcpIsSafeTarget(m_requestUrl) || !TcpIsSafeTarget(m_tunnelPath)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Open"), 1, "ERROR - The stream URL is empty or holds blanks.\r\n");
        return false;
    }
    if (m_sessionCookie.empty()) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Open"), 1, "ERROR - No random session cookie could be made.\r\n");
        return false;
    }
    return true;
}

void CBaseTCP::FinishOpen(RTSP_OPEN_PARAMS& params)
{
    m_attemptLines = nullptr;
    params.digest = m_digestSeen ? 1 : 0;
    params.backChannel = m_backChannel ? 1 : 0;
}

bool CBaseTCP::Open(RTSP_OPEN_PARAMS& params)
{
    bool ok = PrepareOpen(params);
    if (ok) {
        m_reply = std::make_shared<CRtspConnection>(false);
        ok = !IsStopped() && m_reply->Connect(params.address, params.port, params.connectTimeoutMs);
        if (!ok) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Open"), 0, "Cannot connect to %s:%u.\n", params.address.c_str(),
                     static_cast<unsigned>(params.port));
        }
    }
    ok = ok && Negotiate(*m_reply, *m_reply);
    if (ok) {
        m_request = m_reply;
    } else {
        CloseSockets();
    }
    FinishOpen(params);
    return ok;
}

bool CBaseTCP::Negotiate(CRtspConnection& request, CRtspConnection& reply)
{
    if (!Options(request, reply) || !Describe(request, reply) || !SetupVideo(request, reply)) {
        return false;
    }
    // Audio, metadata and back-channel are left out when their SETUP fails.
    SetupAudio(request, reply);
    SetupMetadata(request, reply);
    if (m_setupBackChannel) {
        SetupBackChannel(request, reply);
    }
    return Play(request, reply);
}

void CBaseTCP::Close(bool sendTeardown)
{
    if (sendTeardown && m_request && m_request->IsOpen()) {
        Teardown(*m_request);
    }
    CloseSockets();
}

void CBaseTCP::CloseSockets()
{
    if (m_reply) {
        m_reply->Close();
    }
    if (m_request && m_request != m_reply) {
        m_request->Close();
    }
}

template <typename Build>
bool CBaseTCP::Exchange(CRtspConnection& request, CRtspConnection& reply, const char* method,
                        const std::string& uri, Build&& build, CRtspReply& answer, uint32_t& cseq)
{
    // Any request may be asked for credentials, up to twice: a camera that asks at SETUP or PLAY, or whose nonce
    // went stale after DESCRIBE, would otherwise fail every attempt and never be played.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The request and its whole reply within one deadline.
        const sock::CDeadline deadline(m_exchangeTimeoutMs);
        if (!SendRequest(request, method, uri, build, std::min(deadline.MsLeft(), kRequestTimeoutMs))) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Open"), 0, "%s request not sent.\n", method);
            return false;
        }
        cseq = GetCSeq();
        if (!RecvReply(reply, answer, deadline.MsLeft())) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Open"), 0, "%s got no complete reply within %d ms.\n", method,
                     m_exchangeTimeoutMs);
            return false;
        }
        if (answer.GetStatusCode() != 401 || attempt == 2 || !HandleUnauthorized(answer)) {
            return true;
        }
    }
    return true;
}

bool CBaseTCP::Options(CRtspConnection& request, CRtspConnection& reply)
{
    CRtspReply answer;
    uint32_t cseq = 0;
    auto build = [&](uint32_t n, const std::string& auth) {
        return "OPTIONS " + m_requestUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\n" + auth +
               "User-Agent: " + m_userAgent + "\r\n\r\n";
    };
    if (!Exchange(request, reply, "OPTIONS", m_requestUrl, build, answer, cseq)) {
        return false;
    }
    if (!answer.IsOkFor(cseq)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Options"), 0, "OPTIONS answered %s.\n",
                       TcpAnswerText(answer, cseq).c_str());
        return false;
    }
    return true;
}

bool CBaseTCP::Describe(CRtspConnection& request, CRtspConnection& reply)
{
    CRtspReply answer;
    uint32_t cseq = 0;
    auto build = [&](uint32_t n, const std::string& auth) {
        return "DESCRIBE " + m_requestUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(n) +
               "\r\nAccept: application/sdp\r\n" + auth + RequireLine() + "User-Agent: " + m_userAgent + "\r\n\r\n";
    };
    if (!Exchange(request, reply, "DESCRIBE", m_requestUrl, build, answer, cseq)) {
        return false;
    }
    std::string unsupported;
    if (answer.GetStatusCode() == 551 && m_backChannel && answer.GetHeader("Unsupported", unsupported) &&
        FindNoCase(unsupported, kBackChannelTag) != std::string::npos) {
        // A camera without the ONVIF back-channel plays without it.
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Describe"), 0, "No audio back-channel: DESCRIBE again without it.\n");
        m_backChannel = false;
        if (!Exchange(request, reply, "DESCRIBE", m_requestUrl, build, answer, cseq)) {
            return false;
        }
    }
    if (!answer.IsOkFor(cseq)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Describe"), 0, "DESCRIBE answered %s.\n",
                       TcpAnswerText(answer, cseq).c_str());
        return false;
    }
    std::string base;
    if (answer.GetHeader("Content-Base", base) &&
        base.size() < CRtspSdp::kMaxLine && TcpIsSafeTarget(base)) {
        m_contentBase = StripDefaultPort(base);
    }
    CRtspSdp sdp(answer.GetBody());
    if (!sdp.Parse(m_metadataWanted, m_backChannel, m_sdp)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Describe"), 1, "ERROR - No usable video in the description.\r\n");
        return false;
    }
    for (std::string* control :
         {&m_sdp.videoControl, &m_sdp.audioControl, &m_sdp.metadataControl, &m_sdp.backChannelControl}) {
        *control = TcpIsSafeTarget(*control) ? StripDefaultPort(*control) : std::string();
    }
    m_backChannel = m_sdp.backChannel;
    return true;
}

bool CBaseTCP::SetupMedia(CRtspConnection& request, CRtspConnection& reply, RtspMedia media,
                          const std::string& control, bool withRequire)
{
    const int index = static_cast<int>(media);
    const std::string target = ResolveControlUrl(control, m_contentBase, m_requestUrl);
    CRtspReply answer;
    uint32_t cseq = 0;
    auto build = [&](uint32_t n, const std::string& auth) {
        std::string text = "SETUP " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\n";
        if (!m_sessionId.empty()) {
            text += "Session: " + m_sessionId + "\r\n";
        }
        text += "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(index * 2) + "-" +
                std::to_string(index * 2 + 1) + "\r\n" + auth + (withRequire ? RequireLine() : std::string()) +
                "User-Agent: " + m_userAgent + "\r\n\r\n";
        return text;
    };
    if (!Exchange(request, reply, "SETUP", target, build, answer, cseq) || !answer.IsOkFor(cseq)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Setup"), 0, "SETUP of the %s answered %s.\n", TcpMediaName(media),
                       TcpAnswerText(answer, cseq).c_str());
        return false;
    }
    if (media == RtspMedia::Video) {
        std::string session;
        if (!answer.GetHeader("Session", session)) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::SetupVideo"), 0, "No Session in the SETUP reply.\n");
            return false;
        }
        session = session.substr(0, session.find(';'));
        while (!session.empty() && session.back() == ' ') {
            session.pop_back();
        }
        if (session.empty() || session.size() > 256 || !TcpIsSafeTarget(session)) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::SetupVideo"), 0, "The Session of the SETUP reply is not usable.\n");
            return false;
        }
        m_sessionId = session;
    }
    int rtp = index * 2;
    int rtcp = index * 2 + 1;
    ParseInterleaved(answer.GetText(), rtp, rtcp);
    SetChannels(media, rtp, rtcp);
    return true;
}

bool CBaseTCP::SetupVideo(CRtspConnection& request, CRtspConnection& reply)
{
    return SetupMedia(request, reply, RtspMedia::Video, m_sdp.videoControl, false);
}

bool CBaseTCP::SetupAudio(CRtspConnection& request, CRtspConnection& reply)
{
    if (m_sdp.audio.codec == 0) {
        return true;
    }
    return SetupMedia(request, reply, RtspMedia::Audio, m_sdp.audioControl, false);
}

bool CBaseTCP::SetupMetadata(CRtspConnection& request, CRtspConnection& reply)
{
    if (!m_sdp.metadataPresent) {
        return true;
    }
    return SetupMedia(request, reply, RtspMedia::Metadata, m_sdp.metadataControl, false);
}

bool CBaseTCP::SetupBackChannel(CRtspConnection& request, CRtspConnection& reply)
{
    if (!m_backChannel) {
        return false;
    }
    if (GetBackChannelCodecId() == 0) {
        return true;
    }
    return SetupMedia(request, reply, RtspMedia::BackChannel, m_sdp.backChannelControl, true);
}

std::string CBaseTCP::PlayTarget() const
{
    return m_contentBase.empty() ? m_requestUrl : m_contentBase;
}

bool CBaseTCP::PeekPlayReply(CRtspConnection& reply, CRtspReply& answer, bool& unread)
{
    unread = false;
    for (int tries = 0; tries < kPlayReplyTries; ++tries) {
        if (IsStopped()) {
            return false;
        }
        if (reply.Buffered() == 0) {
            if (reply.ReadMore(kRequestTimeoutMs, StopTest()) <= 0) {
                return false;
            }
        }
        std::string_view data(reinterpret_cast<const char*>(reply.Data()), std::min<size_t>(reply.Buffered(), 1023));
        const size_t end = CRtspReply::FindHeaderEnd(data);
        if (end != std::string_view::npos) {
            const bool parsed = answer.ParseHeader(data.substr(0, end));
            reply.Consume(end);
            m_statusCode = answer.GetStatusCode();
            return parsed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (reply.Buffered() < 1023 && reply.ReadMore(1, StopTest()) < 0) {
            return false;
        }
    }
    // The reply stays in the connection: the receiver takes it as an answer inside the stream.
    unread = true;
    return true;
}

bool CBaseTCP::Play(CRtspConnection& request, CRtspConnection& reply)
{
    const std::string target = PlayTarget();
    CRtspReply answer;
    uint32_t cseq = 0;
    auto build = [&](uint32_t n, const std::string& auth) {
        return "PLAY " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nSession: " + m_sessionId +
               "\r\n" + (m_playRange ? "Range: npt=0.000-\r\n" : "") + auth + RequireLine() +
               "User-Agent: " + m_userAgent + "\r\n\r\n";
    };
    // The reply's header alone is read: the media that follows it stays in the connection for the receiver.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!SendRequest(request, "PLAY", target, build, kRequestTimeoutMs)) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Play"), 0, "PLAY request not sent.\n");
            return false;
        }
        cseq = GetCSeq();
        bool unread = false;
        if (!PeekPlayReply(reply, answer, unread)) {
            LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Play"), 0, "PLAY got no reply.\n");
            return false;
        }
        if (unread) {
            return true;
        }
        if (answer.GetStatusCode() != 401 || attempt == 2 || !HandleUnauthorized(answer)) {
            break;
        }
    }
    if (!answer.IsOkFor(cseq)) {
        const int status = answer.GetStatusCode();
        if (status != 200 && status != 401) {
            m_playRefusal = status;
        }
        LogOpenFailure(ZEM_LOG_SITE("CBaseTCP::Play"), 0, "PLAY%s answered %s.\n",
                       m_playRange ? "" : " without a range", TcpAnswerText(answer, cseq).c_str());
        return false;
    }
    return true;
}

bool CBaseTCP::Teardown(CRtspConnection& request)
{
    const std::string target = PlayTarget();
    return SendRequest(request, "TEARDOWN", target, [&](uint32_t n, const std::string& auth) {
        std::string text = "TEARDOWN " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\n";
        // With its session: without it a camera keeps the stream until its time-out and, with few sessions,
        // refuses the reconnect.
        if (!m_sessionId.empty()) {
            text += "Session: " + m_sessionId + "\r\n";
        }
        return text + auth + RequireLine() + "User-Agent: " + m_userAgent + "\r\n\r\n";
    });
}

bool CBaseTCP::KeepAlive()
{
    if (!m_request) {
        return false;
    }
    return SendRequest(*m_request, "OPTIONS", m_requestUrl, [&](uint32_t n, const std::string& auth) {
        return "OPTIONS " + m_requestUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nSession: " + m_sessionId +
               "\r\n" + auth + "User-Agent: " + m_userAgent + "\r\n\r\n";
    });
}

bool CBaseTCP::StartBackChannel()
{
    if (!m_backChannel) {
        return false;
    }
    if (GetBackChannelCodecId() == 0) {
        return true;
    }
    if (!m_request) {
        return false;
    }
    const std::string target = ResolveControlUrl(m_sdp.backChannelControl, m_contentBase, m_requestUrl);
    const bool sent = SendRequest(*m_request, "SETUP", target, [&](uint32_t n, const std::string& auth) {
        // The receiver takes the channels from the reply with this CSeq.
        m_backChannelSetupCSeq.store(n);
        return "SETUP " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nSession: " + m_sessionId +
               "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n" + auth + RequireLine() +
               "User-Agent: " + m_userAgent + "\r\n\r\n";
    });
    if (!sent) {
        return false;
    }
    // A stream set up while the session plays carries nothing on some servers (GStreamer's among them)
    // until the session is played again; without a range the playing streams go on where they are.
    const std::string play = PlayTarget();
    return SendRequest(*m_request, "PLAY", play, [&](uint32_t n, const std::string& auth) {
        return "PLAY " + play + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nSession: " + m_sessionId + "\r\n" +
               auth + RequireLine() + "User-Agent: " + m_userAgent + "\r\n\r\n";
    });
}

bool CBaseTCP::StopBackChannel()
{
    if (!m_backChannel) {
        return false;
    }
    if (GetBackChannelCodecId() == 0 || GetRtpChannel(RtspMedia::BackChannel) < 0) {
        return true;
    }
    if (!m_request) {
        return false;
    }
    SetChannels(RtspMedia::BackChannel, -1, -1);
    m_backChannelSetupCSeq.store(0);
    const std::string target = ResolveControlUrl(m_sdp.backChannelControl, m_contentBase, m_requestUrl);
    return SendRequest(
        *m_request, "TEARDOWN", target,
        [&](uint32_t n, const std::string& auth) {
            return "TEARDOWN " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nSession: " + m_sessionId +
                   "\r\n" + auth + RequireLine() + "User-Agent: " + m_userAgent + "\r\n\r\n";
        },
        5000);
}
