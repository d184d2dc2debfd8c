#include "net/MyHttp.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "net/ChunkedDecoder.h"
#include "net/SimpleHttpParser.h"
#include "net/UrlFormatter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

std::atomic<int> g_loopbackSwitch{0};

constexpr int kHttpPiece = 16384;
// Interim 1xx heads skipped before the final reply; a peer that sends more is refused.
constexpr int kHttpMaxInterim = 16;

int HttpTimeoutMs(int timeoutS)
{
    return std::clamp(timeoutS, 1, sock::kMaxTimeoutMs / 1000) * 1000;
}

bool HttpHasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

CMyHttp::CMyHttp() = default;

CMyHttp::~CMyHttp()
{
    Close();
}

bool CMyHttp::Connect(const std::string& host, int port, int timeoutS, bool tls)
{
    return ConnectWithin(host, port, tls, std::clamp(timeoutS, 0, sock::kMaxTimeoutMs / 1000) * 1000);
}

bool CMyHttp::ConnectWithin(const std::string& host, int port, bool tls, int timeoutMs)
{
    CScopedLock lock(m_lock);
    m_conn.SetSecure(tls);
    m_host = host;
    m_port = port;
    return m_conn.Connect(host, port, timeoutMs);
}

void CMyHttp::Close()
{
    CScopedLock lock(m_lock);
    m_conn.Close();
}

bool CMyHttp::IsOpen()
{
    CScopedLock lock(m_lock);
    return m_conn.IsOpen();
}

std::string CMyHttp::MakeGetRequest(const std::string& target, const std::string& host,
                                    const std::string& extraHeaders)
{
    if (HttpHasLineBreak(target) || HttpHasLineBreak(host)) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::MakeGetRequest"), 1,
                      "ERROR - Line break in the request target or host refused.\r\n");
        return {};
    }
    return "GET " + target + " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: " + host + "\r\n" + extraHeaders +
           "Connection: Keep-Alive\r\n\r\n";
}

bool CMyHttp::SendGetOn(CSecureSock& conn, const std::string& target, const std::string& host,
                        const std::string& extraHeaders, int timeoutMs)
{
    std::string request = MakeGetRequest(target, host, extraHeaders);
    int length = static_cast<int>(request.size());
    if (request.empty() || conn.SendAll(request.data(), length, timeoutMs) != length) {
        conn.Close();
        return false;
    }
    return true;
}

bool CMyHttp::SendRequest(const std::string& path, std::string& reply, int timeoutS, const std::string& extraHeaders)
{
    return SendRequestWithin(path, reply, sock::CDeadline(HttpTimeoutMs(timeoutS)), extraHeaders);
}

bool CMyHttp::SendRequestWithin(const std::string& path, std::string& reply, const sock::CDeadline& deadline,
                                const std::string& extraHeaders)
{
    CScopedLock lock(m_lock);
    std::string request = MakeGetRequest(path, m_host, extraHeaders);
    if (request.empty() || !m_conn.IsOpen()) {
        return false;
    }
    int length = static_cast<int>(request.size());
    if (m_conn.SendAll(request.data(), length, deadline.MsLeft()) != length) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::SendRequest"), 1, "ERROR - Request '%s' to '%s' not sent.\r\n",
                      MaskUrlCredentials(path).c_str(), m_host.c_str());
        m_conn.Close();
        return false;
    }
    return RecvReply(m_conn, reply, deadline, m_maxBody);
}

bool CMyHttp::SendGet(const std::string& target)
{
    CScopedLock lock(m_lock);
    return SendGetOn(m_conn, target, m_host, std::string(), 10000);
}

bool CMyHttp::SendRequestUsingDigestAuth(const std::string& host, int port, const std::string& id,
                                         const std::string& password, const std::string& target, int timeoutS)
{
    return SendRequestUsingDigestAuthWithin(host, port, id, password, target, sock::CDeadline(HttpTimeoutMs(timeoutS)));
}

