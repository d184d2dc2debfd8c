#include "data/DataStore.h"

#include "core/Log.h"
#include "core/PerformanceChecker.h"
#include "core/TextUtil.h"
#include "data/IDCreater.h"
#include "data/SqlDataAdapter.h"
#include "entity/ColumnValue.h"
#include "entity/DBEntity.h"
#include "entity/EntityFactory.h"
#include "entity/KeyValueData.h"

#include <algorithm>
#include <optional>

namespace {

// Whether the store keeps rows of the table: a table the factory knows whose class is not uncached.
bool DataStoreIsCacheable(const std::string& table)
{
    EntityPtr sample = CreateEntity(table);
    return sample && !sample->IsUncached();
}

bool DataStoreIsLocalStatus(const std::string& table)
{
    EntityPtr sample = CreateEntity(table);
    return sample && sample->IsLocalStatus();
}

// How many times a load reads its table when something touches it while it loads, before it gives up.
constexpr int kLoadReads = 5;
// How many times a load's steps run for tables they miss before those read as none.
constexpr int kStepRuns = 8;

// A run of a load's steps on this thread: the tables it found missing end it, and it is made again once they
// are filed.
struct StepRun {
    const CDataStore* store = nullptr;
    // Tables the run takes as they are: as read by a load under way that waits for this one, else as none.
    const std::set<std::string>* unavailable = nullptr;
    std::vector<std::string> missing;
};
thread_local StepRun* t_stepRun = nullptr;

StepRun* StepRunOf(const CDataStore* store)
{
    return t_stepRun != nullptr && t_stepRun->store == store ? t_stepRun : nullptr;
}

// Notes a table a step run needs filed; a table taken as it is ends nothing.
void StepNeeds(StepRun& run, const std::string& table)
{
    if (run.unavailable->count(table) == 0 &&
        std::find(run.missing.begin(), run.missing.end(), table) == run.missing.end()) {
        run.missing.push_back(table);
    }
}

}  // namespace

CDataStore::CDataStore() : m_storeID(CreateGlobalID("_DATASTORE", false))
{
}

CDataStore::~CDataStore()
{
    RollBackAbandonedBatches();
    m_changes.Clear();
}

void CDataStore::SetDataService(IDataService* source)
{
    m_source.store(source);
}

// ---- Locks and cache maps

CLock& CDataStore::TableLock(const std::string& table)
{
    {
        std::shared_lock read(m_cacheLock);
        auto it = m_tableLocks.find(table);
        if (it != m_tableLocks.end()) {
            return *it->second;
        }
    }
    std::unique_lock write(m_cacheLock);
    std::unique_ptr<CLock>& lock = m_tableLocks[table];
    if (!lock) {
        lock = std::make_unique<CLock>();
    }
    return *lock;
}

CLock& CDataStore::ListLock(const std::string& table)
{
    {
        std::shared_lock read(m_cacheLock);
        auto it = m_listLocks.find(table);
        if (it != m_listLocks.end()) {
            return *it->second;
        }
    }
    std::unique_lock write(m_cacheLock);
    std::unique_ptr<CLock>& lock = m_listLocks[table];
    if (!lock) {
        lock = std::make_unique<CLock>();
    }
    return *lock;
}

CDataStore::EntityMapPtr CDataStore::FindCachedList(const std::string& table)
{
    std::shared_lock read(m_cacheLock);
    auto it = m_tables.find(table);
    return it == m_tables.end() ? nullptr : it->second;
}

void CDataStore::RaiseVersionLocked(const std::string& table)
{
    if (m_source.load() != nullptr) {
        ++m_versions[table];
    }
}

void CDataStore::ForgetTableLocked(const std::string& table)
{
    m_tables.erase(table);
    for (auto it = m_related.begin(); it != m_related.end();) {
        if (it->first.find(table) != std::string::npos) {
            it = m_related.erase(it);
        } else {
            ++it;
        }
    }
}

void CDataStore::InstallList(const std::string& table, EntityMapPtr rows, bool raiseVersion)
{
    std::unique_lock write(m_cacheLock);
    m_tables[table] = std::move(rows);
    if (raiseVersion) {
        ++m_versions[table];
    }
}

IDataService* CDataStore::WriteTarget()
{
    return m_localOnly.load() ? nullptr : m_source.load();
}

EntityPtr CDataStore::OwnedClone(const CDBEntity& entity)
{
    EntityPtr clone = entity.Clone();
    if (clone) {
        clone->SetOwner(this);
    }
    return clone;
}

void CDataStore::RecordChangeLog(int32_t kind, const CDBEntity& entity, const ColumnList* columns)
{
    if (!m_changeLog.load()) {
        return;
    }
    if (EntityPtr clone = OwnedClone(entity)) {
        m_changes.AddChange(kChangeLogID, kind, clone, columns);
    }
}

bool CDataStore::EnsureLoaded(const std::string& table)
{
    return LoadedList(table) != nullptr;
}

bool CDataStore::EditCachedRows(const std::string& table, const std::function<bool(EntityMap& rows)>& edit)
{
    if (table.empty()) {
        return false;
    }
    StepRun* run = StepRunOf(this);
    if (run == nullptr && !EnsureLoaded(table)) {
        return false;
    }
    std::unique_lock write(m_cacheLock);
    auto it = m_tables.find(table);
    if (it == m_tables.end()) {
        if (run != nullptr) {
            // A step never loads: the run is made again once the table is filed.
            write.unlock();
            StepNeeds(*run, table);
        }
        return false;  // unloaded meanwhile
    }
    ++m_touches[table];
    if (edit(*it->second)) {
        RaiseVersionLocked(table);
    }
    return true;
}

void CDataStore::FileEmptyList(const std::string& table)
{
    if (table.empty()) {
        return;
    }
    std::unique_lock write(m_cacheLock);
    if (m_tables.count(table) != 0) {
        return;
    }
    m_tables[table] = std::make_shared<EntityMap>();
    ++m_touches[table];  // a load of it under way reads it again
    RaiseVersionLocked(table);
}

bool CDataStore::ReadCachedRows(const std::string& table, const std::function<void(const EntityMap& rows)>& read)
{
    EntityMapPtr rows = table.empty() ? nullptr : LoadedList(table);
    if (!rows) {
        return false;
    }
    std::shared_lock hold(m_cacheLock);
    read(*rows);
    return true;
}

