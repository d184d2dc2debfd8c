#pragma once
// The engine's services that the client runs while an operator is logged in, started in order after the
// configuration load and stopped in the reverse order at shut-down:
//   the analytics metadata storage with its recorded-day index (installed before the load, which opens it),
//   the stored-overlay search that every playback player is made with,
//   the event-log writer,
//   the failover history check,
//   the status watch of the own analytics servers.
// The user-log writer, the database checker, the live analytics adapter and the status watch of the recording
// servers are started by the start-up steps and the monitor controller that own them.

#include "analytics/search/QelMetaStorageManager.h"
#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelStatusHandler.h"
#include "data/EventLogWriter.h"
#include "local/FailoverManager.h"
#include "local/LocalDatabase.h"

#include <memory>

class CClientDataStore;
class CGlobalDBInfo;

class CClientServices {
public:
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

    CEventLogWriter& GetEventLogWriter() { return m_eventLog; }
    CQelMetaStorageManager& GetMetaStorage() { return *m_metaStorage; }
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
};
