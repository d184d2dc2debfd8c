// The event-action-history searcher: the day walk, the action and unhandled-event queries, and the rows made
// into results with their region, water-level and thumbnail details.
#include "analytics/search/QelMetaSearcherEventActionHistory.h"

#include "analytics/search/QelMetaSearchQuery.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/analytics/TBLQelMetaAdditional.h"

#include <cstdlib>

using namespace qelsearch;

namespace {

// A stored time "YYYY-MM-DD hh:mm:ss[.fff]": the milliseconds after a "." when present.
SystemTime ReadStoredTime(const std::string& text)
{
    SystemTime t = ParseDetectedTime(text, 0);
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        std::string digits = text.substr(dot + 1, 3);
        digits.resize(3, '0');
        t.wMilliseconds = static_cast<uint16_t>(std::atoi(digits.c_str()));
    }
    return t;
}

}  // namespace

int32_t GetResultKind(const CTBLQelEventActionHistory& row, bool secondResult)
{
    if (row.GetAlarmResult() == 0) {
        return 2;
    }
    if (!secondResult) {
        return 0;
    }
    return row.GetIsRightEvent() != 0 ? 0 : 1;
}

CQelMetaSearcherEventActionHistory::CQelMetaSearcherEventActionHistory() = default;

CQelMetaSearcherEventActionHistory::~CQelMetaSearcherEventActionHistory()
{
    CloseAndClear();
}

bool CQelMetaSearcherEventActionHistory::AddSearch(const META_SEARCH_PARM& request)
{
    return QueueSearch(1, request);
}

void CQelMetaSearcherEventActionHistory::RunSearch()
{
    const LogSite site = ZEM_LOG_SITE("CQelMetaSearcherEventActionHistory::DoJob");
    const META_SEARCH_PARM& request = m_stSearch;
    m_stLastRowTime = SystemTime{};
    m_nLastRowMetaID = 0;
    m_stSliceStart = SystemTime{};
    m_stSliceEnd = SystemTime{};
    BeginSearch(LocalSeconds(request.m_stStart), LocalSeconds(request.m_stEnd));
    ClearResults();
    // The day walk needs a real start day; a request nobody filled finds nothing.
    if (request.m_stStart.wYear < 1900 || !IsCalendarTime(request.m_stStart)) {
        return;
    }
    for (bool first = true;; first = false) {
        if (first) {
            m_stSliceStart = request.m_stStart;
        } else {
            const SystemTime next = NextSliceStart(m_stSliceStart, false);
            if (SystemTimeOrder(next, request.m_stEnd) == 1) {
                break;
            }
            m_stSliceStart = next;
        }
        SystemTime dayEnd = m_stSliceStart;
        dayEnd.wHour = 23;
        dayEnd.wMinute = 59;
        dayEnd.wSecond = 59;
        dayEnd.wMilliseconds = 0;
        m_stSliceEnd = SystemTimeOrder(dayEnd, request.m_stEnd) == 1 ? request.m_stEnd : dayEnd;
        if (StopRequested() || m_nCount >= kMaxCount) {
            break;
        }
        for (auto& [key, adapter] : m_mapDataAdapters) {
            if (!adapter || !HasRecordedDay(m_stSliceStart)) {
                continue;
            }
            m_nCurrentQelKey = key;
            const bool newTable = GetDayTableLayout(m_stSliceStart) == 1;
            std::string query;
            if (newTable || request.m_nHistoryMode > 0) {
                if (!MakeActionHistoryQuery(key, newTable, query)) {
                    continue;
                }
                if (!RunQuery(key, "TBL_QelEventActionHistory", query, true)) {
                    WriteLogLevel(site, 1,
                                  "ERROR - m_mapDataAdapters(%d)->GetEntityListEx for CTBLQelEventActionHistory "
                                  "failed.\r\n",
                                  QelStorageStoreKey(key));
                }
                if (newTable) {
                    continue;
                }
            }
            if (request.m_nHistoryMode == 0 || request.m_nHistoryMode == 2) {
                if (MakeUnhandledEventQuery(key, query) && !RunQuery(key, "TBL_QelMeta", query, false)) {
                    WriteLogLevel(site, 1, "ERROR - m_mapDataAdapters(%d)->GetEntityListEx for CTBLQelMeta failed.\r\n",
                                  QelStorageStoreKey(key));
                }
            }
        }
        SetProgressAt(LocalSeconds(m_stSliceEnd));
    }
}

