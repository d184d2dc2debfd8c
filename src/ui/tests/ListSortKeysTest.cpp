// The values that list columns sort by, kind by kind, and the stable order they give.
#include "ui/controls/ListSortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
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

// What a sort gave before texts were ranked: the shown rows stable-sorted by the value each kind reads from its
// text, texts by their bytes.
std::vector<int32_t> SortedAsBefore(int32_t kind, const std::vector<std::string>& texts, const std::vector<int32_t>& shown,
                                    bool ascending)
{
    std::vector<int32_t> order = shown;
    auto before = [&](int32_t a, int32_t b) {
        const std::string_view x = texts[static_cast<size_t>(a)];
        const std::string_view y = texts[static_cast<size_t>(b)];
        if (kind == listkind::kText) {
            return ascending ? x < y : y < x;
        }
        if (listkind::IsReal(kind)) {
            return ascending ? ListRealValue(kind, x) < ListRealValue(kind, y) : ListRealValue(kind, y) < ListRealValue(kind, x);
        }
        return ascending ? ListIntegerValue(kind, x) < ListIntegerValue(kind, y)
                         : ListIntegerValue(kind, y) < ListIntegerValue(kind, x);
    };
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}

std::vector<int32_t> Shuffled(size_t count, std::mt19937& random)
{
    std::vector<int32_t> shown(count);
    std::iota(shown.begin(), shown.end(), 0);
    std::shuffle(shown.begin(), shown.end(), random);
    return shown;
}

TEST(ListSortKeysTest, RankedTextsSortAsTheirBytesDid)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"ties", {"Gate", "Dock", "Gate", "Lobby", "Dock", "Gate"}},
        {"empty cells", {"", "b", "", "a", "", ""}},
        {"numbers as text", {"10", "9", "010", " 9", "9", "-1", "1e3", "10"}},
        {"mixed", {"가", "2024-03-01 08:00:00", "", "abc", "Abc", "ab", "abc ", "12%", "1 KB", "X", "abc", "나"}},
        {"all equal", {"same", "same", "same", "same"}},
        {"one", {"only"}},
        {"none", {}},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<std::string_view> cells(c.texts.begin(), c.texts.end());
        CListColumnKeys keys;
        keys.Assign(listkind::kText, cells);
        EXPECT_TRUE(keys.ranked) << c.name;
        // Shown in storage order, turned, shuffled, and without the first stored row.
        std::vector<int32_t> inOrder(c.texts.size());
        std::iota(inOrder.begin(), inOrder.end(), 0);
        std::vector<int32_t> turned(inOrder.rbegin(), inOrder.rend());
        std::vector<int32_t> partial(inOrder.begin() + (inOrder.empty() ? 0 : 1), inOrder.end());
        for (const auto& shown : {inOrder, turned, Shuffled(c.texts.size(), random), partial}) {
            for (const bool ascending : {true, false}) {
                EXPECT_EQ(SortOrder(keys, shown, ascending), SortedAsBefore(listkind::kText, c.texts, shown, ascending))
                    << c.name << (ascending ? " ascending" : " descending");
            }
        }
    }
}

TEST(ListSortKeysTest, ATextSetAfterTheRankingSortsByItsBytes)
{
    std::vector<std::string> texts = {"b", "d", "a", "c"};
    std::vector<std::string_view> cells(texts.begin(), texts.end());
    CListColumnKeys keys;
    keys.Assign(listkind::kText, cells);
    texts[1] = "0";
    keys.Set(1, texts[1]);
    texts.push_back("b");
    keys.Set(4, texts[4]);  // a row stored later, tied with row 0
    EXPECT_FALSE(keys.ranked);
    const std::vector<int32_t> shown = {4, 3, 2, 1, 0};
    for (const bool ascending : {true, false}) {
        EXPECT_EQ(SortOrder(keys, shown, ascending), SortedAsBefore(listkind::kText, texts, shown, ascending));
        keys.Rank();
        EXPECT_TRUE(keys.ranked);
        EXPECT_EQ(SortOrder(keys, shown, ascending), SortedAsBefore(listkind::kText, texts, shown, ascending));
    }
}

// Every kind, over rows with many ties and empty cells, sorted again and again the way clicks sort a list (each
// sort starts from the order the one before left, turned or not), in lists of every length around the sort's
// internal runs: each order is the one a stable sort of the values gives.
TEST(ListSortKeysTest, RepeatedSortsOfEveryKindAreStableSortsOfTheValues)
{
    const std::vector<std::vector<std::string>> pools = {
        {"1", "2", "3", "10", "", "7"},                                   // row numbers
        {"Gate", "Dock", "", "gate", "10", "9", "가"},                      // text
        {"-5", "0", "12", "", "abc", "12"},                               // integers
        {"1.5", "1.50", "0.1", "", "-2", "1.00000001", "1.00000002"},     // decimals
        {"12%", "7%", "12", "", "0.5%"},                                  // percentages
        {"640x480", "1280x720", "", "x", "720x1280"},                     // picture sizes
        {"900bps", "1Kbps", "1024bps", "", "2Mbps"},                      // bit rates
        {"1 KB", "1024 Bytes", "", "2 GB", "12"},                         // data sizes
        {"1s", "1000ms", "X", "", "40us", "5ns"},                         // durations
    };
    std::mt19937 random(20240314);
    for (int32_t kind = listkind::kRowNumber; kind <= listkind::kDuration; ++kind) {
        const auto& pool = pools[static_cast<size_t>(kind - 1)];
        for (const size_t rows : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 1000u, 5000u}) {
            std::vector<std::string> texts(rows);
            for (std::string& text : texts) {
                text = pool[random() % pool.size()];
            }
            std::vector<std::string_view> cells(texts.begin(), texts.end());
            CListColumnKeys keys;
            keys.Assign(kind, cells);
            std::vector<int32_t> shown = Shuffled(rows, random);
            int32_t hidden = -1;
            if (rows > 2) {
                hidden = shown[rows / 3];
                shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(rows / 3));
            }
            for (const bool ascending : {true, false, false, true, true, false}) {
                CListSortBuffers buffers;
                SortOrder(keys, shown, ascending, buffers);
                const std::vector<int32_t> expected = SortedAsBefore(kind, texts, shown, ascending);
                ASSERT_EQ(buffers.order, expected) << "kind " << kind << ", " << rows << " rows";
                for (size_t place = 0; place < expected.size(); ++place) {
                    ASSERT_EQ(buffers.places[static_cast<size_t>(expected[place])], static_cast<int32_t>(place));
                }
                if (hidden >= 0) {
                    EXPECT_EQ(buffers.places[static_cast<size_t>(hidden)], -1) << "a row not shown has no place";
                }
                shown = buffers.order;
            }
        }
    }
}

}  // namespace
