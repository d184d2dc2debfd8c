// The event searcher: the search loop, the queries of each kind, and the rows they return made into records.
#include "analytics/search/QelMetaSearcherEvent.h"

#include "analytics/search/QelMetaSearchQuery.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelMeta.h"
#include "tables/analytics/TBLQelMetaAdditional.h"
#include "tables/analytics/TBLQelMetaColor.h"
#include "tables/analytics/TBLQelMetaObject.h"
#include "tables/analytics/TBLQelMetaObjectEvent.h"
#include "tables/devices/TBLCamera.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace qelsearch;

namespace {

// The numbers of a text split at the separator (empty pieces dropped).
std::vector<int32_t> Numbers(const std::string& text, const char* separator)
{
    CStrList items;
    items.Split(text, separator);
    std::vector<int32_t> numbers;
    for (const std::string& item : items) {
        numbers.push_back(std::atoi(item.c_str()));
    }
    return numbers;
}

RECT BoxOf(const std::vector<int32_t>& numbers, size_t first)
{
    return RECT{numbers[first], numbers[first + 1], numbers[first + 2], numbers[first + 3]};
}

std::string ItemOf(const std::map<std::string, std::string>& items, const char* key)
{
    auto found = items.find(key);
    return found == items.end() ? std::string() : found->second;
}

// At most `limit` bytes of a UTF-8 text, never cutting a character.
std::string Utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The detection time text without milliseconds ("YYYY-MM-DD hh:mm:ss").
std::string WholeSeconds(const std::string& dateTime)
{
    return dateTime.substr(0, dateTime.find('.'));
}

float FaceLimit(int32_t level)
{
    return level == 0 ? 1.0f : level == 1 ? 1.05f : 1.1f;
}

VARObject ObjectOf(int32_t classID, float score, const RECT& box)
{
    VARObject object;
    object.m_vecClasses.push_back({classID, score});
    object.m_rcBox = box;
    return object;
}

}  // namespace

CQelMetaSearcherEvent::CQelMetaSearcherEvent() = default;

CQelMetaSearcherEvent::~CQelMetaSearcherEvent()
{
    CloseAndClear();
}

bool CQelMetaSearcherEvent::AddSearch(const META_SEARCH_PARM& request)
{
    return QueueSearch(0, request);
}

