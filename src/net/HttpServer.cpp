#include "net/HttpServer.h"

#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "net/HttpDigest.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int64_t kServerNonceLifetimeS = 300;

// The socket this worker last wrote a reply on: a handler that throws after its reply gets no second one.
thread_local int t_repliedSocket = -1;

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

std::string ServerReplyText(const std::string& status, const std::string& contentType, const std::string& body,
                            const std::string& extraHeaders = std::string())
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

void ServerSendError(int socket, int code, const std::string& extraHeaders = std::string())
{
    CCgiResult result(code);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText(), extraHeaders);
}

// What a text takes beyond its own object.
template <typename Text>
size_t ServerHeapBytes(const Text& text)
{
    static const size_t inside = Text().capacity();
    return text.capacity() > inside ? text.capacity() + 1 : 0;
}

// Lets a text's memory go (assigning an empty text would keep it for the next bytes).
template <typename Text>
void ServerFree(Text& text)
{
    Text().swap(text);
}

constexpr size_t kServerPage = 4096;

size_t ServerPages(size_t bytes)
{
    return (std::max<size_t>(bytes, 1) + kServerPage - 1) / kServerPage * kServerPage;
}

// The mappings that held bytes of requests not yet whole, kept for the next ones: a siege writes into pages it
// has already touched, and what is kept goes back to the system when the server says so.
class CServerPagePool {
public:
    static CServerPagePool& Get()
    {
        // Never destroyed: a server may let its requests go while the program ends.
        static CServerPagePool* pool = new CServerPagePool;
        return *pool;
    }

    // A mapping of `size` bytes (a multiple of the page): a kept one fitted to the size when there is one.
    char* Take(size_t size)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_kept.empty()) {
                auto it = FitLocked(size);
                const size_t keptSize = it->first;
                char* data = it->second;
                m_kept.erase(it);
                m_keptBytes -= keptSize;
                if (keptSize == size) {
                    return data;
                }
                void* moved = ::mremap(data, keptSize, size, keptSize > size ? 0 : MREMAP_MAYMOVE);
                if (moved != MAP_FAILED) {
                    return static_cast<char*>(moved);
                }
                ::munmap(data, keptSize);
            }
        }
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return static_cast<char*>(data);
    }

    void Put(char* data, size_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_kept.emplace(size, data);
        m_keptBytes += size;
    }

    size_t GetKeptBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_keptBytes;
    }

    // What a mapping of `size` bytes adds to the bytes mapped: nothing when a kept one is as large.
    size_t GetFreshBytes(size_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_kept.empty()) {
            return size;
        }
        const size_t fit = FitLocked(size)->first;
        return fit >= size ? 0 : size - fit;
    }

    // Unmaps kept mappings, the largest first, until at most `keep` bytes are kept; the one a mapping of `spare`
    // bytes would be made from stays (none when `spare` is 0).
    void GiveBack(size_t keep, size_t spare = 0)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto spared = spare > 0 && !m_kept.empty() ? FitLocked(spare) : m_kept.end();
        for (auto it = m_kept.end(); m_keptBytes > keep && it != m_kept.begin();) {
            --it;
            if (it == spared) {
                continue;
            }
            ::munmap(it->second, it->first);
            m_keptBytes -= it->first;
            it = m_kept.erase(it);
        }
    }

private:
    // The kept mapping of the same size, else the smallest larger one, else the largest (there is one).
    std::multimap<size_t, char*>::iterator FitLocked(size_t size)
    {
        auto it = m_kept.lower_bound(size);
        return it != m_kept.end() ? it : std::prev(it);
    }

    std::mutex m_lock;
    std::multimap<size_t, char*> m_kept;  // by size
    size_t m_keptBytes = 0;
};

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
    }
    for (auto& reading : m_reading) {
        left.push_back(std::move(reading.conn));
    }
    m_reading.clear();
    m_held = 0;
    KeepPages();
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
    const std::string reply = ServerReplyText(status, contentType, body, extraHeaders);
    int length = static_cast<int>(reply.size());
    t_repliedSocket = socket;
    return sock::SendAll(socket, reply.data(), length, 0, 10000) == length;
}

bool CHttpServer::CServerThread::DoJob()
{
    m_owner.AcceptOne();
    return true;
}

int CHttpServer::GetServingCount()
{
    CScopedLock lock(m_lock);
    return m_serving;
}

