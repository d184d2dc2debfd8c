#pragma once
// A TCP peer on 127.0.0.1 for replies no real server sends: it runs a function on every connection
// it accepts, each on a thread of its own.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class CannedPeer {
public:
    using Serve = std::function<void(int socket)>;
    explicit CannedPeer(Serve serve);
    // Stops accepting and waits for the connection functions to return.
    ~CannedPeer();
    CannedPeer(const CannedPeer&) = delete;
    CannedPeer& operator=(const CannedPeer&) = delete;

    int Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    // True once the test ends: long-running connection functions should return.
    bool Stopping() const { return m_stop.load(); }

private:
    void AcceptLoop();

    Serve m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
};

// Writes the whole text (blocking); false when the peer went away.
bool WriteAll(int socket, const std::string& text);
// Reads up to and including the blank line that ends a head; "" on time-out or close.
std::string ReadHead(int socket, int timeoutMs = 5000);

}  // namespace nettest