void CQelMetaSearcherEvent::RunSearch()
{
    const LogSite site = ZEM_LOG_SITE("CQelMetaSearcherEvent::DoJob");
    const META_SEARCH_PARM& request = m_stSearch;
    BeginSearch(LocalSeconds(request.m_stStart), LocalSeconds(request.m_stEnd));
    m_bFetchObjects = request.m_nSearchKind == 0 && request.m_nMinConfidence >= 1;
    m_stSliceStart = SystemTime{};
    m_stSliceEnd = SystemTime{};
    m_mapLastTimes.clear();
    m_mapRepeats.clear();

    if (request.m_nSearchKind == 3) {
        // Without the face library every distance would read 0 and every stored face would match.
        if (!CInsightFace::GetInstance().IsReady()) {
            WriteLogLevel(site, 1, "ERROR - The face library is not ready: the face search is refused.\r\n");
            return;
        }
        m_afFaceFeature.fill(0.0f);
        if (!CInsightFace::StrToFeatureMap(request.m_strText, m_afFaceFeature)) {
            WriteLogLevel(site, 1, "ERROR - CInsightFace::StrToFeatureMap(%s) failed..\r\n", request.m_strText.c_str());
            return;
        }
    }
    ClearResults();
    // The slice walk needs a real start day; a request nobody filled finds nothing.
    if (request.m_stStart.wYear < 1900 || !IsCalendarTime(request.m_stStart)) {
        return;
    }
    WriteLogLevel(site, 1, "INFO - Start qel meta event search. from %s to %s\r\n",
                  GetDateTimeText(request.m_stStart, true, true, kDateOrderSystem).c_str(),
                  GetDateTimeText(request.m_stEnd, true, true, kDateOrderSystem).c_str());

    for (bool first = true;; first = false) {
        if (first) {
            m_stSliceStart = request.m_stStart;
        } else {
            const SystemTime next = NextSliceStart(m_stSliceStart, GetDayTableLayout(m_stSliceStart) != 0);
            if (SystemTimeOrder(next, request.m_stEnd) == 1) {
                break;
            }
            m_stSliceStart = next;
        }
        m_stSliceEnd = SliceEnd(m_stSliceStart, GetDayTableLayout(m_stSliceStart) != 0, request.m_stEnd);
        if (StopRequested()) {
            break;
        }
        for (auto& [key, adapter] : m_mapDataAdapters) {
            if (!adapter || !HasRecordedDay(m_stSliceStart)) {
                continue;
            }
            std::string table;
            std::string query;
            RowKind kind = RowKind::Meta;
            if (!BuildQuery(key, table, query, kind) || table.empty() || query.empty()) {
                continue;
            }
            m_nCurrentQelKey = key;
            WriteLogLevel(site, 1, "Request Query: %s\r\n", query.c_str());
            NotifyQuery(table, query);
            m_vecRows.clear();
            const bool listed = adapter->GetEntityListEx(
                table, query,
                [this, kind](const EntityPtr& entity, intptr_t) {
                    switch (kind) {
                    case RowKind::Meta: return InsertQelMeta(entity);
                    case RowKind::ObjectEvent: return InsertQelMetaObjectEvent(entity);
                    case RowKind::Color: return InsertQelMetaColor(entity);
                    case RowKind::Additional: return InsertQelMetaAdditional(entity);
                    }
                    return false;
                },
                0);
            if (!listed) {
                WriteLogLevel(site, 1, "ERROR - m_mapDataAdapters(%d)->GetEntityListEx for %s failed.\r\n", QelStorageStoreKey(key),
                              table.c_str());
                return;
            }
            if (m_bFetchObjects && !m_vecRows.empty() && !RunObjectStep(key)) {
                return;
            }
            if (m_nCount >= m_nMaxCount) {
                break;
            }
        }
        if (m_nCount >= m_nMaxCount) {
            break;
        }
        SetProgressAt(LocalSeconds(m_stSliceEnd));
    }
    WriteLogLevel(site, 1, "INFO - Qel meta event search has ended!(%d)\r\n", m_nCount.load());
}

bool CQelMetaSearcherEvent::BuildQuery(QelStorageKey key, std::string& table, std::string& query, RowKind& kind)
{
    switch (m_stSearch.m_nSearchKind) {
    case 0:
        if (m_stSearch.m_nColorID1 > 0 || m_stSearch.m_nColorID2 > 0) {
            table = "TBL_QelMetaColor";
            kind = RowKind::Color;
            return MakeQelMetaColorQuery(key, query);
        }
        if (GetDayTableLayout(m_stSliceStart) != 0) {
            table = "TBL_QelMetaObjectEvent";
            kind = RowKind::ObjectEvent;
            return MakeQelMetaObjectEventQuery(key, query);
        }
        table = "TBL_QelMeta";
        kind = RowKind::Meta;
        return MakeQelMetaQuery(key, query);
    case 1:
        table = "TBL_QelMeta";
        kind = RowKind::Meta;
        return MakeQelMetaQuery(key, query);
    case 3:
        table = "TBL_QelMetaAdditional";
        kind = RowKind::Additional;
        return MakeQelMetaAdditionalFaceQuery(key, query);
    case 4:
        table = "TBL_QelMetaAdditional";
        kind = RowKind::Additional;
        return MakeQelMetaAdditionalLPRQuery(key, query);
    default:
        return false;
    }
}

// ---- Query builders

bool CQelMetaSearcherEvent::BeginQuery(QelStorageKey key, const char* baseTable, std::string& deviceList, std::string& out)
{
    IDataStore* store = m_pStorageManager != nullptr ? m_pStorageManager->GetStore(QelStorageStoreKey(key)) : nullptr;
    if (store == nullptr || AdapterOf(key) == nullptr) {
        return false;
    }
    deviceList.clear();
    if (m_stSearch.m_bAllDevices == 0) {
        deviceList = m_stSearch.BuildQelDeviceIdList(*store);
        if (deviceList.empty()) {
            return false;
        }
    }
    out = FormatText("SELECT * FROM %s_%s", baseTable, MakeTableSuffix(m_stSliceStart, false).c_str());
    return true;
}

