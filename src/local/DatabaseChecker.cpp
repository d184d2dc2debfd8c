#include "local/DatabaseChecker.h"

#include "core/Log.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUser.h"
#include "tables/client/ClientDataStore.h"
#include "tables/servers/TBLClient.h"

#include <algorithm>

namespace {

const char* const kCheckerAll = "All";
const std::string kCheckerUserTable = "TBL_User";
const char* const kCheckerQelDatabase = "TBL_QelDatabase";
const char* const kCheckerExit = "Exit";

// The probe keeps no row: a row that comes all the same ends the list (the database has answered), so a source
// that answers the probe with a long or endless list is read no further.
bool CheckerProbeRow(const EntityPtr& /*row*/, intptr_t /*userValue*/)
{
    return false;
}

bool CheckerIsAll(const std::string& item)
{
    return EqualsNoCase(item, kCheckerAll);
}

// Items a full reload stands for: every table name but the analytics database's.
bool CheckerCoveredByAll(const std::string& item)
{
    return !EqualsNoCase(item, kCheckerQelDatabase) && !EqualsNoCase(item, kCheckerExit);
}

bool CheckerSameItem(const std::string& a, const std::string& b)
{
    // The names the checker compares without regard to case, so; table names exactly.
    if (CheckerIsAll(a) || EqualsNoCase(a, kCheckerQelDatabase)) {
        return EqualsNoCase(a, b);
    }
    return a == b;
}

// The analytics database rows as far as they reach the databases (the size they report is no setting): key,
// column names and values.
std::string CheckerQelDatabasePrint(const EntityMap& rows)
{
    std::string print;
    for (const auto& [key, row] : rows) {
        print += std::to_string(key) + '\x1e';
        for (const CColumnValue& column : row->GetColumnValues()) {
            if (EqualsNoCase(column.GetName(), "Size")) {
                continue;
            }
            print += column.GetName() + '\x1f' + column.GetValue() + '\x1f';
        }
    }
    return print;
}

}  // namespace

CDatabaseChecker& CDatabaseChecker::GetInstance()
{
    static CDatabaseChecker instance;
    return instance;
}

CDatabaseChecker::CDatabaseChecker() : m_localInfo(nullptr), m_clock(&GetCurrentUnixTime)
{
}

CDatabaseChecker::~CDatabaseChecker()
{
    Stop();
}

void CDatabaseChecker::SetDataStore(CClientDataStore* store)
{
    m_store.store(store);
}

void CDatabaseChecker::SetLocalInfo(CGlobalLocalInfo* info)
{
    m_localInfo.store(info);
}

void CDatabaseChecker::SetClock(std::function<int64_t()> now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_clock = now ? std::move(now) : std::function<int64_t()>(&GetCurrentUnixTime);
}

void CDatabaseChecker::SetTickSource(std::function<std::chrono::steady_clock::time_point()> tick)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_tick = std::move(tick);
}

void CDatabaseChecker::SetProbe(std::function<bool()> probe)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_probe = std::move(probe);
}

void CDatabaseChecker::SetCallback(Callback callback, void* user)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_callback = callback;
    m_callbackUser = user;
}

bool CDatabaseChecker::Start(const std::string& address, int32_t port, const std::string& version)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_address = address;
        m_port = port;
        m_kind = CTBLClient::kKindOperatorClient;
        m_version = version;
        m_queue.clear();
    }
    if (m_worker.IsRunning()) {
        return false;
    }
    return m_worker.Start("CDatabaseChecker");
}

bool CDatabaseChecker::Check(const std::optional<std::string>& table)
{
    const std::string name = table ? *table : std::string(kCheckerAll);
    std::optional<std::string> queued;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        queued = QueueLocked(name);
    }
    if (queued) {
        // A whole reload stands for every name before it: it is logged from a line of its own, so that a flood
        // of names the log holds back never uses up its allowance.
        if (CheckerIsAll(*queued)) {
            WriteLog(ZEM_LOG_SITE("CDatabaseChecker::Check"), "update - %s\n", kCheckerAll);
        } else {
            WriteLog(ZEM_LOG_SITE("CDatabaseChecker::Check"), "update - %s\n", queued->c_str());
        }
        m_wake.notify_all();
    }
    return true;
}

