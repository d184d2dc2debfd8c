#pragma once
// Hands the events this client completed to every other operator's client that is online: the keys queued
// between two passes go out as one message per client (the interop server's completed-event route). Clients
// that do not answer are left to the connection checker, which probes them until their port answers again, so a
// dead client costs no pass more than one short probe.
//
// Each request carries the message code of the installation's shared key (CompletedEventCode.h), never a
// password. Keys a client missed (it was unreachable or did not answer 200) are kept for that client, up to a
// bound, and sent with a later pass; a client that does not take them is tried again after 1 s, doubling to
// 5 min, and its refusal is logged once until its answer changes. A client that drops out of the online
// clients (offline, or silent for ten minutes) drops what was kept for it.

#include "analytics/records/VAREventMessage.h"
#include "core/Lock.h"
#include "core/RetryDelay.h"
#include "core/Thread.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CTBLClient;
class CTBLUser;
class IDataService;

class CCompletedEventPublisher : public CThread {
public:
    // The kind of an operator client's row.
    static constexpr int32_t kClientKind = 5;
    static constexpr int kRequestTimeoutS = 2;
    static constexpr int kProbeTimeoutMs = 500;
    // Keys kept for one client that missed them; the oldest go first beyond it.
    static constexpr size_t kMaxKeptPerClient = 10000;
    // The most keys in one request, so that a message stays well inside what the receiver reads (1 MiB).
    static constexpr size_t kMaxKeysPerMessage = 1000;
    // The pause before a client that did not take its keys is tried again: doubling up to the longest.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 300000;
    // While keys are kept, the clients table is read at least this often, so that a client that went offline
    // drops them.
    static constexpr int kRecheckMs = 60000;

    class CZemClientConnectionChecker : public CThread {
    public:
        ~CZemClientConnectionChecker() override { StopAndJoin(); }
        // Adds the row under its id unless that id is there.
        void AddFailedClient(const std::shared_ptr<CTBLClient>& client);
        std::vector<int32_t> GetFailedClientIDs();

    protected:
        bool DoJob() override;

    private:
        CLock m_lock;
        std::map<int32_t, std::shared_ptr<CTBLClient>> m_clients;
    };

    CCompletedEventPublisher();
    ~CCompletedEventPublisher() override;

    // The store the "TBL_Client" rows are read from (the main configuration store).
    void SetDataService(IDataService* store) { m_store = store; }
    // Keeps the own address, then starts the checker and the publisher. False without a logged-in user, or
    // when the publisher thread cannot start.
    bool Start(const std::string& ownAddress, const std::shared_ptr<CTBLUser>& user);
    // Stops the checker (waiting up to 2 s) and the publisher.
    void StopAll();
    void AddCompletedEvents(const std::vector<_EVENT_KEY>& keys);
    CZemClientConnectionChecker& Checker() { return m_checker; }
    // The key the message codes are made with; empty (the default): the installation's.
    void SetCodeKey(const std::string& key);

    // The publisher of the process.
    static CCompletedEventPublisher& GetInstance();

protected:
    bool DoJob() override;

private:
    // What the publisher knows of one target client (its thread's own).
    struct ClientState {
        std::vector<_EVENT_KEY> kept;
        std::chrono::steady_clock::time_point due{};
        CRetryDelay retry{kFirstRetryMs, kFirstRetryMs, kLongestRetryMs};
        // The last answer logged: 200 (or none yet), another status, or 0 for no answer.
        int logged = 200;
    };

    // False when the clients table could not be read.
    bool FindTargets(std::vector<std::shared_ptr<CTBLClient>>& targets);
    // Sends what is kept for the client, a message per kMaxKeysPerMessage keys, until one is not taken; what
    // was taken leaves the list.
    void Deliver(const std::shared_ptr<CTBLClient>& client, ClientState& state,
                 std::chrono::steady_clock::time_point now);
    // The status of the client's whole reply, or 0 when there was none (no connection, a cut or late reply).
    int SendTo(const std::shared_ptr<CTBLClient>& client, const std::string& message);

    CZemClientConnectionChecker m_checker;
    CLock m_queueLock;
    std::vector<_EVENT_KEY> m_queue;
    IDataService* m_store = nullptr;
    CLock m_settingsLock;  // own address and code key
    std::string m_ownAddress;
    std::string m_codeKey;
    // The publisher thread's own: every target client of the last reading of the clients table, when that
    // reading was made and whether it failed.
    std::map<int32_t, ClientState> m_clients;
    std::chrono::steady_clock::time_point m_lastRead{};
    bool m_readFailed = false;
};
