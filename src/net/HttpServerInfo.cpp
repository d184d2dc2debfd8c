#include "net/HttpServerInfo.h"

#include "core/Log.h"
#include "core/StrList.h"
#include "core/TokenList.h"
#include "core/TextUtil.h"
#include "net/MyHttp.h"
#include "net/UrlFormatter.h"

#include <algorithm>
#include <utility>

CHttpServerInfo::CHttpServerInfo(std::string address, uint16_t port, std::string loginId, std::string password,
                                 int authMode, int secure)
    : m_address(std::move(address)),
      m_port(port),
      m_loginId(std::move(loginId)),
      m_password(std::move(password)),
      m_authMode(authMode),
      m_secure(secure != 0),
      m_maxBody(CMyHttp::kDefaultMaxBodySize)
{
}

std::string CHttpServerInfo::AddLoginToQuery(const std::string& path) const
{
    if (m_loginId.empty() && m_password.empty()) {
        return path;
    }
    size_t q = path.find('?');
    if (q != std::string::npos) {
        CStrList items;
        items.Split(path.substr(q + 1), "&");
        CTokenList query(items, "=");
        if (query.Exists("id") && query.Exists("password")) {
            return path;
        }
    }
    std::string separator = q == std::string::npos ? "?" : (path.back() == '&' || path.back() == '?' ? "" : "&");
    return path + separator + "id=" + UrlEncodeText(m_loginId) + "&password=" + UrlEncodeText(m_password);
}

std::string CHttpServerInfo::AuthHeader(const std::string& method, const std::string& target)
{
    if (m_authMode == kAuthBasic) {
        return MakeBasicAuthorizationLine(m_loginId, m_password);
    }
    if (m_authMode == kAuthDigest && m_digest.HasChallenge()) {
        return CMyHttp::MakeDigestAuthorization(m_digest, method, m_loginId, m_password, target);
    }
    return {};
}

bool CHttpServerInfo::SendOn(CSecureSock& conn, const std::string& method, const std::string& target,
                             const std::string& body, const std::string& headers, int timeoutMs)
{
    if (method == "GET") {
        return CMyHttp::SendGetOn(conn, target, m_address, headers, timeoutMs);
    }
    return conn.SendHttpRequest(method, m_address, target, body, headers, timeoutMs);
}

int CHttpServerInfo::Exchange(const std::string& method, const std::string& path, const std::string& body,
                              const std::string& headers, std::string& reply, int timeoutS)
{
    const std::string target = TargetOf(path);
    // One deadline for the whole exchange, the answer to a Digest challenge included.
    const sock::CDeadline deadline(std::clamp(timeoutS, 1, sock::kMaxTimeoutMs / 1000) * 1000);
    CSecureSock conn(m_secure);
    if (!conn.Connect(m_address, m_port, deadline.MsLeft())) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServerInfo::Exchange"), 1, "ERROR - Cannot connect to %s:%u for '%s'.\r\n",
                      m_address.c_str(), m_port, MaskUrlCredentials(target).c_str());
        return -1;
    }
    std::string answer;
    bool ok = SendOn(conn, method, target, body, headers + AuthHeader(method, target), deadline.MsLeft()) &&
              CMyHttp::RecvReply(conn, answer, deadline, m_maxBody);
    // A first challenge, or a nonce the server no longer takes: answer it once.
    if (ok && m_authMode == kAuthDigest && CMyHttp::CheckDigestAuth(answer, m_digest)) {
        if (!CMyHttp::KeepsConnection(answer) && !conn.Connect(m_address, m_port, deadline.MsLeft())) {
            reply = answer;
            return 0;
        }
        std::string auth = AuthHeader(method, target);
        ok = !auth.empty() && SendOn(conn, method, target, body, headers + auth, deadline.MsLeft()) &&
             CMyHttp::RecvReply(conn, answer, deadline, m_maxBody);
    }
    if (!ok) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServerInfo::Exchange"), 1, "ERROR - %s '%s' to %s:%u got no reply.\r\n",
                      method.c_str(), MaskUrlCredentials(target).c_str(), m_address.c_str(), m_port);
    }
    // Moved, not copied: a peer that sent tens of MiB until the deadline costs no second copy after it.
    reply = std::move(answer);
    return ok ? 1 : 0;
}

bool CHttpServerInfo::Get(const std::string& path, std::string& reply, int timeoutS)
{
    // A reply that is not whole is no reply: its head may say 200 over a body cut anywhere.
    return Exchange("GET", path, std::string(), std::string(), reply, timeoutS) == 1;
}

bool CHttpServerInfo::Post(const std::string& path, const std::string& body, std::string& reply, int timeoutS)
{
    return Exchange("POST", path, body, std::string(), reply, timeoutS) == 1;
}

bool CHttpServerInfo::PostPlatformEvent(const std::string& json, std::string& reply)
{
    return Exchange("POST", "/socket/sendPlatformEvent", json, "Content-Type: application/json; charset: utf-8\r\n",
                    reply, 3) == 1;
}

bool CHttpServerInfo::ProbeDigest(CSecureSock& conn, const std::string& method, const std::string& target,
                                  const std::string& body, int timeoutS)
{
    std::string answer;
    const sock::CDeadline deadline(std::clamp(timeoutS, 1, sock::kMaxTimeoutMs / 1000) * 1000);
    if (!SendOn(conn, method, target, body, std::string(), deadline.MsLeft())) {
        return false;
    }
    // Whatever came, the answered (or repeated) request goes on a new connection.
    if (CMyHttp::RecvReply(conn, answer, deadline, m_maxBody) && !CMyHttp::CheckDigestAuth(answer, m_digest)) {
        m_digest = HttpDigestState();
    }
    return conn.Connect(m_address, m_port, std::max(deadline.MsLeft(), 1));
}

int CHttpServerInfo::SendGetRequest(CSecureSock& conn, const std::string& path, int timeoutS)
{
    if (!conn.IsOpen()) {
        return 0;
    }
    const std::string target = TargetOf(path);
    if (m_authMode == kAuthDigest) {
        m_digest = HttpDigestState();
        if (!ProbeDigest(conn, "GET", target, std::string(), timeoutS)) {
            conn.Close();
            return 0;
        }
    }
    return SendOn(conn, "GET", target, std::string(), AuthHeader("GET", target), kSendTimeoutMs) ? 1 : 0;
}

bool CHttpServerInfo::SendPostRequest(CSecureSock& conn, const std::string& path, const std::string& body,
                                      int digestTimeoutS)
{
    if (!conn.IsOpen()) {
        conn.Close();
        return false;
    }
    const std::string target = TargetOf(path);
    if (m_authMode == kAuthDigest) {
        m_digest = HttpDigestState();
        if (!ProbeDigest(conn, "POST", target, body, digestTimeoutS)) {
            conn.Close();
            return false;
        }
    }
    return SendOn(conn, "POST", target, body, AuthHeader("POST", target), kSendTimeoutMs);
}
