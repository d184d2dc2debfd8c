// The search request's selection and conditions, the searcher base's queue and thread, and the shared helpers.
#include "analytics/search/QelMetaSearcher.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/analytics/ClassIdList.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// The date as the number yyyymmdd.
int32_t DateKey(const SystemTime& t)
{
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

bool Selected(const std::array<uint8_t, 100>& table, const std::vector<int32_t>& list, int32_t id)
{
    if (id >= 0 && id < 100) {
        return table[static_cast<size_t>(id)] != 0;
    }
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// ---- The request

void META_SEARCH_PARM::BuildSelection()
{
    m_abClassSelected.fill(0);
    m_abExtraClassSelected.fill(0);
    for (int32_t id : m_listClassIDs) {
        if (id >= 0 && id < 100) {
            m_abClassSelected[static_cast<size_t>(id)] = 1;
        }
    }
    for (int32_t id : m_listExtraClassIDs) {
        if (id >= 0 && id < 100) {
            m_abExtraClassSelected[static_cast<size_t>(id)] = 1;
        }
    }
    m_bSelectionBuilt = 1;
}

bool META_SEARCH_PARM::HasClass(int32_t id)
{
    if (m_bSelectionBuilt == 0) {
        BuildSelection();
    }
    return Selected(m_abClassSelected, m_listClassIDs, id);
}

bool META_SEARCH_PARM::HasSecondClass(int32_t id)
{
    if (m_bSelectionBuilt == 0) {
        BuildSelection();
    }
    return Selected(m_abExtraClassSelected, m_listExtraClassIDs, id);
}

bool META_SEARCH_PARM::IsAnyClassSelected(const std::string& text)
{
    for (int32_t id : ParseClassIdList(text)) {
        if (HasClass(id)) {
            return true;
        }
    }
    return false;
}

std::string META_SEARCH_PARM::BuildClassIdList() const
{
    std::string list;
    for (int32_t id : m_listClassIDs) {
        list += (list.empty() ? "" : ",") + std::to_string(id);
    }
    return list;
}

std::string META_SEARCH_PARM::BuildAlarmResultCondition() const
{
    if (m_nHistoryMode != 1) {
        return std::string();
    }
    if (m_nRightEvent == -2) {
        switch (m_nResultKinds & 7) {
        case 1: return "(AlarmResult=1 AND IsRightEvent=1)";
        case 2: return "(AlarmResult=1 AND IsRightEvent=0)";
        case 3: return "AlarmResult=1";
        case 4: return "AlarmResult=0";
        case 5: return "((AlarmResult=1 AND IsRightEvent=1) OR (AlarmResult=0))";
        case 6: return "((AlarmResult=1 AND IsRightEvent=0) OR (AlarmResult=0))";
        default: return std::string();
        }
    }
    const int kinds = m_nResultKinds & 5;
    if (kinds == 0 || kinds == 5) {
        return m_nRightEvent == 0 ? "IsRightEvent=0" : m_nRightEvent == 1 ? "IsRightEvent=1" : "";
    }
    if (kinds == 1) {
        return m_nRightEvent == -1 ? "AlarmResult=1"
               : m_nRightEvent == 0 ? "(AlarmResult=1 AND IsRightEvent=0)"
               : m_nRightEvent == 1 ? "(AlarmResult=1 AND IsRightEvent=1)"
                                    : "";
    }
    return m_nRightEvent == -1 ? "AlarmResult=0"
           : m_nRightEvent == 0 ? "(AlarmResult=0 AND IsRightEvent=0)"
           : m_nRightEvent == 1 ? "(AlarmResult=0 AND IsRightEvent=1)"
                                : "";
}

// ---- Free helpers

int32_t DiffSeconds(const SystemTime& a, const SystemTime& b)
{
    auto seconds = [](const SystemTime& t) { return t.wYear < 1900 ? int64_t{0} : SystemTimeToTime(t); };
    return static_cast<int32_t>(seconds(a) - seconds(b));
}

SystemTime ParseDetectedTime(const std::string& text, int32_t syncPoint)
{
    SystemTime t{};
    if (text.size() >= 19) {
        auto number = [&text](size_t at, size_t count) {
            return static_cast<uint16_t>(std::atoi(text.substr(at, count).c_str()));
        };
        t.wYear = number(0, 4);
        t.wMonth = number(5, 2);
        t.wDay = number(8, 2);
        t.wHour = number(11, 2);
        t.wMinute = number(14, 2);
        t.wSecond = number(17, 2);
    }
    t.wMilliseconds = static_cast<uint16_t>(syncPoint / 10000);
    return t;
}

std::string MakeTimeKey(const std::string& text, int32_t syncPoint)
{
    std::string digits;
    for (char c : text) {
        if (c != '-' && c != ':' && c != ' ') {
            digits += c;
        }
    }
    return FormatText("%s%03d_%d", digits.c_str(), syncPoint / 10000, syncPoint % 10000);
}

int32_t QelStorageStoreID(IQelMetaStorage* storage, QelStorageKey storageKey)
{
    const int32_t storeKey = QelStorageStoreKey(storageKey);
    IDataStore* store = storage != nullptr ? storage->GetStore(storeKey) : nullptr;
    return store != nullptr ? store->GetStoreID() : storeKey;
}

// ---- The searcher base

CQelMetaSearcherBase::CQelMetaSearcherBase() = default;

CQelMetaSearcherBase::~CQelMetaSearcherBase()
{
    Close();
}

bool CQelMetaSearcherBase::AddSearch(const META_SEARCH_PARM& request)
{
    if (m_pStorageManager == nullptr || !m_pStorageManager->IsDateInfoLoaded()) {
        return false;
    }
    CScopedLock lock(m_lockSearches);
    m_vecSearches.push_back(request);
    return true;
}

void CQelMetaSearcherBase::ClearSearches()
{
    CScopedLock lock(m_lockSearches);
    m_vecSearches.clear();
}

int32_t CQelMetaSearcherBase::GetSearchCount() const
{
    CScopedLock lock(m_lockSearches);
    return static_cast<int32_t>(m_vecSearches.size());
}

bool CQelMetaSearcherBase::Open(IQelMetaStorage* storage)
{
    if (!IsRunning()) {
        m_pStorageManager = storage;
        Start(ThreadName(), kPriorityNormal);
    }
    return true;
}

bool CQelMetaSearcherBase::Close()
{
    if (IsRunning()) {
        Stop();
        if (!Wait(2)) {
            // The adapters are the thread's until it has ended.
            StopAndJoin();
        }
    }
    ReleaseAdapters();
    return true;
}

void CQelMetaSearcherBase::ReleaseAdapters()
{
    for (auto& [key, adapter] : m_mapDataAdapters) {
        ReleaseDataAdapter(adapter);
    }
    m_mapDataAdapters.clear();
}

bool CQelMetaSearcherBase::DoJob()
{
    for (int i = 0; i < 10 && !IsStopRequested(); ++i) {
        SleepUnlessStopped(std::chrono::milliseconds(100));
    }
    return true;
}

bool CQelMetaSearcherBase::OnThreadEnd()
{
    ReleaseAdapters();
    return true;
}

bool CQelMetaSearcherBase::PopSearch(META_SEARCH_PARM& out)
{
    {
        CScopedLock lock(m_lockSearches);
        if (m_vecSearches.empty()) {
            return false;
        }
        out = m_vecSearches.front();
        m_vecSearches.erase(m_vecSearches.begin());
    }
    if (m_pStorageManager == nullptr || !m_pStorageManager->IsDateInfoLoaded()) {
        return false;
    }
    UseCurrentAdapters();
    return !m_mapDataAdapters.empty();
}

void CQelMetaSearcherBase::UseCurrentAdapters()
{
    const uint64_t generation = m_pStorageManager->GetGeneration();
    if (!m_mapDataAdapters.empty() && generation != m_nAdapterGeneration) {
        ReleaseAdapters();
    }
    if (m_mapDataAdapters.empty()) {
        m_mapDataAdapters = m_pStorageManager->CreateSearchAdapters();
        m_nAdapterGeneration = generation;
    }
}

void CQelMetaSearcherBase::RefreshDateInfo(int family)
{
    std::map<int32_t, int32_t> info =
        m_pStorageManager != nullptr ? m_pStorageManager->GetDateInfo(family) : std::map<int32_t, int32_t>();
    CScopedLock lock(m_lockDateInfo);
    m_mapDateInfo.swap(info);
}

bool CQelMetaSearcherBase::HasRecordedDay(const SystemTime& time) const
{
    CScopedLock lock(m_lockDateInfo);
    return m_mapDateInfo.count(DateKey(time)) != 0;
}

int32_t CQelMetaSearcherBase::GetDayTableLayout(const SystemTime& time) const
{
    CScopedLock lock(m_lockDateInfo);
    auto found = m_mapDateInfo.find(DateKey(time));
    return found == m_mapDateInfo.end() ? 1 : found->second;
}

std::string CQelMetaSearcherBase::MakeTableSuffix(const SystemTime& time, bool forceDay) const
{
    if (!forceDay && GetDayTableLayout(time) != 0) {
        return FormatText("%04d%02d%02d_%02d", time.wYear, time.wMonth, time.wDay, time.wHour);
    }
    return FormatText("%04d%02d%02d", time.wYear, time.wMonth, time.wDay);
}

std::vector<VARObject> CQelMetaSearcherBase::MakeObjectsFromClassList(META_SEARCH_PARM& request,
                                                                      const std::string& text) const
{
    std::vector<VARObject> objects;
    auto objectOf = [](int32_t id) {
        VARObject object;
        object.m_vecClasses.push_back({id, 1.0f});
        return object;
    };
    if (request.m_nClassMatchMode == 0) {
        for (int32_t id : ParseClassIdList(text)) {
            if (id >= 0 && request.HasClass(id)) {
                objects.push_back(objectOf(id));
            }
        }
    } else if (request.m_nClassMatchMode == 1) {
        for (int32_t id : ParseClassIdList(text)) {
            if (request.HasClass(id)) {
                for (int32_t requested : request.m_listClassIDs) {
                    objects.push_back(objectOf(requested));
                }
                break;
            }
        }
    }
    return objects;
}
