// The playback searcher's thread: per request, the stored detections of every analytics database made into
// records and handed over as one group; event lookups in between.
#include "analytics/search/QelMetaSearcherPlay.h"
#include "analytics/search/QelMetaStorageManager.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/analytics/TBLQelMetaObject.h"
#include "tables/devices/TBLCamera.h"

#include <cstdlib>

namespace {

constexpr int32_t kPlateClass = 21;

// The pieces between the separators, empty ones kept.
std::vector<std::string> SplitAll(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    return text.empty() ? std::vector<std::string>() : SplitAll(text, separator);
}

int32_t Int(const std::string& text)
{
    return std::atoi(text.c_str());
}

std::string DateTimeText(const SystemTime& t)
{
    return FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// One entry of Top1Info.
struct TopInfo {
    int32_t classID = 0;
    float score = 0;
    int32_t color1 = 0;
    int32_t color2 = 0;
    int32_t trackID = -1;
    int32_t relatedID = 0;
};

std::vector<TopInfo> ParseTopInfo(const std::string& text)
{
    std::vector<TopInfo> infos;
    for (const auto& piece : SplitText(text, ',')) {
        const auto parts = SplitAll(piece, '|');
        if (parts.size() <= 2) {
            continue;
        }
        TopInfo info;
        info.classID = Int(parts[1]);
        info.score = static_cast<float>(std::atof(parts[2].c_str()) / 100.0);
        if (parts.size() >= 5) {
            info.color1 = Int(parts[3]);
            info.color2 = Int(parts[4]);
        }
        if (parts.size() >= 7) {
            info.trackID = Int(parts[5]);
            info.relatedID = Int(parts[6]);
        }
        infos.push_back(info);
    }
    return infos;
}

std::vector<RECT> ParseRects(const std::string& text)
{
    std::vector<RECT> boxes;
    for (const auto& piece : SplitText(text, ',')) {
        const auto parts = SplitAll(piece, '|');
        if (parts.size() == 4) {
            boxes.push_back(RECT{Int(parts[0]), Int(parts[1]), Int(parts[2]), Int(parts[3])});
        }
    }
    return boxes;
}

}  // namespace

CQelMetaSearcherPlay::CQelMetaSearcherPlay()
{
    SetName(ThreadName());
}

CQelMetaSearcherPlay::~CQelMetaSearcherPlay()
{
    Close();
}

void CQelMetaSearcherPlay::Wake()
{
    {
        std::lock_guard guard(m_wakeLock);
        m_bWake = true;
    }
    m_wakeCond.notify_one();
}

void CQelMetaSearcherPlay::WaitForWork()
{
    std::unique_lock lock(m_wakeLock);
    m_wakeCond.wait(lock, [this] { return m_bWake; });
    m_bWake = false;
}

void CQelMetaSearcherPlay::Stop()
{
    CQelMetaSearcherBase::Stop();
    Wake();
}

void CQelMetaSearcherPlay::SetResultStore(IQelMetaPlayStore* store)
{
    m_pResultStore.store(store);
}

bool CQelMetaSearcherPlay::AddSearch(const META_SEARCH_PARM& request)
{
    if (m_pStorageManager == nullptr || !m_pStorageManager->IsDateInfoLoaded()) {
        return false;
    }
    RefreshDaysOnceADay();
    const bool queued = CQelMetaSearcherBase::AddSearch(request);
    Wake();
    return queued;
}

void CQelMetaSearcherPlay::RefreshDaysOnceADay()
{
    std::lock_guard guard(m_lockRefresh);
    const SystemTime today = GetLocalSystemTime();
    const uint64_t generation = m_pStorageManager->GetGeneration();
    if (m_stLastRefresh.wYear == 0 || CQelMetaStorageManager::MakeDateKey(today) != CQelMetaStorageManager::MakeDateKey(m_stLastRefresh) ||
        generation != m_nRefreshGeneration) {
        RefreshDateInfo(0);
        m_stLastRefresh = today;
        m_nRefreshGeneration = generation;
    }
}

uint64_t CQelMetaSearcherPlay::QueueEventSearch(const QEL_EVENT_META_SEARCH& item)
{
    uint64_t lookup = 0;
    {
        CScopedLock lock(m_lockQueue);
        lookup = m_nNextLookup++;
        m_vecEventSearches.emplace_back(lookup, item);
        m_bEventSearchDone.store(false);
    }
    Wake();
    return lookup;
}

bool CQelMetaSearcherPlay::IsEventSearchDone() const
{
    return m_bEventSearchDone.load();
}

QelEventMetaResult CQelMetaSearcherPlay::GetEventSearchResult(uint64_t lookup) const
{
    CScopedLock lock(m_lockQueue);
    if (lookup == m_nLastEventLookup) {
        return m_lastEventResult;
    }
    QelEventMetaResult result;
    if (lookup < m_nLastEventLookup || lookup < m_nDroppedBelow) {
        result.m_bDone = true;
        result.m_bDropped = true;
    }
    return result;
}

bool CQelMetaSearcherPlay::IsIdle() const
{
    return m_bIdle.load() && GetSearchCount() == 0;
}

void CQelMetaSearcherPlay::CancelSearch()
{
    m_bCancel.store(true);
}

std::string CQelMetaSearcherPlay::GetTableSuffix(const SystemTime& time) const
{
    return MakeTableSuffix(time, false);
}

bool CQelMetaSearcherPlay::DoJob()
{
    std::vector<std::pair<uint64_t, QEL_EVENT_META_SEARCH>> lookups;
    {
        CScopedLock lock(m_lockQueue);
        lookups.swap(m_vecEventSearches);
        if (!lookups.empty()) {
            // Only the last one runs; the earlier ones read as dropped.
            m_nDroppedBelow = lookups.back().first;
        }
    }
    if (!lookups.empty()) {
        SearchEventMetaData(lookups.back().first, lookups.back().second);
    }

    if (!PopSearch(m_stSearch)) {
        m_bIdle.store(true);
        WaitForWork();
        return true;
    }
    m_bIdle.store(false);
    m_bCancel.store(false);
    auto group = std::make_shared<QelMetaVARGroup>();
    group->m_stStart = m_stSearch.m_stStart;
    group->m_stEnd = m_stSearch.m_stEnd;

    for (auto& [key, adapter] : m_mapDataAdapters) {
        if (IsStopRequested()) {
            return true;
        }
        const std::string query = BuildQelMetaQuery(key);
        if (query.empty()) {
            continue;
        }
        SetCurrentQelKey(key);
        m_listMeta.clear();
        if (!ListRows(*adapter, "TBL_QelMeta", query, false)) {
            // The pass ends without a group, as for the objects below.
            m_listMeta.clear();
            return true;
        }
        IDataStore* store = m_pStorageManager->GetStore(QelStorageStoreKey(key));
        for (const auto& meta : m_listMeta) {
            if (store == nullptr || IsStopRequested()) {
                break;
            }
            const std::string objectQuery =
                FormatText("SELECT * FROM %s_%s WHERE QelMetaID=%lld", "TBL_QelMetaObject",
                           GetTableSuffix(m_stSearch.m_stStart).c_str(), static_cast<long long>(meta->GetQelMetaID()));
            m_listObjects.clear();
            if (!ListRows(*adapter, "TBL_QelMetaObject", objectQuery, true)) {
                // The pass ends without a group: one with records missing would pass for complete.
                m_listMeta.clear();
                m_listObjects.clear();
                return true;
            }
            if (auto record = MakeRecord(*meta)) {
                group->m_listVAR.push_back(std::move(record));
            }
        }
    }
    m_listMeta.clear();
    m_listObjects.clear();
    IQelMetaPlayStore* target = m_pResultStore.load();
    if (target != nullptr && !m_bCancel.load()) {
        target->AddGroup(std::move(group));
    }
    return true;
}

std::string CQelMetaSearcherPlay::BuildQelMetaQuery(QelStorageKey storageKey)
{
    IDataStore* store = m_pStorageManager->GetStore(QelStorageStoreKey(storageKey));
    if (store == nullptr) {
        return std::string();
    }
    const std::string devices = m_stSearch.BuildQelDeviceIdList(*store);
    if (devices.empty()) {
        return std::string();
    }
    const std::string start = DateTimeText(m_stSearch.m_stStart);
    const std::string end = DateTimeText(m_stSearch.m_stEnd);
    const std::string suffix = GetTableSuffix(m_stSearch.m_stStart);
    if (start == end) {
        return FormatText("SELECT * FROM %s_%s WHERE QelDeviceID IN(%s) AND DateTimeDetected = '%s' ORDER BY SyncPoint",
                          "TBL_QelMeta", suffix.c_str(), devices.c_str(), start.c_str());
    }
    return FormatText("SELECT * FROM %s_%s WHERE QelDeviceID IN(%s) AND DateTimeDetected >= '%s' AND "
                      "DateTimeDetected <= '%s' ORDER BY DateTimeDetected, SyncPoint",
                      "TBL_QelMeta", suffix.c_str(), devices.c_str(), start.c_str(), end.c_str());
}

bool CQelMetaSearcherPlay::ListRows(IDataAdapter& adapter, const std::string& table, const std::string& statement,
                                    bool objects)
{
    const bool listed = adapter.GetEntityListEx(
        table, statement,
        [this, objects](const EntityPtr& entity, intptr_t) {
            return objects ? OnInsertQelMetaObject(entity) : InsertQelMeta(entity);
        },
        0);
    if (!listed) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaSearcherPlay::DoJob"), 1,
                      "ERROR - m_mapDataAdapters(%d)->GetEntityListEx for CTBLQelMeta failed.\r\n",
                      QelStorageStoreKey(GetCurrentQelKey()));
    }
    return listed;
}