size_t CHttpServer::GetQueuedCount()
{
    CScopedLock lock(m_lock);
    return m_pending.size();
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
    // The listening socket and every connection whose request is not yet whole or whose refusal is being written.
    // While as many requests are incomplete as the server keeps with those it spares, new connections wait in the
    // system's queue (with what they send) rather than be taken and given up before they could send it: the pass then
    // wakes when the next grace ends, so that one which sent nothing in it makes room at once.
    const bool listening = CountIncomplete() < kMaxWaiting + kMaxGraced && Clock::now() >= m_acceptPausedUntil;
    std::vector<pollfd> polled;
    polled.reserve(m_reading.size() + 1);
    polled.push_back(pollfd{listening ? m_listen : -1, POLLIN, 0});
    for (const Reading& reading : m_reading) {
        const bool writing = reading.phase == Reading::Phase::Closing && !reading.shut;
        polled.push_back(pollfd{reading.conn.socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
    }
    if (::poll(polled.data(), polled.size(), PollTimeoutMs(listening, Clock::now())) < 0) {
        return;
    }
    const auto now = Clock::now();
    // A pass reads a bounded number of bytes in all, heads first, so that fast senders of bodies do not keep the
    // others' requests waiting for the next pass; the next pass begins where this one ran out.
    m_passBytes = kPassBytes;
    const size_t count = m_reading.size();
    size_t resume = 0;
    for (const bool heads : {true, false}) {
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (m_nextRead + k) % count;
            Reading& reading = m_reading[i];
            const bool head = reading.phase == Reading::Phase::FirstByte || reading.phase == Reading::Phase::Head;
            if (polled[i + 1].revents == 0 || head != heads) {
                continue;
            }
            if (m_passBytes == 0) {
                resume = resume == 0 ? i + 1 : resume;
            } else if (reading.phase == Reading::Phase::Closing) {
                WriteAndDrain(reading);
            } else {
                ReadSome(reading, now, heads);
            }
        }
    }
    m_nextRead = resume > 0 ? resume - 1 : 0;
    for (Reading& reading : m_reading) {
        CheckTime(reading, now);
    }
    // Whole requests go to the workers and finished connections are closed; the others stay, oldest first.
    if (std::any_of(m_reading.begin(), m_reading.end(), [](const Reading& r) {
            return r.phase == Reading::Phase::Whole || r.phase == Reading::Phase::Gone;
        })) {
        std::deque<Reading> still;
        for (Reading& reading : m_reading) {
            if (reading.phase == Reading::Phase::Whole && !Dispatch(reading.conn)) {
                Refuse(reading, 503, now);
            }
            if (reading.phase == Reading::Phase::Gone) {
                Release(reading.conn);
            } else if (reading.phase != Reading::Phase::Whole) {
                still.push_back(std::move(reading));
            }
        }
        m_reading.swap(still);
    }
    m_held = 0;
    for (const Reading& reading : m_reading) {
        m_held += reading.counted;
    }
    if (polled[0].revents != 0) {
        AcceptNew(now);
    }
    // A run of refusals ends once accepts have worked a while, whether or not more connections come.
    if (m_acceptedSinceRefusal && m_acceptLog.IsFailing()) {
        TellAcceptsWork();
    }
    Trim(now);
}

void CHttpServer::TellAcceptsWork()
{
    m_acceptLog.TellSucceeded(ZEM_LOG_SITE("CHttpServer::AcceptOne"), "Connections are taken again.\r\n");
}

size_t CHttpServer::CountIncomplete() const
{
    return static_cast<size_t>(std::count_if(m_reading.begin(), m_reading.end(), [](const Reading& r) {
        return r.phase != Reading::Phase::Closing && r.phase != Reading::Phase::Gone;
    }));
}

int CHttpServer::PollTimeoutMs(bool listening, Clock::time_point now) const
{
    // Deadlines are looked at every tenth of a second; a full server wakes when a grace ends, to take those waiting in
    // place of the connections that sent nothing in it: every hundredth of a second at most, so that a flood's graces,
    // ending one after the other, are dealt with a batch a pass.
    int timeoutMs = 100;
    if (!listening) {
        const auto grace = std::chrono::milliseconds(kFirstByteGraceMs);
        for (const Reading& reading : m_reading) {
            if (reading.phase == Reading::Phase::FirstByte) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(reading.made + grace - now).count();
                timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 10, timeoutMs));
            }
        }
    }
    if (now < m_acceptPausedUntil) {
        // Out of descriptors: the queue is looked at again when the pause ends.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_acceptPausedUntil - now).count();
        timeoutMs = static_cast<int>(std::min<int64_t>(std::max<int64_t>(left, 1), timeoutMs));
    }
    return timeoutMs;
}

