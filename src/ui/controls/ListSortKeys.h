#pragma once
// The value kinds of report-list columns and the comparable value each kind reads from a cell text, read
// once per cell and kept, so that a sort compares numbers instead of parsing texts at every comparison.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace listkind {

constexpr int32_t kRowNumber = 1;    // row numbers: an integer, renumbered after every sort
constexpr int32_t kText = 2;         // any text: its bytes, unsigned
constexpr int32_t kInteger = 3;      // integers
constexpr int32_t kDecimal = 4;      // decimals, compared in single precision
constexpr int32_t kPercent = 5;      // "12.5%"
constexpr int32_t kPictureSize = 6;  // "1920x1080": the product
constexpr int32_t kBitRate = 7;      // "512Kbps": bits per second, K/M/G in steps of 1024
constexpr int32_t kDataSize = 8;     // "1024 Bytes", "1.5 GB": bytes, K/M/G/T in steps of 1024
constexpr int32_t kDuration = 9;     // "2s", "150ms", "40us", "X": microseconds

// Kinds 1 to 9 reorder rows; any other kind leaves them as they are.
inline bool IsSortable(int32_t kind)
{
    return kind >= kRowNumber && kind <= kDuration;
}
// Decimals and percentages compare as floating numbers, text as bytes, the others as 64-bit integers.
inline bool IsReal(int32_t kind)
{
    return kind == kDecimal || kind == kPercent;
}

}  // namespace listkind

// The leading number of a text as the C library's atof reads it in the "C" locale (leading white space
// skipped, the longest valid prefix, 0 when none); a text that reads as not-a-number gives 0. `used`
// gets the number of characters read (0 when none).
double LeadingReal(std::string_view text, size_t* used = nullptr);
// The leading decimal integer as atoi reads it, held to the 32-bit range.
int32_t LeadingInt(std::string_view text);

// The comparable value of a cell of an integer kind (1, 3, 6, 7, 8, 9); 0 for other kinds.
int64_t ListIntegerValue(int32_t kind, std::string_view text);
// The comparable value of a cell of a floating kind (4, 5); 0 for other kinds.
double ListRealValue(int32_t kind, std::string_view text);

// The values of one column, of the column's kind, one per stored row (a row keeps its place in storage
// while sorts change the order in which rows are shown).
//
// Texts are ranked when they are read: each text's rank among the column's texts in byte order (equal texts
// equal ranks), so that a sort compares small integers instead of reaching for each text where it lies in
// storage. A text set later makes the ranks stale until Rank.
struct CListColumnKeys {
    int32_t kind = 0;               // 0: nothing kept
    std::vector<int64_t> integers;  // integer kinds
    std::vector<double> reals;      // floating kinds
    std::vector<std::string> texts; // text kind: the texts, compared byte by byte
    std::vector<int32_t> ranks;     // text kind: the rank of each text, while `ranked`
    bool ranked = false;

    // Reads every cell (indexed by stored row).
    void Assign(int32_t columnKind, const std::vector<std::string_view>& cells);
    // Reads one cell, growing the keys to hold it.
    void Set(size_t row, std::string_view cell);
    // Ranks the texts again when one was set since they were ranked.
    void Rank();
    // A value set as it is (a row number), for an integer kind.
    void SetInteger(size_t row, int64_t value);
    void Clear();
    size_t Size() const;
};

// The memory a sort works in, kept from one sort to the next: a list sorted again and again reuses it instead
// of having fresh pages mapped and cleared for every sort.
template <class Key>
struct CListSortPairs {
    std::vector<std::pair<Key, int32_t>> items;  // (value, stored row)
    std::vector<std::pair<Key, int32_t>> spare;  // where they are merged to
};
struct CListSortBuffers {
    CListSortPairs<int64_t> integers;
    CListSortPairs<double> reals;
    CListSortPairs<int32_t> ranks;
    std::vector<uint32_t> runs;
    std::vector<int32_t> order;   // the result: stored rows in their new order
    std::vector<int32_t> places;  // the result: per stored row its place in `order`, -1 for a row not shown
};

// The rows of `shown` (indices of stored rows, in the order they are shown) sorted by the kept values of one
// column, stable: rows of equal value keep their order; texts compare as unsigned bytes (by their ranks while
// those are up to date). The result lists the same stored rows in their new order.
std::vector<int32_t> SortOrder(const CListColumnKeys& keys, const std::vector<int32_t>& shown, bool ascending);
// The same into `buffers` (order and places).
void SortOrder(const CListColumnKeys& keys, const std::vector<int32_t>& shown, bool ascending,
               CListSortBuffers& buffers);
