#include "tables/NoList.h"

bool CNoList::Add(int32_t number)
{
    if (m_index.count(number) != 0) {
        return false;
    }
    m_numbers.push_back(number);
    m_index.emplace(number, static_cast<int32_t>(m_numbers.size()) - 1);
    return true;
}

void CNoList::Clear()
{
    m_numbers.clear();
    m_index.clear();
}

int32_t CNoList::GetPosition(int32_t number) const
{
    auto it = m_index.find(number);
    return it == m_index.end() ? -1 : it->second;
}
