#include "app/CenterMonitorController.h"

#include "analytics/live/AnalyticsManager.h"
#include "analytics/records/VAR.h"
#include "analytics/search/QelMetaSearcherEvent.h"
#include "app/AppExecuterRegistry.h"
#include "app/AppHooks.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "app/LoginMessages.h"
#include "app/ZemApp.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/StringCipher.h"
#include "data/DataStore.h"
#include "local/DatabaseChecker.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/GlobalInfo.h"
#include "management/JovDataAdapter.h"
#include "management/TovarinDataAdapter.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"
#include "display/qt/GuiCallQueue.h"
#include "ui/windows/HookManager.h"
#include "ui/windows/UiThreadRunner.h"
#include "ui/windows/WMManager.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

std::mutex g_eventMonitorFactoryLock;
CCenterMonitorController::EventMonitorFactory& EventMonitorFactoryRef()
{
    static CCenterMonitorController::EventMonitorFactory factory;
    return factory;
}

// The hub messages the controller takes.
constexpr uint32_t kHubMessages[] = {UM_EXIT_REQUEST,   UM_TABLE_CHANGED,      UM_RESTART_APPLICATION,
                                     UM_FR_DATABASE_UPDATED, UM_QUERY_MONITOR_ACTIVE, UM_SETTINGS_CHANGED,
                                     UM_AUTO_LOGOFF,    UM_USER_RESUMED,       UM_GIS_SELECT_CAMERA,
                                     UM_GIS_SELECT_ANALYTICS_DEVICE, UM_MONITORING_GROUPS_CHANGED};

SystemTime ToSystemTime(std::time_t seconds)
{
    return ToLocalSystemTime(std::chrono::system_clock::from_time_t(seconds));
}

// A window of this client by its handle, brought to the front and made the active window, on the
// user-interface thread: the executer asks from the map program's worker.
void ActivateClientWindow(uintptr_t handle)
{
    CGuiCallQueue::ApplicationCaller().Post([handle] {
        QWidget* window = handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
        if (window == nullptr) {
            return;
        }
        window = window->window();
        window->raise();
        window->activateWindow();
    });
}

}  // namespace

// The program's host: the application object and the process-wide stores ---------------------------------------------

class CCenterMonitorController::CProgramHost : public IControllerHost {
public:
    explicit CProgramHost(CZemApp& app) : m_app(app) {}

    IDataStore& GetMainStore() override { return CDBStore::GetInstance().GetClientDataStore(); }
    void ClearMainStore() override { CDBStore::GetInstance().GetClientDataStore().Clear(); }
    std::function<void()> ReadMainStoreAgain() override
    {
        CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
        auto tables = std::make_shared<CDataStore::ReloadedTables>(store.ReadCachedTablesAgain());
        return [&store, tables] { store.SwapInTables(*tables); };
    }
    void ClearFaceStore() override { CDBStore::GetInstance().GetFRClientDataStore().Clear(); }
    void SetRestart(bool restart) override { m_app.SetRestart(restart); }
    bool IsRestart() const override { return m_app.IsRestart(); }
    bool RunLoginDialog(LoginDialogValues& values) override { return m_app.GetUi().RunLoginDialog(values); }
    bool Login(const std::string& address, uint16_t port, const std::string& loginID,
               const std::string& typedPassword) override
    {
        return LoginToManagementServer(m_app.GetUi(), address, port, loginID, typedPassword, nullptr);
    }
    bool InitDatabase(const std::string& address, uint16_t port, const std::string& loginID,
                      const std::string& password) override
    {
        CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
        info.SetView(m_app.GetUi().GetLoadView());
        const bool loaded = info.ReconnectDatabase(address, port, loginID, password);
        info.SetView(nullptr);
        return loaded;
    }
    std::string GetPlainPassword() override { return m_app.GetLogin().plainPassword; }
    std::string GetServerPassword() override { return m_app.GetLogin().password; }
    IQelMetaStorage* GetMetaStorage() override { return &m_app.GetServices().GetMetaStorage(); }
    std::string GetOwnAddress() override { return m_app.GetOwnAddress(); }
    void StartCompletedEventPublisher(const std::string& ownAddress) override
    {
        if (const auto& start = GetZemAppHooks().startCompletedEventPublisher) {
            start(ownAddress);
        }
    }
    void StopCompletedEventPublisher() override
    {
        if (const auto& stop = GetZemAppHooks().stopCompletedEventPublisher) {
            stop();
        }
    }
    void QuitLoop() override
    {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::exit(0);
        }
    }