bool CDataStore::IsLoading(const std::string& table)
{
    std::lock_guard state(m_stateLock);
    return m_loads.count(table) != 0;
}

std::pair<uint64_t, uint64_t> CDataStore::TouchesLocked(const std::string& table) const
{
    auto it = m_touches.find(table);
    return {it == m_touches.end() ? 0 : it->second, m_storeTouches};
}

void CDataStore::Touch(const std::string& table)
{
    std::unique_lock write(m_cacheLock);
    ++m_touches[table];
}

CDataStore::EntityMapPtr CDataStore::LoadedList(const std::string& table)
{
    if (EntityMapPtr rows = FindCachedList(table)) {
        return rows;
    }
    if (StepRun* run = StepRunOf(this)) {
        // From a step, nothing is read or waited for. Rows a load under way has read are taken as they came when
        // no step changes them, when the load is this thread's (further up its stack) or when it waits for this
        // one; otherwise the run is made again once the table is filed.
        const std::thread::id self = std::this_thread::get_id();
        {
            std::lock_guard state(m_stateLock);
            auto load = m_loads.find(table);
            if (load != m_loads.end() && load->second.read &&
                (load->second.loader == self || run->unavailable->count(table) != 0 || !HasLoadSteps(table))) {
                return load->second.rows;
            }
        }
        // What the step builds from this read (a row's own cache stamped with the table's version) is built
        // again on its next use.
        {
            std::unique_lock write(m_cacheLock);
            ++m_versions[table];
        }
        StepNeeds(*run, table);
        return nullptr;
    }
    return LoadTable(table, false);
}

bool CDataStore::WaitForLoad(std::unique_lock<std::mutex>& state, const std::string& table)
{
    const std::thread::id self = std::this_thread::get_id();
    // Whether the load waited for waits, through the loads its thread waits for, on a load of this thread.
    std::string next = table;
    for (size_t hops = 0; hops <= m_waits.size(); ++hops) {
        auto load = m_loads.find(next);
        if (load == m_loads.end()) {
            break;
        }
        if (load->second.loader == self) {
            WriteLogLevel(ZEM_LOG_SITE("CDataStore::LoadEntityList"), 1,
                          "INFO - '%s' is read beside the load under way: that load waits for this one.\r\n",
                          table.c_str());
            return false;
        }
        auto waiting = m_waits.find(load->second.loader);
        if (waiting == m_waits.end()) {
            break;
        }
        next = waiting->second;
    }
    auto load = m_loads.find(table);
    if (load == m_loads.end()) {
        return true;
    }
    const std::thread::id loader = load->second.loader;
    m_waits[self] = table;
    m_stateChanged.wait(state, [&] {
        auto now = m_loads.find(table);
        return now == m_loads.end() || now->second.loader != loader;
    });
    m_waits.erase(self);
    return true;
}

void CDataStore::FetchStepTables(const std::vector<std::string>& missing, std::set<std::string>& unavailable)
{
    const std::thread::id self = std::this_thread::get_id();
    for (const std::string& table : missing) {
        for (;;) {
            if (FindCachedList(table)) {
                break;
            }
            std::unique_lock state(m_stateLock);
            auto load = m_loads.find(table);
            if (load == m_loads.end()) {
                state.unlock();
                if (!LoadTable(table, false)) {
                    unavailable.insert(table);
                }
                break;
            }
            if (load->second.loader == self) {
                break;  // further up this thread's stack: its rows are read before it runs steps
            }
            if (!WaitForLoad(state, table)) {
                unavailable.insert(table);  // that load waits for this one: its rows are taken as they came
                break;
            }
        }
    }
}

CDataStore::EntityMapPtr CDataStore::LoadTable(const std::string& table, bool reload, bool* loadingElsewhere)
{
    const std::thread::id self = std::this_thread::get_id();
    bool marked = false;
    {
        std::unique_lock state(m_stateLock);
        for (;;) {
            if (!reload) {
                if (EntityMapPtr rows = FindCachedList(table)) {
                    return rows;
                }
            }
            auto load = m_loads.find(table);
            if (load == m_loads.end()) {
                m_loads[table] = LoadMark{self, nullptr, false, {}};
                marked = true;
                break;
            }
            if (load->second.loader == self) {
                return nullptr;  // this table is loading already, further up this thread's stack
            }
            if (loadingElsewhere != nullptr) {
                *loadingElsewhere = true;  // not waited for
                return nullptr;
            }
            // Another thread loads it: its list is taken (or, for a reload, read again after it).
            if (!WaitForLoad(state, table)) {
                break;  // that load waits for this thread: read beside it
            }
            // The other load has ended: its list is taken, or (a reload) the table is read afresh.
        }
    }
    // The mark goes when the load ends, whichever way; a load that files its list ends it under the step lock.
    const auto endMark = [this, &table, &marked] {
        if (!marked) {
            return;
        }
        {
            std::lock_guard state(m_stateLock);
            m_loads.erase(table);
        }
        marked = false;
        m_stateChanged.notify_all();
    };
    struct EndMark {
        const decltype(endMark)& end;
        ~EndMark() { end(); }
    } endOnReturn{endMark};

    IDataService* source = m_source.load();
    if (source == nullptr || !DataStoreIsCacheable(table)) {
        // Filed empty: a store without a source keeps what it is given; an uncached table keeps nothing.
        auto rows = std::make_shared<EntityMap>();
        CScopedLock step(m_stepLock);
        InstallList(table, rows, false);
        endMark();
        return rows;
    }
    // A status table's rows live in this cache alone (its source lists none): a step of the table they follow
    // may have filed them since this load began, before its read, and its empty list must not take their place.
    const bool keepFiled = !reload && DataStoreIsLocalStatus(table);
    std::set<std::string> unavailable;
    for (int read = 0; read < kLoadReads; ++read) {
        // Asked before each read: it may read other tables, and what it answers may have changed.
        const SqlCondition condition = LoadCondition(table);
        auto rows = std::make_shared<EntityMap>();
        std::pair<uint64_t, uint64_t> touches;
        bool listed = false;
        {
            // One list of the table from the source at a time. Writes do not wait for it: each one made while the
            // load is under way is noted with it and filed with its rows (the read may have missed it); what
            // else touches the table from now on (an unload, a clear) makes the load read it again.
            CScopedLock hold(ListLock(table));
            {
                std::shared_lock cache(m_cacheLock);
                touches = TouchesLocked(table);
            }
            CPerformanceChecker checker(table);
            WriteLog(ZEM_LOG_SITE("CDataStore::LoadEntityList"), "INFO - Load '%s' Entity List.\r\n", table.c_str());
            listed = source->GetEntityList(table, condition, *rows);
        }
        if (!listed) {
            WriteLogLevel(ZEM_LOG_SITE("CDataStore::LoadEntityList"), 1, "ERROR - Can't load '%s' entity list.\r\n",
                          table.c_str());
            CScopedLock step(m_stepLock);
            {
                std::unique_lock write(m_cacheLock);
                ForgetTableLocked(table);
            }
            endMark();
            return nullptr;
        }
        for (auto& [key, entity] : *rows) {
            entity->SetOwner(this);
        }
        if (marked) {
            {
                std::lock_guard state(m_stateLock);
                LoadMark& mark = m_loads[table];
                mark.rows = rows;
                mark.read = true;
            }
            m_stateChanged.notify_all();
        }
        if (!HasLoadSteps(table)) {
            // Nothing to run on the rows: filed as they came, holding no step lock (a thread that loads such a
            // table while it holds a row's own lock a step takes too cannot wait on the steps).
            if (FileLoaded(table, rows, touches, keepFiled)) {
                endMark();
                return rows;
            }
        } else {
            for (int runs = 1;; ++runs) {
                std::vector<std::string> missing;
                {
                    CScopedLock step(m_stepLock);
                    auto kept = std::make_shared<EntityMap>(*rows);
                    StepRun run{this, &unavailable, {}};
                    struct RunScope {
                        StepRun* outer;
                        explicit RunScope(StepRun& run) : outer(t_stepRun) { t_stepRun = &run; }
                        ~RunScope() { t_stepRun = outer; }
                    } scope(run);
                    OnEntityListLoaded(table, *kept);
                    if (run.missing.empty()) {
                        if (FileLoaded(table, kept, touches, keepFiled)) {
                            endMark();
                            return kept;
                        }
                        break;
                    }
                    missing = std::move(run.missing);
                }
                if (runs >= kStepRuns) {
                    // Tables that keep going away (unloaded each time they came): the steps take them as they are.
                    unavailable.insert(missing.begin(), missing.end());
                    continue;
                }
                FetchStepTables(missing, unavailable);
            }
        }
        // Touched while it loaded: read again.
        if (marked) {
            std::lock_guard state(m_stateLock);
            LoadMark& mark = m_loads[table];
            mark.rows = nullptr;
            mark.read = false;
        }
    }
    WriteLogLevel(ZEM_LOG_SITE("CDataStore::LoadEntityList"), 1,
                  "ERROR - '%s' changed each time it was read (%d times); it is read again on its next use.\r\n",
                  table.c_str(), kLoadReads);
    return nullptr;
}

