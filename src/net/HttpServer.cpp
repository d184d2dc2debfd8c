#include "net/HttpServer.h"

#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "net/HttpDigest.h"
#include "net/MyHttp.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace {

// Connections accepted but not yet taken by a worker; beyond this the server answers 503.
constexpr size_t kServerMaxPending = 64;
constexpr int64_t kServerNonceLifetimeS = 300;

// Outside text in a log line: control characters replaced, length bounded.
std::string ServerLogText(const std::string& text)
{
    std::string out = text.substr(0, 128);
    for (auto& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

int64_t ServerNowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ServerSameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void ServerSendError(int socket, int code, const std::string& extraHeaders = std::string())
{
    CCgiResult result(code);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText(), extraHeaders);
}

// After an answer sent before the request was read whole: closing with unread data would reset the
// connection and could lose the answer, so the rest is read and dropped for a short, bounded while.
void ServerDrainBeforeClose(int socket)
{
    ::shutdown(socket, SHUT_WR);
    char sink[16384];
    auto deadline = sock::Deadline(500);
    for (int total = 0; total < (1 << 20);) {
        int left = sock::MsLeft(deadline);
        int n = left > 0 ? sock::Recv(socket, sink, sizeof(sink), 0, left) : 0;
        if (n <= 0) {
            break;
        }
        total += n;
    }
}

}  // namespace

const char* CCgiResult::GetReason(int code)
{
    switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
    }
}

std::string CCgiResult::GetStatusText() const
{
    return FormatText("%d %s", m_code, GetReason(m_code));
}

std::string CCgiResult::GetXmlText() const
{
    std::string xml = "<Result>\r\n";
    xml += FormatText("\t<Code>%d</Code>\r\n", m_code);
    xml += FormatText("\t<Comment>%s</Comment>\r\n", GetReason(m_code));
    for (const auto& [name, value] : m_values) {
        xml += "\t<" + name + ">" + EscapeXmlText(value) + "</" + name + ">\r\n";
    }
    return xml + "</Result>";
}

CHttpServer::CHttpServer() : m_thread(*this) {}

CHttpServer::~CHttpServer()
{
    Stop();
    ClearCategories();
}

bool CHttpServer::Start(uint16_t port, const std::vector<CCgiMap>& routes, void* context)
{
    if (IsRunning()) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServer::Start"), 1, "ERROR - The server already runs on port %u.\r\n",
                      m_port);
        return false;
    }
    // The nonce secret lives as long as the server object, so nonces outlast a restart.
    if (m_nonceSecret.empty()) {
        m_nonceSecret = RandomHexText(32);
        if (m_nonceSecret.empty()) {
            WriteLogLevel(ZEM_LOG_SITE("CHttpServer::Start"), 1, "ERROR - No random bytes for the nonce secret.\r\n");
            return false;
        }
    }
    {
        CScopedLock lock(m_lock);
        m_categories.clear();
        for (const auto& route : routes) {
            m_categories[route.category].cgis[route.cgi] = _CGIHANDLER{route.handler, route.flag};
        }
        m_context = context;
    }
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    socklen_t len = sizeof(addr);
    if (s < 0 || ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(s, SOMAXCONN) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServer::Start"), 1, "ERROR - Cannot listen on port %u (errno %d).\r\n", port,
                      errno);
        if (s >= 0) {
            ::close(s);
        }
        return false;
    }
    m_listen = s;
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    if (m_pool.Create("CmdServer", 0) != 1 || !m_thread.Start("CHttpServer")) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServer::Start"), 1, "ERROR - Cannot start the server threads.\r\n");
        Stop();
        return false;
    }
    WriteLogLevel(ZEM_LOG_SITE("CHttpServer::Start"), 2, "INFO - Command server listens on port %u.\r\n", m_port);
    return true;
}