private:
    CZemApp& m_app;
};

// Construction -----------------------------------------------------------------------------------------------------------

void CCenterMonitorController::SetEventMonitorFactory(EventMonitorFactory factory)
{
    std::lock_guard guard(g_eventMonitorFactoryLock);
    EventMonitorFactoryRef() = std::move(factory);
}

CCenterMonitorController::EventMonitorFactory CCenterMonitorController::GetEventMonitorFactory()
{
    std::lock_guard guard(g_eventMonitorFactoryLock);
    return EventMonitorFactoryRef();
}

CCenterMonitorController::CCenterMonitorController(CZemApp& app)
    : CCenterMonitorController(std::make_shared<CProgramHost>(app))
{
}

CCenterMonitorController::CCenterMonitorController(std::shared_ptr<IControllerHost> host) : m_host(std::move(host))
{
    Init();
}

void CCenterMonitorController::Init()
{
    InitClientSkin();
    m_gui = std::make_unique<CGuiCallQueue>();
    m_reloadWorker.Create("CONFIG_RELOAD", 1);
    m_adapter = std::make_unique<CLiveAnalyticsAdapter>();
    m_openAnalytics = [](CLiveAnalyticsAdapter& adapter) { return adapter.Open(); };
    m_sendGisAction = [](const std::string& address, uint16_t port, const std::string& action) {
        const auto values = CGlobalLocalInfo::GetInstance().Values();
        const std::string login = values->ConnectionInfo.UserLoginID;
        const std::string password = AriaDecryptString(values->ConnectionInfo.UserPW);
        CTovarinDataAdapter adapter;
        adapter.DoAction(address, port, login, password, action, "");
    };
    m_startupSearch = [this](int periods, const std::atomic<bool>& cancel) {
        std::vector<std::shared_ptr<CVAR>> found;
        IQelMetaStorage* storage = m_host->GetMetaStorage();
        if (storage == nullptr || !storage->IsDateInfoLoaded()) {
            return found;
        }
        CQelMetaSearcherEvent searcher;
        searcher.Open(storage);
        searcher.Start("QelMetaSearcherEvent", 0);
        const std::time_t now = std::time(nullptr);
        META_SEARCH_PARM request;
        request.m_stStart = ToSystemTime(now - periods);
        request.m_stEnd = ToSystemTime(now);
        IDataStore& store = m_host->GetMainStore();
        for (const auto& [key, entity] : store.GetEntityList("TBL_QelDevice")) {
            auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
            std::shared_ptr<CTBLCamera> camera = device ? device->GetCamera() : nullptr;
            if (camera) {
                request.m_vecDevices.push_back({camera->GetStoreNumber(), static_cast<uint32_t>(camera->GetNo()), "TBL_Camera"});
            }
        }
        // Events not handled yet, alarms only, with their pictures for the strip.
        request.m_nProcessed = 0;
        request.m_nAlarm = 1;
        request.m_bWithThumbnail = 1;
        if (searcher.AddSearch(request)) {
            while (!cancel.load() && !searcher.IsIdle()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        searcher.TakeResults(found);
        searcher.CancelSearches();
        searcher.Stop();
        searcher.Wait(2);
        searcher.CloseAndClear();
        return found;
    };
}

CCenterMonitorController::~CCenterMonitorController()
{
    Close();
}

QWidget* CCenterMonitorController::GetMainWindow() const
{
    return m_eventMonitor.get();
}

int64_t CCenterMonitorController::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Start-up -------------------------------------------------------------------------------------------------------------

bool CCenterMonitorController::Create()
{
    if (m_created) {
        return true;
    }
    EventMonitorFactory factory;
    {
        std::lock_guard guard(g_eventMonitorFactoryLock);
        factory = EventMonitorFactoryRef();
    }
    if (!factory) {
        WriteLogLevel(ZEM_LOG_SITE("CCenterMonitorController::OnInitDialog"), 1,
                      "ERROR - The program has no event monitor to show.\r\n");
        return false;
    }
    EventMonitorParts parts = factory();
    if (!parts.window) {
        return false;
    }
    {
        std::unique_lock guard(m_monitorLock);
        m_eventMonitor = std::move(parts.window);
        m_deliver = std::move(parts.deliver);
        m_detailMonitor = std::make_unique<CDetailMonitor>();
    }
    m_eventMonitor->Create();
    m_detailMonitor->Create();
    // The map program gives the focus back through its executer, which brings our window to the front (through
    // the application's call queue, made here on this thread).
    CGuiCallQueue::OfApplication();
    CTovarinAppExecuter::SetWindowActivator(&ActivateClientWindow);
    m_activateTimer = startTimer(kActivateTimerMs);
    m_idleTimer = startTimer(kIdleTimerMs);

    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (values->StartUpEventSearchPeriods > 0) {
        RunStartupSearch();
    }
    OpenAnalytics(true);
    CDatabaseChecker::GetInstance().SetCallback(
        [](void* user, int32_t code) { static_cast<CCenterMonitorController*>(user)->OnApplyChangedSettings(code); },
        this);
    StartXunStatusHandler();
    m_waitingFont.Set(0, GetClientFontBaseSize(), 400, 0xCCCCCC, GetClientFontFace(), 1);
    SubscribeInputHooks();
    CWMManager* hub = CWMManagerEx::GetInstance();
    for (uint32_t message : kHubMessages) {
        hub->Register(this, message);
    }
    m_host->StartCompletedEventPublisher(m_host->GetOwnAddress());
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnInitDialog"), "INFO - The monitors are shown\r\n");
    m_created = true;
    return true;
}

void CCenterMonitorController::RunStartupSearch()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const int periods = values->StartUpEventSearchPeriods;
    const int waitSeconds = std::max(0, values->StartUpEventSearchWaitSeconds);
    // The search runs on a worker; the user-interface thread keeps handling its events while it waits for it, at
    // most the wait time, before the live analytics start.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<CVAR>> found;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [cancel] { cancel->store(true); });  // it returns what it has
    limit.start(std::chrono::seconds(waitSeconds));
    const StartupSearch search = m_startupSearch;
    RunOffUiThread([&] {
        if (search) {
            found = search(periods, *cancel);
        }
    });
    limit.stop();
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::StartUpEventSearch"), "INFO - StartUpSeach waiting finished\r\n");
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::StartUpEventSearch"), "INFO - StartUpSeach : %d\r\n",
             static_cast<int>(found.size()));
    const int32_t storeID = m_host->GetMainStore().GetStoreID();
    CWMManager* hub = CWMManagerEx::GetInstance();
    for (const std::shared_ptr<CVAR>& record : found) {
        if (!record) {
            continue;
        }
        const std::string& timeText = record->GetTimeText();
        _EVENT_KEY key(storeID, record->m_nQelDeviceID, record->GetTime(), CAnalyticsManager::ExtractDupNo(timeText));
        key.m_stCreated = GetLocalSystemTime();
        VAREventMessage message(VARMessage(key, record), static_cast<int32_t>(record->m_nQelIntelligentEventID), 0, 0,
                                0, 0);
        // A send: the record lives only during the call, and the receivers copy what they keep.
        hub->SendToAll(UM_STARTUP_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    }
}

void CCenterMonitorController::OpenAnalytics(bool startOnlyWhenOpen)
{
    m_adapter->SetCallbacks({this, &CCenterMonitorController::DeliverAnalyticsRecord,
                             &CCenterMonitorController::AcceptAnalyticsRecord});
    // Opening reads the analytics servers' and devices' tables, which a remote store may read slowly: beside the
    // user-interface thread.
    RunOffUiThread([this, startOnlyWhenOpen] {
        const bool open = m_openAnalytics ? m_openAnalytics(*m_adapter) : false;
        if (open || !startOnlyWhenOpen) {
            m_analyticsStarted = m_adapter->Start() || m_analyticsStarted.load();
        }
        m_analyticsConfiguration = CLiveAnalyticsAdapter::DescribeConfiguration();
    });
}

void CCenterMonitorController::StopAnalytics(bool close)
{
    m_adapter->Stop();
    m_analyticsStarted = false;
    if (close) {
        m_adapter->Close();
    }
}

// The loop and its end ---------------------------------------------------------------------------------------------------

void CCenterMonitorController::Exec()
{
    if (QCoreApplication::instance() != nullptr && !m_exited) {
        QApplication::exec();
    }
}

void CCenterMonitorController::Exit()
{
    if (m_exited) {
        return;  // an exit asked for again while the first one stops the workers
    }
    m_exited = true;
    StopXunStatusHandler();
    StopAnalytics(false);
    m_host->QuitLoop();
}

bool CCenterMonitorController::ExitApplication()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (!m_host->IsRestart() && values->AppSettings.LoginEnd && !Relogin()) {
        return false;  // the operator did not give the password: the program keeps running
    }
    Exit();
    return true;
}

