#include "entity/SerializationInfo.h"

#include "entity/ColumnValue.h"
#include "entity/Serializable.h"

#include <charconv>

void CSerializable::Serialize(CSerializationInfo& /*node*/) const {}

void CSerializable::Deserialize(const CSerializationInfo& /*node*/) {}

namespace {
const std::string kSerializationEmpty;
}

CSerializationInfo::~CSerializationInfo()
{
    // Unlink the sibling chain one node at a time: a long list must not recurse once per item.
    while (m_next) {
        std::unique_ptr<CSerializationInfo> next = std::move(m_next);
        m_next = std::move(next->m_next);
    }
}

void CSerializationInfo::AddValue(const std::string& key, std::string text)
{
    m_firstIndex.try_emplace(key, static_cast<int>(m_values.size()));
    m_values.emplace_back(key, std::move(text));
}

void CSerializationInfo::AddIntValue(const std::string& key, int32_t value)
{
    AddValue(key, std::to_string(value));
}

void CSerializationInfo::AddUIntValue(const std::string& key, uint32_t value)
{
    AddValue(key, std::to_string(value));
}

void CSerializationInfo::AddInt64Value(const std::string& key, int64_t value)
{
    AddValue(key, std::to_string(value));
}

void CSerializationInfo::AddFloatValue(const std::string& key, float value)
{
    AddValue(key, CColumnValue::FormatFloat(value));
}

void CSerializationInfo::AddDoubleValue(const std::string& key, double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    AddValue(key, std::string(buffer, result.ptr));
}

int CSerializationInfo::FindValueIndex(const std::string& key) const
{
    auto it = m_firstIndex.find(key);
    return it == m_firstIndex.end() ? -1 : it->second;
}

const std::string& CSerializationInfo::GetValueKey(int index) const
{
    if (index < 0 || index >= GetValueCount()) {
        return kSerializationEmpty;
    }
    return m_values[static_cast<size_t>(index)].first;
}

const std::string& CSerializationInfo::GetValueText(int index) const
{
    if (index < 0 || index >= GetValueCount()) {
        return kSerializationEmpty;
    }
    return m_values[static_cast<size_t>(index)].second;
}

std::string CSerializationInfo::GetTextValue(const std::string& key, const std::string& defaultValue) const
{
    int index = FindValueIndex(key);
    return index < 0 ? defaultValue : GetValueText(index);
}

bool CSerializationInfo::GetBoolValue(const std::string& key, bool defaultValue) const
{
    int index = FindValueIndex(key);
    return index < 0 ? defaultValue : GetValueText(index) == "1";
}

CSerializationInfo* CSerializationInfo::GetChild()
{
    if (!m_child) {
        m_child = std::make_unique<CSerializationInfo>();
        m_child->m_parent = this;
        m_child->m_depth = m_depth + 1;
    }
    return m_child.get();
}

CSerializationInfo* CSerializationInfo::AddChild()
{
    if (!m_child) {
        return GetChild();
    }
    return m_child->AddListItem();
}

CSerializationInfo* CSerializationInfo::AddListItem()
{
    CSerializationInfo* last = this;
    while (last->m_next) {
        last = last->m_next.get();
    }
    last->m_next = std::make_unique<CSerializationInfo>();
    last->m_next->m_parent = m_parent;
    last->m_next->m_depth = m_depth;
    return last->m_next.get();
}
