#pragma once
// Watches the status streams of the own analytics servers. For each registered server, checks run one after the
// other on that server's own one-worker pool: a check opens the status stream through the analytics-server front,
// reads status parts into CQelStatusStream records, keeps the latest one and publishes what happens; when the
// stream ends (failure, reconnect request, polling, stop) the next check is queued after CheckPeriod, so a dropped
// stream is opened again.
//
// Published messages (first argument: a pointer to the server's (source id, analytics server id) pair, valid while
// the handler lives; second: the record or 0):
//   "MSG_CONNECTED"            the first status part of a check
//   "MSG_STATUS_RECEIVED"      every status part read into a record (valid during the call only)
//   "MSG_NEED_TO_SYNCHRONIZE"  the stream failed and the server's administrator password is not set up yet;
//                              published just before "MSG_CONNECT_FAILED"
//   "MSG_CONNECT_FAILED"       the request or the stream failed while running
// Subscribers are called on the server's pool thread.

#include "analytics/servers/QelStatusStream.h"
#include "core/MessagePublisher.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class CSimpleThreadPool;
class IQelConfigSource;

class CQelStatusHandler : public IMessagePublisher {
public:
    // Status requests of Mode.
    static constexpr int kModeSystem = 0;
    static constexpr int kModeAnalysis = 1;

    CQelStatusHandler();
    // Stop().
    ~CQelStatusHandler() override;

    // ---- Owner's set-up
    // A configuration source servers are read from, under its GetSourceID(). Not owned; it must outlive the
    // handler's checks.
    void AddDataStore(IQelConfigSource& source);
    // Files a server under the key: which source it is read from, its analytics server id and the interval (in
    // seconds) the server is asked to report at. A key filed again keeps its state.
    void RegisterServer(const std::string& key, int32_t sourceID, int32_t qelID, int32_t statusInterval);
    // Sets Running and queues the key's first check at once on the key's pool (made on first use). False when
    // the key is not registered or its pool cannot start.
    bool Start(const std::string& key);
    // Clears Running: no check is queued any more and blocking reads end; waits for the pools' workers and frees
    // the receive buffers.
    void Stop();
    // Makes the key's open stream close before its next read; dropped when no stream is open.
    void RequestReconnect(const std::string& key);
    // A copy of the last status read for the key; none before the first.
    std::shared_ptr<CQelStatusStream> GetLatestStatus(const std::string& key) const;

    // ---- Settings (read by the checks without the lock)
    std::atomic<int> Mode{kModeSystem};
    std::atomic<int> CheckPeriod{5000};  // milliseconds
    std::atomic<bool> Polling{false};
    std::atomic<bool> WithChannels{false};

    bool IsRunning() const { return m_running.load(); }
    // The stop test handed to the stream's reads.
    bool IsStopping() const { return !m_running.load(); }

    // One check of the server (runs on its pool).
    void OnStatusCheck(const std::string& key);
    // The pool job: OnStatusCheck with the handler and the key's registry text.
    static void OnStatusCheckJob(void* handler, void* key);

private:
    struct ServerStatusState {
        std::string ReceiveBuffer;
        int32_t StatusInterval = 0;
        bool ReconnectRequested = false;
        std::shared_ptr<CQelStatusStream> LatestStatus;
    };
    struct Registration {
        std::string key;
        std::pair<int32_t, int32_t> server;  // (source id, analytics server id)
    };

    // Queues the key's next check after CheckPeriod when running.
    void QueueNextCheck(const std::string& key);
    void PublishStatus(const char* topic, const std::pair<int32_t, int32_t>* server, const CQelStatusStream* record);

    mutable std::mutex m_lock;
    std::map<int32_t, IQelConfigSource*> m_stores;
    std::map<std::string, std::unique_ptr<CSimpleThreadPool>> m_pools;
    std::map<std::string, ServerStatusState> m_states;
    // Nodes of a map stay where they are: jobs and subscribers hold pointers to the key and the pair.
    std::map<std::string, Registration> m_registry;
    std::atomic<bool> m_running{false};
};