std::optional<std::string> CDatabaseChecker::QueueLocked(const std::string& name)
{
    const auto waiting = [this](const std::function<bool(const std::string&)>& match) {
        return std::any_of(m_queue.begin(), m_queue.end(), match);
    };
    if (waiting([&name](const std::string& item) { return CheckerSameItem(item, name); })) {
        return std::nullopt;
    }
    const bool allWaiting = waiting([](const std::string& item) { return CheckerIsAll(item); });
    if (allWaiting && CheckerCoveredByAll(name)) {
        return std::nullopt;
    }
    if (!CheckerIsAll(name) && m_queue.size() < kMaxQueuedNotices) {
        m_queue.push_back(name);
        return name;
    }
    // A full reload reads every table at its turn: the names waiting need nothing of their own.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), &CheckerCoveredByAll), m_queue.end());
    if (!CheckerCoveredByAll(name)) {
        m_queue.push_back(name);
    }
    if (!allWaiting) {
        m_queue.push_back(kCheckerAll);
    }
    return CheckerCoveredByAll(name) ? std::string(kCheckerAll) : name;
}

bool CDatabaseChecker::Stop()
{
    m_worker.Stop();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(kCheckerExit);
    }
    m_wake.notify_all();
    if (!m_worker.Wait(kStopWaitSeconds)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
    return true;
}

bool CDatabaseChecker::Worker::OnThreadBegin()
{
    // A connection of the worker's own: its tests and refreshes do not queue behind the user interface's
    // statements on the default connection. It is closed when the thread ends.
    if (CClientDataStore* store = m_owner.m_store.load()) {
        store->GetConnectionID();
        // The analytics database settings the client connected with at start-up.
        std::string connected = CheckerQelDatabasePrint(store->GetEntityList(kCheckerQelDatabase));
        std::lock_guard<std::mutex> hold(m_owner.m_qelLock);
        m_owner.m_qelDatabases = std::move(connected);
    }
    return CThread::OnThreadBegin();
}

bool CDatabaseChecker::DoJob()
{
    std::optional<std::string> item;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_queue.empty()) {
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
    }
    if (!item) {
        OnIdle();
        WaitForWork(m_nextProbe);
        return true;
    }
    if ((m_worker.IsRunning() && m_worker.IsStopRequested()) || EqualsNoCase(*item, kCheckerExit)) {
        return true;
    }
    Handle(*item);
    return true;
}

void CDatabaseChecker::WaitForWork(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_wake.wait_until(hold, until, [this] { return !m_queue.empty() || m_worker.IsStopRequested(); });
}

void CDatabaseChecker::Handle(const std::string& item)
{
    CClientDataStore* store = m_store.load();
    if (store == nullptr) {
        return;
    }
    if (EqualsNoCase(item, kCheckerAll) || (item == kCheckerUserTable && OwnLoginChanged(*store))) {
        ApplyChange(kCodeApplyAll);
    } else if (!EqualsNoCase(item, kCheckerQelDatabase)) {
        store->UnloadEntityList(item);
    } else if (QelDatabasesChanged(*store) && !ApplyChange(kCodeAnalyticsDatabase)) {
        ReconnectEnded(false);  // nobody reconnects: the next notice asks again
    }
}

bool CDatabaseChecker::QelDatabasesChanged(CClientDataStore& store)
{
    IDataService* source = store.GetDataService();
    EntityMap rows;
    if (source == nullptr || !source->GetEntityList(kCheckerQelDatabase, std::nullopt, rows)) {
        WriteLogLevel(ZEM_LOG_SITE("CDatabaseChecker::DoJob"), 1,
                      "ERROR - The analytics database settings cannot be read; the connections stay.\r\n");
        return false;
    }
    std::string now = CheckerQelDatabasePrint(rows);
    bool known = false;
    {
        std::lock_guard<std::mutex> hold(m_qelLock);
        known = m_qelDatabases.has_value();
    }
    // The cached rows may be read from the database: not under the lock ReconnectEnded takes.
    std::string cached = known ? std::string() : CheckerQelDatabasePrint(store.GetEntityList(kCheckerQelDatabase));
    std::lock_guard<std::mutex> hold(m_qelLock);
    if (!m_qelDatabases) {
        m_qelDatabases = std::move(cached);
    }
    if (now == *m_qelDatabases) {
        WriteLog(ZEM_LOG_SITE("CDatabaseChecker::DoJob"), "INFO - The analytics database settings did not change.\r\n");
        return false;
    }
    if (now == m_qelReconnecting) {
        // A repeated notice: the reconnect it asks for runs already.
        WriteLog(ZEM_LOG_SITE("CDatabaseChecker::DoJob"),
                 "INFO - The client reconnects to these analytics database settings already.\r\n");
        return false;
    }
    // Recorded as those the client connects with only once the reconnect succeeded.
    m_qelReconnecting = std::move(now);
    return true;
}

void CDatabaseChecker::ReconnectEnded(bool connected)
{
    std::lock_guard<std::mutex> hold(m_qelLock);
    if (connected && m_qelReconnecting) {
        m_qelDatabases = std::move(m_qelReconnecting);
    }
    m_qelReconnecting.reset();
}

