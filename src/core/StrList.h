#pragma once
// Ordered lists of texts.

#include <string>
#include <vector>

class CStrList {
public:
    CStrList() = default;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // The text at the index; "" for an index outside the list.
    const std::string& operator[](int index) const;
    // Appends at the end.
    void Add(std::string text);
    void RemoveAll() { m_items.clear(); }

    // Empties the list, then appends in order every non-empty piece of the text between occurrences
    // of the separator (pieces are not trimmed). Returns the count. An empty separator gives the
    // whole text as one piece.
    int Split(const std::string& text, const std::string& separator);
    // The texts joined with "," (no spaces); "" for an empty list.
    std::string Join() const;

    std::vector<std::string>::const_iterator begin() const { return m_items.begin(); }
    std::vector<std::string>::const_iterator end() const { return m_items.end(); }

protected:
    std::vector<std::string> m_items;
};

// A list that keeps empty pieces when splitting.
class CStrListEx : public CStrList {
public:
    // Empties the list, then appends every piece between occurrences of the one-character separator,
    // empty ones included ("a,,b" gives "a", "", "b"; "a," gives "a", ""). An empty text gives none.
    int Split(const std::string& text, char separator);
};