void CHttpServer::AcceptNew(Clock::time_point now)
{
    // Takes what the system's queue holds, a bounded number a pass, up to the bound of incomplete requests with those
    // spared.
    size_t incomplete = CountIncomplete();
    for (int n = 0; n < kMaxTakenPerPass && incomplete < kMaxWaiting + kMaxGraced && !m_stopping; ++n) {
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        int s = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s < 0) {
            const int error = errno;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // The connection stays queued until descriptors are free again.
                m_acceptPausedUntil = now + std::chrono::milliseconds(kAcceptPauseMs);
                m_acceptedSinceRefusal = false;
                m_acceptLog.TellFailed(ZEM_LOG_SITE("CHttpServer::AcceptOne"),
                                       std::string("Can't take a connection: ") + std::strerror(error) + ".\r\n");
            }
            return;
        }
        m_acceptedSinceRefusal = true;
        TellAcceptsWork();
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
        Reading reading;
        reading.conn = Connection{s, text, ntohs(peer.sin_port), now, {}, {}};
        // The peer connected when the system made the connection, before it waited in the queue: the system's
        // count of the time since (nothing has been sent on it yet).
        tcp_info info{};
        socklen_t infoLength = sizeof(info);
        reading.made = now;
        if (::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
            infoLength >= offsetof(tcp_info, tcpi_last_data_sent) + sizeof(info.tcpi_last_data_sent)) {
            reading.made -= std::chrono::milliseconds(info.tcpi_last_data_sent);
        }
        reading.deadline = reading.made + std::chrono::milliseconds(m_firstByteTimeoutMs);
        m_reading.push_back(std::move(reading));
        ++incomplete;
    }
}

void CHttpServer::ReadSome(Reading& reading, Clock::time_point now, bool headOnly)
{
    if (reading.phase == Reading::Phase::FirstByte) {
        // Head and body within one deadline from the first byte.
        reading.phase = Reading::Phase::Head;
        reading.deadline = now + std::chrono::milliseconds(m_requestTimeoutMs);
    }
    const Connection& conn = reading.conn;
    constexpr size_t kHeadLimit = static_cast<size_t>(sock::kMaxPeekHeader);
    char piece[65536];
    // A bounded number of reads a pass, so that one fast sender does not keep the others waiting.
    for (int round = 0; round < 32; ++round) {
        const bool head = reading.phase == Reading::Phase::Head;
        if (!head && (headOnly || reading.phase != Reading::Phase::Body)) {
            return;
        }
        size_t want = sizeof(piece);
        if (head) {
            // The head's bytes stay within its bound: what follows it comes with the next reads.
            want = kHeadLimit - reading.in.size();
        } else if (!reading.chunked) {
            want = std::min(want, static_cast<size_t>(reading.length) - reading.body.size());
        }
        want = std::min(want, m_passBytes);
        if (want == 0) {
            return;
        }
        const ssize_t n = ::recv(conn.socket, piece, want, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (n > 0) {
            m_passBytes -= static_cast<size_t>(n);
        }
        if (n <= 0) {
            // The peer went away before its request was whole: nobody to answer a silent head; a cut body is refused.
            if (head || n < 0) {
                reading.phase = Reading::Phase::Gone;
            } else {
                Refuse(reading, 400, now);
            }
            return;
        }
        if (!head) {
            TakeBody(reading, piece, static_cast<size_t>(n), now);
            continue;
        }
        if (!Grow(reading, reading.in, static_cast<size_t>(n), kHeadLimit, now)) {
            return;
        }
        reading.in.append(piece, static_cast<size_t>(n));
        // A line end left before the head, or a stray empty line, is passed over.
        reading.in.erase(0, sock::LeadingEmptyLines(reading.in));
        const size_t end = sock::FindHeadEnd(reading.in);
        if (end != std::string::npos && end <= static_cast<size_t>(sock::kMaxPeekHeader)) {
            // The head moves to a text of its own size; it is counted with the body.
            reading.conn.header.assign(reading.in.data(), end);
            std::string rest(reading.in.data() + end, reading.in.size() - end);
            ServerFree(reading.in);
            Recount(reading);
            StartBody(reading, std::move(rest), now);
        } else if (reading.in.size() >= static_cast<size_t>(sock::kMaxPeekHeader)) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                          "ERROR - Too long a request head from %s refused.\r\n", conn.peerAddress.c_str());
            Refuse(reading, 431, now);
            return;
        }
    }
}

