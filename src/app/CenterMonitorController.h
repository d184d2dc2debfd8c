#pragma once
// The monitor controller: the client's invisible main object for as long as the operator works. It owns the
// two operator windows (the event monitor and the detail monitor), the live analytics adapter whose records it
// hands to both, and the recorder status watch whose reports it writes into the configuration's entities. It
// runs the search for the events of the last minutes at start-up, logs the operator off after an idle time and
// back on with the password, reconnects when the configuration database changes, asks the map program to show a
// camera, keeps the operator's monitoring-group filter, and ends or restarts the program. Almost everything
// reaches it as numbered messages of the window-message hub.
//
// Threads: the window work, the timers, the hub messages and the re-login run on the user-interface thread.
// The record and filter callbacks run on the analytics adapter's threads: they never wait for the user-interface
// thread, and the monitors they hand records to stay alive until the adapter has stopped. The status intake runs
// on the status watch's threads and writes only the entities' own guarded columns. The database checker's call
// for a configuration change is handed to the user-interface thread. A reload of every table reads the database
// on a worker of its own and the user-interface thread only puts the tables read in place; one reload runs at a
// time, and changes that come meanwhile make one more. Each reconnect attempt runs on a worker while the
// user-interface thread keeps handling its events, and the pauses between attempts are timers; a reconnect
// that fails every attempt restarts the program (the database checker asks for one only when the analytics
// database settings really changed).

#include "analytics/live/LiveAnalyticsAdapter.h"
#include "app/ClientServices.h"
#include "app/DetailMonitor.h"
#include "app/MapProgramCommands.h"
#include "app/StartupUi.h"
#include "recorder/XunStatusHandler.h"
#include "ui/controls/FontSpec.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

class CBaseMonitor;
class CGuiCallQueue;
class CTovarinAppExecuter;
class CTBLXUN;
class CVAR;
class CXunEventStream;
class CZemApp;
class IDataStore;
class IQelMetaStorage;
class QWindow;

// What the controller asks of the application around it (the program's is CZemApp; tests give their own).
class IControllerHost {
public:
    virtual ~IControllerHost() = default;
    // The configuration store the monitors, the filter and the status intake work on.
    virtual IDataStore& GetMainStore() = 0;
    // Empties every cached table of the main store (after a change of the configuration), or of the
    // face-recognition store.
    virtual void ClearMainStore() = 0;
    virtual void ClearFaceStore() = 0;
    // Reads the main store's tables again from the database (called on a worker); what it returns puts them in
    // place of the cached ones and runs on the user-interface thread. This one reads nothing: it empties the
    // store there.
    virtual std::function<void()> ReadMainStoreAgain()
    {
        return [this] { ClearMainStore(); };
    }
    // The restart flag: once set, the program starts again after it ended.
    virtual void SetRestart(bool restart) = 0;
    virtual bool IsRestart() const = 0;
    // The login dialog (false: cancelled), and the management server's login with the password typed, in the
    // form the server takes (its SHA-256 digest where it takes digests; no login while it does not answer
    // whether it does), the reason of a refusal told to the operator (true: accepted). Both on the
    // user-interface thread; the login waits off it.
    virtual bool RunLoginDialog(LoginDialogValues& values) = 0;
    virtual bool Login(const std::string& address, uint16_t port, const std::string& loginID,
                       const std::string& typedPassword) = 0;
    // One attempt at reconnecting the configuration database with the login, behind the loading window, the
    // analytics databases following their changed settings (runs on a worker thread).
    virtual bool InitDatabase(const std::string& address, uint16_t port, const std::string& loginID,
                              const std::string& password) = 0;
    // The operator's password as typed at login, and as the management server takes it (its digest where the
    // server takes digests).
    virtual std::string GetPlainPassword() = 0;
    virtual std::string GetServerPassword() = 0;
    // The analytics metadata storage the start-up search runs over (none: no search).
    virtual IQelMetaStorage* GetMetaStorage() = 0;
    // The client's own address towards the management server.
    virtual std::string GetOwnAddress() = 0;
    // The completed-event publisher of the run (nothing where the program has none yet).
    virtual void StartCompletedEventPublisher(const std::string& ownAddress) = 0;
    virtual void StopCompletedEventPublisher() = 0;
    // Ends the program's event loop (the controller's loop).
    virtual void QuitLoop() = 0;
};