bool CMyHttp::SendRequestUsingDigestAuthWithin(const std::string& host, int port, const std::string& id,
                                               const std::string& password, const std::string& target,
                                               const sock::CDeadline& deadline)
{
    CScopedLock lock(m_lock);
    m_host = host;
    m_port = port;
    if (!m_conn.IsOpen() && !m_conn.Connect(host, port, deadline.MsLeft())) {
        return false;
    }
    if (!SendGetOn(m_conn, target, m_host, std::string(), deadline.MsLeft())) {
        return false;
    }
    std::string first;
    bool answered = RecvReply(m_conn, first, deadline, m_maxBody);
    HttpDigestState state;
    std::string auth;
    if (answered && CheckDigestAuth(first, state)) {
        auth = MakeDigestAuthorization(state, "GET", id, password, target);
        if (auth.empty()) {
            return false;
        }
    }
    // Past the deadline nothing more is sent.
    if (deadline.Passed()) {
        return false;
    }
    if (!answered || !KeepsConnection(first)) {
        if (!m_conn.Connect(host, port, deadline.MsLeft())) {
            return false;
        }
    }
    return SendGetOn(m_conn, target, host, auth, deadline.MsLeft());
}

bool CMyHttp::Get(const std::string& host, int port, const std::string& path, std::string& reply, int timeoutS,
                  bool tls)
{
    CScopedLock lock(m_lock);
    // One deadline for the connect, the request and the whole reply.
    const sock::CDeadline deadline(HttpTimeoutMs(timeoutS));
    if (!ConnectWithin(host, port, tls, deadline.MsLeft())) {
        return false;
    }
    bool ok = SendRequestWithin(path, reply, deadline);
    m_conn.Close();
    return ok;
}

bool CMyHttp::GetUsingDigestAuth(const std::string& host, int port, const std::string& id,
                                 const std::string& password, const std::string& target, std::string& reply, bool tls)
{
    CScopedLock lock(m_lock);
    // One deadline for the connect, the challenge, the answered request and its reply.
    const sock::CDeadline deadline(kDigestGetTimeoutMs);
    if (!ConnectWithin(host, port, tls, deadline.MsLeft())) {
        return false;
    }
    bool ok = SendRequestUsingDigestAuthWithin(host, port, id, password, target, deadline) &&
              RecvReply(m_conn, reply, deadline, m_maxBody);
    m_conn.Close();
    return ok;
}

bool CMyHttp::Post(const std::string& host, int port, const std::string& path, const std::string& body,
                   std::string& reply)
{
    constexpr int kTimeoutS = 3;
    CScopedLock lock(m_lock);
    if (HttpHasLineBreak(path) || HttpHasLineBreak(host)) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::Post"), 1,
                      "ERROR - Line break in the request target or host refused.\r\n");
        return false;
    }
    const sock::CDeadline deadline(kTimeoutS * 1000);
    if (!ConnectWithin(host, port, false, deadline.MsLeft())) {
        return false;
    }
    bool ok = m_conn.SendHttpRequest("POST", host, path, body, std::string(), deadline.MsLeft()) &&
              RecvReply(m_conn, reply, deadline, m_maxBody);
    m_conn.Close();
    return ok;
}

int CMyHttp::HeaderWithLength(int length, const std::string& header, int64_t& contentLength)
{
    contentLength = 0;
    if (length <= 0) {
        return 0;
    }
    int64_t value = CSimpleHttpParser(header).GetContentLength();
    if (value == -2) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvHeader"), 1, "ERROR - Bad Content-Length.\r\n");
        return 0;
    }
    contentLength = std::max<int64_t>(value, 0);
    return length;
}

int CMyHttp::RecvHeader(std::string& header, int64_t& contentLength, int timeoutS)
{
    return RecvHeaderCancellable(header, contentLength, timeoutS, nullptr);
}