void CHttpServer::StartBody(Reading& reading, std::string rest, Clock::time_point now)
{
    const Connection& conn = reading.conn;
    CSimpleHttpParser request(conn.header);
    if (request.GetMethod().empty()) {
        Refuse(reading, 400, now);
        return;
    }
    const int64_t length = request.GetContentLength();
    const int64_t maxBody = m_maxBody.load();
    if (length > maxBody) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                      "ERROR - Request body of %" PRId64 " bytes from %s refused.\r\n", length,
                      conn.peerAddress.c_str());
        Refuse(reading, 413, now);
        return;
    }
    if (request.IsChunked()) {
        if (!MakeRoom(&reading, CChunkedDecoder::kMaxLine, false, now)) {
            return;
        }
        reading.chunked.emplace(maxBody);
        reading.lastData = now;
        Recount(reading);
    } else if (length == -2) {
        Refuse(reading, 400, now);
        return;
    } else {
        reading.length = std::max<int64_t>(length, 0);
        // A body of known length within a time that grows with it from a short base, so that a byte now and then
        // cannot hold its place for the request's minute.
        reading.bodyDeadline =
            std::min(reading.deadline, now + std::chrono::milliseconds(sock::BodyTimeLimitMs(kBodyBaseMs, length)));
    }
    if (EqualsNoCase(request.GetHeader("Expect"), "100-continue")) {
        // A short write on a connection that has been sent nothing yet: it fits, or the peer reads nothing.
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] ssize_t sent = ::send(conn.socket, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    reading.phase = Reading::Phase::Body;
    TakeBody(reading, rest.data(), rest.size(), now);
}

void CHttpServer::TakeBody(Reading& reading, const char* data, size_t size, Clock::time_point now)
{
    HeldText& body = reading.body;
    const auto whole = [&] {
        // The request leaves the accepting thread: its body goes to the heap, its pages back to the system.
        reading.conn.body.assign(body.data(), body.size());
        ServerFree(body);
        reading.chunked.reset();
        Recount(reading);
        reading.phase = Reading::Phase::Whole;
    };
    if (!reading.chunked) {
        const size_t length = static_cast<size_t>(reading.length);
        const size_t take = std::min(size, length - body.size());
        if (!Grow(reading, body, take, length, now)) {
            return;
        }
        body.append(data, take);
        if (body.size() >= length) {
            whole();
        }
        return;
    }
    if (size > 0) {
        reading.lastData = now;
    }
    // Decoded apart, so that the body grows by its data only. What follows the body's end is not read as part of it.
    m_decoded.clear();
    const CChunkedDecoder::State state = reading.chunked->Feed(data, size, m_decoded);
    if (state == CChunkedDecoder::State::Error) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", reading.conn.peerAddress.c_str()), 1,
                      "ERROR - Bad chunked request body from %s, or larger than %" PRId64 " bytes, refused.\r\n",
                      reading.conn.peerAddress.c_str(), m_maxBody.load());
        Refuse(reading, 400, now);
        return;
    }
    if (!Grow(reading, body, m_decoded.size(), static_cast<size_t>(std::max<int64_t>(m_maxBody.load(), 0)), now)) {
        return;
    }
    body.append(m_decoded);
    if (state == CChunkedDecoder::State::Done) {
        whole();
    }
}

size_t CHttpServer::Reading::Held() const
{
    // An open chunked body may hold a line of its framing.
    return ServerHeapBytes(in) + ServerHeapBytes(body) + ServerHeapBytes(conn.header) + ServerHeapBytes(conn.body) +
           (chunked ? CChunkedDecoder::kMaxLine : 0);
}

char* CHttpServer::PageAllocator::allocate(size_t size)
{
    return CServerPagePool::Get().Take(ServerPages(size));
}

void CHttpServer::PageAllocator::deallocate(char* data, size_t size)
{
    CServerPagePool::Get().Put(data, ServerPages(size));
}