void CQelMetaSearcherEvent::FinishQuery(const std::vector<std::string>& conditions, std::string& out)
{
    out += MakeWhere(conditions) + " ORDER BY DateTimeDetected";
}

bool CQelMetaSearcherEvent::MakeQelMetaQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, "TBL_QelMeta", devices, out)) {
        return false;
    }
    std::vector<std::string> conditions;
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, false);
    if (m_stSearch.m_nAlarm >= 0) {
        conditions.push_back(FormatText("IsAlarm = %d", m_stSearch.m_nAlarm));
    }
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    if (m_stSearch.m_nProcessed >= 0) {
        conditions.push_back(FormatText("IsProcessed = %d", m_stSearch.m_nProcessed));
    }
    if (m_stSearch.m_nSearchKind == 0) {
        conditions.push_back("DetectionTrigger = 1");
    } else if (m_stSearch.m_nSearchKind == 1) {
        conditions.push_back("DetectionTriggerFiltered = 1");
    }
    FinishQuery(conditions, out);
    return true;
}

std::vector<std::string> CQelMetaSearcherEvent::ObjectConditions(const std::string& devices) const
{
    std::vector<std::string> conditions;
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, GetDayTableLayout(m_stSliceStart) != 0);
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    // No requested class means no class condition ("IN()" is no SQL).
    if (const std::string classes = m_stSearch.BuildClassIdList(); !classes.empty()) {
        conditions.push_back("ClassID IN(" + classes + ")");
    }
    return conditions;
}

bool CQelMetaSearcherEvent::MakeQelMetaObjectEventQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, "TBL_QelMetaObjectEvent", devices, out)) {
        return false;
    }
    std::vector<std::string> conditions = ObjectConditions(devices);
    if (m_stSearch.m_nMinConfidence > 0) {
        conditions.push_back(FormatText("Confidence >= %d", m_stSearch.m_nMinConfidence));
    }
    FinishQuery(conditions, out);
    return true;
}

bool CQelMetaSearcherEvent::MakeQelMetaColorQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, "TBL_QelMetaColor", devices, out)) {
        return false;
    }
    std::vector<std::string> conditions = ObjectConditions(devices);
    if (m_stSearch.m_nColorID1 > 0) {
        conditions.push_back(FormatText("ColorID1 = %d", m_stSearch.m_nColorID1));
    }
    if (m_stSearch.m_nColorID2 > 0) {
        conditions.push_back(FormatText("ColorID2 = %d", m_stSearch.m_nColorID2));
    }
    if (m_stSearch.m_nMinConfidence > 0) {
        conditions.push_back(FormatText("Confidence >= %d", m_stSearch.m_nMinConfidence));
    }
    FinishQuery(conditions, out);
    return true;
}

bool CQelMetaSearcherEvent::MakeQelMetaAdditionalFaceQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, "TBL_QelMetaAdditional", devices, out)) {
        return false;
    }
    std::vector<std::string> conditions;
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, false);
    conditions.push_back("AdditionalType = 1");
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    FinishQuery(conditions, out);
    return true;
}

