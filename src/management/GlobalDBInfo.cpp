#include "management/GlobalDBInfo.h"

#include <atomic>

#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/StringCipher.h"
#include "core/ZemError.h"
#include "data/DataAdapter.h"
#include "local/GlobalLocalInfo.h"
#include "local/LocalDatabase.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/JovDataAdapter.h"
#include "net/Sock.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDatabase.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/devices/TBLCamera.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>
#include <tuple>

namespace {

const char* const kLoadStepNames[CGlobalDBInfo::kLoadSteps] = {
    "LOAD_USER_INFO", "LOAD_SYSTEM_SETTING_INFO", "LOAD_CAMERA_INFO", "LOAD_XUN_INFO", "LOAD_QEL_INFO",
};
// Language texts: the step captions, the failures the operator is told about, the built-in event names.
constexpr int kTextFirstStep = 111;
constexpr int kTextOpenFailed = 140;
constexpr int kTextLoadFailed = 77;
constexpr int kTextAnalyticsNotSaved = 166;
constexpr int kTextFROpenFailed = 442;
constexpr int kTextFirstBuiltInEvent = 504;
// The circled digit three that marks a built-in event kind.
const char* const kBuiltInMark = "\xE2\x91\xA2";
// user1 to user20 of a camera row.
constexpr int kCameraUserFields = 20;

std::string LangText(int number)
{
    return CMultiLang::GetInstance().GetText(number);
}

std::string ProductName()
{
    return CGlobalLocalInfo::GetInstance().Values()->ProductName;
}

// The progress window's follower hears the published step names while the window is shown; the subscription
// ends with the window on every path, so a later load never reaches a window that is gone.
class ProgressScope {
public:
    ProgressScope(IMessagePublisher& publisher, IGlobalLoadView* view) : m_publisher(publisher), m_view(view)
    {
        if (m_view == nullptr) {
            return;
        }
        std::vector<std::string> texts;
        for (int i = 0; i < CGlobalDBInfo::kLoadSteps; ++i) {
            texts.push_back(LangText(kTextFirstStep + i));
        }
        m_follower = m_view->ShowProgress(texts);
        if (m_follower.callback != nullptr) {
            m_publisher.Subscribe(m_follower.callback, m_follower.context, 0);
        }
    }
    ~ProgressScope() { Close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Close()
    {
        if (m_view != nullptr) {
            if (m_follower.callback != nullptr) {
                m_publisher.Unsubscribe(m_follower.callback);
            }
            m_view->CloseProgress();
            m_view = nullptr;
        }
    }

private:
    IMessagePublisher& m_publisher;
    IGlobalLoadView* m_view;
    LoadStepFollower m_follower;
};

bool SameConnection(const LocalDBConnection& a, const LocalDBConnection& b)
{
    return std::tie(a.Address, a.Port, a.Kind, a.DBName, a.Login, a.Password) ==
           std::tie(b.Address, b.Port, b.Kind, b.DBName, b.Login, b.Password);
}

// Sets the calling thread's last error with the load's source.
void LoadError(const char* text, int code = 0)
{
    CZemError::GetInstance().SetLastError("CGlobalDBInfo::InitDatabase", 0, text, code);
}

}  // namespace

namespace {

std::atomic<bool> g_hardwareDisplaySupported{true};

}  // namespace

void CGlobalDBInfo::SetHardwareDisplaySupported(bool supported)
{
    g_hardwareDisplaySupported.store(supported);
}

CGlobalDBInfo& CGlobalDBInfo::GetInstance()
{
    static CGlobalDBInfo instance(CDBStore::GetInstance(), g_hardwareDisplaySupported.load());
    return instance;
}

CGlobalDBInfo::CGlobalDBInfo(CDBStore& store, bool hardwareDecoding) : m_store(store), m_settings(hardwareDecoding)
{
}

CGlobalDBInfo::~CGlobalDBInfo() = default;

std::string CGlobalDBInfo::GetLoadStepName(int index)
{
    return index >= 0 && index < kLoadSteps ? kLoadStepNames[index] : std::string();
}

std::shared_ptr<CSystemSettingManager> CGlobalDBInfo::GetSystemSettingManager() const
{
    std::lock_guard guard(m_managerLock);
    return m_settingManager;
}

void CGlobalDBInfo::ShowMessage(int textID) const
{
    if (IGlobalLoadView* view = m_view.load()) {
        view->ShowMessage(ProductName(), LangText(textID));
    }
}

template <class Open>
bool CGlobalDBInfo::Retry(Open open) const
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (attempt > 0 && m_retryPause.count() > 0) {
            std::this_thread::sleep_for(m_retryPause);
        }
        if (open()) {
            return true;
        }
    }
    return false;
}