class CCenterMonitorController : public QObject {
public:
    static constexpr int kActivateTimerMs = 200;
    static constexpr int kIdleTimerMs = 1000;
    static constexpr int kReconnectAttempts = 11;
    // The pause before a reconnect's second attempt; it doubles before each further one up to the longest (1, 2,
    // 4, 4 ... s: the eleven attempts take about 35 s), so that a server away for a moment does not restart the
    // program.
    static constexpr int kFirstReconnectPauseMs = 1000;
    static constexpr int kLongestReconnectPauseMs = 4000;
    // A reload of every table starts no sooner than this after the one before ended: a flood of notices makes
    // one reload per pause, and the changes noticed meanwhile wait for the next one.
    static constexpr int kReloadPauseMs = 5000;
    static constexpr int kFilterSwapWaitMs = 2000;
    static constexpr int kRestartText = 120;
    static constexpr int kRestartUpgradeText = 203;
    static constexpr int kReloadingText = 182;
    static constexpr int kReloadedText = 183;
    static constexpr const char* kGisProgram = "GIS";
    // The idle watch's names with the hook manager.
    static constexpr const char* kMouseHookName = "GlobalMouseEvents";
    static constexpr const char* kKeyboardHookName = "GlobalKeyboardEvents";
    static constexpr const char* kDefaultGisAddress = "127.0.0.1";
    static constexpr uint16_t kDefaultGisPort = 82;

    // The event monitor belongs to a later library; the program gives the controller a way to make it: the
    // window, and the hand-off of a live analytics record to its client area (called on the analytics threads
    // while the window exists; 1 when it took the record).
    struct EventMonitorParts {
        std::unique_ptr<CBaseMonitor> window;
        std::function<int(const std::shared_ptr<CVAR>& record)> deliver;
    };
    using EventMonitorFactory = std::function<EventMonitorParts()>;
    static void SetEventMonitorFactory(EventMonitorFactory factory);
    static EventMonitorFactory GetEventMonitorFactory();

    // The start-up search: the events of the last `periods` seconds, in result order. Runs on a worker; it
    // returns what it found when `cancel` is set.
    using StartupSearch = std::function<std::vector<std::shared_ptr<CVAR>>(int periods, const std::atomic<bool>& cancel)>;

    // The program's controller, over the application object.
    explicit CCenterMonitorController(CZemApp& app);
    // A controller over another host (tests).
    explicit CCenterMonitorController(std::shared_ptr<IControllerHost> host);
    ~CCenterMonitorController() override;

    // The start-up: both monitors made and shown, the timers, the start-up search, the live analytics, the
    // database checker's callback, the status watch, the idle watch, the hub registrations, the publisher.
    // False when a monitor could not be made (the program ends).
    bool Create();
    // The program's event loop; returns when the exit routine ended it.
    void Exec();
    // Ends the loop as the exit routine does, without asking (SIGTERM, the application's own exit).
    void Exit();
    // Stops the live analytics and the status watch, then closes and destroys both monitors.
    void Close();
    // Stops what works beside the windows (the publisher, the status watch, the live analytics) and leaves the
    // windows as they are: the display went away. Any thread.
    void StopWorkers();

    // ---- What the hub messages and timers run (public so that other parts and tests call them as the messages do)
    // The exit routine: false when the operator refused the password (the program keeps running).
    bool ExitApplication();
    // The restart box (a 10 s countdown), then the exit routine.
    void OnRestartApplication(int reason);
    // The configuration changed: 1 when the analytics database connection table changed (reconnect), 0 when all
    // tables or the operator's own row changed. Callable from any thread; the work runs on the user-interface
    // thread, after the reload or reconnect running (a reconnect stands for a reload waiting).
    void OnApplyChangedSettings(int reconnect);
    // The monitoring-group filter from the tool bar's list of group ids.
    void OnMonitoringGroupsChanged(const std::vector<int32_t>& groups, bool active);
    // The idle check of timer 2.
    void CheckIdle();
    void OnUserSuspend();
    void OnUserResumed();
    // The password dialog until the login succeeds; false when the operator cancelled.
    bool Relogin();
    // The operator clicked a monitor while logged off: the login dialog, after the click's own handling.
    void OnReloginClicked();
    // The map program shows the camera (select) or gives the focus back to the client (not select).
    void OnGisSelectCamera(bool select, int32_t cameraKey);
    void OnGisSelectAnalyticsDevice(bool select, int32_t deviceKey);
    // Whether one of the two monitors is the active window.
    bool IsMonitorActive() const;