bool CQelMetaSearcherEvent::MakeQelMetaAdditionalLPRQuery(QelStorageKey key, std::string& out)
{
    std::string devices;
    if (!BeginQuery(key, "TBL_QelMetaAdditional", devices, out)) {
        return false;
    }
    IDataAdapter& adapter = *AdapterOf(key);
    const std::string& text = m_stSearch.m_strText;
    std::vector<std::string> conditions;
    AddTimeConditions(conditions, m_stSliceStart, m_stSliceEnd, false);
    conditions.push_back("AdditionalType = 2");
    if (!devices.empty()) {
        conditions.push_back("QelDeviceID IN(" + devices + ")");
    }
    if (m_stSearch.m_bPlateFlagged != 0) {
        conditions.push_back("AdditionalInteger = 1");
    }
    // The operator's text is a value, never SQL: quoted by the adapter, its LIKE wildcards escaped.
    switch (m_stSearch.m_nPlateMatch) {
    case 0:
        if (!text.empty()) {
            conditions.push_back("AdditionalString LIKE " + adapter.QuoteLiteral("%" + EscapeLikeText(text) + "%") +
                                 kLikeEscape);
        }
        break;
    case 1:
        if (text.find_first_of("*?") != std::string::npos) {
            conditions.push_back("AdditionalString LIKE " + adapter.QuoteLiteral(PlateWildcardToLike(text)) +
                                 kLikeEscape);
        } else {
            conditions.push_back("AdditionalString = " + adapter.QuoteLiteral(text));
        }
        break;
    case 2:
        conditions.push_back("sum_of_matched_letters(AdditionalString, " + adapter.QuoteLiteral(text) +
                             FormatText(") >= %d", m_stSearch.m_nMinMatchedLetters));
        break;
    default:
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaSearcherEvent::MakeQelMetaAdditionalLPRQuery"), 1,
                      "ERROR - Trying to search without LPR match option selected is not allowed.\r\n");
        return false;
    }
    FinishQuery(conditions, out);
    return true;
}

bool CQelMetaSearcherEvent::MakeQelMetaObjectQuery(QelStorageKey key, int64_t qelMetaID, std::string& out)
{
    if (m_pStorageManager == nullptr || m_pStorageManager->GetStore(QelStorageStoreKey(key)) == nullptr) {
        return false;
    }
    out = FormatText("SELECT * FROM TBL_QelMetaObject_%s WHERE QelMetaID=%lld",
                     MakeTableSuffix(m_stSliceStart, false).c_str(), static_cast<long long>(qelMetaID));
    if (const std::string classes = m_stSearch.BuildClassIdList(); !classes.empty()) {
        out += " AND ClassID IN(" + classes + ")";
    }
    return true;
}

// ---- Object step

bool CQelMetaSearcherEvent::RunObjectStep(QelStorageKey key)
{
    IDataAdapter* adapter = AdapterOf(key);
    for (const std::shared_ptr<CTBLQelMeta>& row : m_vecRows) {
        // The maximum holds per record, also for the records completed here.
        if (StopRequested() || m_nCount >= m_nMaxCount) {
            break;
        }
        std::string query;
        if (adapter == nullptr || !MakeQelMetaObjectQuery(key, row->GetQelMetaID(), query)) {
            continue;
        }
        NotifyQuery("TBL_QelMetaObject", query);
        m_vecObjectRows.clear();
        if (!adapter->GetEntityListEx(
                "TBL_QelMetaObject", query, [this](const EntityPtr& entity, intptr_t) { return AddObjectRow(entity); },
                0)) {
            WriteLogLevel(ZEM_LOG_SITE("CQelMetaSearcherEvent::DoJob"), 1,
                          "ERROR - m_mapDataAdapters(%d)->GetEntityListEx for CTBLQelMeta failed.\r\n", QelStorageStoreKey(key));
            return false;
        }
        if (m_vecObjectRows.empty()) {
            continue;
        }
        if (std::shared_ptr<CVAR> record = MakeVAR(*row, &m_vecObjectRows)) {
            const int64_t t = LocalSeconds(record->m_stTime);
            Append(std::move(record));
            UpdateProgress(t, true);
        }
    }
    return true;
}

// ---- Row callbacks

bool CQelMetaSearcherEvent::CanTakeRow(const char* function)
{
    if (StopRequested()) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "INFO - Stop requested.\r\n");
        return false;
    }
    if (m_nCount >= m_nMaxCount) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "INFO - Over maximum count.\r\n");
        return false;
    }
    return true;
}

void CQelMetaSearcherEvent::UpdateProgress(int64_t rowSeconds, bool fromRow)
{
    if (rowSeconds <= m_tLatest) {
        return;
    }
    SetProgressAt(fromRow ? rowSeconds : m_tLatest);
    m_tLatest = rowSeconds;
}