int CMyHttp::RecvHeaderCancellable(std::string& header, int64_t& contentLength, int timeoutS,
                                   const sock::StopTest& stop)
{
    CScopedLock lock(m_lock);
    return HeaderWithLength(m_conn.RecvHeader(header, timeoutS, stop), header, contentLength);
}

int CMyHttp::RecvHeaderBinary(std::string& header, int64_t& contentLength, int timeoutS, const sock::StopTest& stop,
                              int maxHead)
{
    CScopedLock lock(m_lock);
    if (!m_conn.IsOpen()) {
        contentLength = 0;
        return 0;
    }
    const sock::CDeadline deadline(std::clamp(timeoutS, 0, sock::kMaxTimeoutMs / 1000) * 1000);
    return HeaderWithLength(m_conn.RecvHeader(header, deadline, stop, maxHead), header, contentLength);
}

bool CMyHttp::ReadExact(std::string& body, int64_t length, int idleMs, int totalMs, const sock::StopTest& stop)
{
    body.clear();
    if (length < 0 || length > m_maxBody || length > INT_MAX) {
        // The buffer is not grown beyond the cap a peer's Content-Length asks for.
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvBody"), 1,
                      "ERROR - Error raised when allocate %lld memory in %u thread.\r\n",
                      static_cast<long long>(length), static_cast<unsigned>(::gettid()));
        return false;
    }
    auto deadline = sock::Deadline(totalMs);
    int got = 0;
    const int want = static_cast<int>(length);
    // Grows as the bytes come, so that a length the peer never sends costs nothing.
    while (got < want) {
        int wait = std::min(idleMs, sock::MsLeft(deadline));
        if (wait <= 0) {
            return false;
        }
        int piece = std::min(want - got, 1 << 16);
        body.resize(static_cast<size_t>(got + piece));
        int n = m_conn.RecvCancellable(body.data() + got, piece, 0, wait, stop);
        if (n <= 0) {
            body.resize(static_cast<size_t>(got));
            return false;
        }
        got += n;
        body.resize(static_cast<size_t>(got));
    }
    return true;
}

bool CMyHttp::RecvBody(std::string& body, int64_t count, int timeoutS)
{
    CScopedLock lock(m_lock);
    return ReadExact(body, count, std::max(timeoutS, 1) * 1000, sock::kMaxTimeoutMs, nullptr);
}

bool CMyHttp::RecvBody2(std::string& body, int64_t length, int timeoutS, const sock::StopTest& stop)
{
    CScopedLock lock(m_lock);
    int64_t reads = std::max<int64_t>(100, length / 7000);
    int64_t totalMs = std::min<int64_t>(reads * std::max(timeoutS, 1) * 1000, sock::kMaxTimeoutMs);
    return ReadExact(body, length, std::max(timeoutS, 1) * 1000, static_cast<int>(totalMs), stop);
}

bool CMyHttp::RecvBodyCancellable(std::string& body, int64_t length, const sock::StopTest& stop)
{
    CScopedLock lock(m_lock);
    return ReadExact(body, length, 3000, 3000, stop);
}

bool CMyHttp::RecvBodyWithin(std::string& body, int64_t length, int idleMs, int totalMs, const sock::StopTest& stop)
{
    CScopedLock lock(m_lock);
    return ReadExact(body, length, idleMs, totalMs, stop);
}

bool CMyHttp::RecvReply(CSecureSock& conn, std::string& reply, int timeoutS, int64_t maxBody, bool headOnly)
{
    return RecvReply(conn, reply, sock::CDeadline(HttpTimeoutMs(timeoutS)), maxBody, headOnly);
}