void CDataStore::RestoreRow(const std::string& table, int32_t key)
{
    IDataService* source = m_source.load();
    EntityPtr row;
    {
        std::shared_lock read(m_cacheLock);
        auto it = m_tables.find(table);
        if (it == m_tables.end()) {
            return;
        }
        auto found = it->second->find(key);
        if (found == it->second->end()) {
            return;
        }
        row = found->second;
    }
    if (source == nullptr || m_localOnly.load()) {
        return;  // the store's own rows: nothing to read them back from
    }
    EntityPtr stored = source->FindEntityByKey(table, row->GetKeyColumnName(), key);
    if (stored) {
        std::unique_lock change(m_rowLock);
        stored->CopyColumnValues(*row);
    }
    std::unique_lock write(m_cacheLock);
    if (!stored) {
        // Gone from the database, or the database cannot be read: the next use loads the table again.
        ForgetTableLocked(table);
    }
    RaiseVersionLocked(table);
}

// ---- Loading

void CDataStore::OnEntityListLoaded(const std::string& /*table*/, EntityMap& /*rows*/)
{
}

SqlCondition CDataStore::LoadCondition(const std::string& /*table*/)
{
    return std::nullopt;
}

bool CDataStore::FileLoaded(const std::string& table, EntityMapPtr& rows,
                            const std::pair<uint64_t, uint64_t>& touches, bool keepFiled)
{
    // Under the state lock the writes noted with the load cannot grow; a write noted after this finds the table
    // filed and changes it in the cache.
    std::lock_guard state(m_stateLock);
    auto mark = m_loads.find(table);
    if (mark != m_loads.end() && !mark->second.writes.empty()) {
        // On a copy, and rows changed as new objects: the list read may be in the hands of other loads' steps.
        auto filed = std::make_shared<EntityMap>(*rows);
        for (const TransactionChange& change : mark->second.writes) {
            const int32_t key = change.entity->GetKey();
            if (change.kind == kChangeDeleted) {
                filed->erase(key);
                continue;
            }
            auto found = filed->find(key);
            if (change.kind == kChangeUpdated && found != filed->end()) {
                EntityPtr fresh = found->second->Clone();
                if (fresh) {
                    fresh->SetOwner(this);
                    CTransactionChanges::CopyColumns(*change.entity, *fresh,
                                                     change.columns ? &*change.columns : nullptr);
                    found->second = std::move(fresh);
                }
            } else if (change.kind == kChangeAdded) {
                (*filed)[key] = change.entity;
            }
        }
        rows = std::move(filed);
    }
    std::unique_lock write(m_cacheLock);
    if (TouchesLocked(table) != touches) {
        return false;
    }
    if (keepFiled) {
        if (auto filed = m_tables.find(table); filed != m_tables.end()) {
            rows = filed->second;
            return true;
        }
    }
    m_tables[table] = rows;
    ++m_versions[table];
    return true;
}

void CDataStore::NoteWriteForLoad(int32_t kind, const CDBEntity& entity, const ColumnList* columns)
{
    std::lock_guard state(m_stateLock);
    auto mark = m_loads.find(entity.GetTableName());
    if (mark == m_loads.end()) {
        return;  // a load that begins later reads the write from the source
    }
    if (EntityPtr clone = OwnedClone(entity)) {
        TransactionChange change;
        change.kind = kind;
        change.entity = std::move(clone);
        if (columns != nullptr) {
            change.columns = *columns;
        }
        mark->second.writes.push_back(std::move(change));
    }
}

bool CDataStore::HasLoadSteps(const std::string& /*table*/)
{
    return true;
}

