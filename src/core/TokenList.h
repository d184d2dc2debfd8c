#pragma once
// An ordered list of (name, value) tokens with a lookup by exact, case-sensitive name.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CStrList;

class CTokenList {
public:
    CTokenList() = default;
    // Each item of the list is split once, at the first separator: the name before it, the value
    // after it ("" when there is none). A later item with the same name replaces the looked-up value.
    CTokenList(const CStrList& items, const std::string& separator);

    // Appends a token and points the lookup of the key at it; an older token with the same key stays
    // in the list. Returns 1.
    int Add(const std::string& key, const std::string& value);
    // When a token with that key path exists, replaces its value in place. Otherwise adds a token with
    // an empty value for every missing ancestor of the "$a$$b$$c$" path ("$a$", then "$a$$b$"), then
    // the path itself. Returns true.
    bool SetValue(const std::string& path, const std::string& value);

    // The value looked up by name; "" when absent.
    const std::string& GetValue(const std::string& name) const;
    // The value under path + "$" + name + "$", or path + name when the name begins with "$".
    const std::string& GetValue(const std::string& path, const std::string& name) const;
    bool Exists(const std::string& name) const { return m_lookup.count(name) != 0; }

    void RemoveAll();
    void CopyFrom(const CTokenList& other);

    int GetCount() const { return static_cast<int>(m_tokens.size()); }
    // Token name and value by index; "" outside the list.
    const std::string& GetName(int index) const;
    const std::string& GetValueAt(int index) const;

private:
    std::vector<std::pair<std::string, std::string>> m_tokens;
    // Name to the index of the latest token of that name.
    std::unordered_map<std::string, size_t> m_lookup;
};
