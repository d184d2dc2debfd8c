#include "tables/analytics/ClassIdList.h"

#include "core/StrList.h"
#include "entity/ColumnValue.h"

#include <algorithm>
#include <iterator>

ClassIdList ParseClassIdList(const std::string& text)
{
    CStrList pieces;
    pieces.Split(text, ",");
    ClassIdList ids;
    ids.reserve(pieces.GetCount());
    for (const std::string& piece : pieces) {
        ids.push_back(CColumnValue::ParseInt(piece));
    }
    return ids;
}

void MergeClassIds(ClassIdList& ids, ClassIdList more)
{
    std::stable_sort(ids.begin(), ids.end());
    std::stable_sort(more.begin(), more.end());
    ClassIdList merged;
    merged.reserve(ids.size() + more.size());
    std::merge(ids.begin(), ids.end(), more.begin(), more.end(), std::back_inserter(merged));
    ids = std::move(merged);
}

const ClassIdList& CClassIdCache::Get(const std::string& text)
{
    if (text != m_text) {
        m_text = text;
        m_ids = ParseClassIdList(text);
    }
    return m_ids;
}

void CClassIdCache::Clear()
{
    m_text.clear();
    m_ids.clear();
}
