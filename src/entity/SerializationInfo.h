#pragma once
// One node of the key/value tree that records write themselves into and read themselves from.
//
// A node has a name, values under text keys in insertion order (a key may repeat), a first child and a
// next sibling; the nodes of one list are siblings. A node owns its child and, as the head of a sibling
// chain, the siblings after it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSerializationInfo {
public:
    CSerializationInfo() = default;
    explicit CSerializationInfo(std::string name) : m_name(std::move(name)) {}
    ~CSerializationInfo();
    CSerializationInfo(const CSerializationInfo&) = delete;
    CSerializationInfo& operator=(const CSerializationInfo&) = delete;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    // Appends a value under the key; keys compare exactly, byte by byte.
    void AddValue(const std::string& key, std::string text);
    void AddIntValue(const std::string& key, int32_t value);      // "%d"
    void AddUIntValue(const std::string& key, uint32_t value);    // "%u"
    void AddInt64Value(const std::string& key, int64_t value);    // signed decimal
    void AddFloatValue(const std::string& key, float value);      // "%g"
    // The shortest text that reads back as the same double.
    void AddDoubleValue(const std::string& key, double value);

    // Index of the first value under the key, or -1. The XML and JSON readers store keys in lower case,
    // so readers ask in lower case.
    int FindValueIndex(const std::string& key) const;
    int GetValueCount() const { return static_cast<int>(m_values.size()); }
    // Key and text of the value at an index; "" for an index out of range.
    const std::string& GetValueKey(int index) const;
    const std::string& GetValueText(int index) const;
    // The first value under the key, or the default when the key is missing.
    std::string GetTextValue(const std::string& key, const std::string& defaultValue = "") const;
    // The default when the key is missing, else whether the first value is exactly "1".
    bool GetBoolValue(const std::string& key, bool defaultValue) const;

    // The first child, created when missing (this node its parent, one level deeper).
    CSerializationInfo* GetChild();
    // The first child without creating one; none when there is none.
    CSerializationInfo* GetFirstChild() const { return m_child.get(); }
    // Appends a new child after the last one (the first child when there is none) and returns it.
    CSerializationInfo* AddChild();
    // Called on the head of a sibling chain: appends a new, empty node after its last node, with the
    // head's parent and depth, and returns it.
    CSerializationInfo* AddListItem();
    CSerializationInfo* GetNext() const { return m_next.get(); }
    CSerializationInfo* GetParent() const { return m_parent; }
    int GetDepth() const { return m_depth; }

private:
    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_values;
    std::map<std::string, int> m_firstIndex;
    std::unique_ptr<CSerializationInfo> m_child;
    std::unique_ptr<CSerializationInfo> m_next;
    CSerializationInfo* m_parent = nullptr;
    int m_depth = 0;
};
