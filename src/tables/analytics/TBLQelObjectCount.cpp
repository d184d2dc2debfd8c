#include "tables/analytics/TBLQelObjectCount.h"

#include "core/StrList.h"
#include "core/TextUtil.h"

void CTBLQelObjectCount::SetClassCount(int32_t classId, int32_t forward, int32_t backward)
{
    auto [entry, added] = m_classCounts.try_emplace(classId, 0, 0);
    // Counts wrap like the 32-bit columns they end in rather than overflow.
    m_forwardTotal = static_cast<int32_t>(static_cast<uint32_t>(m_forwardTotal) + static_cast<uint32_t>(forward) -
                                          static_cast<uint32_t>(entry->second.first));
    m_backwardTotal = static_cast<int32_t>(static_cast<uint32_t>(m_backwardTotal) +
                                           static_cast<uint32_t>(backward) -
                                           static_cast<uint32_t>(entry->second.second));
    entry->second = {forward, backward};
    SetTotalForwardCount(m_forwardTotal);
    SetTotalBackwardCount(m_backwardTotal);
}

void CTBLQelObjectCount::GetClassCount(int32_t classId, int32_t& forward, int32_t& backward) const
{
    auto it = m_classCounts.find(classId);
    forward = it == m_classCounts.end() ? 0 : it->second.first;
    backward = it == m_classCounts.end() ? 0 : it->second.second;
}

void CTBLQelObjectCount::MakeCountTexts()
{
    CStrList forward;
    CStrList backward;
    for (const auto& [classId, counts] : m_classCounts) {
        if (counts.first > 0) {
            forward.Add(FormatText("%d|%d", classId, counts.first));
        }
        if (counts.second > 0) {
            backward.Add(FormatText("%d|%d", classId, counts.second));
        }
    }
    SetForwardObjectCountPerClass(forward.Join());
    SetBackwardObjectCountPerClass(backward.Join());
}

void CTBLQelObjectCount::GetTotalCounts(int32_t& forward, int32_t& backward) const
{
    forward = m_forwardTotal;
    backward = m_backwardTotal;
}

void CTBLQelObjectCount::ResetCounts()
{
    m_classCounts.clear();
    m_forwardTotal = 0;
    m_backwardTotal = 0;
    SetTotalForwardCount(0);
    SetTotalBackwardCount(0);
    SetForwardObjectCountPerClass("");
    SetBackwardObjectCountPerClass("");
}