bool CQelMetaSearcherEventActionHistory::RunQuery(QelStorageKey key, const char* table, const std::string& query,
                                                  bool actionRows)
{
    IDataAdapter* adapter = AdapterOf(key);
    NotifyQuery(table, query);
    return adapter != nullptr &&
           adapter->GetEntityListEx(
               table, query,
               [this, actionRows](const EntityPtr& entity, intptr_t) {
                   return actionRows ? InsertActionRow(entity) : InsertUnhandledRow(entity);
               },
               0);
}

// ---- Queries

bool CQelMetaSearcherEventActionHistory::BeginQuery(QelStorageKey key, std::string& deviceList)
{
    IDataStore* store = m_pStorageManager != nullptr ? m_pStorageManager->GetStore(QelStorageStoreKey(key)) : nullptr;
    if (store == nullptr) {
        return false;
    }
    deviceList.clear();
    if (m_stSearch.m_bAllDevices == 0) {
        deviceList = m_stSearch.BuildQelDeviceIdList(*store);
        return !deviceList.empty();
    }
    return true;
}

std::string CQelMetaSearcherEventActionHistory::EventIDCondition() const
{
    if (m_stSearch.m_vecEventIDs.empty()) {
        return std::string();
    }
    std::string ids;
    for (int32_t id : m_stSearch.m_vecEventIDs) {
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    return "QelIntelligentEventID IN(" + ids + ")";
}

bool CQelMetaSearcherEventActionHistory::MakeActionHistoryQuery(QelStorageKey key, bool newTable, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, devices)) {
        return false;
    }
    const SystemTime& day = m_stSliceStart;
    out = FormatText("SELECT * FROM TBL_QelEventActionHistory_%04d%02d%02d", day.wYear, day.wMonth, day.wDay);
    std::vector<std::string> conditions;
    if (newTable && (m_stSearch.m_nHistoryMode == 0 || m_stSearch.m_nHistoryMode == 1)) {
        conditions.push_back(FormatText("IsProcessed = '%d'", m_stSearch.m_nHistoryMode));
    }
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, false);
    if (m_stSearch.m_nUserID > 0) {
        conditions.push_back(FormatText("UserID = '%d'", m_stSearch.m_nUserID));
    }
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    if (std::string result = m_stSearch.BuildAlarmResultCondition(); !result.empty()) {
        conditions.push_back(std::move(result));
    }
    if (std::string events = EventIDCondition(); !events.empty()) {
        conditions.push_back(std::move(events));
    }
    // Ordered so that the repeat of a row (same time and event) follows it, and the results come in time order.
    out += MakeWhere(conditions) + " ORDER BY DateTimeDetected, QelEventActionHistoryID";
    return true;
}

bool CQelMetaSearcherEventActionHistory::MakeUnhandledEventQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, devices)) {
        return false;
    }
    const bool idsOnly = m_stSearch.m_bIDColumnsOnly != 0;
    out = FormatText(idsOnly ? "SELECT QelMetaID, QelDeviceID, QelIntelligentEventID  FROM TBL_QelMeta_%s"
                             : "SELECT * FROM TBL_QelMeta_%s",
                     MakeTableSuffix(m_stSliceStart, false).c_str());
    std::vector<std::string> conditions;
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, false);
    conditions.push_back("IsAlarm = 1");
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    conditions.push_back("IsProcessed = 0");
    if (std::string events = EventIDCondition(); !events.empty()) {
        conditions.push_back(std::move(events));
    }
    out += MakeWhere(conditions);
    if (!idsOnly) {
        out += " ORDER BY DateTimeDetected ASC";
    }
    return true;
}