bool CGlobalDBInfo::InitDatabase(const std::string& address, uint16_t port, const std::string& login,
                                 const std::string& password, bool* databaseUnanswered)
{
    if (databaseUnanswered != nullptr) {
        *databaseUnanswered = false;
    }
    int listed = kJovNoReply;
    const std::vector<CLocalDatabase> entries =
        CJovDataAdapter::GetDatabaseInformations(address, port, login, password, &listed);
    if (entries.empty()) {
        // The code tells a server that did not answer from one that lists no database.
        LoadError(kJovNoDatabaseText, listed);
        return false;
    }
    if (entries.size() > 1) {
        LoadError("DB list size is greater than 1!");
        return false;
    }
    const CLocalDatabase& entry = entries.front();
    // A database on the management server's own computer is reached at the management server's address.
    const std::string dbAddress = sock::IsLoopbackName(entry.GetAddress()) ? address : entry.GetAddress();
    const std::string dbPassword = entry.GetPlainPassword();
    if (!LoadWithProgress(entry.GetLoginID(), dbPassword, dbAddress, entry.GetPort(), entry.GetDBKind(),
                          entry.GetDatabaseName(), databaseUnanswered)) {
        LoadError("InitDatabase failed");
        return false;
    }
    m_store.GetClientDataStore().SetManagementServer(address, port);
    if (!m_settings.IsSaveAnalyticsData()) {
        if (IGlobalLoadView* view = m_view.load()) {
            view->ShowNotice(LangText(kTextAnalyticsNotSaved));
        }
    }
    // Kept in memory only: the local settings never write these records to disk.
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& values) {
        values.MainDBConnection = LocalDBConnection{dbAddress,
                                                    static_cast<uint32_t>(entry.GetPort()),
                                                    entry.GetDBKind(),
                                                    entry.GetDatabaseName(),
                                                    entry.GetLoginID(),
                                                    dbPassword};
    });
    ReadQelDBConnection();
    OpenFRStore();
    return true;
}

bool CGlobalDBInfo::ReconnectDatabase(const std::string& address, uint16_t port, const std::string& login,
                                      const std::string& password)
{
    CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    const LocalDBConnection before = local.Values()->AnalyticsDBConnection;
    const auto stay = [&local, &before](const char* why) {
        // The client goes on with the analytics databases it has; the reconnect counts as failed.
        local.Update([&before](LocalInfoValues& values) { values.AnalyticsDBConnection = before; });
        WriteLogLevel(ZEM_LOG_SITE("CGlobalDBInfo::ReconnectDatabase"), 1,
                      "ERROR - The analytics databases stay as they were: %s.\r\n", why);
        return false;
    };
    if (!InitDatabase(address, port, login, password)) {
        return false;
    }
    // The load opens the metadata storage once per process and leaves open stores as they are.
    if (IQelMetaStorageHost* storage = m_qelStorage.load()) {
        if (storage->Reload()) {
            ReadQelDBConnection();
        } else if (storage->IsOpened()) {
            return stay("a database of the changed settings does not open");
        }
    }
    const LocalDBConnection after = local.Values()->AnalyticsDBConnection;
    if (SameConnection(after, before)) {
        return true;
    }
    // The face-recognition database of the new connection must answer before the one in use is let go.
    DataAdapterPtr probe = CreateDataAdapter(after.Kind);
    const bool reachable = probe && probe->Open(after.Address, static_cast<int32_t>(after.Port), after.DBName + "_fr",
                                                after.Login, after.Password);
    ReleaseDataAdapter(probe);
    if (!reachable) {
        return stay("the face-recognition database of the changed settings does not open");
    }
    WriteLogLevel(ZEM_LOG_SITE("CGlobalDBInfo::ReconnectDatabase"), 1,
                  "INFO - The analytics database moved to %s:%u/%s.\r\n", after.Address.c_str(), after.Port,
                  after.DBName.c_str());
    m_store.CloseFR();
    OpenFRStore();
    // A connection not made yet is made on the new settings when it is first needed.
    CGlobalAnalyticDBAdapter& analytics = CGlobalAnalyticDBAdapter::GetInstance();
    if (analytics.IsOpen()) {
        analytics.Open();
    }
    return true;
}

