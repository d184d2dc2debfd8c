#pragma once
#include "tables/analytics/TBLQelObjectCountBase.h"

#include <cstdint>
#include <map>
#include <utility>

// The object counts of one line of an analytics device ("TBL_QelObjectCount"). Beside its columns it keeps the
// counts per object class and the two totals in memory: SetClassCount keeps the totals and the total columns
// in step, MakeCountTexts writes the per-class texts ("class|count" items of the classes counted above 0,
// ascending, joined by ","). A copy carries the class counts; CopyColumnValues and a fill carry columns only.
// Not locked: an object shared between threads is guarded by its owner.
class CTBLQelObjectCount : public CTBLQelObjectCountBase {
public:
    CTBLQelObjectCount() = default;
    CTBLQelObjectCount(const CTBLQelObjectCount& other) = default;
    CTBLQelObjectCount& operator=(const CTBLQelObjectCount& other) = default;

    // Sets the class's (forward, backward) counts; the totals move by the difference to the old counts (the
    // whole counts for a new class). Counts are taken as they are, zero and negative ones too.
    void SetClassCount(int32_t classId, int32_t forward, int32_t backward);
    // The class's counts; 0 and 0 for a class never set.
    void GetClassCount(int32_t classId, int32_t& forward, int32_t& backward) const;
    // Writes ForwardObjectCountPerClass and BackwardObjectCountPerClass from the class counts.
    void MakeCountTexts();
    void GetTotalCounts(int32_t& forward, int32_t& backward) const;
    // No classes, totals 0, the total columns 0 and the per-class texts empty.
    void ResetCounts();

private:
    std::map<int32_t, std::pair<int32_t, int32_t>> m_classCounts;
    int32_t m_forwardTotal = 0;
    int32_t m_backwardTotal = 0;
};
