#pragma once
// Applies the table-change notifications of the shared configuration database to the client's main store, one
// at a time, on a worker thread of its own ("CDatabaseChecker"), and watches the database connection.
//
// Queue items (Check):
//   "All" (any case)           everything may have changed: the callback gets code 0 (apply all changed
//                              settings);
//   "TBL_User" (exactly)       the logged-in user's row is read again from the database; when its login name
//                              or password differs from those of the login (local settings), code 0, else the
//                              cached "TBL_User" is dropped;
//   "TBL_QelDatabase" (any case)  the analytics database settings may have changed: the rows are read again
//                              and compared with those the client connected with (every column but the
//                              size); code 1 only when they differ and no reconnect to the same rows is
//                              under way, so a notice alone tears nothing down. The rows become those the
//                              client is connected with only when the reconnect reports that it succeeded
//                              (ReconnectEnded): after a failed one the next notice asks again;
//   "Exit" (any case)          placed by Stop, ignored;
//   any other table name       that table is dropped from the store's cache, so the next use reloads it.
// Items are handled one per pass without pause, in the order they came. Items that wait are one: a name queued
// again is the one already waiting; "All" takes the place of every other table name waiting and stands for
// those that come while it waits ("TBL_QelDatabase" stays an item of its own: it needs more than a reload);
// and beyond kMaxQueuedNotices names the queue becomes one "All". A notice merged into one waiting is not
// logged again.
//
// With nothing queued, the worker tests the database on its own connection (every 2 s). When a test fails it
// publishes kTopicConnectionLost and tests again after a back-off of 2, 4, 8, 16 and then 30 s; when one
// succeeds again it publishes kTopicConnectionRestored (subscribers are called on the worker thread, with the
// store as the first argument). While the database answers, this client's "TBL_Client" row is refreshed when
// more than 299 s have passed since the last refresh (or the clock stands before it), which keeps the client
// counted as active. Items queued while it waits wake it at once.
//
// The callback runs on the worker thread; a handler that needs the user-interface thread hands the work over.

#include "core/MessagePublisher.h"
#include "core/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class CClientDataStore;
class CGlobalLocalInfo;

class CDatabaseChecker : public IMessagePublisher {
public:
    static constexpr int kStopWaitSeconds = 2;
    // Idle passes test the database this often while it answers.
    static constexpr int kProbeSeconds = 2;
    // How long the probe's list may take as a whole.
    static constexpr int kProbeListSeconds = 5;
    // The longest back-off between tests while it does not.
    static constexpr int kMaxBackoffSeconds = 30;
    static constexpr int64_t kRefreshSeconds = 300;
    // Names waiting at most; more make one "All".
    static constexpr size_t kMaxQueuedNotices = 256;

    // Callback codes.
    static constexpr int32_t kCodeApplyAll = 0;
    static constexpr int32_t kCodeAnalyticsDatabase = 1;

    // Published topics (first argument: the store).
    static constexpr const char* kTopicConnectionLost = "MSG_DB_CONNECTION_LOST";
    static constexpr const char* kTopicConnectionRestored = "MSG_DB_CONNECTION_RESTORED";

    // Called with the user value and a code.
    using Callback = void (*)(void* user, int32_t code);

    // The process-wide checker: created on first use, destroyed at exit (the application stops it before).
    static CDatabaseChecker& GetInstance();

    // A checker of its own (tests); the program uses GetInstance. No store, the process-wide local settings.
    CDatabaseChecker();
    // Stop, then waits for the worker to end.
    ~CDatabaseChecker() override;
    CDatabaseChecker(const CDatabaseChecker&) = delete;
    CDatabaseChecker& operator=(const CDatabaseChecker&) = delete;