void CHttpServer::Stop()
{
    m_stopping = true;
    m_thread.StopAndJoin();
    m_pool.Destroy(false);
    std::deque<Connection> left;
    {
        CScopedLock lock(m_lock);
        left.swap(m_pending);
        m_pendingCount = 0;
    }
    left.insert(left.end(), m_waiting.begin(), m_waiting.end());
    m_waiting.clear();
    for (auto& conn : left) {
        Release(conn);
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
}

void CHttpServer::ClearCategories()
{
    CScopedLock lock(m_lock);
    m_categories.clear();
}

void CHttpServer::SetRequestTimeouts(int firstByteMs, int requestMs)
{
    m_firstByteTimeoutMs = std::max(firstByteMs, 1);
    m_requestTimeoutMs = std::max(requestMs, 1);
}

void CHttpServer::SetDigestAuth(const std::string& realm, PasswordLookup lookup)
{
    CScopedLock lock(m_lock);
    m_realm = realm;
    m_lookup = std::move(lookup);
}

bool CHttpServer::SendReply(int socket, const std::string& status, const std::string& contentType,
                            const std::string& body, const std::string& extraHeaders)
{
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                        "Connection: close\r\n\r\n" + body;
    int length = static_cast<int>(reply.size());
    return sock::SendAll(socket, reply.data(), length, 0, 10000) == length;
}

bool CHttpServer::CServerThread::DoJob()
{
    m_owner.AcceptOne();
    return true;
}

void CHttpServer::Release(const Connection& conn)
{
    ::close(conn.socket);
    ForgetPeerConnection(conn.peerAddress);
}

void CHttpServer::ForgetPeerConnection(const std::string& peerAddress)
{
    CScopedLock lock(m_lock);
    auto it = m_peerConnections.find(peerAddress);
    if (it != m_peerConnections.end() && --it->second <= 0) {
        m_peerConnections.erase(it);
        m_refusedPeers.erase(peerAddress);
    }
}

void CHttpServer::AcceptOne()
{
    // The listening socket and every connection still waiting for its first byte.
    std::vector<pollfd> polled;
    polled.reserve(m_waiting.size() + 1);
    polled.push_back(pollfd{m_listen, POLLIN, 0});
    for (const auto& conn : m_waiting) {
        polled.push_back(pollfd{conn.socket, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), 100) < 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::deque<Connection> still;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        Connection& conn = m_waiting[i];
        if (polled[i + 1].revents != 0) {
            char c;
            // Nothing to read: the peer went away before it asked anything.
            if (::recv(conn.socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                Release(conn);
            } else {
                Dispatch(conn);
            }
        } else if (now - conn.accepted >= std::chrono::milliseconds(m_firstByteTimeoutMs)) {
            Release(conn);
        } else {
            still.push_back(conn);
        }
    }
    m_waiting.swap(still);
    if (polled[0].revents != 0) {
        AcceptNew();
    }
}

void CHttpServer::AcceptNew()
{
    // Takes what the backlog holds, a bounded number a pass.
    for (int n = 0; n < 256 && !m_stopping; ++n) {
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        int s = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s < 0) {
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
        bool refused = false;
        bool firstRefusal = false;
        int heldByPeer = 0;
        {
            CScopedLock lock(m_lock);
            int& held = m_peerConnections[text];
            heldByPeer = held;
            refused = held >= kMaxConnectionsPerPeer;
            if (refused) {
                // Logged once while the peer stays at the bound, not for every connection beyond it.
                firstRefusal = m_refusedPeers.insert(text).second;
            } else {
                ++held;
            }
        }
        if (refused) {
            if (firstRefusal) {
                WriteLogLevel(ZEM_LOG_SITE("CHttpServer::AcceptOne"), 1,
                              "ERROR - %s holds %d connections; more are refused.\r\n", text, heldByPeer);
            }
            ServerSendError(s, 503);
            ::close(s);
            continue;
        }
        if (m_waiting.size() >= kMaxWaiting) {
            // Idle connections go first: the one that has waited longest for its first byte.
            Release(m_waiting.front());
            m_waiting.pop_front();
        }
        m_waiting.push_back(Connection{s, text, ntohs(peer.sin_port), std::chrono::steady_clock::now()});
    }
}

void CHttpServer::Dispatch(Connection conn)
{
    bool busy = false;
    {
        CScopedLock lock(m_lock);
        busy = m_pending.size() >= kServerMaxPending;
        if (!busy) {
            m_pending.push_back(conn);
            m_pendingCount = m_pending.size();
        }
    }
    if (busy) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::AcceptOne", conn.peerAddress.c_str()), 1,
                      "ERROR - Too many waiting requests; %s refused.\r\n",
                      conn.peerAddress.c_str());
        ServerSendError(conn.socket, 503);
        Release(conn);
        return;
    }
    if (m_pool.AddJob(&CHttpServer::ServeJob, this, nullptr, 0) != 1) {
        Connection dropped;
        {
            CScopedLock lock(m_lock);
            if (m_pending.empty()) {
                return;
            }
            dropped = m_pending.back();
            m_pending.pop_back();
            m_pendingCount = m_pending.size();
        }
        Release(dropped);
    }
}