void CCenterMonitorController::Close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_activateTimer != 0) {
        killTimer(m_activateTimer);
        m_activateTimer = 0;
    }
    if (m_idleTimer != 0) {
        killTimer(m_idleTimer);
        m_idleTimer = 0;
    }
    if (m_reloadPauseTimer != 0) {
        killTimer(m_reloadPauseTimer);
        m_reloadPauseTimer = 0;
    }
    if (m_created) {
        m_host->StopCompletedEventPublisher();
    }
    CDatabaseChecker::GetInstance().SetCallback(nullptr, nullptr);
    m_mapCommands.Stop();
    m_reloadWorker.Destroy(false);  // a read still running is waited for; what it hands over is dropped (closed)
    UnsubscribeInputHooks();
    CWMManagerEx::GetInstance()->Unregister(this);
    m_xunStatus.Stop();
    // The analytics threads are done with the monitors once the adapter has stopped.
    StopAnalytics(true);
    std::unique_ptr<CBaseMonitor> eventMonitor;
    std::unique_ptr<CDetailMonitor> detailMonitor;
    {
        std::unique_lock guard(m_monitorLock);
        eventMonitor = std::move(m_eventMonitor);
        detailMonitor = std::move(m_detailMonitor);
        m_deliver = nullptr;
    }
    detailMonitor.reset();
    eventMonitor.reset();
}

