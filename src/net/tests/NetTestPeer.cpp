#include "NetTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

CannedPeer::CannedPeer(Serve serve) : m_serve(std::move(serve))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return;
    }
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

CannedPeer::~CannedPeer()
{
    m_stop = true;
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& t : m_connections) {
        t.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
    }
}

void CannedPeer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) {
            continue;
        }
        ++m_accepted;
        std::lock_guard<std::mutex> lock(m_lock);
        m_connections.emplace_back([this, s] {
            m_serve(s);
            ::close(s);
        });
    }
}

bool WriteAll(int socket, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string ReadHead(int socket, int timeoutMs)
{
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        char c;
        if (::recv(socket, &c, 1, 0) != 1) {
            return {};
        }
        head += c;
    }
    return head;
}

}  // namespace nettest