bool CDataStore::LoadEntityList(const std::string& table)
{
    if (table.empty()) {
        return false;
    }
    return LoadTable(table, true) != nullptr;
}

void CDataStore::UnloadEntityList(const std::string& table)
{
    CScopedLock step(m_stepLock);
    std::unique_lock write(m_cacheLock);
    ForgetTableLocked(table);
    ++m_touches[table];
}

void CDataStore::Clear()
{
    RollBackAbandonedBatches();
    CScopedLock step(m_stepLock);
    m_changes.Clear();
    std::unique_lock write(m_cacheLock);
    m_tables.clear();
    m_related.clear();
    ++m_storeTouches;
}

// ---- A whole reload

std::unique_ptr<CDataStore> CDataStore::MakeReloadStore()
{
    auto store = std::make_unique<CDataStore>();
    store->SetDataService(m_source.load());
    store->SetLocalOnly(m_localOnly.load());
    return store;
}

CDataStore::ReloadedTables CDataStore::ReadCachedTablesAgain()
{
    ReloadedTables tables;
    {
        std::shared_lock read(m_cacheLock);
        for (const auto& [table, rows] : m_tables) {
            auto version = m_versions.find(table);
            tables.versions.emplace(table, version == m_versions.end() ? 0 : version->second);
        }
    }
    tables.store = MakeReloadStore();
    if (!tables.store) {
        return tables;
    }
    for (const auto& [table, version] : tables.versions) {
        tables.store->EnsureLoaded(table);
    }
    // Nothing else sees the rows read yet: they become this store's before anyone does.
    std::shared_lock read(tables.store->m_cacheLock);
    for (const auto& [table, rows] : tables.store->m_tables) {
        for (const auto& [key, row] : *rows) {
            row->SetOwner(this);
        }
    }
    return tables;
}

void CDataStore::SwapInTables(ReloadedTables& tables)
{
    if (!tables.store) {
        return;
    }
    std::map<std::string, EntityMapPtr, std::less<>> read;
    {
        std::unique_lock fresh(tables.store->m_cacheLock);
        read.swap(tables.store->m_tables);
    }
    // Asked of the entity factory once per table, before the readers are held up.
    std::set<std::string, std::less<>> localStatus;
    for (const auto& [table, rows] : read) {
        if (DataStoreIsLocalStatus(table)) {
            localStatus.insert(table);
        }
    }
    CScopedLock step(m_stepLock);
    m_changes.Clear();
    std::unique_lock write(m_cacheLock);
    ++m_storeTouches;
    for (const auto& [table, version] : tables.versions) {
        auto cached = m_tables.find(table);
        auto current = m_versions.find(table);
        const bool untouched =
            cached != m_tables.end() && (current == m_versions.end() ? 0 : current->second) == version;
        auto fresh = read.find(table);
        if (fresh == read.end() || !(untouched || localStatus.count(table) != 0)) {
            m_tables.erase(table);
            continue;
        }
        if (cached != m_tables.end() && localStatus.count(table) != 0) {
            // A status row of a configured row still there stays the same object: its holders keep it.
            for (auto& [key, row] : *fresh->second) {
                auto kept = cached->second->find(key);
                if (kept != cached->second->end()) {
                    row = kept->second;
                }
            }
        }
        m_tables[table] = fresh->second;
        ++m_versions[table];
    }
    // Status rows the read made for configured rows it read, where none were cached.
    for (const auto& [table, rows] : read) {
        if (tables.versions.count(table) == 0 && m_tables.count(table) == 0 && localStatus.count(table) != 0) {
            m_tables[table] = rows;
            ++m_versions[table];
        }
    }
    m_related.clear();
}

// ---- Cached reads

EntityPtr CDataStore::GetEntity(const std::string& table, int32_t key)
{
    EntityMapPtr rows = table.empty() ? nullptr : LoadedList(table);
    if (!rows) {
        return nullptr;
    }
    std::shared_lock read(m_cacheLock);
    auto row = rows->find(key);
    return row == rows->end() ? nullptr : row->second;
}

EntityMap CDataStore::GetEntityList(const std::string& table)
{
    EntityMapPtr rows = table.empty() ? nullptr : LoadedList(table);
    if (!rows) {
        return {};
    }
    std::shared_lock read(m_cacheLock);
    return *rows;
}

int32_t CDataStore::GetEntityCount(const std::string& table)
{
    EntityMapPtr rows = table.empty() ? nullptr : LoadedList(table);
    if (!rows) {
        return 0;
    }
    std::shared_lock read(m_cacheLock);
    return static_cast<int32_t>(rows->size());
}

bool CDataStore::GetEntityList(const std::string& table, const SqlCondition& /*condition*/, EntityMap& entities)
{
    entities.clear();
    EntityMapPtr rows = table.empty() ? nullptr : LoadedList(table);
    if (!rows) {
        return false;
    }
    EntityMap listed;
    {
        std::shared_lock read(m_cacheLock);
        auto current = m_tables.find(table);
        listed = current != m_tables.end() ? *current->second : *rows;
    }
    // Under the row lock, not the table's: a write's source call never holds the clones up.
    std::shared_lock columns(m_rowLock);
    for (const auto& [key, entity] : listed) {
        if (EntityPtr clone = entity->Clone()) {
            entities.emplace(key, std::move(clone));
        }
    }
    return true;
}

int32_t CDataStore::GetTableVersion(const std::string& table)
{
    std::shared_lock read(m_cacheLock);
    auto it = m_versions.find(table);
    return it == m_versions.end() ? 0 : it->second;
}

