#pragma once
// One row as key -> value text: a map from key to position over a list of value texts.

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CKeyValueData {
public:
    // Key to position; transparent, so keys can be looked up by string_view.
    using KeyIndex = std::map<std::string, int, std::less<>>;

    // An empty record that owns its keys and values.
    CKeyValueData() = default;
    // A record over a caller's key map and row, read in place; both must outlive the record. The first
    // Add copies them into the record's own storage.
    CKeyValueData(const KeyIndex& keys, const std::vector<std::string>& values);

    // Appends the value and maps the key (exactly as given) to its position; a repeated key then names the
    // later value. Returns the position.
    int Add(std::string key, std::string value);

    // Whether the key is held (exact, case-sensitive comparison). Makes its position the current one, or
    // -1 when absent; GetValue then reads the current value.
    bool Find(std::string_view key);
    int GetCurrentIndex() const { return m_current; }
    // The value at the current position; "" when there is none or the row is shorter than the position.
    const std::string& GetValue() const;

    // The value under the key, or none when the key is absent. A key whose position lies past the row
    // gives an empty value.
    const std::string* FindValue(std::string_view key) const;

    int GetCount() const { return static_cast<int>(Keys().size()); }
    const KeyIndex& Keys() const { return m_viewKeys != nullptr ? *m_viewKeys : m_keys; }
    const std::vector<std::string>& Values() const { return m_viewValues != nullptr ? *m_viewValues : m_values; }

private:
    const std::string* ValueAt(int index) const;

    KeyIndex m_keys;
    std::vector<std::string> m_values;
    const KeyIndex* m_viewKeys = nullptr;
    const std::vector<std::string>* m_viewValues = nullptr;
    int m_current = -1;
};