void CHttpServer::KeepPages()
{
    // Once the requests hold little, so does the pool.
    CServerPagePool::Get().GiveBack(std::min(kMaxWaitingBytes - std::min(m_held, kMaxWaitingBytes), m_held));
}

void CHttpServer::Recount(Reading& reading)
{
    const size_t held = reading.Held();
    m_held = m_held - reading.counted + held;
    reading.counted = held;
}

bool CHttpServer::Grow(Reading& reading, HeldText& buffer, size_t more, size_t limit, Clock::time_point now)
{
    const size_t need = buffer.size() + more;
    if (need <= buffer.capacity()) {
        return true;
    }
    // Doubling keeps the copies few, and powers of two pages let a freed mapping fit the next request; a body of
    // known length gets no more room than the power of two its length (and the text's closing zero) needs.
    size_t bytes = kServerPage;
    while (bytes < std::max(need + 1, std::min(limit + 1, 2 * (buffer.capacity() + 1)))) {
        bytes *= 2;
    }
    const size_t capacity = bytes - 1;
    if (!MakeRoom(&reading, bytes, true, now)) {
        return false;
    }
    {
        HeldText grown;
        grown.reserve(capacity);
        grown.append(buffer);
        buffer.swap(grown);
    }
    Recount(reading);
    return true;
}

bool CHttpServer::MakeRoom(Reading* asking, size_t bytes, bool pages, Clock::time_point now)
{
    const auto holding = [](const Reading& r) {
        return r.counted > 0 && (r.phase == Reading::Phase::Head || r.phase == Reading::Phase::Body);
    };
    CServerPagePool& pool = CServerPagePool::Get();
    for (;;) {
        // What requests hold and the pages kept for them stay within the bound together.
        const size_t fresh = pages ? pool.GetFreshBytes(bytes) : bytes;
        const size_t kept = pool.GetKeptBytes();
        if (m_held + kept + fresh <= kMaxWaitingBytes) {
            return true;
        }
        // Kept pages the new bytes will not be made from go first.
        pool.GiveBack(kMaxWaitingBytes - std::min(kMaxWaitingBytes, m_held + fresh), pages ? bytes : 0);
        if (pool.GetKeptBytes() < kept) {
            continue;
        }
        // Then of the address holding the most bytes, its largest request.
        std::map<std::string, size_t> byAddress;
        for (const Reading& r : m_reading) {
            if (holding(r)) {
                byAddress[r.conn.peerAddress] += r.counted;
            }
        }
        const auto most = std::max_element(byAddress.begin(), byAddress.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        Reading* victim = nullptr;
        for (Reading& r : m_reading) {
            if (most != byAddress.end() && holding(r) && r.conn.peerAddress == most->first &&
                (victim == nullptr || r.counted > victim->counted)) {
                victim = &r;
            }
        }
        if (victim == nullptr) {
            // Nothing else to give up: the request that asked cannot grow.
            victim = asking;
        }
        if (victim == nullptr) {
            return false;
        }
        GiveUp(*victim, now);
        if (victim == asking) {
            return false;
        }
    }
}

void CHttpServer::GiveUp(Reading& reading, Clock::time_point now)
{
    // A siege gives up connections many times a second: one line now and then, with the count.
    ++m_givenUp;
    if (m_givenUpLogged == Clock::time_point{} || now - m_givenUpLogged >= std::chrono::seconds(10)) {
        WriteLogLevel(ZEM_LOG_SITE("CHttpServer::AcceptOne"), 1,
                      "ERROR - Too many incomplete requests: %zu of them given up, those of the addresses holding "
                      "the most first (the last from %s).\r\n",
                      m_givenUp, reading.conn.peerAddress.c_str());
        m_givenUp = 0;
        m_givenUpLogged = now;
    }
    if (reading.phase == Reading::Phase::FirstByte) {
        // It asked nothing: closed without an answer.
        reading.phase = Reading::Phase::Gone;
        return;
    }
    Refuse(reading, 503, now);
}

void CHttpServer::CheckTime(Reading& reading, Clock::time_point now)
{
    const char* peer = reading.conn.peerAddress.c_str();
    switch (reading.phase) {
    case Reading::Phase::FirstByte:
        // Nothing asked: closed without an answer.
        if (now >= reading.deadline) {
            reading.phase = Reading::Phase::Gone;
        }
        break;
    case Reading::Phase::Head:
        if (now >= reading.deadline) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", peer), 1,
                          "ERROR - No complete request head from %s refused.\r\n", peer);
            Refuse(reading, 408, now);
        }
        break;
    case Reading::Phase::Body:
        if (now >= reading.deadline || (!reading.chunked && now >= reading.bodyDeadline)) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", peer), 1,
                          "ERROR - No complete request body from %s refused.\r\n", peer);
            Refuse(reading, 408, now);
        } else if (reading.chunked && now - reading.lastData >= std::chrono::milliseconds(kBodyTimeoutMs)) {
            WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", peer), 1,
                          "ERROR - Chunked request body from %s paused too long.\r\n", peer);
            Refuse(reading, 400, now);
        }
        break;
    case Reading::Phase::Closing:
        if (now >= reading.deadline) {
            reading.phase = Reading::Phase::Gone;
        }
        break;
    default:
        break;
    }
}

