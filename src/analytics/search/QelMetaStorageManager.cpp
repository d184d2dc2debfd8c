// The analytics databases' day index, the stored-function check and the searchers' adapters.
#include "analytics/search/QelMetaStorageManager.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DBDataStore.h"
#include "data/DataService.h"
#include "net/Sock.h"
#include "tables/analytics/QelDayTable.h"

#include <optional>

namespace {

constexpr const char* kMetaBase = "TBL_QelMeta";
constexpr const char* kActionBase = "TBL_QelEventActionHistory";

// Every cell of every row: SHOW TABLES gives one name per row.
std::vector<std::string> QueryNames(IDataAdapter& adapter, const std::string& statement)
{
    SqlColumnMap columns;
    SqlRows rows;
    std::vector<std::string> names;
    if (!adapter.ExecuteQuery(statement, columns, rows)) {
        return names;
    }
    for (const auto& row : rows) {
        names.insert(names.end(), row.begin(), row.end());
    }
    return names;
}

std::vector<std::shared_ptr<CTBLQelDatabase>> DatabaseRows(IDataStore& store)
{
    std::vector<std::shared_ptr<CTBLQelDatabase>> rows;
    for (const auto& [key, entity] : store.GetEntityList("TBL_QelDatabase")) {
        if (auto row = std::dynamic_pointer_cast<CTBLQelDatabase>(entity)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// What a row connects with: a change of any of these is a change of the database.
std::string ConnectionPrint(const CTBLQelDatabase& row)
{
    return row.GetAddress() + '\x1f' + std::to_string(row.GetPort()) + '\x1f' + row.GetDBName() + '\x1f' +
           row.GetLoginID() + '\x1f' + row.GetPassword();
}

}  // namespace

// ---- The loader thread

CQelMetaStorageManager::CRecDateInfoLoader::~CRecDateInfoLoader()
{
    StopAndJoin();
}

bool CQelMetaStorageManager::CRecDateInfoLoader::Start(int32_t requests)
{
    if (IsRunning()) {
        return false;
    }
    m_nRequests.store(requests);
    return CThread::Start("CRecDateInfoLoader", kPriorityNormal);
}

bool CQelMetaStorageManager::CRecDateInfoLoader::DoJob()
{
    CQelMetaStorageManager* owner = m_pOwner.load();
    if (owner == nullptr) {
        return false;
    }
    while (m_nRequests.load() != 0 && !IsStopRequested()) {
        if ((m_nRequests.load() & 1) != 0) {
            owner->LoadDateInfo();
            owner->SelectFirstDate();
            // Checked once the storages exist, so the answer covers every reachable database.
            if (owner->m_bBackgroundCheck.load()) {
                owner->CheckStoredFunctionForMatchingDigit();
            }
            m_nRequests.fetch_and(~1);
        } else {
            m_nRequests.store(0);
        }
    }
    return false;
}

// ---- The manager

CQelMetaStorageManager::CQelMetaStorageManager() = default;

CQelMetaStorageManager::~CQelMetaStorageManager()
{
    m_loader.StopAndJoin();
}

void CQelMetaStorageManager::SetClock(std::function<SystemTime()> clock)
{
    CScopedLock lock(m_lockClock);
    m_clock = std::move(clock);
}

SystemTime CQelMetaStorageManager::Now() const
{
    CScopedLock lock(m_lockClock);
    return m_clock ? m_clock() : GetLocalSystemTime();
}

int32_t CQelMetaStorageManager::MakeDateKey(const SystemTime& time)
{
    return time.wYear * 10000 + time.wMonth * 100 + time.wDay;
}

int32_t CQelMetaStorageManager::DateKeyOfTableName(const std::string& name, const char* baseTable)
{
    const std::optional<CQelDayTable::Day> day = CQelDayTable::ParseName(name, baseTable);
    return day ? MakeDateKey(day->date) : 0;
}

std::shared_ptr<CTBLQelDatabase> CQelMetaStorageManager::ResolveDatabaseRow(IDataStore* store,
                                                                            const CTBLQelDatabase& row)
{
    auto copy = std::make_shared<CTBLQelDatabase>(row);
    if (store != nullptr && sock::IsLoopbackName(copy->GetAddress())) {
        if (auto* service = dynamic_cast<CDBDataStore*>(store->GetDataService())) {
            copy->SetAddress(service->GetAddress());
        }
    }
    return copy;
}

DataAdapterPtr CQelMetaStorageManager::OpenAdapter(const CTBLQelDatabase& row, const char* function,
                                                   const char* what)
{
    DataAdapterPtr adapter = CreateDataAdapter("");
    if (adapter && adapter->Open(row.GetAddress(), row.GetPort(), row.GetDBName(), row.GetLoginID(),
                                 row.GetPlainPassword())) {
        return adapter;
    }
    WriteLogLevel(ZEM_LOG_SITE(function), 1, "ERROR raised when connect to QEL database%s [%s:%d].\r\n", what,
                  row.GetAddress().c_str(), row.GetPort());
    ReleaseDataAdapter(adapter);
    return nullptr;
}

bool CQelMetaStorageManager::Open(const std::map<int32_t, IDataStore*>& stores, bool background)
{
    if (m_bOpened.exchange(true)) {
        return true;
    }
    {
        CScopedLock lock(m_lockStores);
        m_mapStores = stores;
    }
    if (background) {
        m_bBackgroundCheck.store(true);
        m_loader.SetOwner(this);
        m_loader.Start(1);
    } else {
        LoadDateInfo();
        SelectFirstDate();
        CheckStoredFunctionForMatchingDigit();
    }
    return true;
}

void CQelMetaStorageManager::ReadDays(IDataAdapter& adapter, CQelDBStorage& storage)
{
    for (const auto& name : QueryNames(adapter, FormatText("SHOW TABLES LIKE '%s\\_%%\\_00'", kMetaBase))) {
        if (const int32_t day = DateKeyOfTableName(name, kMetaBase)) {
            storage.m_mapMetaDays[day] = 1;
        }
    }
    // After the hour tables: a day with both layouts counts as a day-table day.
    for (const auto& name : QueryNames(adapter, FormatText("SHOW TABLES LIKE '%s\\_________'", kMetaBase))) {
        if (const int32_t day = DateKeyOfTableName(name, kMetaBase)) {
            storage.m_mapMetaDays[day] = 0;
        }
    }
    std::string quoted;
    for (const auto& name : QueryNames(adapter, FormatText("SHOW TABLES LIKE '%s\\_%%'", kActionBase))) {
        if (const int32_t day = DateKeyOfTableName(name, kActionBase)) {
            storage.m_mapActionDays[day] = 0;
            quoted += (quoted.empty() ? "" : ",") + adapter.QuoteLiteral(name);
        }
    }
    if (quoted.empty()) {
        return;
    }
    const std::string statement = FormatText(
        "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_NAME = 'IsProcessed' AND TABLE_SCHEMA = %s"
        " AND TABLE_NAME IN (%s)",
        adapter.QuoteLiteral(storage.m_pDatabase->GetDBName()).c_str(), quoted.c_str());
    for (const auto& name : QueryNames(adapter, statement)) {
        if (const int32_t day = DateKeyOfTableName(name, kActionBase)) {
            storage.m_mapActionDays[day] = 1;
        }
    }
}

bool CQelMetaStorageManager::Reload()
{
    if (!m_bOpened.load() || !LoadStorages(true)) {
        return false;
    }
    CheckStoredFunctionForMatchingDigit();
    return true;
}

void CQelMetaStorageManager::LoadDateInfo()
{
    LoadStorages(false);
}

void CQelMetaStorageManager::SelectFirstDate()
{
    const std::map<int32_t, int32_t> days = GetDateInfo(0);
    m_nCurrentDate.store(days.empty() ? 0 : days.begin()->first);
}

bool CQelMetaStorageManager::LoadStorages(bool reload)
{
    std::lock_guard<std::mutex> load(m_loadLock);
    std::map<int32_t, IDataStore*> stores;
    {
        CScopedLock lock(m_lockStores);
        stores = m_mapStores;
    }
    std::map<StorageKey, std::string> listedBefore;
    if (reload) {
        CScopedLock lock(m_lockStorages);
        listedBefore = m_mapListedRows;
    }
    std::vector<std::shared_ptr<CTBLQelDatabase>> unreachable;
    std::map<StorageKey, StoragePtr> loaded;
    std::map<StorageKey, std::string> listed;
    std::vector<StorageKey> keptAsTheyWere;
    std::vector<std::string> notOpened;
    for (const auto& [storeKey, store] : stores) {
        if (store == nullptr) {
            continue;
        }
        for (const auto& row : DatabaseRows(*store)) {
            auto resolved = ResolveDatabaseRow(store, *row);
            const StorageKey key{storeKey, row->GetQelDatabaseID()};
            listed[key] = ConnectionPrint(*resolved);
            DataAdapterPtr adapter = OpenAdapter(*resolved, "CQelMetaStorageManager::LoadDateInfo", "");
            if (!adapter) {
                unreachable.push_back(std::make_shared<CTBLQelDatabase>(*row));
                const auto before = listedBefore.find(key);
                if (before != listedBefore.end() && before->second == listed[key]) {
                    keptAsTheyWere.push_back(key);
                } else {
                    notOpened.push_back(FormatText("%s:%d", resolved->GetAddress().c_str(), resolved->GetPort()));
                }
                continue;
            }
            auto storage = std::make_shared<CQelDBStorage>();
            storage->m_pDatabase = resolved;
            ReadDays(*adapter, *storage);
            adapter->Close();
            ReleaseDataAdapter(adapter);
            loaded[key] = std::move(storage);
        }
    }
    if (reload && !notOpened.empty()) {
        // The settings asked for are not reachable now: the storages stay those the searches work with, and
        // the rows stay new or changed for the next reload.
        std::string names;
        for (const std::string& name : notOpened) {
            names += (names.empty() ? "" : ", ") + name;
        }
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaStorageManager::Reload"), 1,
                      "ERROR - The analytics databases were not read again: %s did not open.\r\n", names.c_str());
        return false;
    }
    {
        CScopedLock lock(m_lockStorages);
        if (reload) {
            // A database as it was that does not answer at this moment keeps what it had.
            for (const StorageKey& key : keptAsTheyWere) {
                if (const auto old = m_mapStorages.find(key); old != m_mapStorages.end()) {
                    loaded[key] = old->second;
                }
            }
            m_mapStorages.swap(loaded);
            m_mapListedRows = std::move(listed);
        } else {
            for (auto& [key, storage] : loaded) {
                m_mapStorages[key] = std::move(storage);
            }
            for (auto& [key, print] : listed) {
                m_mapListedRows[key] = std::move(print);
            }
        }
        m_vecUnreachable = std::move(unreachable);
        m_stLastLoad = Now();
    }
    if (reload) {
        m_nGeneration.fetch_add(1);
    }
    m_bLoaded.store(true);
    return true;
}

std::map<int32_t, int32_t> CQelMetaStorageManager::GetDateInfo(int kind) const
{
    CScopedLock lock(m_lockStorages);
    const SystemTime today = Now();
    if (MakeDateKey(today) != MakeDateKey(m_stLastLoad)) {
        for (const auto& [key, storage] : m_mapStorages) {
            DataAdapterPtr adapter =
                OpenAdapter(*storage->m_pDatabase, "CQelMetaStorageManager::GetDateInfo", " for search");
            if (adapter) {
                ReadDays(*adapter, *storage);
                adapter->Close();
                ReleaseDataAdapter(adapter);
            }
        }
        m_stLastLoad = today;
    }
    std::map<int32_t, int32_t> days;
    for (const auto& [key, storage] : m_mapStorages) {
        // insert keeps a day an earlier storage gave.
        const auto& source = kind == 0 ? storage->m_mapMetaDays : storage->m_mapActionDays;
        days.insert(source.begin(), source.end());
    }
    return days;
}

void CQelMetaStorageManager::CheckStoredFunctionForMatchingDigit()
{
    std::map<QelStorageKey, DataAdapterPtr> adapters = CreateSearchAdapters();
    if (adapters.empty()) {
        return;
    }
    const std::map<StorageKey, StoragePtr> storages = GetStorages();
    bool present = true;
    for (auto& [key, adapter] : adapters) {
        if (adapter->Execute("SHOW CREATE FUNCTION sum_of_matched_letters")) {
            continue;
        }
        present = false;
        const auto found =
            storages.find({QelStorageStoreKey(key), QelStorageDatabaseID(key)});
        const CTBLQelDatabase* row = found != storages.end() ? found->second->m_pDatabase.get() : nullptr;
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaStorageManager::CheckStoredFunctionForMatchingDigit"), 1,
                      "ERROR - Required stored function not found in VA DB at [%s:%d].\r\n",
                      row != nullptr ? row->GetAddress().c_str() : "", row != nullptr ? row->GetPort() : 0);
    }
    m_bStoredFunction.store(present);
    ReleaseSearchAdapters(adapters);
}

std::map<QelStorageKey, DataAdapterPtr> CQelMetaStorageManager::CreateSearchAdapters()
{
    std::map<QelStorageKey, DataAdapterPtr> adapters;
    for (const auto& [key, storage] : GetStorages()) {
        DataAdapterPtr adapter =
            OpenAdapter(*storage->m_pDatabase, "CQelMetaStorageManager::CreateSearchAdapters", " for search");
        if (adapter) {
            adapters[MakeQelStorageKey(key.first, key.second)] = std::move(adapter);
        }
    }
    return adapters;
}

void CQelMetaStorageManager::ReleaseSearchAdapters(std::map<QelStorageKey, DataAdapterPtr>& adapters)
{
    for (auto& [key, adapter] : adapters) {
        ReleaseDataAdapter(adapter);
    }
    adapters.clear();
}

IDataStore* CQelMetaStorageManager::GetStore(int32_t storeKey)
{
    CScopedLock lock(m_lockStores);
    const auto found = m_mapStores.find(storeKey);
    return found != m_mapStores.end() ? found->second : nullptr;
}

std::map<CQelMetaStorageManager::StorageKey, CQelMetaStorageManager::StoragePtr>
CQelMetaStorageManager::GetStorages() const
{
    CScopedLock lock(m_lockStorages);
    return m_mapStorages;
}

std::vector<std::shared_ptr<CTBLQelDatabase>> CQelMetaStorageManager::GetUnreachableDatabases() const
{
    CScopedLock lock(m_lockStorages);
    return m_vecUnreachable;
}

std::shared_ptr<CTBLQelDatabase> CQelMetaStorageManager::GetLatestDatabase()
{
    if (m_bLoaded.load()) {
        CScopedLock lock(m_lockStorages);
        StoragePtr chosen;
        int32_t latest = 0;
        for (const auto& [key, storage] : m_mapStorages) {
            const int32_t day = storage->m_mapMetaDays.empty() ? 0 : storage->m_mapMetaDays.rbegin()->first;
            if (!chosen || day > latest) {
                chosen = storage;
                latest = day;
            }
        }
        return chosen ? std::make_shared<CTBLQelDatabase>(*chosen->m_pDatabase) : nullptr;
    }
    std::map<int32_t, IDataStore*> stores;
    {
        CScopedLock lock(m_lockStores);
        stores = m_mapStores;
    }
    for (const auto& [storeKey, store] : stores) {
        if (store == nullptr) {
            continue;
        }
        const auto rows = DatabaseRows(*store);
        if (!rows.empty()) {
            return ResolveDatabaseRow(store, *rows.front());
        }
    }
    return nullptr;
}
