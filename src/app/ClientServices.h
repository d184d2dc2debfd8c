#pragma once
// The engine's services that the client runs while an operator is logged in, started in order after the
// configuration load and stopped in the reverse order at shut-down:
//   the analytics metadata storage with its recorded-day index (installed before the load, which opens it),
//   the stored-overlay search that every playback player is made with,
//   the event-log writer,
//   the failover history check,
//   the status watch of the own analytics servers,
//   the status watch of the recording servers.
// The user-log writer, the database checker and the live analytics adapter are started by the start-up steps
// and the monitor controller that own them.

#include "analytics/search/QelMetaStorageManager.h"
#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelStatusHandler.h"
#include "data/EventLogWriter.h"
#include "local/FailoverManager.h"
#include "local/LocalDatabase.h"
#include "recorder/XunStatusHandler.h"

#include <memory>
#include <string>
#include <vector>

class CClientDataStore;
class CGlobalDBInfo;

// One service and whether it runs.
struct ClientServiceState {
    std::string name;
    bool running = false;
    bool operator==(const ClientServiceState&) const = default;
};

class CClientServices {
public:
    // The names in GetStates.
    static constexpr const char* kMetaStorage = "metadata storage";
    static constexpr const char* kDayIndex = "recorded-day index";
    static constexpr const char* kOverlaySearch = "stored-overlay search";
    static constexpr const char* kEventLog = "event-log writer";
    static constexpr const char* kFailover = "failover history check";
    static constexpr const char* kQelStatus = "analytics-server status";
    static constexpr const char* kXunStatus = "recorder status";
    // The reporting interval asked of the servers, in seconds.
    static constexpr int32_t kStatusInterval = 5;

    CClientServices();
    // Stop.
    ~CClientServices();
    CClientServices(const CClientServices&) = delete;
    CClientServices& operator=(const CClientServices&) = delete;

    // Before the configuration load: the load opens the metadata storage (its day index on a thread of its own
    // unless the hidden setting StartUpEventSearchPeriods asks for it at once).
    void PrepareLoad(CGlobalDBInfo& info);
    // After it, over the main store and the database it was opened on.
    void Start(CClientDataStore& store, const CLocalDatabase& mainDatabase);
    // In the reverse order of Start; the metadata storage goes last. Safe to call twice.
    void Stop();
    std::vector<ClientServiceState> GetStates() const;

    CEventLogWriter& GetEventLogWriter() { return m_eventLog; }
    CQelMetaStorageManager& GetMetaStorage() { return *m_metaStorage; }
    CXunStatusHandler& GetXunStatusHandler() { return m_xunStatus; }
    CQelStatusHandler& GetQelStatusHandler() { return m_qelStatus; }

private:
    CGlobalDBInfo* m_info = nullptr;
    std::unique_ptr<CQelMetaStorageManager> m_metaStorage;
    bool m_overlaySearch = false;
    CEventLogWriter m_eventLog;
    CFailoverManager m_failover;
    bool m_failoverStarted = false;
    std::unique_ptr<CQelStoreConfigSource> m_qelSource;
    CQelStatusHandler m_qelStatus;
    CXunStatusHandler m_xunStatus;
};
