#pragma once
// Plain TCP socket helpers over POSIX sockets and poll. Sockets are int descriptors (-1 = none);
// the caller closes what it gets with sock::Close (or close). No function raises SIGPIPE.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sock {

constexpr int kInvalidSocket = -1;

// Answers true when a wait should end early (a thread's stop flag, a cancel button ...).
using StopTest = std::function<bool()>;

// Longest wait the receive functions accept; longer time-outs are cut to it.
constexpr int kMaxTimeoutMs = 3600000;

// The time a body of `length` bytes may take in all: `idleMs`, the longest pause between its bytes, and a
// second more for every kMinBodyBytesPerSecond bytes, so that a large body on a slow link still arrives
// while a peer that sends a byte now and then cannot hold a reader for long. At most kMaxTimeoutMs.
constexpr int64_t kMinBodyBytesPerSecond = 16 * 1024;
inline int BodyTimeLimitMs(int idleMs, int64_t length)
{
    const int64_t ms = idleMs + (length > 0 ? length * 1000 / kMinBodyBytesPerSecond : 0);
    return static_cast<int>(ms < kMaxTimeoutMs ? ms : kMaxTimeoutMs);
}

// Waits that span several calls count down to a deadline.
using Clock = std::chrono::steady_clock;
// Now plus the time-out, cut to 0..kMaxTimeoutMs.
Clock::time_point Deadline(int timeoutMs);
// The milliseconds left until the deadline, rounded up; 0 once it has passed.
int MsLeft(Clock::time_point deadline);

// One deadline for a whole exchange (connect, request, head, body): every wait of the exchange is cut
// to what is left of it, so a peer that trickles bytes cannot stretch the exchange past the caller's
// time-out. Per-read idle time-outs stay beneath it (Cap).
class CDeadline {
public:
    explicit CDeadline(int timeoutMs) : m_end(Deadline(timeoutMs)) {}
    int MsLeft() const { return sock::MsLeft(m_end); }
    bool Passed() const { return MsLeft() <= 0; }
    // The wait of one read: the idle time-out, cut to what is left.
    int Cap(int idleMs) const;
    Clock::time_point When() const { return m_end; }

private:
    Clock::time_point m_end;
};

// A connected TCP socket, left non-blocking, or -1: at once for port 0 or 65535 and above (only
// 1..65534 are tried), for a host that does not resolve or when the socket cannot be made
// non-blocking; otherwise after the connect failed or did not complete within the time-out.
int Connect(const std::string& host, int port, int timeoutMs);

// Waits up to the time-out for poll events (POLLIN, POLLOUT) on the socket.
// 1 ready (a hang-up or error counts: the next call reports it), 0 time-out, -1 error.
int Poll(int socket, short events, int timeoutMs);

// Closes the socket when it is one; sets it to -1.
void Close(int& socket);

// Sends until every byte is gone, sleeping 100 ms whenever the send would block, and stops when
// the time-out has passed since the start. The count sent, or -1 after logging on a socket error.
int SendAll(int socket, const void* data, int length, int flags, int timeoutMs);
inline int SendAll(int socket, const void* data, int length, int timeoutMs)
{
    return SendAll(socket, data, length, 0, timeoutMs);
}

// Waits up to the time-out for data, then receives once (MSG_PEEK allowed).
// The count; 0 on time-out or when the peer closed; negative on error.
int Recv(int socket, void* buffer, int length, int flags, int timeoutMs);

// As Recv, with the wait cut into slices of at most 1 s and the stop test asked between them.
// More than 0: the count; -1 on error or a closed connection; 0 on time-out or stop.
int RecvCancellable(int socket, void* buffer, int size, int flags, int timeoutMs, const StopTest& stop);

// Reads exactly length bytes within the time-out (at most kMaxTimeoutMs). The count read, fewer on
// time-out, on stop or when the peer closed early; -1 on a receive error.
int RecvAllCancellable(int socket, void* buffer, int length, int flags, int timeoutMs, const StopTest& stop);
inline int RecvAll(int socket, void* buffer, int length, int flags, int timeoutMs)
{
    return RecvAllCancellable(socket, buffer, length, flags, timeoutMs, nullptr);
}

// Longest response or request head RecvHeader looks for, blank line included.
constexpr int kMaxPeekHeader = 4095;

// Peeks up to kMaxPeekHeader bytes until the blank line that ends a head has arrived (looking again
// every 10 ms until the time-out, which bounds the whole head), then reads exactly the head, blank
// line included, into `header`. The head's length; 0 on time-out, error or stop; -1 for a head longer
// than the limit.
int RecvHeader(int socket, std::string& header, int timeoutS, const StopTest& stop = nullptr);
int RecvHeader(int socket, std::string& header, const CDeadline& deadline, const StopTest& stop = nullptr);

// The length of the head at the start of the data, up to and including the first empty line (lines
// end in LF, with or without CR before it); npos while it is incomplete.
// (Inline: the message parser uses it too, in builds without the socket code.)
inline size_t FindHeadEnd(std::string_view data)
{
    for (size_t i = data.find('\n'); i != std::string_view::npos; i = data.find('\n', i + 1)) {
        size_t next = i + 1;
        if (next < data.size() && data[next] == '\r') {
            ++next;
        }
        if (next < data.size() && data[next] == '\n') {
            return next + 1;
        }
    }
    return std::string_view::npos;
}

// The length of the empty lines (CR LF or LF alone) at the start of the data: what a reader of heads
// passes over, as a CR LF may end the body before the next head of a stream.
inline size_t LeadingEmptyLines(std::string_view data)
{
    size_t at = 0;
    for (;;) {
        if (data.compare(at, 1, "\n") == 0) {
            at += 1;
        } else if (data.compare(at, 2, "\r\n") == 0) {
            at += 2;
        } else {
            return at;
        }
    }
}

// Peeks into buf (up to size bytes, from the start of what is queued): count, <= 0 when nothing.
using PeekFn = std::function<int(char* buf, int size, int timeoutMs)>;
// Reads exactly len bytes: the count.
using ReadFn = std::function<int(char* buf, int len, int timeoutMs)>;
// The head-reading rule shared by plain and TLS connections (see RecvHeader): up to maxHead bytes,
// within the deadline. Empty lines before the head are taken from the connection and dropped.
int ReadHeadWith(const PeekFn& peek, const ReadFn& read, std::string& header, const CDeadline& deadline,
                 int maxHead, const StopTest& stop);

// True for exactly "127.0.0.1", or "localhost" in any letter case.
bool IsLoopbackName(const std::string& text);

// True when the IPv4 address is one of this computer's adapter addresses (loopback included).
// False, with a log line, when the adapters cannot be listed.
bool IsLocalAddress(const std::string& address);

// Replaces `address` with this computer's adapter address (loopback left out) that shares the
// most leading octets with `peer`; for a loopback peer the first adapter. Unchanged when there is
// no adapter. True when it was replaced.
bool GetLocalAddressFor(std::string& address, const std::string& peer);

// The IPv4 addresses of this computer's adapters, loopback left out, in the system's order.
bool ListAdapterAddresses(std::vector<std::string>& addresses);

}  // namespace sock

// 1 when the text is only digits and dots (an empty text counts), else 0.
int IsDottedAddress(const std::string& text);
