#pragma once
// Hands the events this client completed to every other operator's client that is online: the keys queued
// between two passes go out as one message per client (the interop server's completed-event route). Clients
// that do not answer are left to the connection checker, which probes them until their port answers again, so a
// dead client costs no pass more than one short probe.
//
// Keys a client missed (it was unreachable or did not answer 200) are kept for that client, up to a bound, and
// sent with its next pass once it answers again, so a restarted client still closes what others finished.

#include "analytics/records/VAREventMessage.h"
#include "core/Lock.h"
#include "core/Thread.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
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
    // How often kept keys are tried again when nothing new is queued.
    static constexpr int kRetryIntervalMs = 1000;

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
    // Keeps the own address and the user's login (id and plain password), then starts the checker and the
    // publisher. False without a user, or when the publisher thread cannot start.
    bool Start(const std::string& ownAddress, const std::shared_ptr<CTBLUser>& user);
    // Stops the checker (waiting up to 2 s) and the publisher.
    void StopAll();
    void AddCompletedEvents(const std::vector<_EVENT_KEY>& keys);
    CZemClientConnectionChecker& Checker() { return m_checker; }

    // The publisher of the process.
    static CCompletedEventPublisher& GetInstance();

protected:
    bool DoJob() override;

private:
    std::vector<std::shared_ptr<CTBLClient>> FindTargets();
    // True when the client answered 200.
    bool SendTo(const std::shared_ptr<CTBLClient>& client, const std::string& message);

    CZemClientConnectionChecker m_checker;
    CLock m_queueLock;
    std::vector<_EVENT_KEY> m_queue;
    IDataService* m_store = nullptr;
    CLock m_loginLock;  // own address and login
    std::string m_ownAddress;
    std::string m_loginID;
    std::string m_password;
    // The publisher thread's own: keys each client missed, and when they were last tried.
    std::map<int32_t, std::vector<_EVENT_KEY>> m_missed;
    std::chrono::steady_clock::time_point m_lastRetry{};
};