EntityMap CDataStore::GetRelatedEntities(const std::string& parentTable, int32_t parentKey,
                                         const std::string& childTable, const std::string& linkColumn)
{
    EntityMapPtr rows = childTable.empty() ? nullptr : LoadedList(childTable);
    if (!rows) {
        return {};
    }
    const std::string relationKey = parentTable + "_" + childTable + "_" + linkColumn;
    auto lookUp = [&](EntityMap& out) {
        std::shared_lock read(m_cacheLock);
        auto entry = m_related.find(relationKey);
        if (entry == m_related.end()) {
            return false;
        }
        // Up to date only when built from the list cached now, at its current version.
        auto version = m_versions.find(childTable);
        auto cached = m_tables.find(childTable);
        if (cached == m_tables.end() || entry->second.source.lock() != cached->second ||
            entry->second.version < (version == m_versions.end() ? 0 : version->second)) {
            return false;
        }
        auto rows = entry->second.grouping->find(parentKey);
        if (rows != entry->second.grouping->end()) {
            out = rows->second;
        }
        return true;
    };
    EntityMap result;
    if (lookUp(result)) {
        return result;
    }
    // Grouped on a copy of the cached list taken with its version, under the row lock only (never held across the
    // source): a write that changes a link column later raises the version after its change, so a grouping
    // recorded with an older version is made again on its next use. When another thread unloaded the table meanwhile, the list loaded above (no write
    // changes it any more) is grouped, and the grouping not kept.
    EntityMapPtr current;
    int32_t version = 0;
    EntityMap listed;
    {
        std::shared_lock read(m_cacheLock);
        auto cached = m_tables.find(childTable);
        if (cached != m_tables.end()) {
            current = cached->second;
        }
        auto found = m_versions.find(childTable);
        version = found == m_versions.end() ? 0 : found->second;
        listed = current ? *current : *rows;
    }
    auto grouping = std::make_shared<RelatedGrouping>();
    std::shared_lock columns(m_rowLock);
    for (const auto& [key, child] : listed) {
        for (const CColumnValue& value : child->GetColumnValues()) {
            if (EqualsNoCase(value.GetName(), linkColumn)) {
                const int32_t link = value.GetValue().empty() ? 0 : CColumnValue::ParseInt(value.GetValue());
                (*grouping)[link].emplace(key, child);
                break;
            }
        }
    }
    columns.unlock();
    auto found = grouping->find(parentKey);
    if (found != grouping->end()) {
        result = found->second;
    }
    if (current) {
        std::unique_lock write(m_cacheLock);
        m_related[relationKey] = RelatedEntry{version, current, std::move(grouping)};
    }
    return result;
}

int32_t CDataStore::CreateTransactionID()
{
    return CreateGlobalID("_TRANSACTION", true);
}

// ---- Writes

bool CDataStore::ResolveTransaction(int32_t transactionID, int32_t& sourceTransaction)
{
    sourceTransaction = 0;
    IDataService* target = WriteTarget();
    if (transactionID >= 0 || target == nullptr) {
        sourceTransaction = transactionID;
        return true;
    }
    std::lock_guard<std::mutex> hold(m_batchLock);
    auto it = m_batches.find(transactionID);
    if (it != m_batches.end()) {
        sourceTransaction = it->second;
        return true;
    }
    const int32_t begun = target->BeginTransaction();
    if (begun <= 0) {
        WriteLogLevel(ZEM_LOG_SITE("CDataStore::ResolveTransaction"), 1,
                      "ERROR - Can't begin a database transaction for the store transaction %d.\r\n", transactionID);
        return false;
    }
    m_batches.emplace(transactionID, begun);
    sourceTransaction = begun;
    return true;
}

int32_t CDataStore::TakeBatchTransaction(int32_t transactionID)
{
    std::lock_guard<std::mutex> hold(m_batchLock);
    auto it = m_batches.find(transactionID);
    if (it == m_batches.end()) {
        return 0;
    }
    const int32_t begun = it->second;
    m_batches.erase(it);
    return begun;
}

void CDataStore::RollBackAbandonedBatches()
{
    std::map<int32_t, int32_t> batches;
    {
        std::lock_guard<std::mutex> hold(m_batchLock);
        batches.swap(m_batches);
    }
    IDataService* source = m_source.load();
    for (const auto& [batch, sourceTransaction] : batches) {
        WriteLog(ZEM_LOG_SITE("CDataStore::RollBackAbandonedBatches"),
                 "INFO - The store transaction %d was left open; its database transaction %d is rolled back.\r\n",
                 batch, sourceTransaction);
        if (source != nullptr) {
            source->RollbackTransaction(sourceTransaction);
        }
    }
}

bool CDataStore::SendToSource(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical,
                              int32_t sourceTransaction)
{
    IDataService* target = WriteTarget();
    if (target == nullptr) {
        return true;
    }
    const std::string& table = entity.GetTableName();
    switch (kind) {
    case kChangeAdded:
        if (target->AddEntity(entity, sourceTransaction)) {
            return true;
        }
        WriteLogLevel(ZEM_LOG_SITE("CDataStore::AddEntity"), 1, "ERROR - Error riased when add '%s' entity.\r\n",
                      table.c_str());
        return false;
    case kChangeUpdated:
        if (target->UpdateEntity(entity, columns, sourceTransaction)) {
            return true;
        }
        WriteLogLevel(ZEM_LOG_SITE("CDataStore::UpdateEntity"), 1,
                      "ERROR - Error riased when update '%s:%d' entity.\r\n", table.c_str(), entity.GetKey());
        return false;
    default:  // kChangeDeleted
        if (target->DeleteEntityEx(entity, physical, sourceTransaction)) {
            return true;
        }
        WriteLogLevel(ZEM_LOG_SITE("CDataStore::DeleteEntityEx"), 1,
                      "ERROR - Error riased when delete '%s:%d' entity.\r\n", table.c_str(), entity.GetKey());
        return false;
    }
}

bool CDataStore::SendInTransaction(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical,
                                   int32_t transactionID, bool cached)
{
    int32_t sourceTransaction = 0;
    if (!ResolveTransaction(transactionID, sourceTransaction) ||
        !SendToSource(kind, entity, columns, physical, sourceTransaction)) {
        return false;
    }
    if (!cached) {
        return true;
    }
    if (kind != kChangeAdded) {
        // The row is looked for in the table's list before its change is kept, as a direct write does: a row the
        // store lacks is told now, not only when the commit applies the change.
        const std::string& table = entity.GetTableName();
        const TableState state = ListForWrite(table);
        if (state == TableState::Unavailable) {
            return false;
        }
        // A row this transaction added itself counts as there: it reaches the cache with the commit. While a load
        // of the table is under way the cached list is no word on the row (the load may file it): its change is
        // kept.
        if (state == TableState::Cached && !IsLoading(table) && !IsRowCached(table, entity.GetKey()) &&
            !m_changes.HoldsRow(transactionID, table, entity.GetKey())) {
            if (kind == kChangeUpdated) {
                WriteLogLevel(ZEM_LOG_SITE("CDataStore::UpdateEntity"), 1,
                              "ERROR - Can't find '%s:%d' entity in store.\r\n", table.c_str(), entity.GetKey());
                return false;
            }
            // Kept all the same: a load that began before the delete may file the row before the commit, which
            // then takes it out again (the database has deleted it).
            WriteLogLevel(ZEM_LOG_SITE("CDataStore::DeleteEntityEx"), 1,
                          "INFO - Can't find '%s:%d' entity in store.\r\n", table.c_str(), entity.GetKey());
        }
    }
    if (EntityPtr clone = OwnedClone(entity)) {
        m_changes.AddChange(transactionID, kind, clone, columns);
    }
    return true;
}

