#include "device/rtsp/BaseHTTP.h"

#include "core/Log.h"

CBaseHTTP::CBaseHTTP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue) : CBaseHTTP(info, deviceQueue, false) {}

CBaseHTTP::CBaseHTTP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue, bool secure)
    : CBaseTCP(info, deviceQueue), m_secure(secure)
{
    m_tunnelled = true;
}

CBaseHTTPS::CBaseHTTPS(const VDL_DEVICE_INFO& info, CQueue* deviceQueue) : CBaseHTTP(info, deviceQueue, true) {}

bool CBaseHTTP::SendPlain(CRtspConnection& connection, const std::string& text, int timeoutMs)
{
    // The tunnel's own HTTP requests are not Base64-encoded.
    const int length = static_cast<int>(text.size());
    return connection.SendAll(text.data(), length, timeoutMs) == length;
}

std::shared_ptr<CRtspConnection> CBaseHTTP::ConnectTunnel(const RTSP_OPEN_PARAMS& params, const char* method)
{
    auto connection = std::make_shared<CRtspConnection>(m_secure);
    if (IsStopped() || !connection->Connect(params.address, params.port, params.connectTimeoutMs)) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseHTTP::Open"), 0, "Cannot connect the tunnel's %s to %s:%u.\n", method,
                       params.address.c_str(), static_cast<unsigned>(params.port));
        return nullptr;
    }
    return connection;
}

bool CBaseHTTP::OpenGet(const RTSP_OPEN_PARAMS& params, bool& retry)
{
    retry = false;
    if (m_reply) {
        m_reply->Close();
    }
    m_reply = ConnectTunnel(params, "GET");
    if (!m_reply) {
        return false;
    }
    if (m_digestActive) {
        MakeDigestAuth("GET", m_requestUrl);
    }
    m_statusCode = 0;
    const std::string text = "GET " + m_tunnelPath + " HTTP/1.0\r\n" + m_authorization + "User-Agent: " +
                             m_userAgent + "\r\nx-sessioncookie: " + m_sessionCookie +
                             "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                             "Cache-Control: no-cache\r\n\r\n";
    CRtspReply answer;
    const sock::CDeadline deadline(m_exchangeTimeoutMs);
    if (IsStopped() || !SendPlain(*m_reply, text, std::min(deadline.MsLeft(), kRequestTimeoutMs)) ||
        !RecvReply(*m_reply, answer, deadline.MsLeft(), false)) {
        return false;
    }
    if (answer.GetStatusCode() == 200) {
        return true;
    }
    retry = HandleUnauthorized(answer);
    if (!retry) {
        LogOpenFailure(ZEM_LOG_SITE("CBaseHTTP::Open"), 0, "The tunnel's GET answered %d.\n", answer.GetStatusCode());
    }
    return false;
}

bool CBaseHTTP::OpenPost(const RTSP_OPEN_PARAMS& params)
{
    m_request = ConnectTunnel(params, "POST");
    if (!m_request) {
        return false;
    }
    if (m_digestActive) {
        MakeDigestAuth("POST", m_requestUrl);
    }
    const std::string text = "POST " + m_tunnelPath + " HTTP/1.0\r\n" + m_authorization + "User-Agent: " +
                             m_userAgent + "\r\nx-sessioncookie: " + m_sessionCookie +
                             "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                             "Cache-Control: no-cache\r\nContent-Length: 32767\r\n"
                             "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
    return !IsStopped() && SendPlain(*m_request, text, kRequestTimeoutMs);
}

bool CBaseHTTP::Open(RTSP_OPEN_PARAMS& params)
{
    bool ok = PrepareOpen(params);
    if (ok && m_tunnelPath.empty()) {
        m_tunnelPath = "/";
    }
    if (ok) {
        // Each answer with new credentials is tried on a new connection, twice at most.
        bool retry = false;
        ok = OpenGet(params, retry);
        for (int attempt = 0; !ok && retry && attempt < 2; ++attempt) {
            ok = OpenGet(params, retry);
        }
    }
    ok = ok && OpenPost(params) && Negotiate(*m_request, *m_reply);
    if (!ok) {
        CloseSockets();
    }
    FinishOpen(params);
    return ok;
}
