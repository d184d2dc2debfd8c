#include "device/rtsp/BaseRTSP.h"

#include "core/Base64.h"
#include "core/Log.h"
#include "core/RetryLog.h"
#include "core/TextUtil.h"

#include <chrono>
#include <cstdarg>
#include <thread>

namespace {

constexpr size_t kMaxRequestText = 8192;
constexpr size_t kMaxChallengeValue = 1024;

}  // namespace

CBaseRTSP::CBaseRTSP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue) : m_info(info), m_deviceQueue(deviceQueue)
{
    for (auto& pair : m_channels) {
        pair[0].store(-1);
        pair[1].store(-1);
    }
}

CBaseRTSP::~CBaseRTSP() = default;

bool CBaseRTSP::Open(RTSP_OPEN_PARAMS&)
{
    return true;
}

void CBaseRTSP::Close(bool)
{
}

void CBaseRTSP::LogOpenFailure(const LogSite& site, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = std::string(m_info.key) + ": " + FormatTextV(format, args);
    va_end(args);
    // Without the caller's, lines of no attempt before: written.
    CAttemptLines alone;
    (m_attemptLines != nullptr ? *m_attemptLines : alone).Write(site, level, text);
}

bool CBaseRTSP::IsStopped() const
{
    return (m_stopFlag != nullptr && m_stopFlag->load() != 0) ||
           (m_ownerThread != nullptr && m_ownerThread->IsStopRequested());
}

sock::StopTest CBaseRTSP::StopTest() const
{
    return [this] { return IsStopped(); };
}

void CBaseRTSP::SetChannels(RtspMedia media, int rtp, int rtcp)
{
    m_channels[static_cast<int>(media)][0].store(rtp);
    m_channels[static_cast<int>(media)][1].store(rtcp);
}

bool CBaseRTSP::RecvReply(CRtspConnection& connection, CRtspReply& reply, int timeoutMs, bool withBody)
{
    const auto deadline = sock::Deadline(timeoutMs);
    auto fail = [&](int ret) {
        WriteLog(ZEM_LOG_SITE("CBaseRTSP::RecvReply"), "CBaseRTSP::RecvReply 에러 %d (ret : %d, stop : %d)\n",
                 connection.GetLastError(), ret, IsStopped() ? 1 : 0);
        return false;
    };
    size_t headerEnd = std::string_view::npos;
    size_t scanned = 0;
    for (;;) {
        std::string_view data(reinterpret_cast<const char*>(connection.Data()), connection.Buffered());
        // The blank line may straddle what was scanned before.
        size_t from = scanned > 3 ? scanned - 3 : 0;
        size_t end = CRtspReply::FindHeaderEnd(data.substr(from));
        if (end != std::string_view::npos) {
            headerEnd = from + end;
            break;
        }
        scanned = data.size();
        if (data.size() > CRtspReply::kMaxReply) {
            WriteLogLevel(ZEM_LOG_SITE("CBaseRTSP::RecvReply"), 1, "ERROR - RTSP reply longer than %zu bytes.\r\n",
                          CRtspReply::kMaxReply);
            return false;
        }
        if (IsStopped()) {
            return fail(0);
        }
        int n = connection.ReadMore(sock::MsLeft(deadline), StopTest());
        if (n <= 0) {
            return fail(n);
        }
    }
    std::string_view header(reinterpret_cast<const char*>(connection.Data()), headerEnd);
    if (!reply.ParseHeader(header)) {
        connection.Consume(headerEnd);
        return false;
    }
    connection.Consume(headerEnd);
    const size_t length = withBody ? reply.GetContentLength() : 0;
    if (headerEnd + length > CRtspReply::kMaxReply) {
        WriteLogLevel(ZEM_LOG_SITE("CBaseRTSP::RecvReply"), 1, "ERROR - RTSP reply longer than %zu bytes.\r\n",
                      CRtspReply::kMaxReply);
        return false;
    }
    std::string body;
    body.reserve(length);
    while (body.size() < length) {
        if (connection.Buffered() == 0) {
            int n = connection.ReadMore(sock::MsLeft(deadline), StopTest());
            if (n <= 0) {
                return fail(n);
            }
        }
        size_t take = std::min(length - body.size(), connection.Buffered());
        body.append(reinterpret_cast<const char*>(connection.Data()), take);
        connection.Consume(take);
    }
    reply.SetBody(std::move(body));
    m_statusCode = reply.GetStatusCode();
    return true;
}

bool CBaseRTSP::RecvReplyBody(CRtspConnection& connection, std::string& body, int timeoutMs)
{
    body.clear();
    CRtspReply reply;
    if (!RecvReply(connection, reply, timeoutMs) || !reply.HasContentLength() || reply.GetBody().empty()) {
        return false;
    }
    body = reply.GetBody();
    return true;
}

