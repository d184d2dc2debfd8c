// The values that list columns sort by, kind by kind, and the stable order they give.
#include "ui/controls/ListSortKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct IntegerCase {
    int32_t kind;
    const char* text;
    int64_t value;
};

TEST(ListSortKeysTest, IntegerKindsReadTheirUnits)
{
    const int64_t K = 1024, M = K * K, G = M * K, T = G * K;
    const IntegerCase cases[] = {
        {listkind::kRowNumber, "12", 12},
        {listkind::kRowNumber, "  7th", 7},
        {listkind::kInteger, "-40", -40},
        {listkind::kInteger, "abc", 0},
        {listkind::kInteger, "99999999999", 2147483647},  // held to 32 bits as atoi's callers saw it
        {listkind::kPictureSize, "1920x1080", 1920 * 1080},
        {listkind::kPictureSize, "640 x480", 0},           // the 'x' must follow the number
        {listkind::kPictureSize, "720x", 0},
        {listkind::kPictureSize, "65536x65536", 0},        // wraps in 32 bits
        {listkind::kBitRate, "900bps", 900},
        {listkind::kBitRate, "1000Kbps", 1000 * K},
        {listkind::kBitRate, "1Mbps", M},
        {listkind::kBitRate, "1.5Gbps", 3 * G / 2},
        {listkind::kBitRate, "bps", 0},
        {listkind::kBitRate, "12 kbps", 0},                // only K, M and G are units
        {listkind::kDataSize, "1500 Bytes", 1500},
        {listkind::kDataSize, "2 KB", 2 * K},
        {listkind::kDataSize, "1.5 GB", 3 * G / 2},
        {listkind::kDataSize, "1 TB", T},
        {listkind::kDataSize, "3 PB", 0},
        {listkind::kDataSize, "12", 0},
        {listkind::kDuration, "1s", 1000000},
        {listkind::kDuration, "999ms", 999000},
        {listkind::kDuration, "40us", 40},
        {listkind::kDuration, "2.5s", 2500000},
        {listkind::kDuration, "X", 0},
        {listkind::kDuration, "", 0},
        {listkind::kDuration, "5ns", 0},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(ListIntegerValue(c.kind, c.text), c.value) << "kind " << c.kind << " \"" << c.text << "\"";
    }
}

TEST(ListSortKeysTest, RealKindsAndTheirPrecision)
{
    EXPECT_DOUBLE_EQ(ListRealValue(listkind::kPercent, "12.5%"), 12.5);
    EXPECT_DOUBLE_EQ(ListRealValue(listkind::kPercent, "12"), 0.0);  // no '%': 0
    EXPECT_DOUBLE_EQ(ListRealValue(listkind::kPercent, ""), 0.0);
    EXPECT_DOUBLE_EQ(ListRealValue(listkind::kDecimal, " 3.25 m"), 3.25);
    // Decimals compare in single precision: these two tie.
    EXPECT_EQ(ListRealValue(listkind::kDecimal, "1.00000001"), ListRealValue(listkind::kDecimal, "1.00000002"));
    EXPECT_EQ(ListRealValue(listkind::kDecimal, "nan"), 0.0);
}

// The rows in ascending order, as their texts.
std::vector<std::string> Sorted(int32_t kind, const std::vector<std::string>& texts, bool ascending)
{
    std::vector<std::string_view> cells(texts.begin(), texts.end());
    CListColumnKeys keys;
    keys.Assign(kind, cells);
    std::vector<int32_t> shown(texts.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i] = static_cast<int32_t>(i);
    }
    std::vector<std::string> result;
    for (int32_t row : SortOrder(keys, shown, ascending)) {
        result.push_back(texts[static_cast<size_t>(row)]);
    }
    return result;
}

TEST(ListSortKeysTest, SortKindTable)
{
    struct Case {
        int32_t kind;
        std::vector<std::string> texts;
        std::vector<std::string> descending;
    };
    const Case cases[] = {
        {listkind::kPercent, {"7%", "12", "12%"}, {"12%", "7%", "12"}},
        {listkind::kDataSize, {"1500 Bytes", "12", "2 KB", "1 TB"}, {"1 TB", "2 KB", "1500 Bytes", "12"}},
        {listkind::kDuration, {"40us", "X", "1s", "999ms"}, {"1s", "999ms", "40us", "X"}},
        {listkind::kBitRate, {"900bps", "1Mbps", "1000Kbps"}, {"1Mbps", "1000Kbps", "900bps"}},
        {listkind::kPictureSize, {"640x480", "3840x2160", "1920x1080"}, {"3840x2160", "1920x1080", "640x480"}},
        // Dates written year first sort as text.
        {listkind::kText,
         {"2024-03-01 08:00:00", "2023-12-31 23:59:59", "2024-03-01 07:59:59"},
         {"2024-03-01 08:00:00", "2024-03-01 07:59:59", "2023-12-31 23:59:59"}},
        // Text compares bytes: capitals before small letters, Korean (UTF-8) after both.
        {listkind::kText, {"b", "가", "B", "a"}, {"가", "b", "a", "B"}},
        {listkind::kInteger, {"9", "10", "-1"}, {"10", "9", "-1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(c.kind, c.texts, false), c.descending) << "kind " << c.kind;
        std::vector<std::string> ascending(c.descending.rbegin(), c.descending.rend());
        EXPECT_EQ(Sorted(c.kind, c.texts, true), ascending) << "kind " << c.kind;
    }
}

TEST(ListSortKeysTest, EqualValuesKeepTheirOrderBothWays)
{
    const std::vector<std::string> texts = {"2 KB", "2048 Bytes", "1 KB", "2KB"};
    EXPECT_EQ(Sorted(listkind::kDataSize, texts, true),
              (std::vector<std::string>{"1 KB", "2 KB", "2048 Bytes", "2KB"}));
    EXPECT_EQ(Sorted(listkind::kDataSize, texts, false),
              (std::vector<std::string>{"2 KB", "2048 Bytes", "2KB", "1 KB"}));
}

TEST(ListSortKeysTest, KeysBelongToStoredRowsAndSortTheShownOnes)
{
    // Stored rows 0..3; row 1 is no longer shown, the others are shown as 3, 0, 2.
    std::vector<std::string_view> cells = {"3", "1", "2", "10"};
    CListColumnKeys keys;
    keys.Assign(listkind::kInteger, cells);
    EXPECT_EQ(SortOrder(keys, {3, 0, 2}, true), (std::vector<int32_t>{2, 0, 3}));
    keys.Set(2, "20");  // an edited cell
    EXPECT_EQ(SortOrder(keys, {3, 0, 2}, false), (std::vector<int32_t>{2, 3, 0}));
    keys.Set(5, "7");  // a row stored later
    EXPECT_EQ(keys.integers.size(), 6u);
    EXPECT_EQ(keys.integers[5], 7);
}

}  // namespace
