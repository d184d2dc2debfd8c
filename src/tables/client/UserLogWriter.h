#pragma once
// Records what the logged-in operator did as "TBL_UserLog" rows, in every registered data store whose user is
// known: start and close of the client (event types 19 and 1 at start, 2 at shut-down), an event handled (22)
// and a download (4010). The caller's thread only builds the rows; the writer's worker "UserLogWriter" adds
// them to the database in the order they were written (see CLogWriterBase). Each row carries the user of its
// store and the key of this client's "TBL_Client" row there (found once per run from the client pattern;
// active rows first), and is stamped in UTC, as the readers of the user log expect. A store whose database
// has no "TBL_UserLog" receives nothing.

#include "data/LogWriterBase.h"
#include "tables/servers/TBLClient.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class CUserLogWriter : public CLogWriterBase {
public:
    CUserLogWriter();
    // Stop: what is still queued is written first.
    ~CUserLogWriter() override;

    using CLogWriterBase::AddDataStore;
    // Registers the store with the key of the user logged in on it (0: no user, the store gets no rows).
    void AddDataStore(IDataStore* store, int32_t userKey);
    // How this client is registered in the store of that number: `name` (the login name), `addr`, `web_port`
    // and `kind` of the pattern are matched.
    void SetClientInfo(int32_t storeNumber, const CTBLClient& pattern);

    // Queues one row per registered store with a user: the event type, the user, the related ID and type (left
    // at their defaults when 0) and the detail text (when given), stamped now. Nothing while not started.
    void WriteEx2(int32_t eventType, int32_t relatedID, int32_t relatedType,
                  const std::optional<std::string>& detail = std::nullopt);

    // The key of this client's "TBL_Client" row in the store of that number: of the cached rows matching the
    // pattern (name and address compared byte for byte, kind), an active one before an inactive one and of
    // equal ones the last. Kept once found; 0 when none matches (asked again next time).
    int32_t GetClientID(int32_t storeNumber);

protected:
    void OnStarting() override;
    void WriteRow(IDataStore& store, CDBEntity& row) override;

private:
    std::mutex m_registrationLock;  // users and client patterns
    std::map<int32_t, int32_t> m_users;
    std::map<int32_t, CTBLClient> m_clientPatterns;
    std::mutex m_clientLock;  // the client numbers found
    std::map<int32_t, int32_t> m_clientNumbers;
};

// The process-wide user log writer.
class CUserLogWriterEx : public CUserLogWriter {
public:
    // Created on first use; destroyed at process exit (the application stops it before).
    static CUserLogWriterEx& GetInstance();
};
