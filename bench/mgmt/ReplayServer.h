#pragma once
// A loopback HTTP server of the bench that takes the management-server fixture out of the timing. It passes
// every request on to the fixture, and records the fixture's whole answer to the first streamed list (the
// pages with their heads, then the closing 204). From then on it answers that list request from memory with
// the recorded bytes, and "/whole" with the same bytes as the body of one 200 answer (for curl, which reads
// one answer per request). Both are written by the same loop from the same buffer.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CReplayServer {
public:
    CReplayServer() = default;
    ~CReplayServer();
    CReplayServer(const CReplayServer&) = delete;
    CReplayServer& operator=(const CReplayServer&) = delete;

    // Listens on a free loopback port, passing requests on to the fixture's port. False when it cannot.
    bool Start(int fixturePort);
    void Stop();
    int Port() const { return m_port; }
    // The recorded answer to the streamed list (never changed once recorded); empty until one was passed
    // through whole.
    std::shared_ptr<const std::string> Recorded();
    // The CPU seconds of each answer to the list served from memory, in the order they ended (so the bench can
    // take the server's part out of its process's CPU).
    std::vector<double> ListServeCpu();

private:
    void AcceptLoop();
    void Serve(int client);
    void Relay(int client, const std::string& request, bool record);

    int m_listen = -1;
    int m_port = 0;
    int m_fixturePort = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::shared_ptr<const std::string> m_recorded;
    std::vector<double> m_listServeCpu;
};