bool CMyHttp::RecvReply(CSecureSock& conn, std::string& reply, const sock::CDeadline& deadline, int64_t maxBody,
                        bool headOnly)
{
    reply.clear();
    std::string head;
    CSimpleHttpParser parser;
    // Interim 1xx replies come before the real one, a few at most.
    for (int interim = 0;; ++interim) {
        if (conn.RecvHeader(head, deadline) <= 0) {
            if (deadline.Passed()) {
                // The caller tells what failed, and how loudly: it may well ask again.
                WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 2,
                              "WARNING - No complete reply head within the time-out.\r\n");
            }
            return false;
        }
        parser.Parse(head);
        if (parser.GetStatusCode() == 0) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1, "ERROR - The reply has no status line.\r\n");
            return false;
        }
        if (parser.GetStatusCode() / 100 != 1 || parser.GetStatusCode() == 101) {
            break;
        }
        if (interim >= kHttpMaxInterim) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1,
                          "ERROR - More than %d interim replies before the reply.\r\n", kHttpMaxInterim);
            return false;
        }
    }
    reply = head;
    const int status = parser.GetStatusCode();
    if (headOnly || status / 100 == 1 || status == 204 || status == 304) {
        return true;
    }
    if (parser.IsChunked()) {
        return RecvChunkedBody(conn, reply, deadline, deadline.MsLeft(), maxBody);
    }
    int64_t length = parser.GetContentLength();
    if (length == -2) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1, "ERROR - Bad Content-Length.\r\n");
        return false;
    }
    if (length > maxBody || length > INT_MAX - static_cast<int64_t>(head.size())) {
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1, "ERROR - Body of %lld bytes refused (limit %lld).\r\n",
                      static_cast<long long>(length), static_cast<long long>(maxBody));
        return false;
    }
    char piece[kHttpPiece];
    int64_t got = 0;
    // Without a length the body ends when the server closes.
    while (length < 0 || got < length) {
        int want = length < 0 ? kHttpPiece : static_cast<int>(std::min<int64_t>(kHttpPiece, length - got));
        int n = deadline.Passed() ? 0 : conn.Recv(piece, want, 0, deadline.MsLeft());
        if (n <= 0) {
            if (deadline.Passed()) {
                WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1,
                              "ERROR - The reply body did not end within the time-out.\r\n");
                return false;
            }
            return length < 0;
        }
        got += n;
        if (got > maxBody) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvReply"), 1, "ERROR - Body larger than %lld bytes refused.\r\n",
                          static_cast<long long>(maxBody));
            return false;
        }
        reply.append(piece, static_cast<size_t>(n));
    }
    return true;
}

bool CMyHttp::KeepsConnection(const std::string& replyHead)
{
    CSimpleHttpParser reply(replyHead);
    std::string connection = reply.GetHeader("Connection");
    if (FindNoCase(connection, "close") != std::string::npos) {
        return false;
    }
    return replyHead.compare(0, 8, "HTTP/1.0") != 0 || FindNoCase(connection, "keep-alive") != std::string::npos;
}

bool CMyHttp::RecvChunkedBody(CSecureSock& conn, std::string& body, int timeoutMs, int64_t maxBody,
                              const sock::StopTest& stop)
{
    return RecvChunkedBody(conn, body, sock::CDeadline(sock::kMaxTimeoutMs), timeoutMs, maxBody, stop);
}

bool CMyHttp::RecvChunkedBody(CSecureSock& conn, std::string& body, const sock::CDeadline& deadline, int idleMs,
                              int64_t maxBody, const sock::StopTest& stop)
{
    CChunkedDecoder decoder(maxBody);
    char piece[kHttpPiece];
    for (;;) {
        // Looks first and takes only what belongs to this body.
        int n = deadline.Passed() ? 0 : conn.RecvCancellable(piece, sizeof(piece), MSG_PEEK, deadline.Cap(idleMs), stop);
        if (n <= 0) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvChunkedBody"), 1, "ERROR - Chunked body %s.\r\n",
                          deadline.Passed() ? "did not end within the time-out" : "ended early");
            return false;
        }
        size_t used = 0;
        auto state = decoder.Feed(piece, static_cast<size_t>(n), body, &used);
        if (state == CChunkedDecoder::State::Error) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::RecvChunkedBody"), 1,
                          "ERROR - Bad chunked body or larger than %lld bytes.\r\n", static_cast<long long>(maxBody));
            return false;
        }
        if (conn.sslRecvAll2(piece, static_cast<int>(used), 0, std::max(deadline.MsLeft(), 1000), stop) !=
            static_cast<int>(used)) {
            return false;
        }
        if (state == CChunkedDecoder::State::Done) {
            return true;
        }
    }
}