void CHttpServer::ServeJob(void* context, void* /*argument*/)
{
    static_cast<CHttpServer*>(context)->ServeNext();
}

std::deque<CHttpServer::Connection>::iterator CHttpServer::FindServableLocked()
{
    const int workers = m_pool.GetWorkerCount();
    const int reserved = std::min(kReservedWorkers, std::max(workers / 4, workers > 1 ? 1 : 0));
    const bool newPeersOnly = workers - m_serving <= reserved;
    return std::find_if(m_pending.begin(), m_pending.end(), [&](const Connection& conn) {
        return !newPeersOnly || m_peerServing.count(conn.peerAddress) == 0;
    });
}

void CHttpServer::ServeNext()
{
    // A request left waiting by the worker kept for others is taken when a worker comes free: each worker
    // takes what may go on after its request.
    while (!m_stopping) {
        Connection conn;
        {
            CScopedLock lock(m_lock);
            auto next = FindServableLocked();
            if (next == m_pending.end()) {
                return;
            }
            conn = *next;
            m_pending.erase(next);
            m_pendingCount = m_pending.size();
            ++m_serving;
            ++m_peerServing[conn.peerAddress];
        }
        Serve(conn);
        {
            CScopedLock lock(m_lock);
            --m_serving;
            auto it = m_peerServing.find(conn.peerAddress);
            if (it != m_peerServing.end() && --it->second <= 0) {
                m_peerServing.erase(it);
            }
        }
        ForgetPeerConnection(conn.peerAddress);
    }
}

void CHttpServer::Serve(const Connection& conn)
{
    // Head and body within one deadline from the first byte.
    const sock::CDeadline deadline(m_requestTimeoutMs);
    const auto started = std::chrono::steady_clock::now();
    // While others wait for a worker, a slow head or body gives this one up.
    bool givenUp = false;
    auto busyStop = [&] {
        givenUp = givenUp || (m_pendingCount.load() > 0 && std::chrono::steady_clock::now() - started >=
                                                              std::chrono::milliseconds(kBusyHeadTimeoutMs));
        return m_stopping.load() || givenUp;
    };
    // Owns the connection from here: every way out closes it.
    CSecureSock link;
    link.Attach(conn.socket);
    std::string header;
    const int headLength = sock::RecvHeader(conn.socket, header, deadline, busyStop);
    if (headLength <= 0) {
        if (m_stopping) {
            return;
        }
        if (headLength < 0 || deadline.Passed() || givenUp) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                          "ERROR - %s request head from %s refused.\r\n",
                          headLength < 0 ? "Too long a" : "No complete", conn.peerAddress.c_str());
            ServerSendError(conn.socket, headLength < 0 ? 431 : 408);
            ServerDrainBeforeClose(conn.socket);
        }
        return;
    }
    CSimpleHttpParser request(header);
    if (request.GetMethod().empty()) {
        ServerSendError(conn.socket, 400);
        return;
    }
    std::string body;
    bool bodyOk = true;
    int64_t length = request.GetContentLength();
    const int64_t maxBody = m_maxBody.load();
    if (length > maxBody) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                      "ERROR - Request body of %" PRId64 " bytes from %s refused.\r\n", length,
                      conn.peerAddress.c_str());
        ServerSendError(conn.socket, 413);
        ServerDrainBeforeClose(conn.socket);
        return;
    }
    if (EqualsNoCase(request.GetHeader("Expect"), "100-continue")) {
        sock::SendAll(conn.socket, "HTTP/1.1 100 Continue\r\n\r\n", 25, 0, 5000);
    }
    // A body of known length within a time that grows with it from a short base, so that a byte now and then
    // cannot hold the worker for the request's minute.
    const sock::CDeadline bodyDeadline(length > 0 ? std::min(deadline.MsLeft(), sock::BodyTimeLimitMs(kBodyBaseMs, length))
                                                  : deadline.MsLeft());
    if (request.IsChunked()) {
        bodyOk = CMyHttp::RecvChunkedBody(link, body, deadline, kBodyTimeoutMs, maxBody, busyStop);
    } else if (length == -2) {
        bodyOk = false;
    } else if (length > 0) {
        body.resize(static_cast<size_t>(length));
        bodyOk = link.sslRecvAll2(body.data(), static_cast<int>(length), 0, bodyDeadline.MsLeft(), busyStop) ==
                 static_cast<int>(length);
    }
    if (!bodyOk) {
        if (m_stopping) {
            return;
        }
        const bool late = deadline.Passed() || bodyDeadline.Passed() || givenUp;
        if (late) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                          "ERROR - No complete request body from %s refused.\r\n", conn.peerAddress.c_str());
        }
        ServerSendError(conn.socket, late ? 408 : 400);
        ServerDrainBeforeClose(conn.socket);
        return;
    }
    // "/category/cgi?query"
    const std::string& target = request.GetTarget();
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    CStrList segments;
    segments.Split(path, "/");
    const std::string& category = segments[0];
    const std::string& cgi = segments[1];
    _CGIHANDLER route;
    bool categoryFound = false;
    void* context = nullptr;
    {
        CScopedLock lock(m_lock);
        auto c = m_categories.find(category);
        categoryFound = c != m_categories.end();
        if (categoryFound && segments.GetCount() == 2) {
            auto h = c->second.cgis.find(cgi);
            if (h != c->second.cgis.end()) {
                route = h->second;
            }
        }
        context = m_context;
    }
    if (route.handler == nullptr) {
        if (!categoryFound) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                          "ERROR - Not found '%s' category\r\n",
                          ServerLogText(category).c_str());
        } else {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                          "ERROR - Not found '%s' cgi (%s)\r\n",
                          ServerLogText(cgi).c_str(), ServerLogText(category).c_str());
        }
        ServerSendError(conn.socket, 404);
        return;
    }
    if (route.flag != 0 && !CheckDigest(conn.socket, request.GetMethod(), target, header)) {
        return;
    }
    route.handler(conn.socket, conn.peerAddress, conn.peerPort, header, category, cgi, query, body, context);
}