    // The main client store the checker works on (the database store's); set before Start.
    void SetDataStore(CClientDataStore* store);
    // Where the logged-in user's key, login name and password are read (the process-wide settings by default).
    void SetLocalInfo(CGlobalLocalInfo* info);
    // The current time in seconds since 1970 (UTC); the system clock unless a test replaces it.
    void SetClock(std::function<int64_t()> now);
    // The steady clock of the database tests and their back-off, and the test itself (true: the database
    // answered); by default the steady clock and a statement on the store's connection. Tests replace them.
    void SetTickSource(std::function<std::chrono::steady_clock::time_point()> tick);
    void SetProbe(std::function<bool()> probe);
    // Needs both a function and a user value; kept for the life of the checker.
    void SetCallback(Callback callback, void* user);

    // Keeps this client's address, port and version (kind 5) for the refresh, empties the queue and starts the
    // worker. False when it runs already or cannot start.
    bool Start(const std::string& address, int32_t port, const std::string& version);
    // Queues the table name ("All" for none), with the log line "update - <name>", unless a notice waiting
    // already stands for it. Always true.
    bool Check(const std::optional<std::string>& table = std::nullopt);
    // Asks the worker to stop and waits up to 2 s; true when it ended (the queue is then emptied).
    bool Stop();
    // The end of the reconnect a code 1 asked for (any thread): when it succeeded, the analytics database rows
    // it was asked for are those the client is connected with from now on; either way a later notice of rows
    // other than those asks again.
    void ReconnectEnded(bool connected);
    bool IsRunning() const { return m_worker.IsRunning(); }

    // Whether the last test of the database failed.
    bool IsDatabaseLost() const { return m_lost.load(); }

    // One pass of the worker: the first queued item, else the idle work and a wait for the next test or item.
    // Tests call it, and OnIdle alone, without starting the worker.
    bool DoJob();
    // The idle work: the database test when it is due, and the refresh of the client row.
    void OnIdle();

private:
    class Worker : public CThread {
    public:
        explicit Worker(CDatabaseChecker& owner) : m_owner(owner) {}
        ~Worker() override { StopAndJoin(); }

    protected:
        bool OnThreadBegin() override;
        bool DoJob() override { return m_owner.DoJob(); }

    private:
        CDatabaseChecker& m_owner;
    };

    void Handle(const std::string& item);
    // Whether the logged-in user's login name or password changed in the database.
    bool OwnLoginChanged(CClientDataStore& store);
    // Whether the analytics database rows differ from those the client connected with (kept from the cache
    // the first time) and from those a reconnect under way was asked for; when they do, they become the rows
    // of that reconnect.
    bool QelDatabasesChanged(CClientDataStore& store);
    // Called holding m_lock: queues the name unless a waiting item stands for it; the name to log as queued
    // ("All" when the queue became one), none when nothing was queued.
    std::optional<std::string> QueueLocked(const std::string& name);
    // False when no callback is registered (logged).
    bool ApplyChange(int32_t code);
    // Runs a statement on the worker's connection; true when the database answered.
    bool ProbeDatabase(CClientDataStore& store);
    void RefreshClientRow(CClientDataStore& store);
    std::chrono::seconds BackoffAfter(int failures) const;
    void WaitForWork(std::chrono::steady_clock::time_point until);

    std::atomic<CClientDataStore*> m_store{nullptr};
    std::atomic<CGlobalLocalInfo*> m_localInfo;

    mutable std::mutex m_lock;  // the queue, and the values below that Start and the setters write
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    std::string m_address;
    int32_t m_port = 0;
    int32_t m_kind = 5;
    std::string m_version;
    Callback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::function<int64_t()> m_clock;
    std::function<std::chrono::steady_clock::time_point()> m_tick;
    std::function<bool()> m_probe;

    // Worker state.
    int64_t m_lastRefresh = 0;
    std::atomic<bool> m_lost{false};
    int m_failures = 0;
    std::chrono::steady_clock::time_point m_nextProbe{};
    // The analytics database rows (columns that reach the database) the client is connected with, none until
    // first needed; and those a reconnect under way was asked for.
    std::mutex m_qelLock;
    std::optional<std::string> m_qelDatabases;
    std::optional<std::string> m_qelReconnecting;

    Worker m_worker{*this};
};