bool CBaseRTSP::PeekReplyHeader(CRtspConnection& connection, std::string& header)
{
    header.clear();
    for (int look = 0; look < 10; ++look) {
        if (IsStopped()) {
            return false;
        }
        std::string_view data(reinterpret_cast<const char*>(connection.Data()),
                              std::min<size_t>(connection.Buffered(), 4095));
        const size_t end = CRtspReply::FindHeaderEnd(data);
        if (end != std::string_view::npos) {
            header.assign(data.substr(0, end));
            connection.Consume(end);
            return true;
        }
        if (look > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (connection.ReadMore(kRequestTimeoutMs, StopTest()) <= 0) {
            return false;
        }
    }
    return false;
}

std::string CBaseRTSP::User() const
{
    // For Digest: the user name given to Open, else the description's; the password likewise.
    return !m_user.empty() ? m_user : std::string(m_info.user);
}

std::string CBaseRTSP::Password() const
{
    return !m_password.empty() ? m_password : std::string(m_info.password);
}

void CBaseRTSP::MakeBasicAuth()
{
    // Basic takes the description's credentials only.
    const std::string user = m_info.user;
    const std::string password = m_info.password;
    if (m_digestActive || m_digestSeen || (user.empty() && password.empty())) {
        return;
    }
    m_authorization = MakeBasicAuthorizationLine(user, password);
}

std::string CBaseRTSP::MakeSessionCookie()
{
    // From the secure random source: a cookie guessed from the clock would let another host post requests into
    // the tunnel.
    return RandomHexText(12);
}

bool CBaseRTSP::CheckDigestAuth(const CRtspReply& reply, bool noQop)
{
    if (reply.GetStatusCode() != 401) {
        return false;
    }
    auto challenges = reply.GetHeaders("WWW-Authenticate");
    if (challenges.empty()) {
        WriteLog(ZEM_LOG_SITE("CBaseRTSP::CheckDigestAuth"), "WWW-Authenticate\n");
        return false;
    }
    // The Digest challenge among all (SHA-256 first), its parameters in any order: the first header may be a
    // Basic one, and an algorithm named last would be lost, so a camera asking SHA-256 would get an MD5 answer.
    HttpDigestState best;
    int bestRank = 0;
    for (const auto& value : challenges) {
        if (value.size() > 4 * kMaxChallengeValue) {
            continue;
        }
        HttpDigestState state;
        if (!ParseDigestChallenge(value, state) || state.realm.size() > kMaxChallengeValue ||
            state.nonce.size() > kMaxChallengeValue || state.opaque.size() > kMaxChallengeValue) {
            continue;
        }
        int rank = FindNoCase(state.algorithm, "SHA-256") == 0 ? 2 : 1;
        if (rank > bestRank) {
            best = state;
            bestRank = rank;
        }
    }
    if (bestRank == 0) {
        return false;
    }
    if (noQop) {
        best.qop.clear();
    }
    m_digest = best;
    m_digestActive = true;
    m_digestSeen = true;
    return true;
}

void CBaseRTSP::MakeDigestAuth(const char* method, const std::string& uri)
{
    // The shared Digest answer: a nonce count in hexadecimal (counted in decimal, the tenth request would claim
    // the sixteenth), "-sess" forms, "auth" out of a qop list that names it after "auth-int", a cnonce of its own.
    std::string value = MakeDigestAuthorizationValue(m_digest, method, User(), Password(), uri);
    m_authorization = value.empty() ? std::string() : "Authorization: " + value + "\r\n";
}

bool CBaseRTSP::HandleUnauthorized(const CRtspReply& reply)
{
    if (reply.GetStatusCode() != 401) {
        return false;
    }
    if (CheckDigestAuth(reply, m_noQop)) {
        return true;
    }
    // Basic only where no Digest challenge was ever seen, once, and only when the camera did not
    // name another scheme alone.
    if (m_digestSeen || m_digestActive || !m_authorization.empty() ||
        (std::string_view(m_info.user).empty() && std::string_view(m_info.password).empty())) {
        return false;
    }
    auto challenges = reply.GetHeaders("WWW-Authenticate");
    bool basicOffered = challenges.empty();
    for (const auto& value : challenges) {
        basicOffered = basicOffered || FindNoCase(value, "Basic") == 0;
    }
    if (!basicOffered) {
        return false;
    }
    MakeBasicAuth();
    return !m_authorization.empty();
}

std::string CBaseRTSP::RequireLine() const
{
    return m_backChannel ? std::string("Require: ") + kBackChannelTag + "\r\n" : std::string();
}

bool CBaseRTSP::SendText(CRtspConnection& connection, const std::string& text, int timeoutMs)
{
    if (text.size() > kMaxRequestText) {
        WriteLogLevel(ZEM_LOG_SITE("CBaseRTSP::SendRequest"), 1, "ERROR - RTSP request too long (%zu bytes).\r\n",
                      text.size());
        return false;
    }
    const std::string sent = m_tunnelled ? Base64Encode(text) : text;
    const int length = static_cast<int>(sent.size());
    return connection.SendAll(sent.data(), length, timeoutMs) == length;
}