void CCenterMonitorController::StopWorkers()
{
    if (m_created) {
        m_host->StopCompletedEventPublisher();
    }
    CDatabaseChecker::GetInstance().SetCallback(nullptr, nullptr);
    m_xunStatus.Stop();
    StopAnalytics(true);
}

void CCenterMonitorController::OnRestartApplication(int reason)
{
    int text = kRestartText;
    if (reason == 2) {
        text = kRestartUpgradeText;
    } else if (reason != 0 && reason != 1) {
        WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnRestartApplication"), "Unknown reason. (%d)\n", reason);
    }
    m_host->SetRestart(true);
    CDlgMessageBox box(GetProductName(), LangText(text), 0, nullptr);
    ApplyClientMessageBoxSkin(box);
    box.EnableAutoClose();
    box.ShowCountdown();
    box.Show();
    ExitApplication();
}

// Analytics records ----------------------------------------------------------------------------------------------------

void CCenterMonitorController::DeliverAnalyticsRecord(const VARMessage& message, void* controller)
{
    if (controller != nullptr) {
        static_cast<CCenterMonitorController*>(controller)->Deliver(message.m_pVAR);
    }
}

int CCenterMonitorController::AcceptAnalyticsRecord(CVAR& record, void* controller)
{
    return controller != nullptr && static_cast<CCenterMonitorController*>(controller)->Accept(record) ? 1 : 0;
}

int CCenterMonitorController::Deliver(const std::shared_ptr<CVAR>& record)
{
    if (!record) {
        return -1;
    }
    std::shared_lock guard(m_monitorLock);
    int result = 0;
    if (m_eventMonitor && m_deliver) {
        m_deliver(record);
        result = 1;
    }
    if (m_detailMonitor) {
        m_detailMonitor->OnAnalyticsRecord(record);
    }
    return result;
}

bool CCenterMonitorController::Accept(const CVAR& record)
{
    if (m_filterBusy.load()) {
        return false;  // the set is being replaced
    }
    std::shared_lock guard(m_filterLock, std::try_to_lock);
    if (!guard.owns_lock()) {
        return false;
    }
    if (!m_groupFilterActive.load()) {
        return true;
    }
    return m_groupFilter.count(record.m_nCameraID) != 0;
}

std::set<int32_t> CCenterMonitorController::GetGroupFilter() const
{
    std::shared_lock guard(m_filterLock);
    return m_groupFilter;
}