template <class Row>
bool CQelMetaSearcherPlay::CollectRow(const EntityPtr& entity, std::vector<std::shared_ptr<Row>>& rows,
                                      const char* function, const char* name)
{
    auto row = std::dynamic_pointer_cast<Row>(entity);
    if (!row) {
        return false;
    }
    if (m_bCancel.load()) {
        WriteLogLevel(ZEM_LOG_SITE(function), 2, "INFO - %s is stopped by user stop request.\r\n", name);
        return false;
    }
    // The row remembers which database it came from.
    row->SetStoreNumber(QelStorageStoreKey(GetCurrentQelKey()));  // finds the row's store again
    rows.push_back(std::move(row));
    return true;
}

bool CQelMetaSearcherPlay::InsertQelMeta(const EntityPtr& entity)
{
    return CollectRow(entity, m_listMeta, "CQelMetaSearcherPlay::InsertQelMeta", "InsertQelMeta");
}

bool CQelMetaSearcherPlay::OnInsertQelMetaObject(const EntityPtr& entity)
{
    return CollectRow(entity, m_listObjects, "CQelMetaSearcherPlay::OnInsertQelMetaObject", "OnInsertQelMetaObject");
}

std::vector<VARObject> CQelMetaSearcherPlay::ExtractDetectObjectsFromQelMetaObject()
{
    std::vector<VARObject> objects;
    const int32_t color1 = m_stSearch.m_nColorID1;
    const int32_t color2 = m_stSearch.m_nColorID2;
    for (const auto& row : m_listObjects) {
        if (IsStopRequested()) {
            break;
        }
        const std::vector<RECT> boxes = ParseRects(row->GetRects());
        const std::vector<TopInfo> infos = ParseTopInfo(row->GetTop1Info());
        const std::vector<std::string> texts = SplitText(row->GetTop3Info(), ',');
        const int32_t count = row->GetObjectCount();
        if (count < 0 || static_cast<size_t>(count) != boxes.size() || boxes.size() != infos.size()) {
            WriteLogLevel(ZEM_LOG_SITE("CQelMetaSearcherPlay::ExtractDetectObjectsFromQelMetaObject"), 1,
                          "object count error (qel_meta_id = %lld | class_id = %d)!\n",
                          static_cast<long long>(row->GetQelMetaID()), row->GetClassID());
            continue;
        }
        for (size_t j = 0; j < boxes.size(); ++j) {
            const TopInfo& info = infos[j];
            bool take = false;
            if (m_stSearch.HasClass(info.classID)) {
                if (color1 > 0) {
                    take = info.color1 == color1 || (color2 > 0 && info.color2 == color2);
                } else if (color2 > 0) {
                    take = info.color2 == color2;
                } else {
                    take = true;
                }
            } else {
                take = m_stSearch.HasSecondClass(info.classID);
            }
            if (!take) {
                continue;
            }
            VARObject object;
            object.m_vecClasses.push_back({info.classID, info.score});
            object.m_nReID = info.relatedID > 0 ? info.relatedID : 0;
            object.m_rcBox = boxes[j];
            object.m_nTrackID = info.trackID;
            if (row->GetClassID() == kPlateClass && j < texts.size()) {
                const auto parts = SplitAll(texts[j], '|');
                const bool recognised = parts.size() >= 2 && Int(parts[1]) > 0;
                if (m_stSearch.m_bPlateFlagged == 0 || recognised) {
                    object.SetDetailKind(VARObject::kPlateDetail);
                    object.SetPlate(parts[0].substr(0, 31));
                }
            }
            objects.push_back(object);
        }
    }
    return objects;
}