bool CGlobalDBInfo::LoadWithProgress(const std::string& login, const std::string& password,
                                     const std::string& address, int32_t port, const std::string& kind,
                                     const std::string& database, bool* databaseUnanswered)
{
    if (databaseUnanswered != nullptr) {
        *databaseUnanswered = false;
    }
    ProgressScope progress(*this, m_view.load());
    if (!m_store.IsConnectionOpened(CDBStore::kMainStore) &&
        !Retry([&] { return m_store.Open(login, password, address, port, kind, database); })) {
        progress.Close();
        if (databaseUnanswered != nullptr && m_store.IsLastOpenUnanswered(CDBStore::kMainStore)) {
            // The caller waits for the database and loads again: there is nothing to tell the operator yet.
            *databaseUnanswered = true;
            return false;
        }
        ShowMessage(kTextOpenFailed);
        return false;
    }
    const bool loaded = Load(&m_store.GetClientDataStore());
    progress.Close();
    if (!loaded) {
        ShowMessage(kTextLoadFailed);
    }
    return loaded;
}

bool CGlobalDBInfo::Load(CClientDataStore* store)
{
    const auto fail = [](const char* line) {
        WriteLog(ZEM_LOG_SITE("CGlobalDBInfo::Load"), "%s", line);
        return false;
    };
    if (store == nullptr) {
        return fail("Failed to load (CClientDataStore* client_data_store is NULL)\n");
    }
    if (!m_users.Load(store)) {
        return fail("Failed to load global user DB info\n");
    }
    Publish(kLoadStepNames[0], 0, 0);
    if (!m_settings.Load(store)) {
        return fail("Failed to load global system setting DB info\n");
    }
    m_settings.LoadScreenOSD();
    m_settings.LoadScreenVideo();
    Publish(kLoadStepNames[1], 0, 0);
    if (!m_cameras.Load(store)) {
        return fail("Failed to load global camera DB info\n");
    }
    Publish(kLoadStepNames[2], 0, 0);
    if (!m_xuns.Load(store)) {
        return fail("Failed to load global XUN DB info\n");
    }
    Publish(kLoadStepNames[3], 0, 0);
    // The analytics servers always come from the process's main store.
    if (!m_qels.Load(&m_store.GetClientDataStore())) {
        return fail("Failed to load global QEL DB info\n");
    }
    Publish(kLoadStepNames[4], 0, 0);
    if (IQelMetaStorageHost* storage = m_qelStorage.load()) {
        // A quick start-up leaves the analytics databases' day index to a thread of its own.
        const bool background = CGlobalLocalInfo::GetInstance().Values()->StartUpEventSearchPeriods == 0;
        storage->Open({{0, &m_store.GetClientDataStore()}}, background);
    }
    m_search.Load(store);

    auto manager = std::make_shared<CSystemSettingManager>(store);
    {
        std::lock_guard guard(m_managerLock);
        m_settingManager = manager;
    }
    if (manager->GetSiteInfoFromCameraName()) {
        std::vector<CameraSiteEntry> cameras;
        for (const auto& camera : m_cameras.GetCameraList()) {
            CameraSiteEntry entry;
            entry.key = camera->GetKey();
            entry.name = camera->GetNameColumn();
            for (int i = 0; i < kCameraUserFields; ++i) {
                entry.userFields.push_back(camera->GetUserField(i));
            }
            cameras.push_back(std::move(entry));
        }
        // The settings count user fields from 1.
        m_siteInfo.Build(cameras, manager->GetCameraUserFiledNumForMainArea() - 1,
                         manager->GetCameraUserFiledNumForOrderInSite() - 1);
    }
    return true;
}