bool CQelMetaSearcherEvent::InsertQelMeta(const EntityPtr& entity)
{
    const char* function = "CQelMetaSearcherEvent::InsertQelMeta";
    if (!CanTakeRow(function)) {
        return false;
    }
    auto row = std::dynamic_pointer_cast<CTBLQelMeta>(entity);
    if (!row) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when change to TBLQelMeta instance.\r\n");
        return true;
    }
    if (m_bFetchObjects) {
        m_vecRows.push_back(std::move(row));
        return true;
    }
    if (std::shared_ptr<CVAR> record = MakeVAR(*row, nullptr)) {
        const int64_t t = LocalSeconds(record->m_stTime);
        Append(std::move(record));
        UpdateProgress(t, true);
    }
    return true;
}

template <class Row, class Filter>
bool CQelMetaSearcherEvent::InsertRow(const EntityPtr& entity, const char* function, const char* rowClass,
                                      bool progressFromRow, Filter accept)
{
    if (!CanTakeRow(function)) {
        return false;
    }
    auto row = std::dynamic_pointer_cast<Row>(entity);
    if (!row) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when change to %s instance.\r\n", rowClass);
        return true;
    }
    const int64_t t = LocalSeconds(ParseDetectedTime(row->GetDateTimeDetected(), 0));
    if (!accept(*row, t)) {
        UpdateProgress(t, progressFromRow);
        return true;
    }
    std::shared_ptr<CVAR> record = MakeVAR(*row);
    if (!record) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1, "ERROR - Error raised when make CVAR\r\n");
        return true;
    }
    Append(std::move(record));
    UpdateProgress(t, progressFromRow);
    return true;
}

bool CQelMetaSearcherEvent::InsertQelMetaObjectEvent(const EntityPtr& entity)
{
    return InsertRow<CTBLQelMetaObjectEvent>(entity, "CQelMetaSearcherEvent::InsertQelMetaObjectEvent",
                                             "CTBLQelMetaObjectEvent", true,
                                             [](const CTBLQelMetaObjectEvent&, int64_t) { return true; });
}

bool CQelMetaSearcherEvent::InsertQelMetaColor(const EntityPtr& entity)
{
    return InsertRow<CTBLQelMetaColor>(
        entity, "CQelMetaSearcherEvent::InsertQelMetaColor", "CTBLQelMetaColor", true,
        [this](const CTBLQelMetaColor& row, int64_t t) {
            // A colour row soon after the last one taken from the same device is a repeat.
            if (m_stSearch.m_nRepeatSeconds > 0) {
                auto last = m_mapLastTimes.find(row.GetQelDeviceID());
                if (last != m_mapLastTimes.end() && t - last->second < m_stSearch.m_nRepeatSeconds) {
                    return false;
                }
                m_mapLastTimes[row.GetQelDeviceID()] = t;
            }
            return true;
        });
}

bool CQelMetaSearcherEvent::InsertQelMetaAdditional(const EntityPtr& entity)
{
    return InsertRow<CTBLQelMetaAdditional>(
        entity, "CQelMetaSearcherEvent::InsertQelMetaAdditional", "TBLQelMetaAdditional", false,
        [this](const CTBLQelMetaAdditional& row, int64_t t) {
            const std::string text = row.GetAdditionalString();
            // A face or plate seen again on the same device within the interval is a repeat, until it has been
            // absent for the interval.
            if (m_stSearch.m_nRepeatSeconds > 0) {
                std::map<std::string, int64_t>& seen = m_mapRepeats[row.GetQelDeviceID()];
                auto last = seen.find(text);
                const bool repeated = last != seen.end() && t - last->second < m_stSearch.m_nRepeatSeconds;
                seen[text] = t;
                if (repeated) {
                    return false;
                }
            }
            return m_stSearch.m_nSearchKind != 3 || IsFaceMatch(text);
        });
}

bool CQelMetaSearcherEvent::AddObjectRow(const EntityPtr& entity)
{
    auto row = std::dynamic_pointer_cast<CTBLQelMetaObject>(entity);
    if (!row || StopRequested()) {
        return false;
    }
    m_vecObjectRows.push_back(std::move(row));
    return true;
}

bool CQelMetaSearcherEvent::IsFaceMatch(const std::string& featureText)
{
    FaceFeature feature{};
    if (!CInsightFace::StrToFeatureMap(featureText, feature)) {
        return false;
    }
    CInsightFace& faces = CInsightFace::GetInstance();
    // Not ready counts as no match: a distance of 0 would accept every face.
    return faces.IsReady() && faces.Identity(m_afFaceFeature, feature) <= FaceLimit(m_stSearch.m_nFaceLevel);
}

