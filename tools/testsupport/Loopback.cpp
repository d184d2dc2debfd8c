#include "Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zemtest {

int ListenOnLoopback(int& port, int backlog)
{
    port = 0;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

int ConnectFrom(const std::string& source, int port, int timeoutMs)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(s);
        return -1;
    }
    if (timeoutMs < 0) {
        if (::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    // Without blocking, so that a server whose queue is full (its peer's handshake dropped and sent again) does not
    // hold the caller beyond its time.
    const int flags = ::fcntl(s, F_GETFL);
    int error = 0;
    socklen_t length = sizeof(error);
    pollfd p{s, POLLOUT, 0};
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0 ||
        (::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0 &&
         (errno != EINPROGRESS || ::poll(&p, 1, timeoutMs) != 1 ||
          ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)) ||
        ::fcntl(s, F_SETFL, flags) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace zemtest
