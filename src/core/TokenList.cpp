#include "core/TokenList.h"

#include "core/StrList.h"

namespace {
const std::string g_tokenListEmpty;
}

CTokenList::CTokenList(const CStrList& items, const std::string& separator)
{
    for (const auto& item : items) {
        const size_t at = separator.empty() ? std::string::npos : item.find(separator);
        if (at == std::string::npos) {
            Add(item, "");
        } else {
            Add(item.substr(0, at), item.substr(at + separator.size()));
        }
    }
}

int CTokenList::Add(const std::string& key, const std::string& value)
{
    m_tokens.emplace_back(key, value);
    m_lookup[key] = m_tokens.size() - 1;
    return 1;
}

bool CTokenList::SetValue(const std::string& path, const std::string& value)
{
    auto it = m_lookup.find(path);
    if (it != m_lookup.end()) {
        m_tokens[it->second].second = value;
        return true;
    }
    CStrList parts;
    parts.Split(path, "$");
    std::string ancestor;
    for (int i = 0; i + 1 < parts.GetCount(); ++i) {
        ancestor += "$" + parts[i] + "$";
        if (!Exists(ancestor)) {
            Add(ancestor, "");
        }
    }
    Add(path, value);
    return true;
}

const std::string& CTokenList::GetValue(const std::string& name) const
{
    auto it = m_lookup.find(name);
    return it == m_lookup.end() ? g_tokenListEmpty : m_tokens[it->second].second;
}

const std::string& CTokenList::GetValue(const std::string& path, const std::string& name) const
{
    if (!name.empty() && name[0] == '$') {
        return GetValue(path + name);
    }
    return GetValue(path + "$" + name + "$");
}

void CTokenList::RemoveAll()
{
    m_tokens.clear();
    m_lookup.clear();
}

void CTokenList::CopyFrom(const CTokenList& other)
{
    if (this != &other) {
        m_tokens = other.m_tokens;
        m_lookup = other.m_lookup;
    }
}

const std::string& CTokenList::GetName(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return g_tokenListEmpty;
    }
    return m_tokens[static_cast<size_t>(index)].first;
}

const std::string& CTokenList::GetValueAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return g_tokenListEmpty;
    }
    return m_tokens[static_cast<size_t>(index)].second;
}