// ---- Row callbacks

bool CQelMetaSearcherEventActionHistory::InsertActionRow(const EntityPtr& entity)
{
    // The number of results is bounded like the event search's.
    if (StopRequested() || m_nCount >= kMaxCount) {
        return false;
    }
    auto row = std::dynamic_pointer_cast<CTBLQelEventActionHistory>(entity);
    if (!row) {
        return true;
    }
    const SystemTime t = ReadStoredTime(row->GetDateTimeDetected());
    if (SystemTimeEqual(t, m_stLastRowTime) && row->GetQelMetaID() == m_nLastRowMetaID) {
        return true;
    }
    m_stLastRowTime = t;
    m_nLastRowMetaID = row->GetQelMetaID();
    const int32_t kind = GetResultKind(*row, m_bSecondResult);
    if ((m_stSearch.m_nResultKinds & (1 << kind)) == 0) {
        return true;
    }
    if ((m_stSearch.m_nRightEvent >= 0 && row->GetIsRightEvent() != m_stSearch.m_nRightEvent) ||
        (m_stSearch.m_nUserID > 0 && row->GetUserID() != m_stSearch.m_nUserID)) {
        return true;
    }
    if (std::shared_ptr<ACTION_HISTORY_RESULT> result = MakeActionResult(*row)) {
        const SystemTime detected = result->m_stDetected;
        Append(std::move(result));
        UpdateProgress(detected);
    }
    return true;
}

bool CQelMetaSearcherEventActionHistory::InsertUnhandledRow(const EntityPtr& entity)
{
    if (StopRequested() || m_nCount >= kMaxCount) {
        return false;
    }
    auto row = std::dynamic_pointer_cast<CTBLQelMeta>(entity);
    if (!row) {
        return true;
    }
    if (std::shared_ptr<ACTION_HISTORY_RESULT> result = MakeUnhandledResult(*row)) {
        const SystemTime detected = result->m_stDetected;
        Append(std::move(result));
        UpdateProgress(detected);
    }
    return true;
}

void CQelMetaSearcherEventActionHistory::UpdateProgress(const SystemTime& time)
{
    const int64_t t = LocalSeconds(time);
    if (t > m_tLatest) {
        SetProgressAt(m_tLatest);
        m_tLatest = t;
    }
}

// ---- Rows to results