void CHttpServer::Refuse(Reading& reading, int code, Clock::time_point now)
{
    CCgiResult result(code);
    reading.out = ServerReplyText(result.GetStatusText(), "text/xml", result.GetXmlText());
    ServerFree(reading.in);
    ServerFree(reading.body);
    ServerFree(reading.conn.header);
    ServerFree(reading.conn.body);
    reading.chunked.reset();
    Recount(reading);
    reading.phase = Reading::Phase::Closing;
    // The answer and the drain take a second at most.
    reading.deadline = now + std::chrono::milliseconds(1000);
    WriteAndDrain(reading);
}

void CHttpServer::WriteAndDrain(Reading& reading)
{
    const int socket = reading.conn.socket;
    if (!reading.shut) {
        const ssize_t n = ::send(socket, reading.out.data(), reading.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            reading.phase = Reading::Phase::Gone;
            return;
        }
        reading.out.erase(0, n > 0 ? static_cast<size_t>(n) : 0);
        if (!reading.out.empty()) {
            return;
        }
        reading.shut = true;
        ::shutdown(socket, SHUT_WR);
    }
    // Closing with unread data would reset the connection and could lose the answer: what the peer still sends
    // is read and dropped until it closes, for a bounded while and amount.
    char sink[16384];
    for (;;) {
        // Within the pass's bytes; the rest in the next passes.
        if (m_passBytes == 0) {
            return;
        }
        const ssize_t n = ::recv(socket, sink, std::min(sizeof(sink), m_passBytes), MSG_DONTWAIT);
        if (n > 0) {
            m_passBytes -= static_cast<size_t>(n);
            reading.drained += static_cast<size_t>(n);
            if (reading.drained < (1u << 20)) {
                continue;
            }
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        reading.phase = Reading::Phase::Gone;
        return;
    }
}

void CHttpServer::Trim(Clock::time_point now)
{
    const auto incomplete = [](const Reading& r) {
        return r.phase != Reading::Phase::Closing && r.phase != Reading::Phase::Gone;
    };
    size_t count = CountIncomplete();
    // Incomplete requests per address, and for each reading its address's count (none once it is not incomplete):
    // a siege gives up many a pass, each found without looking the addresses up again.
    std::unordered_map<std::string, size_t> heldBy;
    heldBy.reserve(count > kMaxWaiting ? count : 0);
    std::vector<size_t*> heldWith(count > kMaxWaiting ? m_reading.size() : 0, nullptr);
    for (size_t i = 0; i < heldWith.size(); ++i) {
        if (incomplete(m_reading[i])) {
            heldWith[i] = &++heldBy[m_reading[i].conn.peerAddress];
        }
    }
    const auto grace = std::chrono::milliseconds(kFirstByteGraceMs);
    while (count > kMaxWaiting) {
        // The oldest connection of the address holding the most. Connections accepted in this pass have not had a
        // pass to send their request yet, and a new one waiting for its first byte that is its address's only
        // incomplete request is spared its grace from its connect: no more are taken while kMaxGraced are beyond the
        // bound (but in place of one whose grace is over), so that a prompt peer is not given up for the newer
        // connections of a siege from many addresses.
        size_t victim = m_reading.size();
        size_t most = 0;
        for (size_t i = 0; i < m_reading.size(); ++i) {
            const Reading& reading = m_reading[i];
            if (heldWith[i] == nullptr || reading.conn.accepted >= now ||
                (reading.phase == Reading::Phase::FirstByte && now - reading.made < grace && *heldWith[i] <= 1)) {
                continue;
            }
            if (*heldWith[i] > most) {
                most = *heldWith[i];
                victim = i;
            }
        }
        if (victim == m_reading.size()) {
            break;
        }
        --*heldWith[victim];
        heldWith[victim] = nullptr;
        --count;
        GiveUp(m_reading[victim], now);
    }
    // Reads grow no request beyond the bound of bytes; a request that could not be counted before is given up here.
    MakeRoom(nullptr, 0, false, now);
    // Refusals being written are bounded too: beyond the bound the oldest is closed at once.
    size_t closing = 0;
    for (const Reading& reading : m_reading) {
        closing += reading.phase == Reading::Phase::Closing ? 1 : 0;
    }
    for (Reading& reading : m_reading) {
        if (closing <= kMaxWaiting) {
            break;
        }
        if (reading.phase == Reading::Phase::Closing && reading.conn.accepted < now) {
            reading.phase = Reading::Phase::Gone;
            --closing;
        }
    }
    // What was given up here is closed now.
    if (std::any_of(m_reading.begin(), m_reading.end(),
                    [](const Reading& r) { return r.phase == Reading::Phase::Gone; })) {
        std::deque<Reading> still;
        for (Reading& reading : m_reading) {
            if (reading.phase == Reading::Phase::Gone) {
                m_held -= reading.counted;
                Release(reading.conn);
            } else {
                still.push_back(std::move(reading));
            }
        }
        m_reading.swap(still);
    }
    KeepPages();
}

bool CHttpServer::Dispatch(Connection& conn)
{
    bool busy = false;
    {
        CScopedLock lock(m_lock);
        // The last places are kept for an address that has nothing waiting and nothing being served.
        const bool known = m_peerServing.count(conn.peerAddress) != 0 ||
                           std::any_of(m_pending.begin(), m_pending.end(), [&](const Connection& waiting) {
                               return waiting.peerAddress == conn.peerAddress;
                           });
        busy = m_pending.size() >= (known ? kMaxPending - kReservedPending : kMaxPending);
        if (!busy) {
            m_pending.push_back(std::move(conn));
        }
    }
    if (busy) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::AcceptOne", conn.peerAddress.c_str()), 1,
                      "ERROR - Too many waiting requests; %s refused.\r\n", conn.peerAddress.c_str());
        return false;
    }
    if (m_pool.AddJob(&CHttpServer::ServeJob, this, nullptr, 0) != 1) {
        Connection dropped;
        {
            CScopedLock lock(m_lock);
            if (m_pending.empty()) {
                return true;
            }
            dropped = std::move(m_pending.back());
            m_pending.pop_back();
        }
        Release(dropped);
    }
    return true;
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
            conn = std::move(*next);
            m_pending.erase(next);
            ++m_serving;
            ++m_peerServing[conn.peerAddress];
        }
        ServeGuarded(conn);
        {
            CScopedLock lock(m_lock);
            --m_serving;
            auto it = m_peerServing.find(conn.peerAddress);
            if (it != m_peerServing.end() && --it->second <= 0) {
                m_peerServing.erase(it);
            }
        }
        Release(conn);
    }
}

void CHttpServer::ServeGuarded(const Connection& conn)
{
    // A handler that throws still gives the request's place and connection back; the peer is told unless it has
    // its reply already.
    const auto failed = [&](const char* what) {
        const bool replied = t_repliedSocket == conn.socket;
        WriteLogLevel(ZEM_PEER_LOG_SITE("CHttpServer::Serve", conn.peerAddress.c_str()), 1,
                      "ERROR - The handler of '%s' failed (%s)%s.\r\n",
                      ServerLogText(CSimpleHttpParser(conn.header).GetTarget()).c_str(), ServerLogText(what).c_str(),
                      replied ? "" : "; answered 500");
        if (!replied) {
            ServerSendError(conn.socket, 500);
        }
    };
    t_repliedSocket = -1;
    try {
        Serve(conn);
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown exception");
    }
}

void CHttpServer::Serve(const Connection& conn)
{
    CSimpleHttpParser request(conn.header);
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
    if (route.flag != 0 && !CheckDigest(conn.socket, request.GetMethod(), target, conn.header)) {
        return;
    }
    route.handler(conn.socket, conn.peerAddress, conn.peerPort, conn.header, category, cgi, query, conn.body,
                  context);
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