std::shared_ptr<CVAR> CQelMetaSearcherPlay::MakeRecord(const CTBLQelMeta& meta)
{
    IDataStore* store = m_pStorageManager->GetStore(meta.GetStoreNumber());
    const auto device =
        store != nullptr ? std::dynamic_pointer_cast<CTBLQelDevice>(store->GetEntity("TBL_QelDevice", meta.GetQelDeviceID()))
                         : nullptr;
    const auto qel = device ? device->GetQel() : nullptr;
    const auto camera = device ? device->GetCamera() : nullptr;
    if (!qel || !camera) {
        return nullptr;
    }
    const std::string detected = meta.GetDateTimeDetected();
    const int32_t syncPoint = meta.GetSyncPoint();

    std::vector<VARCrowdDensity> crowds;
    std::vector<VARWaterLevel> levels;
    const std::map<std::string, std::string> extras = meta.GetClassListEventFilteredMap();
    if (const auto found = extras.find("CWD"); found != extras.end()) {
        for (const auto& entry : SplitText(found->second, ',')) {
            const auto parts = SplitAll(entry, '|');
            if (parts.size() > 4) {
                VARCrowdDensity crowd;
                crowd.m_nRegion = Int(parts[0]);
                crowd.m_nStage = Int(parts[1]);
                crowd.m_fDensity = static_cast<float>(Int(parts[2])) / 10.0f;
                crowd.m_nCount = Int(parts[3]);
                crowd.m_nEvent = Int(parts[4]);
                crowds.push_back(crowd);
            }
        }
    }
    if (const auto found = extras.find("WL"); found != extras.end()) {
        for (const auto& entry : SplitText(found->second, ',')) {
            const auto parts = SplitAll(entry, '|');
            if (parts.size() > 3) {
                VARWaterLevel level;
                level.m_nRegion = Int(parts[0]);
                level.m_nStage = Int(parts[1]);
                level.m_fLevel = static_cast<float>(Int(parts[2]));
                level.m_nEvent = Int(parts[3]);
                levels.push_back(level);
            }
        }
    }
    std::vector<VARObject> objects = ExtractDetectObjectsFromQelMetaObject();
    if (objects.empty() && crowds.empty() && levels.empty()) {
        return nullptr;
    }
    std::vector<VAREvent> events;
    if (meta.GetDetectionTrigger() != 0) {
        for (const int32_t classID : ParseClassIdList(meta.GetClassListEvent())) {
            if (m_stSearch.HasClass(classID)) {
                VAREvent event;
                event.m_nClassID = classID;
                event.m_vecRegions.push_back(0);
                events.push_back(event);
            }
        }
    }

    auto record = std::make_shared<CVAR>();
    record->m_nSourceQelKey = store->GetStoreID();
    record->SetWidth(meta.GetBaseWidth());
    record->SetHeight(meta.GetBaseHeight());
    record->m_stTime = ParseDetectedTime(detected, syncPoint);
    record->m_nCameraID = camera->GetKey();
    record->SetCameraName(camera->GetNameColumn());
    record->m_nQelDeviceID = device->GetKey();
    record->m_nQelID = device->GetQelID();
    record->SetChannel(device->GetAnalysisChannelNo());
    record->SetTime(MakeTimeKey(detected, syncPoint));
    record->SetObjects(std::move(objects), true);
    record->SetEvents(std::move(events));
    if (!crowds.empty()) {
        record->SetCrowds(std::move(crowds));
    }
    if (!levels.empty()) {
        record->SetWaterLevels(std::move(levels));
    }
    return record;
}