std::shared_ptr<ACTION_HISTORY_RESULT> CQelMetaSearcherEventActionHistory::MakeActionResult(
    const CTBLQelEventActionHistory& row)
{
    const QelStorageKey key = m_nCurrentQelKey;
    IDataStore* store = m_pStorageManager != nullptr ? m_pStorageManager->GetStore(QelStorageStoreKey(key)) : nullptr;
    if (store == nullptr) {
        return nullptr;
    }
    const bool newTable = GetDayTableLayout(m_stSliceStart) == 1;
    const bool lookUpMeta = (m_nOptions & kOptionNoMetaLookup) == 0;
    int32_t syncPoint = 0;
    std::shared_ptr<CTBLQelMeta> meta;
    if (newTable) {
        syncPoint = row.GetSyncPoint();
    } else if (lookUpMeta) {
        meta = FindMetaRow(row);
        if (!meta) {
            return nullptr;
        }
        syncPoint = meta->GetSyncPoint();
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(store->GetEntity("TBL_QelDevice", row.GetQelDeviceID()));
    if (!device || !device->GetCamera()) {
        return nullptr;
    }
    auto result = std::make_shared<ACTION_HISTORY_RESULT>();
    result->m_stDetected = ParseDetectedTime(row.GetDateTimeDetected(), syncPoint);
    result->m_stAdded = ReadStoredTime(row.GetDateTimeAdded());
    const int32_t eventID = row.GetQelIntelligentEventID();
    std::shared_ptr<CTBLQelIntelligentEvent> rule;
    if (eventID >= 1 && eventID <= 100000) {
        rule = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(store->GetEntity("TBL_QelIntelligentEvent", eventID));
    }
    if (rule && rule->GetEventType() == 3) {
        ReadROIDetail(row, *result);
    } else if (rule && rule->GetEventType() == 4) {
        ReadWaterLevelDetail(row, *result);
    }
    if (m_stSearch.m_bWithThumbnail != 0) {
        int64_t thumbnail = 0;
        if (newTable) {
            thumbnail = row.GetQelThumbnailID();
        } else {
            if (!meta) {
                meta = FindMetaRow(row);
            }
            thumbnail = meta ? meta->GetQelThumbnailID() : 0;
        }
        result->m_strThumbnail = GetThumbnailData(key, thumbnail, result->m_stDetected);
    }
    std::string classList = device->GetClassList();
    if (!m_stSearch.m_vecEventIDs.empty() && eventID >= 1) {
        if (eventID > 100000) {
            result->m_nEventID = eventID;
        } else {
            if (!rule) {
                return nullptr;
            }
            classList = rule->GetClassList();
            result->m_nEventID = rule->GetQelIntelligentEventID();
        }
    }
    if ((m_nOptions & kOptionNoClassFilter) == 0 && MakeObjectsFromClassList(m_stSearch, classList).empty()) {
        return nullptr;
    }
    result->m_nQelKey = key;
    result->m_nQelMetaID = row.GetQelMetaID();
    result->m_nQelDeviceID = device->GetQelDeviceID();
    result->m_nSubMilliseconds = static_cast<uint16_t>(syncPoint % 10000);
    result->m_strClassList = classList;
    result->m_strCameraName = device->GetCameraName();
    result->m_strCameraAddress = device->GetCameraAddress();
    result->m_nClassID = row.GetClassID();
    result->m_nResultKind = GetResultKind(row, m_bSecondResult);
    result->m_nProcessed = row.GetIsProcessed();
    result->m_nUserID = row.GetUserID();
    result->m_nAutoBroadcastCount = row.GetAutoBroadcastCount();
    result->m_nAutoBroadcastResult = row.GetAutoBroadcastResult();
    result->m_nManualBroadcasted = row.GetManualBroadcasted();
    result->m_nManualBroadcastResult = row.GetManualBroadcastResult();
    result->m_strDescription = row.GetDescription();
    result->m_bRightEvent = row.GetIsRightEvent() != 0 ? 1 : 0;
    return result;
}

std::shared_ptr<ACTION_HISTORY_RESULT> CQelMetaSearcherEventActionHistory::MakeUnhandledResult(const CTBLQelMeta& row)
{
    const QelStorageKey key = m_nCurrentQelKey;
    IDataStore* store = m_pStorageManager != nullptr ? m_pStorageManager->GetStore(QelStorageStoreKey(key)) : nullptr;
    if (store == nullptr) {
        return nullptr;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(store->GetEntity("TBL_QelDevice", row.GetQelDeviceID()));
    if (!device) {
        return nullptr;
    }
    auto result = std::make_shared<ACTION_HISTORY_RESULT>();
    result->m_stDetected = ParseDetectedTime(row.GetDateTimeDetected(), row.GetSyncPoint());
    result->m_nSubMilliseconds = static_cast<uint16_t>(row.GetSyncPoint() % 10000);
    result->m_strClassList = row.GetClassListEventFiltered();
    result->m_nEventID = row.GetQelIntelligentEventID();
    if (m_stSearch.m_bWithThumbnail != 0) {
        result->m_strThumbnail = GetThumbnailData(key, row.GetQelThumbnailID(), result->m_stDetected);
    }
    result->m_nQelKey = key;
    result->m_nQelMetaID = row.GetQelMetaID();
    result->m_nQelDeviceID = device->GetQelDeviceID();
    result->m_strCameraName = device->GetCameraName();
    result->m_strCameraAddress = device->GetCameraAddress();
    result->m_nProcessed = 0;
    result->m_nUserID = -1;
    return result;
}

std::shared_ptr<CTBLQelMeta> CQelMetaSearcherEventActionHistory::FindMetaRow(const CTBLQelEventActionHistory& row)
{
    IDataAdapter* adapter = AdapterOf(m_nCurrentQelKey);
    if (adapter == nullptr) {
        return nullptr;
    }
    // The 64-bit key written whole.
    const std::string query =
        FormatText("SELECT * FROM TBL_QelMeta_%s WHERE QelMetaID = %lld",
                   MakeTableSuffix(ParseDetectedTime(row.GetDateTimeDetected(), 0), false).c_str(),
                   static_cast<long long>(row.GetQelMetaID()));
    return std::dynamic_pointer_cast<CTBLQelMeta>(adapter->FindEntityEx("TBL_QelMeta", query));
}

void CQelMetaSearcherEventActionHistory::ReadROIDetail(const CTBLQelEventActionHistory& row,
                                                       ACTION_HISTORY_RESULT& result)
{
    IDataAdapter* adapter = AdapterOf(m_nCurrentQelKey);
    if (adapter == nullptr) {
        return;
    }
    const std::string detected = row.GetDateTimeDetected();
    const std::string query =
        FormatText("SELECT * FROM TBL_QelMetaAdditional_%s WHERE AdditionalType = '3' AND QelDeviceID = '%d' AND "
                   "DateTimeDetected = ",
                   MakeTableSuffix(ParseDetectedTime(detected, 0), false).c_str(), row.GetQelDeviceID()) +
        adapter->QuoteLiteral(detected);
    auto additional =
        std::dynamic_pointer_cast<CTBLQelMetaAdditional>(adapter->FindEntityEx("TBL_QelMetaAdditional", query));
    if (!additional) {
        return;
    }
    const auto items = ParseDetailItems({additional->GetAdditionalString()});
    auto roi = items.find("ROINo");
    result.m_nROINo = roi == items.end() ? 0 : std::atoi(roi->second.c_str());
    result.m_nROICount = additional->GetAdditionalInteger();
}

void CQelMetaSearcherEventActionHistory::ReadWaterLevelDetail(const CTBLQelEventActionHistory& row,
                                                              ACTION_HISTORY_RESULT& result)
{
    std::shared_ptr<CTBLQelMeta> meta = FindMetaRow(row);
    if (!meta) {
        return;
    }
    const auto details = meta->GetClassListEventFilteredMap();
    auto level = details.find("WL");
    if (level == details.end()) {
        return;
    }
    CStrList items;
    items.Split(level->second, ",");
    const std::vector<std::string>* chosen = nullptr;
    std::vector<std::vector<std::string>> parsed;
    for (const std::string& item : items) {
        CStrListEx fields;
        fields.Split(item, '|');
        parsed.emplace_back(fields.begin(), fields.end());
    }
    for (const std::vector<std::string>& fields : parsed) {
        if (fields.size() >= 4 && fields[3] == "1") {
            chosen = &fields;
            break;
        }
    }
    if (chosen == nullptr && !parsed.empty() && parsed.front().size() >= 4) {
        chosen = &parsed.front();
    }
    if (chosen != nullptr) {
        result.m_nWLRegion = std::atoi((*chosen)[0].c_str());
        result.m_nWLStage = std::atoi((*chosen)[1].c_str());
        result.m_nWLLevel = std::atoi((*chosen)[2].c_str());
        result.m_nWLEvent = std::atoi((*chosen)[3].c_str());
    }
}

std::string CQelMetaSearcherEventActionHistory::GetThumbnailData(QelStorageKey key, int64_t thumbnailID,
                                                                 const SystemTime& time)
{
    IDataAdapter* adapter = AdapterOf(key);
    return adapter == nullptr ? std::string() : ReadThumbnail(*adapter, MakeTableSuffix(time, false), thumbnailID);
}
