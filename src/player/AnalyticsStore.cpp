#include "player/AnalyticsStore.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"

#include <cstdlib>

int32_t CAnalyticsStore::DupNumberOf(const CVAR& record)
{
    const std::string& text = record.GetTimeText();
    if (text.empty()) {
        return -1;
    }
    const size_t mark = text.find('_');
    if (mark == std::string::npos) {
        return 0;
    }
    return static_cast<int32_t>(std::atoi(text.c_str() + mark + 1));
}

void CAnalyticsStore::Add(std::shared_ptr<CVAR> record)
{
    if (!record) {
        return;
    }
    const SystemTime newest = record->GetTime();
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.push_back(std::move(record));
    size_t stale = 0;
    while (stale + 1 < m_records.size() &&
           (!m_records[stale] || SystemTimeDiffMs(newest, m_records[stale]->GetTime()) > kMaxAgeMs)) {
        ++stale;
    }
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(stale));
}

std::shared_ptr<CVAR> CAnalyticsStore::Find(const SystemTime& time, int32_t dupNo, int* index) const
{
    // Searched in place: the walk is short and reads the records only, where a copy of the list would cost
    // a reference-count round trip per record and frame.
    std::lock_guard<std::mutex> guard(m_lock);
    const std::vector<std::shared_ptr<CVAR>>& records = m_records;
    std::shared_ptr<CVAR> best;
    SystemTime bestTime;
    int32_t bestDup = 0;
    int bestIndex = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) {
            continue;
        }
        const SystemTime t = records[i]->GetTime();
        const int32_t d = DupNumberOf(*records[i]);
        const int order = SystemTimeOrder(t, time);
        if (order == 1 || (order == 0 && d > dupNo)) {
            break;
        }
        const int versusBest = best ? SystemTimeOrder(t, bestTime) : 1;
        if (!best || versusBest == 1 || (versusBest == 0 && d > bestDup)) {
            best = records[i];
            bestTime = t;
            bestDup = d;
            bestIndex = static_cast<int>(i);
        }
    }
    if (best && index != nullptr) {
        *index = bestIndex;
    }
    return best;
}

std::vector<std::shared_ptr<CVAR>> CAnalyticsStore::RemoveUpTo(int n)
{
    std::vector<std::shared_ptr<CVAR>> removed;
    if (n < 0) {
        return removed;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t count = std::min(m_records.size(), static_cast<size_t>(n) + 1);
    removed.assign(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(count));
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(count));
    return removed;
}

void CAnalyticsStore::Clear()
{
    std::vector<std::shared_ptr<CVAR>> dropped;
    std::lock_guard<std::mutex> guard(m_lock);
    dropped.swap(m_records);
}

size_t CAnalyticsStore::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

bool CStreamStore::Push(VDL_STREAM_DATA* record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (record == nullptr || static_cast<int>(m_records.size()) >= m_max) {
        return false;
    }
    m_records.push_back(record);
    return true;
}

VDL_STREAM_DATA* CStreamStore::PopFront()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_records.empty()) {
        return nullptr;
    }
    VDL_STREAM_DATA* record = m_records.front();
    m_records.pop_front();
    return record;
}

VDL_STREAM_DATA* CStreamStore::At(int i) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return i >= 0 && i < static_cast<int>(m_records.size()) ? m_records[static_cast<size_t>(i)] : nullptr;
}

bool CStreamStore::PushIfNewTime(VDL_STREAM_DATA* record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (record == nullptr || static_cast<int>(m_records.size()) >= m_max) {
        return false;
    }
    if (!m_records.empty() && SystemTimeEqual(m_records.back()->time, record->time)) {
        return false;
    }
    m_records.push_back(record);
    return true;
}

void CStreamStore::TakeAll(std::deque<VDL_STREAM_DATA*>& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    out.insert(out.end(), m_records.begin(), m_records.end());
    m_records.clear();
}

int CStreamStore::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_records.size());
}

bool CStreamStore::IsFull() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_records.size()) >= m_max;
}

void CStreamStore::SetMaxCount(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_max = n;
}

void CStreamStore::Clear()
{
    std::deque<VDL_STREAM_DATA*> records;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        records.swap(m_records);
    }
    for (VDL_STREAM_DATA* record : records) {
        DeleteDispBufItem(record);
    }
}