CDataStore::TableState CDataStore::ListForWrite(const std::string& table)
{
    if (FindCachedList(table)) {
        return TableState::Cached;
    }
    bool loadingElsewhere = false;
    if (LoadTable(table, false, &loadingElsewhere)) {
        return TableState::Cached;
    }
    return loadingElsewhere ? TableState::LoadingElsewhere : TableState::Unavailable;
}

bool CDataStore::IsRowCached(const std::string& table, int32_t key)
{
    std::shared_lock read(m_cacheLock);
    auto it = m_tables.find(table);
    return it != m_tables.end() && it->second->count(key) != 0;
}

bool CDataStore::Write(int32_t kind, CDBEntity& entity, const ColumnList* columns, bool physical,
                       int32_t transactionID)
{
    const std::string& table = entity.GetTableName();
    const bool cached = !entity.IsUncached() && (kind != kChangeUpdated || entity.HasKeyColumn());
    if (transactionID != kNoTransaction) {
        if (!SendInTransaction(kind, entity, columns, physical, transactionID, cached)) {
            return false;
        }
        if (kind == kChangeUpdated && cached && IsCachedObject(entity)) {
            // The caller changed the cached row before the commit; a rollback must take it back.
            std::lock_guard<std::mutex> hold(m_batchLock);
            m_editedRows[transactionID].emplace(table, entity.GetKey());
        }
        return true;
    }
    // A load of the table under way on another thread is not waited for: the write is noted with it below, and
    // a list it files before that gets the write from the cache step.
    if (cached) {
        ListForWrite(table);
    }
    CScopedLock hold(TableLock(table));
    if (!SendToSource(kind, entity, columns, physical, kNoTransaction)) {
        if (kind == kChangeUpdated && cached && IsCachedObject(entity)) {
            RestoreRow(table, entity.GetKey());  // the caller changed the cached row itself: take it back
        }
        return false;
    }
    if (!cached) {
        return true;
    }
    // After the source call: a load under way, whose read may have begun before the write, files it with its
    // rows.
    NoteWriteForLoad(kind, entity, columns);
    switch (kind) {
    case kChangeAdded:
        if (CacheAdd(entity)) {
            RecordChangeLog(kind, entity, nullptr);
        }
        return true;
    case kChangeUpdated: {
        const CacheResult result = CacheUpdate(entity, columns, "CDataStore::UpdateEntity");
        if (result == CacheResult::Changed) {
            RecordChangeLog(kind, entity, columns);
        }
        // A table no longer cached (unloaded meanwhile) reads the row on its next load.
        return result != CacheResult::Missing;
    }
    default:  // kChangeDeleted
        if (CacheDelete(entity, "CDataStore::DeleteEntityEx") == CacheResult::Changed) {
            RecordChangeLog(kind, entity, nullptr);
        }
        return true;
    }
}

bool CDataStore::AddEntity(CDBEntity& entity, int32_t transactionID)
{
    return Write(kChangeAdded, entity, nullptr, false, transactionID);
}

bool CDataStore::UpdateEntity(CDBEntity& entity, const ColumnList* columns, int32_t transactionID)
{
    return Write(kChangeUpdated, entity, columns, false, transactionID);
}

bool CDataStore::DeleteOne(CDBEntity& entity, bool physical, int32_t transactionID)
{
    return Write(kChangeDeleted, entity, nullptr, physical, transactionID);
}

EntityMap CDataStore::GetCascadeChildren(const CDBEntity& entity, const CRelationInfo& relation)
{
    const std::string& childTable = relation.GetChildTable();
    EntityPtr sample = CreateEntity(childTable);
    if (!sample) {
        return {};  // a table no class is registered for has no rows here
    }
    if (!sample->IsUncached()) {
        return GetRelatedEntities(entity.GetTableName(), entity.GetKey(), childTable, relation.GetChildColumn());
    }
    // Rows of an uncached table are in no cache: the source is asked, so they are not left behind.
    IDataService* source = m_source.load();
    EntityMap rows;
    if (source != nullptr && !IsLocalOnly()) {
        source->QueryEntityList(childTable,
                                "WHERE " + CSqlDataAdapter::QuoteName(relation.GetChildColumn()) + " = " +
                                    std::to_string(entity.GetKey()),
                                rows);
    }
    return rows;
}

bool CDataStore::HasRelatedRows(const CDBEntity& entity)
{
    for (const CRelationInfo& relation : entity.GetRelations()) {
        if (relation.GetAction() != kRelationDelete && relation.GetAction() != kRelationSetZero) {
            continue;
        }
        if (!GetCascadeChildren(entity, relation).empty()) {
            return true;
        }
    }
    return false;
}

bool CDataStore::DeleteCascade(CDBEntity& entity, bool physical, int32_t transactionID,
                               std::set<std::pair<std::string, int32_t>>& visited)
{
    const std::string& table = entity.GetTableName();
    visited.emplace(table, entity.GetKey());
    for (const CRelationInfo& relation : entity.GetRelations()) {
        const int32_t action = relation.GetAction();
        if (action != kRelationDelete && action != kRelationSetZero) {
            continue;
        }
        const EntityMap children = GetCascadeChildren(entity, relation);
        for (const auto& [childKey, child] : children) {
            if (action == kRelationDelete) {
                if (visited.count({child->GetTableName(), childKey}) != 0) {
                    continue;  // met before in this cascade: a cycle
                }
                if (!DeleteCascade(*child, physical, transactionID, visited)) {
                    WriteLogLevel(ZEM_LOG_SITE("CDataStore::DeleteEntityEx"), 1,
                                  "ERROR - Error raised when delete related entity. (%s-%s:%d)\r\n", table.c_str(),
                                  relation.GetChildTable().c_str(), childKey);
                    return false;
                }
                continue;
            }
            if (visited.count({child->GetTableName(), childKey}) != 0) {
                continue;  // deleted in this cascade already
            }
            EntityPtr clone = child->Clone();
            if (!clone) {
                continue;
            }
            CKeyValueData record;
            record.Add(LowerText(relation.GetChildColumn()), "0");
            clone->SetColumnValues(record);
            const ColumnList columns{relation.GetChildColumn()};
            if (!UpdateEntity(*clone, &columns, transactionID)) {
                WriteLogLevel(ZEM_LOG_SITE("CDataStore::DeleteEntityEx"), 1,
                              "ERROR - Error raised when set to null for relation entity (%s-%s:%d).\r\n",
                              table.c_str(), relation.GetChildTable().c_str(), childKey);
                return false;
            }
        }
    }
    return DeleteOne(entity, physical, transactionID);
}