std::string CHttpServer::MakeNonce() const
{
    char time[17];
    std::snprintf(time, sizeof(time), "%016" PRIx64, static_cast<uint64_t>(ServerNowSeconds()));
    std::string hash = CHashCalculator(CHashCalculator::Algorithm::SHA256).GetHash(m_nonceSecret + ":" + time);
    return std::string(time) + hash.substr(0, 32);
}

int CHttpServer::CheckNonce(const std::string& nonce) const
{
    if (nonce.size() != 48 || nonce.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return 0;
    }
    std::string time = nonce.substr(0, 16);
    std::string hash = CHashCalculator(CHashCalculator::Algorithm::SHA256).GetHash(m_nonceSecret + ":" + time);
    if (!ServerSameText(hash.substr(0, 32), nonce.substr(16))) {
        return 0;
    }
    int64_t age = ServerNowSeconds() - static_cast<int64_t>(std::stoull(time, nullptr, 16));
    if (age < -5) {
        return 0;
    }
    return age > kServerNonceLifetimeS ? -1 : 1;
}

bool CHttpServer::CheckDigest(int socket, const std::string& method, const std::string& target,
                              const std::string& header)
{
    std::string realm;
    PasswordLookup lookup;
    {
        CScopedLock lock(m_lock);
        realm = m_realm;
        lookup = m_lookup;
    }
    std::string scheme;
    auto params = ParseAuthParams(CSimpleHttpParser(header).GetHeader("Authorization"), &scheme);
    bool stale = false;
    bool ok = false;
    if (lookup && EqualsNoCase(scheme, "Digest") && params["realm"] == realm && params["uri"] == target &&
        (params["qop"].empty() || params["qop"] == "auth")) {
        int nonce = CheckNonce(params["nonce"]);
        stale = nonce < 0;
        std::string password;
        if (nonce > 0 && lookup(params["username"], password)) {
            std::string expected = ExpectedDigestResponse(params, method, password);
            ok = !expected.empty() && ServerSameText(params["response"], expected);
        }
    }
    if (ok) {
        return true;
    }
    if (!scheme.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServer::CheckDigest"), 1,
                      "ERROR - Digest authentication of '%s' failed.\r\n", ServerLogText(params["username"]).c_str());
    }
    ServerSendError(socket, 401, "WWW-Authenticate: " + MakeDigestChallengeValue(realm, MakeNonce(), stale) + "\r\n");
    return false;
}
