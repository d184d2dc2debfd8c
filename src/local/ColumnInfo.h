#pragma once
// One column of a report-style list (the event lists and the column chooser): which column, its header text,
// its width, how the list sorts by it and how its text is aligned.

#include <cstdint>
#include <string>
#include <vector>

class CColumnInfo {
public:
    // Column formats of the list view.
    static constexpr int32_t kFormatLeft = 0;
    static constexpr int32_t kFormatRight = 1;
    static constexpr int32_t kFormatCentre = 2;

    // HeaderValue 0, SortType 2, Sortable and Ascending 1.
    CColumnInfo(int32_t columnID, std::string title, int32_t width, int32_t format);
    CColumnInfo(const CColumnInfo& other) = default;
    CColumnInfo& operator=(const CColumnInfo& other) = default;
    virtual ~CColumnInfo() = default;

    // Same identifier, title (exact, case counts) and six numbers. Two lists are equal when they have the
    // same length and equal columns position by position (std::vector's ==).
    bool operator==(const CColumnInfo& other) const = default;

    int32_t ColumnID;
    std::string Title;
    // Initial width in pixels.
    int32_t Width;
    // Handed by the list control to its header control.
    int32_t HeaderValue = 0;
    // The comparison used when sorting by the column: kinds 1 to 9 (1 and 3 share one); others do not sort.
    // Kind 1 in the first column is a running number, renumbered after every sort.
    int32_t SortType = 2;
    // Whether the list sorts by the column and marks its header (0 or 1).
    int32_t Sortable = 1;
    // Sort direction (0 or 1): the header shows an upward triangle before the title when set, a downward one
    // when not.
    int32_t Ascending = 1;
    // kFormatLeft, kFormatRight or kFormatCentre.
    int32_t Format;
};

using ColumnInfoList = std::vector<CColumnInfo>;