bool CDataStore::DeleteEntityEx(CDBEntity& entity, bool physical, int32_t transactionID)
{
    if (!HasRelatedRows(entity)) {
        return DeleteOne(entity, physical, transactionID);
    }
    std::set<std::pair<std::string, int32_t>> visited;
    if (transactionID != kNoTransaction) {
        return DeleteCascade(entity, physical, transactionID, visited);
    }
    // The children and the row go together or not at all.
    const int32_t batch = CreateTransactionID();
    if (!DeleteCascade(entity, physical, batch, visited)) {
        RollbackTransaction(batch);
        return false;
    }
    return CommitTransaction(batch);
}

bool CDataStore::DeleteEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key)
{
    IDataService* source = m_source.load();
    if (table.empty() || source == nullptr) {
        return false;
    }
    CScopedLock hold(TableLock(table));
    if (!source->DeleteEntityByKey(table, keyColumn, key)) {
        return false;
    }
    Touch(table);  // after the source call, as every write
    std::unique_lock write(m_cacheLock);
    auto it = m_tables.find(table);
    if (it != m_tables.end() && it->second->erase(key) != 0) {
        RaiseVersionLocked(table);
    }
    return true;
}

// ---- Transactions

int32_t CDataStore::BeginTransaction()
{
    IDataService* source = m_source.load();
    return source != nullptr ? source->BeginTransaction() : 0;
}

bool CDataStore::EndSourceTransaction(int32_t transactionID, bool commit)
{
    const int32_t sourceTransaction = transactionID < 0 ? TakeBatchTransaction(transactionID) : transactionID;
    if (sourceTransaction <= 0) {
        return true;  // no database transaction: a batch that wrote nothing to the source, or none at all
    }
    IDataService* source = m_source.load();
    if (source == nullptr) {
        return false;
    }
    return commit ? source->CommitTransaction(sourceTransaction) : source->RollbackTransaction(sourceTransaction);
}

bool CDataStore::CommitTransaction(int32_t transactionID)
{
    const bool committed = EndSourceTransaction(transactionID, true);
    const std::vector<TransactionChange> changes = m_changes.GetChanges(transactionID);
    m_changes.RemoveChanges(transactionID);
    TakeEditedRows(transactionID);
    if (!committed) {
        WriteLogLevel(ZEM_LOG_SITE("CDataStore::CommitTransaction"), 1,
                      "ERROR - The transaction %d was not committed; its tables are read again.\r\n", transactionID);
        std::set<std::string> tables;
        for (const TransactionChange& change : changes) {
            tables.insert(change.entity->GetTableName());
        }
        for (const std::string& table : tables) {
            if (FindCachedList(table)) {
                LoadEntityList(table);
            }
        }
        return false;
    }
    for (const TransactionChange& change : changes) {
        ApplyChange(change);
    }
    return true;
}

bool CDataStore::RollbackTransaction(int32_t transactionID)
{
    const bool rolledBack = EndSourceTransaction(transactionID, false);
    m_changes.RemoveChanges(transactionID);
    for (const auto& [table, key] : TakeEditedRows(transactionID)) {
        CScopedLock hold(TableLock(table));
        Touch(table);
        RestoreRow(table, key);
    }
    return rolledBack;
}

std::set<std::pair<std::string, int32_t>> CDataStore::TakeEditedRows(int32_t transactionID)
{
    std::lock_guard<std::mutex> hold(m_batchLock);
    auto it = m_editedRows.find(transactionID);
    if (it == m_editedRows.end()) {
        return {};
    }
    std::set<std::pair<std::string, int32_t>> rows = std::move(it->second);
    m_editedRows.erase(it);
    return rows;
}

bool CDataStore::IsCachedObject(const CDBEntity& entity)
{
    if (entity.GetOwner() != this) {
        return false;
    }
    std::shared_lock read(m_cacheLock);
    auto it = m_tables.find(entity.GetTableName());
    if (it == m_tables.end()) {
        return false;
    }
    auto found = it->second->find(entity.GetKey());
    return found != it->second->end() && found->second.get() == &entity;
}

void CDataStore::ApplyChange(const TransactionChange& change)
{
    const ColumnList* columns = change.columns ? &*change.columns : nullptr;
    switch (change.kind) {
    case kChangeAdded:
        OnDataAdded(*change.entity);
        break;
    case kChangeUpdated:
        OnDataUpdated(*change.entity, columns);
        break;
    case kChangeDeleted:
        OnDataDeleted(*change.entity);
        break;
    default:
        return;
    }
    RecordChangeLog(change.kind, *change.entity, columns);
}

bool CDataStore::CacheAdd(const CDBEntity& entity)
{
    EntityPtr clone = OwnedClone(entity);
    if (!clone) {
        return false;
    }
    std::unique_lock write(m_cacheLock);
    auto it = m_tables.find(entity.GetTableName());
    if (it == m_tables.end()) {
        return false;  // not cached (unloaded meanwhile): the next load reads the row
    }
    (*it->second)[clone->GetKey()] = clone;
    RaiseVersionLocked(entity.GetTableName());
    return true;
}

CDataStore::CacheResult CDataStore::CacheUpdate(const CDBEntity& entity, const ColumnList* columns,
                                                const char* function)
{
    const std::string& table = entity.GetTableName();
    EntityPtr row;
    {
        std::shared_lock read(m_cacheLock);
        auto it = m_tables.find(table);
        if (it == m_tables.end()) {
            return CacheResult::NotCached;
        }
        auto found = it->second->find(entity.GetKey());
        if (found != it->second->end()) {
            row = found->second;
        }
    }
    if (!row) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Can't find '%s:%d' entity in store.\r\n", table.c_str(), entity.GetKey());
        return CacheResult::Missing;
    }
    // In place, under the table's lock: every holder of the cached row sees the new values.
    if (row.get() != &entity) {
        std::unique_lock change(m_rowLock);
        CTransactionChanges::CopyColumns(entity, *row, columns);
    }
    std::unique_lock write(m_cacheLock);
    RaiseVersionLocked(table);
    return CacheResult::Changed;
}