    // ---- Analytics (adapter threads)
    static void DeliverAnalyticsRecord(const VARMessage& message, void* controller);
    static int AcceptAnalyticsRecord(CVAR& record, void* controller);
    // The hand-off itself: -1 without a record, 1 when the event monitor took it, 0 when no monitor was there.
    int Deliver(const std::shared_ptr<CVAR>& record);
    bool Accept(const CVAR& record);

    // ---- Recorder status intake (the status watch's threads)
    static void OnXunStatusMessage(const PublishedMessage& message);
    // Applies one status message of the recorder to its entities in the store; nothing without the recorder.
    // `status` is the report of "MSG_STATUS_RECEIVED" (none for the other messages).
    static void OnXunSystemStatusHandler(IDataStore& store, const std::shared_ptr<CTBLXUN>& recorder, int64_t now,
                                         const std::string& message, const CXunEventStream* status);
    void StartXunStatusHandler();
    // Stops it beside the user-interface thread, which handles its events meanwhile: a recorder's worker may be
    // in a connect (2 s) or a system-information request (60 s), which the stop waits for.
    void StopXunStatusHandler();

    // ---- Seams and state
    void SetStartupSearch(StartupSearch search) { m_startupSearch = std::move(search); }
    // The pause after a reload of every table before the next may start (kReloadPauseMs unless changed).
    void SetReloadPauseMs(int ms) { m_reloadPauseMs = ms; }
    // The pauses between a reconnect's attempts (kFirstReconnectPauseMs doubling to kLongestReconnectPauseMs
    // unless changed).
    void SetReconnectPauses(int firstMs, int longestMs)
    {
        m_firstReconnectPauseMs = firstMs;
        m_longestReconnectPauseMs = longestMs;
    }
    // The live analytics adapter's opening and starting (tests replace them; none of the program's servers).
    void SetAnalyticsOpener(std::function<bool(CLiveAnalyticsAdapter&)> open) { m_openAnalytics = std::move(open); }
    // Where the action for the map program goes (the program's: the map program's HTTP interface); called on
    // the map requests' worker.
    void SetGisActionSender(std::function<void(const std::string& address, uint16_t port, const std::string& action)> send)
    {
        m_sendGisAction = std::move(send);
    }
    // The map program's address and port from the settings: "127.0.0.1" and 82 when not set.
    static std::pair<std::string, uint16_t> GetGisTarget(const std::string& address, uint32_t port);
    // The action text that shows a camera on the map.
    static std::string MakeGisSelectAction(int32_t cameraKey);