bool CDatabaseChecker::ApplyChange(int32_t code)
{
    Callback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        callback = m_callback;
        user = m_callbackUser;
    }
    if (callback != nullptr && user != nullptr) {
        callback(user, code);
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CDatabaseChecker::DoJob"), "failed to apply changed settings!\n");
    return false;
}

bool CDatabaseChecker::OwnLoginChanged(CClientDataStore& store)
{
    CGlobalLocalInfo* info = m_localInfo.load();
    const std::shared_ptr<const LocalInfoValues> values =
        (info != nullptr ? *info : CGlobalLocalInfo::GetInstance()).Values();
    const int32_t userKey = values->LoginUserNo;
    // The row as the database holds it now (the cached one predates the change the notice is about).
    auto fresh = std::dynamic_pointer_cast<CTBLUser>(
        store.FindEntityByKey(kCheckerUserTable, CTBLUser::KeyColumnName(), userKey));
    if (!fresh) {
        return false;
    }
    fresh->SetOwner(&store);  // for the form passwords are stored in
    if (fresh->GetId() != values->ConnectionInfo.UserLoginID) {
        return true;
    }
    if (store.GetPasswordHashed()) {
        // A hash has no plain form: a change is a stored text other than the one cached.
        auto cached = std::dynamic_pointer_cast<CTBLUser>(store.GetEntity(kCheckerUserTable, userKey));
        return cached && cached->GetPassword() != fresh->GetPassword();
    }
    return fresh->GetPlainPassword() != AriaDecryptString(values->ConnectionInfo.UserPW);
}

bool CDatabaseChecker::ProbeDatabase(CClientDataStore& store)
{
    // A statement that reads nothing: it fails only when the database does not answer, or does not end its
    // answer soon (a list of empty pages that never ends holds the checker no longer than this).
    const CThreadWorkDeadline soon{std::chrono::seconds(kProbeListSeconds)};
    return store.GetEntityList(CTBLClient::TableName(), std::string("WHERE 1 = 0"), &CheckerProbeRow, 0);
}

std::chrono::seconds CDatabaseChecker::BackoffAfter(int failures) const
{
    int seconds = kProbeSeconds;
    for (int i = 1; i < failures && seconds < kMaxBackoffSeconds; ++i) {
        seconds *= 2;
    }
    return std::chrono::seconds(std::min(seconds, kMaxBackoffSeconds));
}

void CDatabaseChecker::OnIdle()
{
    CClientDataStore* store = m_store.load();
    std::function<std::chrono::steady_clock::time_point()> tick;
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        tick = m_tick;
        probe = m_probe;
    }
    const auto clock = [&tick] { return tick ? tick() : std::chrono::steady_clock::now(); };
    const auto now = clock();
    if (store == nullptr) {
        m_nextProbe = now + std::chrono::seconds(kProbeSeconds);
        return;
    }
    if (now >= m_nextProbe) {
        const bool answered = probe ? probe() : ProbeDatabase(*store);
        if (!answered) {
            ++m_failures;
            if (!m_lost.exchange(true)) {
                WriteLogLevel(ZEM_LOG_SITE("CDatabaseChecker::OnIdle"), 1,
                              "ERROR - The database %s does not answer.\r\n", store->GetDisplayName().c_str());
                Publish(kTopicConnectionLost, reinterpret_cast<uintptr_t>(store), 0);
            }
        } else if (m_lost.exchange(false)) {
            m_failures = 0;
            m_lastRefresh = 0;  // refreshed at once: the row may have gone stale meanwhile
            WriteLogLevel(ZEM_LOG_SITE("CDatabaseChecker::OnIdle"), 1, "INFO - The database %s answers again.\r\n",
                          store->GetDisplayName().c_str());
            Publish(kTopicConnectionRestored, reinterpret_cast<uintptr_t>(store), 0);
        }
        m_nextProbe = clock() + (m_lost.load() ? BackoffAfter(m_failures) : std::chrono::seconds(kProbeSeconds));
    }
    if (!m_lost.load()) {
        RefreshClientRow(*store);
    }
}

void CDatabaseChecker::RefreshClientRow(CClientDataStore& store)
{
    std::string address;
    int32_t port = 0;
    int32_t kind = 0;
    std::string version;
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        address = m_address;
        port = m_port;
        kind = m_kind;
        version = m_version;
        clock = m_clock;
    }
    const int64_t now = clock();
    if (!store.IsOpen(0) || !(now < m_lastRefresh || now - m_lastRefresh > kRefreshSeconds - 1)) {
        return;
    }
    if (store.UpdateOwnClient(address, port, kind, version)) {
        m_lastRefresh = now;
    }
}
