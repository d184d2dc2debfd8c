#include "entity/KeyValueData.h"

namespace {
const std::string kKeyValueEmpty;
}

CKeyValueData::CKeyValueData(const KeyIndex& keys, const std::vector<std::string>& values)
    : m_viewKeys(&keys), m_viewValues(&values)
{
}

int CKeyValueData::Add(std::string key, std::string value)
{
    if (m_viewKeys != nullptr) {
        m_keys = *m_viewKeys;
        m_values = *m_viewValues;
        m_viewKeys = nullptr;
        m_viewValues = nullptr;
    }
    int position = static_cast<int>(m_values.size());
    m_values.push_back(std::move(value));
    m_keys.insert_or_assign(std::move(key), position);
    return position;
}

bool CKeyValueData::Find(std::string_view key)
{
    const KeyIndex& keys = Keys();
    auto it = keys.find(key);
    m_current = it == keys.end() ? -1 : it->second;
    return it != keys.end();
}

const std::string* CKeyValueData::ValueAt(int index) const
{
    const std::vector<std::string>& values = Values();
    if (index < 0 || static_cast<size_t>(index) >= values.size()) {
        return &kKeyValueEmpty;
    }
    return &values[static_cast<size_t>(index)];
}

const std::string& CKeyValueData::GetValue() const
{
    return *ValueAt(m_current);
}

const std::string* CKeyValueData::FindValue(std::string_view key) const
{
    const KeyIndex& keys = Keys();
    auto it = keys.find(key);
    if (it == keys.end()) {
        return nullptr;
    }
    return ValueAt(it->second);
}