void CGlobalDBInfo::ReadQelDBConnection()
{
    const LocalDBConnection main = CGlobalLocalInfo::GetInstance().Values()->MainDBConnection;
    LocalDBConnection analytics = main;
    std::shared_ptr<CTBLQelDatabase> row;
    if (IQelMetaStorageHost* storage = m_qelStorage.load()) {
        row = storage->GetLatestDatabase();
    } else {
        for (const auto& [key, entity] : m_store.GetClientDataStore().GetEntityList("TBL_QelDatabase")) {
            if ((row = std::dynamic_pointer_cast<CTBLQelDatabase>(entity))) {
                break;
            }
        }
    }
    const std::string text = m_settings.GetQelDBConnectionText();
    if (row) {
        analytics.Address = row->GetAddress();
        analytics.Port = static_cast<uint32_t>(row->GetPort());
        analytics.DBName = row->GetDBName();
        analytics.Login = row->GetLoginID();
        analytics.Password = row->GetPlainPassword();
    } else if (!text.empty()) {
        // "Address|a,Port|p,DBName|n,ID|i,Password|enciphered"
        std::map<std::string, std::string> items;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string item = text.substr(start, end - start);
            if (const size_t bar = item.find('|'); bar != std::string::npos) {
                items[item.substr(0, bar)] = item.substr(bar + 1);
            }
            start = end + 1;
        }
        analytics.Address = sock::IsLoopbackName(items["Address"]) ? main.Address : items["Address"];
        analytics.Port = static_cast<uint32_t>(std::strtoul(items["Port"].c_str(), nullptr, 10));
        analytics.DBName = items["DBName"];
        analytics.Login = items["ID"];
        analytics.Password = items["Password"].empty() ? std::string() : AriaDecryptString(items["Password"]);
    }
    analytics.Kind = main.Kind;
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& values) { values.AnalyticsDBConnection = analytics; });
}

bool CGlobalDBInfo::OpenFRStore()
{
    if (m_store.IsConnectionOpened(CDBStore::kFRStore)) {
        return true;
    }
    const LocalDBConnection c = CGlobalLocalInfo::GetInstance().Values()->AnalyticsDBConnection;
    if (Retry([&] {
            return m_store.OpenFR(c.Login, c.Password, c.Address, static_cast<int32_t>(c.Port), c.Kind,
                                  c.DBName + "_fr");
        })) {
        return true;
    }
    ShowMessage(kTextFROpenFailed);
    return false;
}

std::map<int32_t, std::string> CGlobalDBInfo::GetBuiltInEventNames(const std::vector<int32_t>& serverTypes)
{
    auto names = CTBLQelIntelligentEvent::GetBuiltInEventNameMapForTypes(serverTypes);
    for (auto& [id, name] : names) {
        if (id >= CTBLQelIntelligentEvent::kFirstBuiltInEvent && id <= CTBLQelIntelligentEvent::kLastBuiltInEvent) {
            name = LangText(kTextFirstBuiltInEvent + (id - CTBLQelIntelligentEvent::kFirstBuiltInEvent)) +
                   kBuiltInMark;
        }
    }
    return names;
}

std::map<int32_t, std::string> CGlobalDBInfo::GetIntelligentEventNameMap(bool includeConfigured) const
{
    CClientDataStore& store = m_store.GetClientDataStore();
    bool ownServer = false;
    std::vector<int32_t> otherTypes;
    for (const auto& [key, entity] : store.GetEntityList("TBL_Qel")) {
        if (auto server = std::dynamic_pointer_cast<CTBLQel>(entity)) {
            const int32_t type = server->GetType();
            if (type == 1) {
                ownServer = true;
            } else if (std::find(otherTypes.begin(), otherTypes.end(), type) == otherTypes.end()) {
                otherTypes.push_back(type);
            }
        }
    }
    std::map<int32_t, std::string> names;
    if (includeConfigured && ownServer) {
        for (const auto& [key, entity] : store.GetEntityList("TBL_QelIntelligentEvent")) {
            if (auto event = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(entity)) {
                names[key] = event->GetNameColumn();
            }
        }
    }
    if (!otherTypes.empty()) {
        for (auto& [id, name] : GetBuiltInEventNames(otherTypes)) {
            names[id] = name;
        }
    }
    return names;
}

std::string CGlobalDBInfo::GetIntelligentEventName(int32_t eventID) const
{
    if (eventID < CTBLQelIntelligentEvent::kFirstBuiltInEvent) {
        auto event = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(
            m_store.GetClientDataStore().GetEntity("TBL_QelIntelligentEvent", eventID));
        return event ? event->GetNameColumn() : std::string();
    }
    const auto names = GetIntelligentEventNameMap(false);
    const auto it = names.find(eventID);
    return it != names.end() ? it->second : std::string();
}