void CCenterMonitorController::OnMonitoringGroupsChanged(const std::vector<int32_t>& groups, bool active)
{
    std::set<int32_t> cameras;
    IDataStore& store = m_host->GetMainStore();
    for (int32_t id : groups) {
        auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(store.GetEntity("TBL_Camera_Group", id));
        if (!group) {
            continue;
        }
        std::vector<int32_t> members;
        group->GetCameraNumbers(members);  // the group's and every subgroup's, the set brought up to date
        cameras.insert(members.begin(), members.end());
    }
    m_filterBusy = true;
    {
        std::unique_lock guard(m_filterLock);
        m_groupFilterActive = active;
        m_groupFilter.swap(cameras);
    }
    m_filterBusy = false;
}

// Automatic log-off ----------------------------------------------------------------------------------------------------

void CCenterMonitorController::SubscribeInputHooks()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (values->AppSettings.EnableAutoLogoff) {
        m_lastInputMs = NowMs();
        CHookManager::SubscribeToGlobalMouseEvents(kMouseHookName, &CCenterMonitorController::OnGlobalMouseInput, this);
        CHookManager::SubscribeToGlobalKeyboardEvents(kKeyboardHookName, &CCenterMonitorController::OnGlobalKeyboardInput,
                                                      this);
    } else {
        UnsubscribeInputHooks();
    }
}

void CCenterMonitorController::UnsubscribeInputHooks()
{
    CHookManager::UnsubscribeFromGlobalMouseEvents(kMouseHookName);
    CHookManager::UnsubscribeFromGlobalKeyboardEvents(kKeyboardHookName);
}

CBaseMonitor* CCenterMonitorController::MonitorAt(QWindow* window, const QPoint& globalPos) const
{
    // The window under the cursor: the one the click came to, else the top-level window at the point. A
    // disabled monitor's window still gets the click (its widgets do not).
    if (window == nullptr) {
        window = QGuiApplication::topLevelAt(globalPos);
    }
    if (window == nullptr) {
        return nullptr;
    }
    for (CBaseMonitor* monitor : {m_eventMonitor.get(), static_cast<CBaseMonitor*>(m_detailMonitor.get())}) {
        if (monitor != nullptr && monitor->windowHandle() == window) {
            return monitor;
        }
    }
    return nullptr;
}

void CCenterMonitorController::OnGlobalMouseInput(int32_t message, const void* record, void* context)
{
    auto* self = static_cast<CCenterMonitorController*>(context);
    const auto* mouse = static_cast<const HookMouseRecord*>(record);
    if (self == nullptr || mouse == nullptr) {
        return;
    }
    self->m_lastInputMs = NowMs();
    if (message != kHookLButtonDown || !self->m_suspended.load() || self->m_reloginPending) {
        return;
    }
    if (self->MonitorAt(mouse->window, QPoint(mouse->x, mouse->y)) != nullptr) {
        self->m_reloginPending = true;
        // After the click's own handling, at the next turn of the event loop.
        self->m_gui->Post([self] { self->OnReloginClicked(); });
    }
}

void CCenterMonitorController::OnGlobalKeyboardInput(int32_t, const void*, void* context)
{
    // Keys count as activity only while the operator is logged off.
    auto* self = static_cast<CCenterMonitorController*>(context);
    if (self != nullptr && self->m_suspended.load()) {
        self->m_lastInputMs = NowMs();
    }
}

void CCenterMonitorController::CheckIdle()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (!values->AppSettings.EnableAutoLogoff || m_suspended.load()) {
        return;
    }
    const int64_t idle = NowMs() - m_lastInputMs.load();
    if (idle > static_cast<int64_t>(values->AppSettings.AutoLogoffTimeoutSeconds) * 1000) {
        m_suspended = true;
        CWMManagerEx::GetInstance()->SendToAll(UM_AUTO_LOGOFF, 0, 0);
    }
}

void CCenterMonitorController::OnUserSuspend()
{
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnUserSuspend"), "CCenterMonitorController::OnUserSuspend\n");
    if (m_detailMonitor) {
        m_detailMonitor->setEnabled(false);
    }
    if (m_eventMonitor) {
        m_eventMonitor->setEnabled(false);
    }
}

void CCenterMonitorController::OnUserResumed()
{
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnUserResumed"), "CCenterMonitorController::OnUserResumed\n");
    if (m_detailMonitor) {
        m_detailMonitor->setEnabled(true);
    }
    if (m_eventMonitor) {
        m_eventMonitor->setEnabled(true);
    }
}