void CQelMetaSearcherPlay::SearchEventMetaData(uint64_t lookup, const QEL_EVENT_META_SEARCH& item)
{
    if (m_pStorageManager != nullptr && m_pStorageManager->IsDateInfoLoaded()) {
        // A lookup that comes before any request (a playback waits for it) needs the day index too: a day missing
        // from it reads as hour tables, which a day kept in one table does not have.
        RefreshDaysOnceADay();
        UseCurrentAdapters();
    }
    const std::string suffix = GetTableSuffix(item.m_stTime);
    const std::string query =
        FormatText("SELECT * FROM %s_%s WHERE QelDeviceID = %d AND DateTimeDetected = '%s' LIMIT 1", "TBL_QelMeta",
                   suffix.c_str(), item.m_nQelDeviceID, DateTimeText(item.m_stTime).c_str());
    const bool cancel = m_bCancel.exchange(false);
    m_listMeta.clear();
    m_listObjects.clear();
    for (auto& [key, adapter] : m_mapDataAdapters) {
        SetCurrentQelKey(key);
        const size_t before = m_listMeta.size();
        if (!ListRows(*adapter, "TBL_QelMeta", query, false)) {
            break;
        }
        bool failed = false;
        for (size_t i = before; i < m_listMeta.size() && !failed; ++i) {
            if (m_pStorageManager->GetStore(QelStorageStoreKey(key)) == nullptr) {
                continue;
            }
            m_listObjects.clear();
            failed = !ListRows(*adapter, "TBL_QelMetaObject",
                               FormatText("SELECT * FROM %s_%s WHERE QelMetaID=%lld LIMIT 1", "TBL_QelMetaObject",
                                          suffix.c_str(), static_cast<long long>(m_listMeta[i]->GetQelMetaID())),
                               true);
        }
        if (failed) {
            break;
        }
    }
    WriteLogLevel(ZEM_LOG_SITE("CQelMetaSearcherPlay::SearchEventMetaData"), 2,
                  "SearchEventMetaData : CTBLQelMeta = %d, CTBLQelMetaObject = %d\r\n",
                  static_cast<int>(m_listMeta.size()), static_cast<int>(m_listObjects.size()));
    {
        CScopedLock lock(m_lockQueue);
        m_lastEventResult = QelEventMetaResult();
        m_lastEventResult.m_bDone = true;
        m_lastEventResult.m_listMeta = std::move(m_listMeta);
        m_lastEventResult.m_listObjects = std::move(m_listObjects);
        m_nLastEventLookup = lookup;
        if (m_vecEventSearches.empty()) {
            m_bEventSearchDone.store(true);
        }
    }
    m_listMeta.clear();
    m_listObjects.clear();
    m_bCancel.store(cancel);
}