bool CMyHttp::CheckDigestAuth(const std::string& header, HttpDigestState& state)
{
    CSimpleHttpParser parser(header);
    if (parser.GetStatusCode() != 401) {
        return false;
    }
    for (const auto& [name, value] : parser.GetHeaders()) {
        if (EqualsNoCase(name, "WWW-Authenticate") && ParseDigestChallenge(value, state)) {
            return true;
        }
    }
    return false;
}

std::string CMyHttp::MakeDigestAuthorization(HttpDigestState& state, const std::string& method, const std::string& id,
                                             const std::string& password, const std::string& uri)
{
    std::string value = MakeDigestAuthorizationValue(state, method, id, password, uri);
    return value.empty() ? value : "Authorization: " + value + "\r\n";
}

int CMyHttp::MultipartConnect(const std::string& host, int port, const std::string& id, const std::string& password)
{
    static const char* const kTarget = "/meta/meta.cgi?method=get";
    if (HttpHasLineBreak(host)) {
        return sock::kInvalidSocket;
    }
    std::string auth;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Connect, request and reply head within 3 s.
        const sock::CDeadline deadline(3000);
        int s = sock::Connect(host, port, deadline.MsLeft());
        if (s < 0) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::MultipartConnect"), 1, "ERROR - Cannot connect to %s:%d.\r\n",
                          host.c_str(), port);
            return sock::kInvalidSocket;
        }
        std::string request = std::string("POST ") + kTarget + " HTTP/1.1\r\nHost: " + host + "\r\n" + auth +
                              "MIME-Version: 1.0\r\nConnection: Keep-Alive\r\n"
                              "Content-Type: multipart/mixed; boundary=\"1234567890\"\r\n\r\n";
        int length = static_cast<int>(request.size());
        int wlen = sock::SendAll(s, request.data(), length, 0, deadline.MsLeft());
        if (wlen != length) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::MultipartConnect"), 1,
                          "ERROR - sock::SendAll failed... wlen=%d, buffer_length=%d\n", wlen, length);
            sock::Close(s);
            return sock::kInvalidSocket;
        }
        std::string head;
        if (sock::RecvHeader(s, head, deadline) <= 0) {
            WriteLogLevel(ZEM_LOG_SITE("CMyHttp::MultipartConnect"), 1, "ERROR - sock::RecvAll response failed..\r\n");
            sock::Close(s);
            return sock::kInvalidSocket;
        }
        if (head.find("HTTP/1.1 200 OK") != std::string::npos) {
            return s;
        }
        sock::Close(s);
        HttpDigestState state;
        if (attempt == 0 && CheckDigestAuth(head, state)) {
            auth = MakeDigestAuthorization(state, "POST", id, password, kTarget);
            if (!auth.empty()) {
                continue;
            }
        }
        std::string statusLine = head.substr(0, head.find("\r\n"));
        WriteLogLevel(ZEM_LOG_SITE("CMyHttp::MultipartConnect"), 1, "ERROR - Response Error. %s\r\n",
                      statusLine.c_str());
        break;
    }
    return sock::kInvalidSocket;
}

void CMyHttp::SetLoopbackSwitch(int on)
{
    g_loopbackSwitch = on;
}

int CMyHttp::GetLoopbackSwitch()
{
    return g_loopbackSwitch.load();
}

std::string CMyHttp::ToLoopbackIfLocal(const std::string& address)
{
    if (g_loopbackSwitch.load() != 0 && (EqualsNoCase(address, "localhost") || sock::IsLocalAddress(address))) {
        return "127.0.0.1";
    }
    return address;
}