    CBaseMonitor* GetEventMonitor() const { return m_eventMonitor.get(); }
    CDetailMonitor* GetDetailMonitor() const { return m_detailMonitor.get(); }
    QWidget* GetMainWindow() const;
    CXunStatusHandler& GetXunStatusHandler() { return m_xunStatus; }
    CLiveAnalyticsAdapter& GetAnalyticsAdapter() { return *m_adapter; }
    bool IsSuspended() const { return m_suspended.load(); }
    bool IsReloginPending() const { return m_reloginPending; }
    bool IsExited() const { return m_exited; }
    bool IsGroupFilterActive() const { return m_groupFilterActive.load(); }
    std::set<int32_t> GetGroupFilter() const;
    // The last input the idle watch counted (steady-clock milliseconds), and a way to set it (tests).
    int64_t GetLastInputMs() const { return m_lastInputMs.load(); }
    void SetLastInputMs(int64_t ms) { m_lastInputMs.store(ms); }
    // Whether the live analytics adapter was started (and not stopped since).
    bool IsAnalyticsStarted() const { return m_analyticsStarted.load(); }
    // The waiting-window font: the settings' base face and height, normal weight, 0xCCCCCC.
    const CFontSpec& GetWaitingFont() const { return m_waitingFont; }

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class CProgramHost;
    void Init();
    void RunStartupSearch();
    void OpenAnalytics(bool startOnlyWhenOpen);
    void StopAnalytics(bool close);
    void SubscribeInputHooks();
    void UnsubscribeInputHooks();
    void ApplyChangedSettings(int reconnect);
    // A reload of every table: the read on the reload worker, then FinishReload on this thread.
    void StartReload();
    void FinishReload(const std::function<void()>& putInPlace);
    // True when the pause after the last reload still runs: the change then waits for its end.
    bool HoldReload();
    void Reconnect();
    // Handles events for the pause; false when the controller was closed or exited meanwhile.
    bool PauseBetweenAttempts(int ms);
    // The change that waited for the one that ended.
    void RunWaitingChange();
    // The monitor whose window a click at the screen point came to, or none.
    CBaseMonitor* MonitorAt(QWindow* window, const QPoint& globalPos) const;
    // The idle watch's subscribers of the hook manager (the user-interface thread).
    static void OnGlobalMouseInput(int32_t message, const void* record, void* context);
    static void OnGlobalKeyboardInput(int32_t message, const void* record, void* context);
    // The map program brought up (started when it does not run, and waited for) and sent the action that shows
    // the camera.
    void SendGisAction(int32_t cameraKey);
    static int64_t NowMs();

    std::shared_ptr<IControllerHost> m_host;
    std::unique_ptr<CGuiCallQueue> m_gui;
    // The monitors go only after the adapter stopped: the analytics threads read them under the shared lock.
    mutable std::shared_mutex m_monitorLock;
    std::unique_ptr<CBaseMonitor> m_eventMonitor;
    std::function<int(const std::shared_ptr<CVAR>&)> m_deliver;
    std::unique_ptr<CDetailMonitor> m_detailMonitor;
    CXunStatusHandler m_xunStatus;
    CFontSpec m_waitingFont;
    std::unique_ptr<CLiveAnalyticsAdapter> m_adapter;
    std::atomic<bool> m_analyticsStarted{false};
    std::function<bool(CLiveAnalyticsAdapter&)> m_openAnalytics;
    StartupSearch m_startupSearch;
    std::function<void(const std::string&, uint16_t, const std::string&)> m_sendGisAction;
    // The requests to the map program, in order on its worker (starting it, asking it to come to the front or to
    // hide, the action): its start and its answers are never waited for here.
    CMapProgramCommands m_mapCommands;

    // The idle watch.
    std::atomic<int64_t> m_lastInputMs{0};
    bool m_reloginPending = false;
    std::atomic<bool> m_suspended{false};

    // The monitoring-group filter: the analytics threads read the set under the shared lock and drop what comes
    // while the set is being replaced (busy); the user-interface thread replaces it under the exclusive lock.
    std::atomic<bool> m_groupFilterActive{false};
    std::atomic<bool> m_filterBusy{false};
    mutable std::shared_mutex m_filterLock;
    std::set<int32_t> m_groupFilter;

    int m_activateTimer = 0;
    int m_idleTimer = 0;
    bool m_created = false;
    bool m_exited = false;
    bool m_closed = false;
    bool m_reconnecting = false;
    // A reload reading (its worker), and the changes that came meanwhile.
    bool m_reloading = false;
    bool m_reloadWaiting = false;
    bool m_reconnectWaiting = false;
    // The reload's read: on a worker of its own, which Close waits for (the read uses the store).
    CSimpleThreadPool m_reloadWorker;
    COffUiWork m_reloadRead;
    // The pause after a reload: when the last one ended, and the timer of its end.
    int m_reloadPauseMs = kReloadPauseMs;
    int m_firstReconnectPauseMs = kFirstReconnectPauseMs;
    int m_longestReconnectPauseMs = kLongestReconnectPauseMs;
    std::optional<std::chrono::steady_clock::time_point> m_lastReloadEnd;
    int m_reloadPauseTimer = 0;
    // What the live analytics were opened from (CLiveAnalyticsAdapter::DescribeConfiguration).
    std::string m_analyticsConfiguration;
};