bool CCenterMonitorController::Relogin()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const std::string address = values->ConnectionInfo.ManagementServerAddress;
    const auto port = static_cast<uint16_t>(values->ConnectionInfo.ManagementServerPort);
    const std::string loginID = values->ConnectionInfo.UserLoginID;
    for (;;) {
        LoginDialogValues dialog;
        dialog.serverAddress = address;
        dialog.serverPort = port;
        dialog.loginID = loginID;
        dialog.lockLoginID = true;
        if (!m_host->RunLoginDialog(dialog)) {
            return false;
        }
        // The password goes in the form the server takes, as at start-up: while the server does not answer
        // whether it takes digests, none is sent, the operator is told that it did not answer, and the dialog
        // comes again.
        if (m_host->Login(address, port, loginID, dialog.password)) {
            return true;
        }
    }
}

bool CCenterMonitorController::IsMonitorActive() const
{
    return CBaseMonitor::IsActiveMonitor(m_detailMonitor.get()) || CBaseMonitor::IsActiveMonitor(m_eventMonitor.get());
}

// Configuration changes --------------------------------------------------------------------------------------------------

void CCenterMonitorController::OnApplyChangedSettings(int reconnect)
{
    // Called on the database checker's thread: the whole reaction runs on the user-interface thread.
    QPointer<CCenterMonitorController> self(this);
    m_gui->Post([self, reconnect] {
        if (self) {
            self->ApplyChangedSettings(reconnect);
        }
    });
}

void CCenterMonitorController::ApplyChangedSettings(int reconnect)
{
    if (m_exited || m_closed) {
        return;
    }
    if (m_reconnecting || m_reloading) {
        (reconnect != 0 ? m_reconnectWaiting : m_reloadWaiting) = true;
        return;
    }
    if (reconnect != 0) {
        Reconnect();
    } else if (!HoldReload()) {
        StartReload();
    }
}

bool CCenterMonitorController::HoldReload()
{
    // Notices may come without end (any program of the installation sends them, unchecked): reloads one after
    // another would keep the windows and the analytics streams starting over. The change waits for the pause
    // to end, and the reload then reads it with whatever came meanwhile.
    if (!m_lastReloadEnd) {
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *m_lastReloadEnd + std::chrono::milliseconds(m_reloadPauseMs) - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    m_reloadWaiting = true;
    if (m_reloadPauseTimer == 0) {
        m_reloadPauseTimer = startTimer(left, Qt::PreciseTimer);
    }
    return true;
}

void CCenterMonitorController::RunWaitingChange()
{
    if (m_reconnectWaiting) {
        // A reconnect reads every table again: it stands for a reload waiting too.
        m_reconnectWaiting = false;
        m_reloadWaiting = false;
        ApplyChangedSettings(1);
    } else if (m_reloadWaiting) {
        m_reloadWaiting = false;
        ApplyChangedSettings(0);
    }
}

void CCenterMonitorController::StartReload()
{
    m_reloading = true;
    WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnApplyChangedSettings"),
             "INFO - The configuration is read again.\r\n");
    // The database is read beside this thread, on the reload worker, which Close waits for.
    const bool started = m_reloadRead.Run<std::function<void()>>(
        [host = m_host] { return host->ReadMainStoreAgain(); },
        [this](std::function<void()> putInPlace) { FinishReload(putInPlace); }, &m_reloadWorker);
    if (!started) {
        m_reloading = false;  // closed meanwhile
    }
}

void CCenterMonitorController::FinishReload(const std::function<void()>& putInPlace)
{
    if (m_exited || m_closed) {
        m_reloading = false;
        return;
    }
    // What works on the configuration stops while it changes, and starts again on the new one. The live
    // analytics only when what they were opened from changed: a reload of the same tables keeps their streams,
    // and the events on them, going (their rules read the rows in place at each record).
    StopXunStatusHandler();
    if (putInPlace) {
        putInPlace();
    }
    const bool analyticsChanged =
        !m_analyticsStarted ||
        CLiveAnalyticsAdapter::DescribeConfiguration() != m_analyticsConfiguration;
    if (analyticsChanged) {
        StopAnalytics(true);
    }
    CWMManagerEx::GetInstance()->SendToAll(UM_CONFIGURATION_RELOADED, 0, 0);
    if (analyticsChanged) {
        OpenAnalytics(false);
    }
    StartXunStatusHandler();
    // Until here a notice (handled while a stop lets the events run) waits for this reload.
    m_reloading = false;
    m_lastReloadEnd = std::chrono::steady_clock::now();
    RunWaitingChange();
}

