#include "ReplayServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kListPath = "/data/getentitylistex.cgi";
constexpr size_t kMaxHead = 65536;

bool ReplaySendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The request head and the body its Content-Length announces; false when the client went first.
bool ReplayReadRequest(int fd, std::string& request)
{
    char piece[4096];
    size_t headEnd = std::string::npos;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n <= 0 || request.size() > kMaxHead) {
            return false;
        }
        request.append(piece, static_cast<size_t>(n));
    }
    std::string head = request.substr(0, headEnd);
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t body = 0;
    const size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) {
        body = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    while (request.size() < headEnd + 4 + body) {
        const ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n <= 0) {
            return false;
        }
        request.append(piece, static_cast<size_t>(n));
    }
    return true;
}

// Waits until the client has read everything and closed its side (so the time the client measures includes
// the transfer and nothing of ours after it).
void ReplayDrain(int fd)
{
    shutdown(fd, SHUT_WR);
    char piece[4096];
    pollfd waiting{fd, POLLIN, 0};
    while (poll(&waiting, 1, 10000) > 0 && recv(fd, piece, sizeof piece, 0) > 0) {
    }
}

}  // namespace

CReplayServer::~CReplayServer()
{
    Stop();
}

bool CReplayServer::Start(int fixturePort)
{
    m_fixturePort = fixturePort;
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 16) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void CReplayServer::Stop()
{
    if (m_listen < 0) {
        return;
    }
    m_stopping = true;
    shutdown(m_listen, SHUT_RDWR);
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    close(m_listen);
    m_listen = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(m_lock);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

std::shared_ptr<const std::string> CReplayServer::Recorded()
{
    std::lock_guard guard(m_lock);
    return m_recorded ? m_recorded : std::make_shared<const std::string>();
}

void CReplayServer::AcceptLoop()
{
    while (!m_stopping) {
        const int client = accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            if (m_stopping) {
                return;
            }
            continue;
        }
        std::lock_guard guard(m_lock);
        m_workers.emplace_back([this, client] { Serve(client); });
    }
}

std::vector<double> CReplayServer::ListServeCpu()
{
    std::lock_guard guard(m_lock);
    return m_listServeCpu;
}

namespace {

double ReplayThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

void CReplayServer::Serve(int client)
{
    const double cpu = ReplayThreadCpuSeconds();
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string request;
    if (ReplayReadRequest(client, request)) {
        const size_t lineEnd = request.find("\r\n");
        const std::string line = request.substr(0, lineEnd);
        const bool list = line.find(kListPath) != std::string::npos;
        const bool whole = line.rfind("GET /whole ", 0) == 0;
        const std::shared_ptr<const std::string> answer = Recorded();
        const std::string& recorded = *answer;
        if ((list || whole) && !recorded.empty()) {
            std::string head;
            if (whole) {
                head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       std::to_string(recorded.size()) + "\r\nConnection: close\r\n\r\n";
            }
            if (ReplaySendAll(client, head.data(), head.size()) &&
                ReplaySendAll(client, recorded.data(), recorded.size())) {
                ReplayDrain(client);
            }
            if (list) {
                std::lock_guard guard(m_lock);
                m_listServeCpu.push_back(ReplayThreadCpuSeconds() - cpu);
            }
        } else if (!whole) {
            Relay(client, request, list);
        }
    }
    close(client);
}

// Passes the request on to the fixture and its answer back until either side closes.
void CReplayServer::Relay(int client, const std::string& request, bool record)
{
    const int fixture = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_fixturePort));
    if (fixture < 0 || connect(fixture, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !ReplaySendAll(fixture, request.data(), request.size())) {
        if (fixture >= 0) {
            close(fixture);
        }
        return;
    }
    std::string answer;
    char piece[65536];
    for (;;) {
        pollfd both[2] = {{fixture, POLLIN, 0}, {client, POLLIN, 0}};
        if (poll(both, 2, 60000) <= 0) {
            break;
        }
        if (both[0].revents != 0) {
            const ssize_t n = recv(fixture, piece, sizeof piece, 0);
            if (n <= 0 || !ReplaySendAll(client, piece, static_cast<size_t>(n))) {
                break;
            }
            if (record) {
                answer.append(piece, static_cast<size_t>(n));
            }
        }
        if (both[1].revents != 0) {
            const ssize_t n = recv(client, piece, sizeof piece, 0);
            if (n <= 0 || !ReplaySendAll(fixture, piece, static_cast<size_t>(n))) {
                break;
            }
        }
    }
    close(fixture);
    // Whole only when it ends on the list's closing 204.
    const size_t last = answer.rfind("HTTP/1.1 ");
    if (record && last != std::string::npos && answer.compare(last, 12, "HTTP/1.1 204") == 0) {
        std::lock_guard guard(m_lock);
        if (!m_recorded) {
            m_recorded = std::make_shared<const std::string>(std::move(answer));
        }
    }
}
