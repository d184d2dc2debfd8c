#include "net/Sock.h"

#include "core/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <thread>

namespace sock {

namespace {

bool SockWouldBlock(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

bool SockSetNonBlocking(int socket)
{
    int fl = ::fcntl(socket, F_GETFL, 0);
    return fl >= 0 && ::fcntl(socket, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Waits for readability in slices of at most 1 s, asking the stop test between them.
// 1 ready, 0 time-out or stop, -1 error.
int SockWaitReadable(int socket, Clock::time_point deadline, const StopTest& stop)
{
    for (;;) {
        if (stop && stop()) {
            return 0;
        }
        // The stop is looked at every tenth of a second: a thread asked to stop (the program's end) leaves its
        // read at once.
        int left = MsLeft(deadline);
        int r = Poll(socket, POLLIN, std::min(left, 100));
        if (r != 0 || left <= 100) {
            return r;
        }
    }
}

}  // namespace

Clock::time_point Deadline(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(std::clamp(timeoutMs, 0, kMaxTimeoutMs));
}

int CDeadline::Cap(int idleMs) const
{
    return std::clamp(idleMs, 0, MsLeft());
}

int MsLeft(Clock::time_point deadline)
{
    // Rounded up, so that a wait of what is left never ends before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int Poll(int socket, short events, int timeoutMs)
{
    auto deadline = Deadline(timeoutMs);
    for (;;) {
        pollfd p{socket, events, 0};
        int r = ::poll(&p, 1, MsLeft(deadline));
        if (r > 0) {
            return 1;
        }
        if (r == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int Connect(const std::string& host, int port, int timeoutMs)
{
    if (port <= 0 || port >= 65535 || host.empty()) {
        return kInvalidSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("sock::Connect"), 1, "ERROR - Cannot resolve '%s'.\r\n", host.c_str());
        return kInvalidSocket;
    }
    auto deadline = Deadline(timeoutMs);
    int result = kInvalidSocket;
    for (addrinfo* ai = list; ai != nullptr && result == kInvalidSocket; ai = ai->ai_next) {
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            continue;
        }
        if (!SockSetNonBlocking(s)) {
            ::close(s);
            break;
        }
        int r = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            if (Poll(s, POLLOUT, MsLeft(deadline)) == 1) {
                int err = 0;
                socklen_t len = sizeof(err);
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                    r = 0;
                }
            }
        }
        if (r == 0) {
            int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            result = s;
        } else {
            ::close(s);
        }
    }
    ::freeaddrinfo(list);
    return result;
}

void Close(int& socket)
{
    if (socket >= 0) {
        ::close(socket);
    }
    socket = kInvalidSocket;
}

int SendAll(int socket, const void* data, int length, int flags, int timeoutMs)
{
    if (socket < 0 || length < 0 || (data == nullptr && length > 0)) {
        return -1;
    }
    auto deadline = Deadline(timeoutMs);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        ssize_t n = ::send(socket, p + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && !SockWouldBlock(errno)) {
            WriteLogLevel(ZEM_LOG_SITE("sock::SendAll"), 1, "err: %d\n", errno);
            return -1;
        }
        int left = MsLeft(deadline);
        if (left <= 0) {
            break;
        }
        // Waits for room at most 100 ms at a time.
        Poll(socket, POLLOUT, std::min(left, 100));
    }
    return sent;
}

int Recv(int socket, void* buffer, int length, int flags, int timeoutMs)
{
    if (socket < 0 || buffer == nullptr || length <= 0) {
        return -1;
    }
    int w = Poll(socket, POLLIN, std::clamp(timeoutMs, 0, kMaxTimeoutMs));
    if (w <= 0) {
        return w;
    }
    for (;;) {
        ssize_t n = ::recv(socket, buffer, static_cast<size_t>(length), flags | MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return SockWouldBlock(errno) ? 0 : -1;
    }
}

int RecvCancellable(int socket, void* buffer, int size, int flags, int timeoutMs, const StopTest& stop)
{
    if (socket < 0 || buffer == nullptr || size <= 0) {
        return -1;
    }
    auto deadline = Deadline(timeoutMs);
    for (;;) {
        int w = SockWaitReadable(socket, deadline, stop);
        if (w <= 0) {
            return w;
        }
        ssize_t n = ::recv(socket, buffer, static_cast<size_t>(size), flags | MSG_DONTWAIT);
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0 || !SockWouldBlock(errno)) {
            return -1;
        }
    }
}

int RecvAllCancellable(int socket, void* buffer, int length, int flags, int timeoutMs, const StopTest& stop)
{
    if (socket < 0 || length < 0 || (buffer == nullptr && length > 0)) {
        return -1;
    }
    auto deadline = Deadline(timeoutMs);
    char* p = static_cast<char*>(buffer);
    const bool peek = (flags & MSG_PEEK) != 0;
    int got = 0;
    while (got < length) {
        int w = SockWaitReadable(socket, deadline, stop);
        if (w < 0) {
            return -1;
        }
        if (w == 0) {
            break;
        }
        // A peek always looks from the start of what is queued.
        int from = peek ? 0 : got;
        ssize_t n = ::recv(socket, p + from, static_cast<size_t>(length - from), flags | MSG_DONTWAIT);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (SockWouldBlock(errno)) {
                continue;
            }
            return -1;
        }
        got = from + static_cast<int>(n);
        if (peek && got < length) {
            // The queued bytes stay readable: look again after more may have come.
            if (MsLeft(deadline) <= 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return got;
}

bool IsPeerClosed(int socket)
{
    if (socket < 0) {
        return true;
    }
    pollfd entry{socket, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int ReadHeadWith(const PeekFn& peek, const ReadFn& read, std::string& header, const CDeadline& deadline,
                 int maxHead, const StopTest& stop)
{
    header.clear();
    if (maxHead <= 4) {
        return 0;
    }
    std::string look(static_cast<size_t>(maxHead), '\0');
    bool wait = false;
    for (;;) {
        if (wait) {
            // What is queued stays readable: look again once more may have come.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, deadline.MsLeft())));
        }
        wait = true;
        if (stop && stop()) {
            return 0;
        }
        int n = peek(look.data(), maxHead, deadline.MsLeft());
        if (n <= 0) {
            return 0;
        }
        const size_t blank = LeadingEmptyLines(std::string_view(look.data(), static_cast<size_t>(n)));
        if (blank > 0) {
            // A line end left by the body before (or a stray empty line): taken, and the head looked for after it.
            const int taken = static_cast<int>(blank);
            if (read(look.data(), taken, std::max(deadline.MsLeft(), 1000)) != taken) {
                return 0;
            }
            wait = false;
            continue;
        }
        size_t end = FindHeadEnd(std::string_view(look.data(), static_cast<size_t>(n)));
        if (end != std::string_view::npos) {
            int length = static_cast<int>(end);
            header.resize(end);
            // The bytes are queued already: the read takes them at once.
            if (read(header.data(), length, std::max(deadline.MsLeft(), 1000)) != length) {
                header.clear();
                return 0;
            }
            return length;
        }
        if (n >= maxHead) {
            WriteLogLevel(ZEM_LOG_SITE("sock::RecvHeader"), 1, "ERROR - Header longer than %d bytes.\r\n", n);
            return -1;
        }
        if (deadline.Passed()) {
            return 0;
        }
    }
}

int RecvHeader(int socket, std::string& header, const CDeadline& deadline, const StopTest& stop)
{
    header.clear();
    if (socket < 0) {
        return 0;
    }
    auto peek = [&](char* buf, int size, int ms) { return RecvCancellable(socket, buf, size, MSG_PEEK, ms, stop); };
    auto read = [&](char* buf, int len, int ms) { return RecvAllCancellable(socket, buf, len, 0, ms, stop); };
    return ReadHeadWith(peek, read, header, deadline, kMaxPeekHeader, stop);
}

int RecvHeader(int socket, std::string& header, int timeoutS, const StopTest& stop)
{
    return RecvHeader(socket, header, CDeadline(std::clamp(timeoutS, 0, kMaxTimeoutMs / 1000) * 1000), stop);
}

bool IsLoopbackName(const std::string& text)
{
    return text == "127.0.0.1" || strcasecmp(text.c_str(), "localhost") == 0;
}

namespace {

// Every IPv4 adapter address; false when the adapters cannot be listed.
bool SockAdapterAddresses(std::vector<std::string>& out, bool withLoopback)
{
    out.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("sock::ListAdapterAddresses"), 1,
                      "ERROR - Cannot list the network adapters (errno %d).\r\n", errno);
        return false;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        bool loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        if (loopback && !withLoopback) {
            continue;
        }
        out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return true;
}

}  // namespace

bool ListAdapterAddresses(std::vector<std::string>& addresses)
{
    return SockAdapterAddresses(addresses, false);
}

bool IsLocalAddress(const std::string& address)
{
    std::vector<std::string> all;
    if (!SockAdapterAddresses(all, true)) {
        return false;
    }
    return std::find(all.begin(), all.end(), address) != all.end();
}

bool GetLocalAddressFor(std::string& address, const std::string& peer)
{
    std::vector<std::string> all;
    if (!SockAdapterAddresses(all, false) || all.empty()) {
        return false;
    }
    in_addr peerAddr{};
    if (IsLoopbackName(peer) || ::inet_pton(AF_INET, peer.c_str(), &peerAddr) != 1) {
        address = all.front();
        return true;
    }
    const uint32_t want = ntohl(peerAddr.s_addr);
    int bestOctets = -1;
    const std::string* best = &all.front();
    for (const auto& candidate : all) {
        in_addr a{};
        if (::inet_pton(AF_INET, candidate.c_str(), &a) != 1) {
            continue;
        }
        uint32_t have = ntohl(a.s_addr);
        int octets = 0;
        while (octets < 4 && ((have >> (24 - 8 * octets)) & 0xff) == ((want >> (24 - 8 * octets)) & 0xff)) {
            ++octets;
        }
        if (octets > bestOctets) {
            bestOctets = octets;
            best = &candidate;
        }
    }
    address = *best;
    return true;
}

}  // namespace sock

int IsDottedAddress(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }) ? 1
                                                                                                              : 0;
}