void CCenterMonitorController::Reconnect()
{
    m_reconnecting = true;
    StopXunStatusHandler();
    StopAnalytics(true);
    CWMManager* hub = CWMManagerEx::GetInstance();
    std::unique_ptr<CWaiting> waiting = CWaiting::Show(CWaiting::kDefaultMinimumMs, m_eventMonitor.get());
    if (waiting) {
        waiting->SetMessage(LangText(kReloadingText), m_waitingFont);
    }
    hub->SendToAll(UM_RELOAD_CONFIGURATION, 0, 0);
    m_host->ClearMainStore();
    CWaiting::Close(std::move(waiting));
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const std::string address = values->ConnectionInfo.ManagementServerAddress;
    const auto port = static_cast<uint16_t>(values->ConnectionInfo.ManagementServerPort);
    const std::string loginID = values->ConnectionInfo.UserLoginID;
    const std::string password = m_host->GetServerPassword();
    bool loaded = false;
    IControllerHost* host = m_host.get();
    int pauseMs = m_firstReconnectPauseMs;
    for (int left = kReconnectAttempts - 1; left >= 0 && !loaded && !m_closed; --left) {
        if (left != kReconnectAttempts - 1) {
            if (!PauseBetweenAttempts(pauseMs)) {
                break;
            }
            pauseMs = std::min(pauseMs * 2, m_longestReconnectPauseMs);
        }
        loaded = RunOffUiThreadFor<bool>([&] { return host->InitDatabase(address, port, loginID, password); });
        if (!loaded) {
            WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnApplyChangedSettings"),
                     "Database initialize failed : %d\n", left);
        }
    }
    // Only a reconnect that succeeded makes the new analytics database settings those the client works with.
    CDatabaseChecker::GetInstance().ReconnectEnded(loaded && !m_closed && !m_exited);
    if (m_closed || m_exited) {
        m_reconnecting = false;
        return;
    }
    if (!loaded) {
        // The program starts again, on the settings as they are now; until it ends, the analytics and the
        // status watch stay stopped and no further change is applied.
        WriteLogLevel(ZEM_LOG_SITE("CCenterMonitorController::OnApplyChangedSettings"), 1,
                      "ERROR - The configuration could not be loaded again through the management server; the "
                      "client restarts.\r\n");
        hub->SendToAll(UM_RESTART_APPLICATION, 1, 0);
        m_reconnecting = false;
        RunWaitingChange();  // nothing once the restart ended the loop
        return;
    }
    waiting = CWaiting::Show(CWaiting::kDefaultMinimumMs, m_eventMonitor.get());
    if (waiting) {
        waiting->SetMessage(LangText(kReloadedText), m_waitingFont);
    }
    hub->SendToAll(UM_CONFIGURATION_RELOADED, 0, 0);
    CWaiting::Close(std::move(waiting));
    OpenAnalytics(false);
    StartXunStatusHandler();
    m_reconnecting = false;
    RunWaitingChange();
}

bool CCenterMonitorController::PauseBetweenAttempts(int ms)
{
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
        // The windows go on meanwhile; the program's end ends the pause too.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !m_closed && !m_exited;
}

// The map program ----------------------------------------------------------------------------------------------------------

std::pair<std::string, uint16_t> CCenterMonitorController::GetGisTarget(const std::string& address, uint32_t port)
{
    return {address.empty() ? std::string(kDefaultGisAddress) : address,
            port == 0 ? kDefaultGisPort : static_cast<uint16_t>(port)};
}

std::string CCenterMonitorController::MakeGisSelectAction(int32_t cameraKey)
{
    return "ActionType=SelectCamera&Camera=" + std::to_string(cameraKey);
}

void CCenterMonitorController::OnGisSelectCamera(bool select, int32_t cameraKey)
{
    if (!select) {
        // The focus back to the client: its main window comes to the front (or the map program hides).
        if (const AppExecuterPtr gis = FindAppExecuter(kGisProgram)) {
            QWidget* window = GetMainWindow();
            const uintptr_t handle = window != nullptr ? static_cast<uintptr_t>(window->winId()) : 0;
            m_mapCommands.Post([gis, handle] { gis->Deactivate(handle); });
        }
        return;
    }
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(m_host->GetMainStore().GetEntity("TBL_Camera", cameraKey));
    if (!camera) {
        return;
    }
    if (camera->GetGisLatitude().empty() && camera->GetGisLongitude().empty() && camera->GetMarkers().empty()) {
        return;  // not on the map
    }
    SendGisAction(cameraKey);
}