CDataStore::CacheResult CDataStore::CacheDelete(const CDBEntity& entity, const char* function)
{
    const std::string& table = entity.GetTableName();
    std::unique_lock write(m_cacheLock);
    auto it = m_tables.find(table);
    if (it == m_tables.end()) {
        return CacheResult::NotCached;
    }
    if (it->second->erase(entity.GetKey()) == 0) {
        write.unlock();
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "INFO - Can't find '%s:%d' entity in store.\r\n", table.c_str(), entity.GetKey());
        return CacheResult::Missing;
    }
    RaiseVersionLocked(table);
    return CacheResult::Changed;
}

void CDataStore::OnDataAdded(const CDBEntity& entity)
{
    // A load under way elsewhere is not waited for: the change is noted with it.
    if (entity.IsUncached() || ListForWrite(entity.GetTableName()) == TableState::Unavailable) {
        return;
    }
    CScopedLock hold(TableLock(entity.GetTableName()));
    NoteWriteForLoad(kChangeAdded, entity, nullptr);
    CacheAdd(entity);
}

void CDataStore::OnDataUpdated(const CDBEntity& entity, const ColumnList* columns)
{
    // A load under way elsewhere is not waited for: the change is noted with it.
    if (entity.IsUncached() || ListForWrite(entity.GetTableName()) == TableState::Unavailable) {
        return;
    }
    CScopedLock hold(TableLock(entity.GetTableName()));
    NoteWriteForLoad(kChangeUpdated, entity, columns);
    CacheUpdate(entity, columns, "CDataStore::OnDataUpdated");
}

void CDataStore::OnDataDeleted(const CDBEntity& entity)
{
    // A load under way elsewhere is not waited for: the change is noted with it.
    if (entity.IsUncached() || ListForWrite(entity.GetTableName()) == TableState::Unavailable) {
        return;
    }
    CScopedLock hold(TableLock(entity.GetTableName()));
    NoteWriteForLoad(kChangeDeleted, entity, nullptr);
    CacheDelete(entity, "CDataStore::OnDataDeleted");
}

void CDataStore::StartChangeLog()
{
    m_changes.RemoveChanges(kChangeLogID);
    m_changeLog.store(true);
}

std::vector<TransactionChange> CDataStore::GetChangeLog()
{
    return m_changes.GetChanges(kChangeLogID);
}

// ---- Texts and forwarding

std::string CDataStore::GetTypeName()
{
    return "DataStore";
}

std::string CDataStore::GetLabel()
{
    return std::string();
}

std::string CDataStore::GetDisplayName()
{
    IDataService* source = m_source.load();
    if (source == nullptr) {
        return FormatText("DataStore%d", GetStoreID());
    }
    return FormatText("DataStore%d (%s)", GetStoreID(), source->GetDisplayName().c_str());
}

int32_t CDataStore::GetConnectionID()
{
    IDataService* source = m_source.load();
    return source != nullptr ? source->GetConnectionID() : 0;
}

bool CDataStore::IsOpen(int32_t connectionID)
{
    IDataService* source = m_source.load();
    return source != nullptr && source->IsOpen(connectionID);
}

void CDataStore::Close(int32_t connectionID)
{
    if (IDataService* source = m_source.load()) {
        source->Close(connectionID);
    }
}

EntityPtr CDataStore::FindEntity(const std::string& table, const std::string& /*keyColumn*/, int32_t key)
{
    return GetEntity(table, key);
}

template <class Map, class List>
bool CDataStore::ListFromSource(const std::string& table, Map& entities, List list)
{
    IDataService* source = m_source.load();
    if (source == nullptr) {
        return false;
    }
    {
        // One list of a table from the source at a time, loads of it included: however many threads ask, a large
        // table is held in memory once while it is read.
        CScopedLock hold(ListLock(table));
        if (!list(*source)) {
            return false;
        }
    }
    for (auto& [key, entity] : entities) {
        entity->SetOwner(this);
    }
    return true;
}

bool CDataStore::GetEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    return ListFromSource(table, entities,
                          [&](IDataService& source) { return source.GetEntityList64(table, condition, entities); });
}

CDBSchema& CDataStore::GetDBSchema()
{
    IDataService* source = m_source.load();
    return source != nullptr ? source->GetDBSchema() : m_emptySchema;
}

EntityPtr CDataStore::FindEntity(const std::string& table, const std::string& predicate)
{
    IDataService* source = m_source.load();
    return source != nullptr && !table.empty() ? source->FindEntity(table, predicate) : nullptr;
}

EntityPtr CDataStore::FindEntityByKey(const std::string& table, const std::string& keyColumn, int32_t key)
{
    IDataService* source = m_source.load();
    return source != nullptr && !table.empty() ? source->FindEntityByKey(table, keyColumn, key) : nullptr;
}

EntityPtr CDataStore::FindEntityEx(const std::string& table, const std::string& statement)
{
    IDataService* source = m_source.load();
    return source != nullptr && !table.empty() ? source->FindEntityEx(table, statement) : nullptr;
}

bool CDataStore::GetEntityList(const std::string& table, const SqlCondition& condition,
                               const EntityListCallback& callback, intptr_t userValue)
{
    IDataService* source = m_source.load();
    return source != nullptr && source->GetEntityList(table, condition, callback, userValue);
}

bool CDataStore::QueryEntityList64(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    return ListFromSource(table, entities,
                          [&](IDataService& source) { return source.QueryEntityList64(table, condition, entities); });
}

bool CDataStore::QueryEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities)
{
    return ListFromSource(table, entities,
                          [&](IDataService& source) { return source.QueryEntityList(table, condition, entities); });
}

bool CDataStore::GetEntityListEx(const std::string& table, const std::string& statement,
                                 const EntityListCallback& callback, intptr_t userValue)
{
    IDataService* source = m_source.load();
    return source != nullptr && source->GetEntityListEx(table, statement, callback, userValue);
}

int32_t CDataStore::GetEntityCount(const std::string& table, const SqlCondition& condition)
{
    IDataService* source = m_source.load();
    return source != nullptr ? source->GetEntityCount(table, condition) : 0;
}
