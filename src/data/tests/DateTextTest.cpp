// Database time texts read into broken-down times.

#include "entity/ClientDataBase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct DateRangeCase {
    const char* text;
    bool accepted;
    SystemTime expected;  // checked when accepted; wMilliseconds 999 = left as it was
};

SystemTime DateTextTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    SystemTime t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

bool DateTextSame(const SystemTime& a, const SystemTime& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds &&
           a.wDayOfWeek == b.wDayOfWeek;
}

}  // namespace

TEST(DateText, ParseDateRangeAcceptsAndRefusesTheTexts)
{
    const DateRangeCase cases[] = {
        {"2024-01-05 10:20:30", true, DateTextTime(2024, 1, 5, 10, 20, 30, 999)},
        {"2024-01-05 10:20:30.250", true, DateTextTime(2024, 1, 5, 10, 20, 30, 250)},
        {"2024-01-05  10:20:30", true, DateTextTime(2024, 1, 5, 10, 20, 30, 999)},
        {"2024--01-05 10:20:30", true, DateTextTime(2024, 1, 5, 10, 20, 30, 999)},
        {" 2024-01-05 10:20:30 ", true, DateTextTime(2024, 1, 5, 10, 20, 30, 999)},
        {"2024-13-40 25:61:61", true, DateTextTime(2024, 13, 40, 25, 61, 61, 999)},
        {"2024-01-05", false, {}},
        {"2024/01/05 10:20:30", false, {}},
        {"2024-01-05 10:20", false, {}},
        {"2024-01-05 10:20:30 x", false, {}},
        {"", false, {}},
    };
    for (const DateRangeCase& c : cases) {
        SystemTime got = DateTextTime(1, 1, 1, 1, 1, 1, 999);
        got.wDayOfWeek = 6;
        SystemTime expected = c.accepted ? c.expected : got;
        expected.wDayOfWeek = 6;  // never written
        EXPECT_EQ(CClientDataBase::ParseDateRange(c.text, got), c.accepted) << c.text;
        EXPECT_TRUE(DateTextSame(got, expected)) << c.text;
    }
}

TEST(DateText, SplitTextListReadsADateAlone)
{
    struct Case {
        std::optional<std::string> text;
        bool accepted;
        SystemTime expected;
    };
    const Case cases[] = {
        {std::string("2024-01-05"), true, DateTextTime(2024, 1, 5, 0, 0, 0, 0)},
        {std::string("x-y-z"), true, DateTextTime(0, 0, 0, 0, 0, 0, 0)},
        {std::string("2024-01"), false, DateTextTime(0, 0, 0, 0, 0, 0, 0)},
        {std::string("2024-01-05-07"), false, DateTextTime(0, 0, 0, 0, 0, 0, 0)},
        {std::nullopt, true, DateTextTime(0, 0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SystemTime got = DateTextTime(9, 9, 9, 9, 9, 9, 9);
        got.wDayOfWeek = 3;
        EXPECT_EQ(SplitTextList(c.text ? &*c.text : nullptr, got), c.accepted) << c.text.value_or("(none)");
        EXPECT_TRUE(DateTextSame(got, c.expected)) << c.text.value_or("(none)");
    }
}