void CCenterMonitorController::OnGisSelectAnalyticsDevice(bool select, int32_t deviceKey)
{
    if (!select) {
        OnGisSelectCamera(false, 0);
        return;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_host->GetMainStore().GetEntity("TBL_QelDevice", deviceKey));
    if (device) {
        OnGisSelectCamera(true, device->GetDeviceID());
    }
}

void CCenterMonitorController::SendGisAction(int32_t cameraKey)
{
    if (m_closed) {
        return;
    }
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const auto [address, port] = GetGisTarget(values->AppSettings.GISAddress, values->AppSettings.GISPort);
    // After the map program was activated with waiting: a select made while it still starts reaches it.
    m_mapCommands.Send([send = m_sendGisAction, address = address, port = port, action = MakeGisSelectAction(cameraKey)] {
        if (send) {
            send(address, port, action);
        }
        return 0;
    });
}

// Window messages and timers ----------------------------------------------------------------------------------------------

void CCenterMonitorController::OnReloginClicked()
{
    if (Relogin()) {
        m_suspended = false;
        CWMManagerEx::GetInstance()->SendToAll(UM_USER_RESUMED, 0, 0);
    }
    m_reloginPending = false;  // a cancelled re-login is offered again on the next click
}

bool CCenterMonitorController::event(QEvent* event)
{
    CHubEvent* hub = CHubEvent::From(event);
    if (hub == nullptr) {
        return QObject::event(event);
    }
    switch (hub->Message()) {
    case UM_EXIT_REQUEST:
        ExitApplication();
        break;
    case UM_TABLE_CHANGED:
        if (hub->WParam() != 0) {
            CDatabaseChecker::GetInstance().Check(reinterpret_cast<const char*>(hub->WParam()));
        } else if (const auto* table = std::any_cast<std::string>(&hub->Payload())) {
            CDatabaseChecker::GetInstance().Check(*table);
        } else {
            CDatabaseChecker::GetInstance().Check(std::nullopt);  // a notice that names no table: every table
        }
        break;
    case UM_FR_DATABASE_UPDATED:
        WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnFRDatabaseUpdated"), "Clear FR Datastore\n");
        m_host->ClearFaceStore();
        break;
    case UM_RESTART_APPLICATION:
        OnRestartApplication(static_cast<int>(hub->WParam()));
        break;
    case UM_QUERY_MONITOR_ACTIVE:
        if (hub->WParam() != 0) {
            *reinterpret_cast<bool*>(hub->WParam()) = IsMonitorActive();
        }
        break;
    case UM_SETTINGS_CHANGED:
        SubscribeInputHooks();
        break;
    case UM_AUTO_LOGOFF:
        OnUserSuspend();
        break;
    case UM_USER_RESUMED:
        OnUserResumed();
        break;
    case UM_GIS_SELECT_CAMERA:
        OnGisSelectCamera(hub->WParam() != 0, static_cast<int32_t>(hub->LParam()));
        break;
    case UM_GIS_SELECT_ANALYTICS_DEVICE:
        OnGisSelectAnalyticsDevice(hub->WParam() != 0, static_cast<int32_t>(hub->LParam()));
        break;
    case UM_MONITORING_GROUPS_CHANGED:
        if (const auto* list = std::any_cast<std::shared_ptr<const std::vector<int32_t>>>(&hub->Payload());
            list != nullptr && *list) {
            OnMonitoringGroupsChanged(**list, hub->LParam() != 0);
        } else if (hub->WParam() != 0) {
            OnMonitoringGroupsChanged(*reinterpret_cast<const std::vector<int32_t>*>(hub->WParam()), hub->LParam() != 0);
        }
        break;
    default:
        break;
    }
    hub->SetResult(0);
    return true;
}

void CCenterMonitorController::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_activateTimer) {
        killTimer(m_activateTimer);
        m_activateTimer = 0;
        if (m_eventMonitor) {
            m_eventMonitor->activateWindow();
        }
        return;
    }
    if (event->timerId() == m_idleTimer) {
        CheckIdle();
        return;
    }
    if (event->timerId() == m_reloadPauseTimer) {
        killTimer(m_reloadPauseTimer);
        m_reloadPauseTimer = 0;
        RunWaitingChange();
        return;
    }
    QObject::timerEvent(event);
}
