#pragma once
// The one connection to the analytics database (where the analytics servers write metadata and the history of
// actions taken on events, one table per day) and the index of which day's history table already has the
// column IsProcessed. A background thread opens the connection once at start-up so that the first window that
// needs it does not wait; afterwards every caller gets the connection after a light liveness probe, and a
// connection that failed the probe is made again.
//
// The connection is shared: a caller holds it as a shared pointer, so a reconnection started by another
// caller's failed probe never frees an adapter still in use (the old one closes when its last holder lets it
// go). The adapter serialises its statements itself.

#include "core/RetryDelay.h"
#include "core/RetryLog.h"
#include "core/Thread.h"
#include "data/DataAdapter.h"
#include "local/GlobalLocalInfo.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

class CGlobalAnalyticDBAdapter {
public:
    using AdapterPtr = std::shared_ptr<IDataAdapter>;
    // Where the analytics database is (the local settings' AnalyticsDBConnection by default).
    using ConnectionSource = std::function<LocalDBConnection()>;
    // Today's local date.
    using DateSource = std::function<LocalDate()>;

    static constexpr const char* kHistoryTable = "TBL_QelEventActionHistory";

    // The process-wide object, created on first use without a connection.
    static CGlobalAnalyticDBAdapter& GetInstance();

    explicit CGlobalAnalyticDBAdapter(ConnectionSource connection = {}, DateSource today = {});
    // Stops the opener and lets the connection go.
    ~CGlobalAnalyticDBAdapter();
    CGlobalAnalyticDBAdapter(const CGlobalAnalyticDBAdapter&) = delete;
    CGlobalAnalyticDBAdapter& operator=(const CGlobalAnalyticDBAdapter&) = delete;

    // Starts the one background open ("BackgroundOpener"); false when it is running already.
    bool StartBackgroundOpen();

    // (Re)connects; on success the day index is rebuilt. A failure leaves no connection and logs
    // "Error raised when connect to analytics database.(%s:%d)" once for a run of failures (a warning, then an
    // error once they have gone on for a while); the end of a run told as an error is logged too.
    bool Open();
    // Lets the connection go (holders keep theirs until they are done).
    void Close();
    bool IsOpen();
    // Whether the connection answers the status query.
    bool Probe();
    // The connection after a liveness probe, made again when the probe fails; none when the database cannot be
    // reached. After a failed dial the next one waits a pause (none after the first failure, then doubling from
    // kRedialFirstMs up to kRedialLimitMs) unless the settings changed: none meanwhile.
    AdapterPtr GetConnectedAdapter();
    static constexpr int kRedialFirstMs = 1000;
    static constexpr int kRedialLimitMs = 30000;

    // Rebuilds the index when it was not built today. A day whose tables could not be listed is tried again on
    // the next call.
    void IndexDayTables();
    // Whether that day's history table has IsProcessed; a day the index does not know counts as ready.
    bool IsActionHistoryReady(const LocalDate& date);
    static uint32_t GetDateKey(const LocalDate& date);

private:
    class CBackgroundOpener : public CThread {
    public:
        explicit CBackgroundOpener(CGlobalAnalyticDBAdapter& owner) : m_owner(owner) {}
        ~CBackgroundOpener() override { StopAndJoin(); }

    protected:
        bool DoJob() override;

    private:
        CGlobalAnalyticDBAdapter& m_owner;
    };

    // Waits up to 2 s for the background open, unless called from it.
    void WaitForOpener();
    // Opens under m_openLock.
    bool OpenLocked();
    AdapterPtr Current();
    // Where a dial goes, to tell a pause after failures from settings changed since.
    static std::string DialTarget(const LocalDBConnection& connection);
    static bool RunProbe(IDataAdapter& adapter);

    ConnectionSource m_connection;
    DateSource m_today;

    // Serialises opens, so that callers whose probes fail together make one new connection.
    std::mutex m_openLock;
    std::mutex m_adapterLock;  // m_adapter (the pointer)
    AdapterPtr m_adapter;
    // Bumped by every successful open: a caller whose probe failed on an older connection takes the new one.
    std::atomic<uint64_t> m_generation{0};

    std::mutex m_indexLock;  // the index and its date
    uint32_t m_indexedOn = 0;
    std::map<uint32_t, int32_t> m_historyDays;

    // Under m_openLock: the pause after failed dials, where the last one went, and its lines told once.
    CRetryDelay m_redial{0, kRedialFirstMs, kRedialLimitMs};
    std::chrono::steady_clock::time_point m_nextDial{};
    std::string m_failedDial;
    CRetryLog m_dialLog;

    std::atomic<std::thread::id> m_openerThread{};
    // Last: it stops before the members it uses go.
    CBackgroundOpener m_opener{*this};
};
