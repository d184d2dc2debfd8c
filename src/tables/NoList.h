#pragma once
// Distinct whole numbers in the order they were added, with an index from number to position.

#include <cstdint>
#include <map>
#include <vector>

class CNoList {
public:
    virtual ~CNoList() = default;

    // Appends a number that is not held yet; false, and no change, when it is.
    bool Add(int32_t number);
    void Clear();

    bool Contains(int32_t number) const { return m_index.count(number) != 0; }
    // The number's position (0 upwards), or -1 when it is not held.
    int32_t GetPosition(int32_t number) const;
    // The numbers in the order they were added.
    const std::vector<int32_t>& GetNumbers() const { return m_numbers; }
    int32_t GetCount() const { return static_cast<int32_t>(m_numbers.size()); }

private:
    std::vector<int32_t> m_numbers;
    std::map<int32_t, int32_t> m_index;
};