// ---- Rows to records

bool CQelMetaSearcherEvent::HasConfidentObject(const std::vector<std::shared_ptr<CTBLQelMetaObject>>& objects) const
{
    for (const std::shared_ptr<CTBLQelMetaObject>& object : objects) {
        CStrList items;
        items.Split(object->GetTop1Info(), ",");
        for (const std::string& item : items) {
            if (IsStopRequested()) {
                return false;
            }
            CStrListEx fields;
            if (fields.Split(item, '|') >= 3 && std::atoi(fields[2].c_str()) >= m_stSearch.m_nMinConfidence) {
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<CVAR> CQelMetaSearcherEvent::MakeVAR(const CTBLQelMeta& row,
                                                     const std::vector<std::shared_ptr<CTBLQelMetaObject>>* objects)
{
    const std::string classList =
        m_stSearch.m_nSearchKind == 1 ? row.GetClassListEventFiltered() : row.GetClassListEvent();
    RecordParts parts;
    parts.objects = MakeObjectsFromClassList(m_stSearch, classList);
    if (!m_stSearch.m_listClassIDs.empty() && parts.objects.empty()) {
        return nullptr;
    }
    if (objects != nullptr && m_stSearch.m_nMinConfidence > 0 && !HasConfidentObject(*objects)) {
        return nullptr;
    }
    const std::string detected = WholeSeconds(row.GetDateTimeDetected());
    parts.time = ParseDetectedTime(detected, row.GetSyncPoint());
    parts.timeText = MakeTimeKey(detected, row.GetSyncPoint());
    parts.width = row.GetBaseWidth();
    parts.height = row.GetBaseHeight();
    parts.qelDeviceID = row.GetQelDeviceID();
    parts.thumbnailID = row.GetQelThumbnailID();
    std::shared_ptr<CVAR> record = MakeRecord(std::move(parts), false);
    if (record) {
        record->m_nQelIntelligentEventID = row.GetQelIntelligentEventID();
    }
    return record;
}

std::shared_ptr<CVAR> CQelMetaSearcherEvent::MakeVAR(const CTBLQelMetaObjectEvent& row)
{
    RecordParts parts;
    const std::string detected = WholeSeconds(row.GetDateTimeDetected());
    parts.time = ParseDetectedTime(detected, 0);
    parts.timeText = MakeTimeKey(detected, 0);
    CTBLQelMetaObjectEvent::Box box;
    CTBLQelMetaObjectEvent::FrameSize frame{1920, 1080};
    row.ParseBoundingBox(box, frame);
    parts.width = frame.width;
    parts.height = frame.height;
    parts.objects.push_back(ObjectOf(row.GetClassID(), static_cast<float>(row.GetConfidence()),
                                     RECT{box.left, box.top, box.right, box.bottom}));
    parts.qelDeviceID = row.GetQelDeviceID();
    parts.thumbnailID = row.GetQelThumbnailID();
    return MakeRecord(std::move(parts), false);
}

std::shared_ptr<CVAR> CQelMetaSearcherEvent::MakeVAR(const CTBLQelMetaColor& row)
{
    const std::vector<int32_t> numbers = Numbers(row.GetBoundingBox(), "|");
    if (numbers.size() < 6) {
        return nullptr;
    }
    RecordParts parts;
    const std::string detected = WholeSeconds(row.GetDateTimeDetected());
    parts.time = ParseDetectedTime(detected, 0);
    parts.timeText = MakeTimeKey(detected, 0);
    parts.width = numbers[4];
    parts.height = numbers[5];
    parts.objects.push_back(ObjectOf(row.GetClassID(), static_cast<float>(row.GetConfidence()), BoxOf(numbers, 0)));
    parts.qelDeviceID = row.GetQelDeviceID();
    parts.thumbnailID = row.GetQelThumbnailID();
    return MakeRecord(std::move(parts), false);
}

std::shared_ptr<CVAR> CQelMetaSearcherEvent::MakeVAR(const CTBLQelMetaAdditional& row)
{
    const int32_t type = row.GetAdditionalType();
    if (type != 1 && type != 2) {
        return nullptr;
    }
    const std::map<std::string, std::string> details = ParseDetailItems({row.GetAdditionalDetail1(), row.GetAdditionalDetail2()});
    const std::vector<int32_t> bbox = Numbers(ItemOf(details, "BBOX"), "|");
    if (bbox.size() < 6) {
        return nullptr;
    }
    RecordParts parts;
    const std::string detected = WholeSeconds(row.GetDateTimeDetected());
    parts.time = ParseDetectedTime(detected, 0);
    parts.timeText = MakeTimeKey(detected, 0);
    parts.width = bbox[4];
    parts.height = bbox[5];
    const std::string text = row.GetAdditionalString();
    if (type == 1) {
        VARObject face = ObjectOf(2, 1.0f, BoxOf(bbox, 0));
        face.SetDetailKind(VARObject::kFaceDetail);
        face.SetFaceScore(static_cast<float>(std::atof(ItemOf(details, "CONFIDENCE").c_str())));
        face.SetFaceFeature(std::string_view(text).substr(0, VARObject::kFaceFeatureSize - 1));
        parts.objects.push_back(std::move(face));
    } else {
        VARObject plate = ObjectOf(21, 1.0f, BoxOf(bbox, 0));
        plate.SetDetailKind(VARObject::kPlateDetail);
        plate.SetPlate(Utf8Prefix(text, 31));
        parts.objects.push_back(std::move(plate));
        const std::vector<int32_t> info = Numbers(ItemOf(details, "OBJINF"), "|");
        if (info.size() >= 7) {
            parts.objects.push_back(ObjectOf(info[0], 1.0f, BoxOf(info, 1)));
        }
    }
    parts.qelDeviceID = row.GetQelDeviceID();
    parts.thumbnailID = row.GetQelThumbnailID();
    return MakeRecord(std::move(parts), true);
}

std::shared_ptr<CVAR> CQelMetaSearcherEvent::MakeRecord(RecordParts&& parts, bool additional)
{
    const LogSite site = ZEM_LOG_SITE("CQelMetaSearcherEvent::MakeVAR");
    const char* level = additional ? "INFO" : "ERROR";
    const QelStorageKey source = m_nCurrentQelKey;
    IDataStore* store = m_pStorageManager != nullptr ? m_pStorageManager->GetStore(QelStorageStoreKey(source)) : nullptr;
    if (store == nullptr) {
        WriteLogLevel(site, 1, "%s - Can't find datastore\r\n", level);
        return nullptr;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(store->GetEntity("TBL_QelDevice", parts.qelDeviceID));
    if (!device) {
        WriteLogLevel(site, 1, "%s - Can't find qeldevice(%d)\r\n", level, parts.qelDeviceID);
        return nullptr;
    }
    std::shared_ptr<CTBLQel> server = device->GetQel();
    std::shared_ptr<CTBLCamera> camera = device->GetCamera();
    if (!server || !camera) {
        WriteLogLevel(site, 1, "%s - Can't find device(%d)\r\n", level, device->GetDeviceID());
        return nullptr;
    }
    auto record = std::make_shared<CVAR>();
    record->m_nSourceQelKey = source;
    record->SetWidth(parts.width);
    record->SetHeight(parts.height);
    record->m_stTime = parts.time;
    record->m_nCameraID = camera->GetNo();
    record->SetCameraName(device->GetCameraName());
    record->m_nQelDeviceID = device->GetQelDeviceID();
    record->m_nQelID = device->GetQelID();
    record->SetChannel(device->GetAnalysisChannelNo());
    record->SetImage(GetThumbnailData(source, parts.thumbnailID));
    record->SetObjects(std::move(parts.objects), false);
    record->SetTime(std::move(parts.timeText));
    return record;
}

std::string CQelMetaSearcherEvent::GetThumbnailData(QelStorageKey key, int64_t thumbnailID)
{
    IDataAdapter* adapter = AdapterOf(key);
    return adapter == nullptr ? std::string() : ReadThumbnail(*adapter, MakeTableSuffix(m_stSliceStart, false), thumbnailID);
}
