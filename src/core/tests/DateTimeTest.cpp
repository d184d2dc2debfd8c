#include "core/DateTime.h"

#include "CoreTestTools.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

SystemTime DateMake(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SystemTime t;
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(mo);
    t.wDay = uint16_t(d);
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(mi);
    t.wSecond = uint16_t(s);
    t.wMilliseconds = uint16_t(ms);
    return t;
}

std::string DateShow(const SystemTime& t)
{
    return FormatSystemTimeText(t, true) + " dow " + std::to_string(t.wDayOfWeek);
}

// Resets the date-order setting when a test ends.
struct DateOrderSettingGuard {
    ~DateOrderSettingGuard() { SetSystemDateOrder(0); }
};

}  // namespace

TEST(DateTime, FormatDateTimeOrderCodes)
{
    DateOrderSettingGuard guard;
    SetSystemDateOrder(kDateOrderDMY);
    const SystemTime t = DateMake(2024, 3, 7, 9, 5, 1);
    struct Case {
        bool date, time;
        int order;
        bool result;
        const char* text;
    } cases[] = {
        {true, true, 1, true, "2024-03-07 09:05:01"},
        {true, true, 2, true, "03-07-2024 09:05:01"},
        {true, true, 3, true, "07-03-2024 09:05:01"},
        {true, true, 0, true, "07-03-2024 09:05:01"},  // the system's order, here set to day first
        {true, false, 1, true, "2024-03-07"},
        {false, true, 1, true, "09:05:01"},
        {false, false, 1, true, ""},
        {true, true, 4, false, ""},
        {true, false, -1, false, ""},
        {false, true, 9, true, "09:05:01"},  // a bad code matters only when the date is asked for
    };
    for (const auto& c : cases) {
        std::string out = "previous";
        EXPECT_EQ(FormatDateTime(out, c.date, c.time, t, c.order), c.result) << c.order;
        EXPECT_EQ(out, c.text) << c.date << c.time << c.order;
        EXPECT_EQ(GetDateTimeText(t, c.date, c.time, c.order), c.text);
    }
    EXPECT_EQ(GetDateTimeText(t), "2024-03-07 09:05:01");
}

TEST(DateTime, DatabaseTextIgnoresTheDateOrder)
{
    DateOrderSettingGuard guard;
    const SystemTime t = DateMake(2024, 12, 31, 23, 59, 58, 7);
    for (int order : {0, 1, 2, 3}) {
        SetSystemDateOrder(order);
        EXPECT_EQ(FormatSystemTimeText(t, false), "2024-12-31 23:59:58");
        EXPECT_EQ(FormatSystemTimeText(t, true), "2024-12-31 23:59:58:007");
    }
}

TEST(DateTime, StringToSystemTimeCases)
{
    SystemTime sentinel = DateMake(1999, 1, 2, 3, 4, 5, 6);
    sentinel.wDayOfWeek = 6;
    struct Case {
        const char* text;
        int order;
        bool result;
        SystemTime expected;  // compared field by field, the day of week too
    } cases[] = {
        {"2024030709050", 0, false, sentinel},                             // 13 characters
        {"20240307090501", 0, true, DateMake(2024, 3, 7, 9, 5, 1, 0)},     // 14
        {"202403070905012", 0, true, DateMake(2024, 3, 7, 9, 5, 1, 0)},    // 15
        {"2024030709050123", 0, true, DateMake(2024, 3, 7, 9, 5, 1, 0)},   // 16
        {"20240307090501234", 0, true, DateMake(2024, 3, 7, 9, 5, 1, 234)}, // 17
        {"202403070905012345", 0, true, DateMake(2024, 3, 7, 9, 5, 1, 0)}, // 18
        {"2024-03-07 09:05:01", 1, true, DateMake(2024, 3, 7, 9, 5, 1)},
        {"03-07-2024 09:05:01", 2, true, DateMake(2024, 3, 7, 9, 5, 1)},
        {"07-03-2024 09:05:01", 3, true, DateMake(2024, 3, 7, 9, 5, 1)},
        {"2024-03-07", 1, false, sentinel},
        {"2024-03 09:05:01", 1, false, sentinel},
        {"2024-03-07 09:05", 1, false, sentinel},
        {"2024-03-07 09:05:01", 4, false, sentinel},
    };
    for (const auto& c : cases) {
        SystemTime out = sentinel;
        EXPECT_EQ(StringToSystemTime(out, c.text, c.order), c.result) << c.text;
        SystemTime expected = c.expected;
        expected.wDayOfWeek = sentinel.wDayOfWeek;  // never set by the parser
        EXPECT_EQ(DateShow(out), DateShow(expected)) << c.text;
    }
}

TEST(DateTime, ParseDateTimeCases)
{
    SystemTime out = DateMake(1, 1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(ParseDateTime(out, "2024-03-07", "09:05:01.250", 1));
    EXPECT_EQ(DateShow(out), DateShow(DateMake(2024, 3, 7, 9, 5, 1, 250)));
    EXPECT_TRUE(ParseDateTime(out, "07-03-2024", std::nullopt, 3));
    EXPECT_EQ(DateShow(out), DateShow(DateMake(2024, 3, 7)));
    EXPECT_TRUE(ParseDateTime(out, std::nullopt, "23:x:7", 1));  // no digits read as 0, no range check
    EXPECT_EQ(DateShow(out), DateShow(DateMake(0, 0, 0, 23, 0, 7)));
    EXPECT_TRUE(ParseDateTime(out, "2024-13-40", std::nullopt, 1));
    EXPECT_EQ(out.wMonth, 13);
    EXPECT_FALSE(ParseDateTime(out, "2024-03", std::nullopt, 1));
    EXPECT_EQ(DateShow(out), DateShow(SystemTime{}));
    EXPECT_FALSE(ParseDateTime(out, std::nullopt, "09:05", 1));
    EXPECT_FALSE(ParseDateTime(out, "2024-03-07-01", std::nullopt, 1));
}

TEST(DateTime, ParseLocalDateTimeRemovesSeparators)
{
    DateOrderSettingGuard guard;
    EXPECT_EQ(DateShow(ParseLocalDateTime("2024-03-07 09:05:01", 1)), DateShow(DateMake(2024, 3, 7, 9, 5, 1)));
    EXPECT_EQ(DateShow(ParseLocalDateTime("2024-03-07 09:05:01:123", 1)),
              DateShow(DateMake(2024, 3, 7, 9, 5, 1, 123)));
    EXPECT_EQ(DateShow(ParseLocalDateTime("03-07-2024 09:05:01", 2)), DateShow(DateMake(2024, 3, 7, 9, 5, 1)));
    SetSystemDateOrder(kDateOrderDMY);
    EXPECT_EQ(DateShow(ParseLocalDateTime("07-03-2024 09:05:01", 0)), DateShow(DateMake(2024, 3, 7, 9, 5, 1)));
    EXPECT_EQ(DateShow(ParseLocalDateTime("2024-03-07", 1)), DateShow(SystemTime{}));
}

TEST(DateTime, DifferencesAreSigned)
{
    const SystemTime a = DateMake(2024, 1, 1, 0, 0, 0, 0);
    const SystemTime b = DateMake(2023, 12, 31, 23, 59, 59, 500);
    EXPECT_EQ(SystemTimeDiffMs(a, b), 500);
    EXPECT_EQ(SystemTimeDiffMs(b, a), -500);
    EXPECT_EQ(SystemTimeDiffMs(DateMake(2024, 3, 1), DateMake(2024, 2, 28)), 2 * 86400000LL);
    EXPECT_EQ(SystemTimeDiffMs(DateMake(2023, 3, 1), DateMake(2023, 2, 28)), 86400000LL);
    EXPECT_EQ(SystemTimeDiffMs(a, a), 0);
}

TEST(DateTime, AddSecondsMovesOnTheCalendar)
{
    struct Case {
        SystemTime from;
        int64_t seconds;
        SystemTime to;
        int dayOfWeek;
    } cases[] = {
        {DateMake(2023, 12, 31, 23, 59, 59, 250), 1, DateMake(2024, 1, 1, 0, 0, 0, 250), 1},
        {DateMake(2024, 3, 1, 12), -86400, DateMake(2024, 2, 29, 12), 4},
        {DateMake(2024, 3, 7), 0, DateMake(2024, 3, 7), 4},
        {DateMake(1970, 1, 1), -1, DateMake(1969, 12, 31, 23, 59, 59), 3},
        {DateMake(2000, 2, 28), 86400 * 366LL, DateMake(2001, 2, 28), 3},
    };
    for (const auto& c : cases) {
        SystemTime expected = c.to;
        expected.wDayOfWeek = uint16_t(c.dayOfWeek);
        EXPECT_EQ(DateShow(AddSecondsToSystemTime(c.from, c.seconds)), DateShow(expected));
    }
    SystemTime invalid = DateMake(2023, 2, 31);
    EXPECT_EQ(DateShow(AddSecondsToSystemTime(invalid, 60)), DateShow(invalid));
    SystemTime early = DateMake(1601, 1, 1);
    EXPECT_EQ(DateShow(AddSecondsToSystemTime(early, -1)), DateShow(early));
}

TEST(DateTime, Validity)
{
    int thisYear = GetLocalSystemTime().wYear;
    SystemTime zeroWithWeekday;
    zeroWithWeekday.wDayOfWeek = 3;
    struct Case {
        SystemTime t;
        bool valid;
    } cases[] = {
        {DateMake(2024, 2, 29, 23, 59, 59, 999), true},
        {DateMake(2023, 2, 29), false},
        {DateMake(2024, 2, 31), false},
        {DateMake(2024, 4, 31), false},
        {DateMake(2024, 12, 31), true},
        {DateMake(1900, 6, 1), false},
        {DateMake(1901, 6, 1), true},
        {DateMake(thisYear, 1, 1), true},
        {DateMake(thisYear + 1, 1, 1), false},
        {DateMake(2024, 0, 1), false},
        {DateMake(2024, 13, 1), false},
        {DateMake(2024, 1, 0), false},
        {DateMake(2024, 1, 1, 24), false},
        {DateMake(2024, 1, 1, 0, 60), false},
        {DateMake(2024, 1, 1, 0, 0, 60), false},
        {DateMake(2024, 1, 1, 0, 0, 0, 1000), false},
        {SystemTime{}, false},
        {zeroWithWeekday, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidSystemTime(c.t), c.valid) << DateShow(c.t);
    }
}

TEST(DateTime, OrderAndEqualityIgnoreTheWeekday)
{
    SystemTime a = DateMake(2024, 3, 7, 9, 5, 1, 2);
    SystemTime b = a;
    b.wDayOfWeek = 5;
    EXPECT_EQ(SystemTimeOrder(a, b), 0);
    EXPECT_TRUE(SystemTimeEqual(a, b));
    b.wMilliseconds = 3;
    EXPECT_EQ(SystemTimeOrder(a, b), 2);
    EXPECT_EQ(SystemTimeOrder(b, a), 1);
    EXPECT_FALSE(SystemTimeEqual(a, b));
    EXPECT_EQ(SystemTimeOrder(DateMake(2025, 1, 1), DateMake(2024, 12, 31, 23)), 1);
}

TEST(DateTime, SystemTimeToTimeInLocalTime)
{
    zemtest::ScopedEnv tz("TZ", "UTC");
    EXPECT_EQ(SystemTimeToTime(DateMake(2024, 1, 2, 3, 4, 5)), 1704164645);
    EXPECT_EQ(SystemTimeToTime(DateMake(1970, 1, 1)), 0);
    EXPECT_EQ(SystemTimeToTime(DateMake(2024, 0, 2)), 0);
    EXPECT_EQ(SystemTimeToTime(DateMake(1899, 1, 2)), 0);
    {
        zemtest::ScopedEnv seoul("TZ", "Asia/Seoul");
        EXPECT_EQ(SystemTimeToTime(DateMake(2024, 1, 2, 12, 4, 5)), 1704164645);
    }
}

TEST(DateTime, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(GetDaysInMonth(2024, 2), 29);
    EXPECT_EQ(GetDaysInMonth(2023, 2), 28);
    EXPECT_EQ(GetDaysInMonth(2023, 4), 30);
    EXPECT_EQ(GetDaysInMonth(2023, 13), 0);
}

TEST(DateTime, LocalSystemTimeIsValidNow)
{
    SystemTime now = GetLocalSystemTime();
    EXPECT_TRUE(IsValidSystemTime(now)) << DateShow(now);
}

TEST(DateTime, SystemDateOrderUnderTheCLocaleAndASetting)
{
    DateOrderSettingGuard guard;
    zemtest::ScopedEnv all("LC_ALL", std::nullopt);
    zemtest::ScopedEnv time("LC_TIME", "C");
    EXPECT_EQ(GetSystemDateOrder(), kDateOrderYMD);
    SetSystemDateOrder(kDateOrderDMY);
    EXPECT_EQ(GetSystemDateOrder(), kDateOrderDMY);
    SetSystemDateOrder(kDateOrderYMD);
    EXPECT_EQ(GetSystemDateOrder(), kDateOrderYMD);
    SetSystemDateOrder(0);
    EXPECT_EQ(GetSystemDateOrder(), kDateOrderYMD);
}

TEST(DateTime, SystemDateOrderFollowsTheLocale)
{
    // Locales built for the test: Korean writes the year first, German the day, American English the month.
    zemtest::TempDir dir;
    struct Case {
        const char* locale;
        int order;
    } cases[] = {{"ko_KR", kDateOrderYMD}, {"de_DE", kDateOrderDMY}, {"en_US", kDateOrderMDY}};
    for (const auto& c : cases) {
        std::string name = std::string(c.locale) + ".UTF-8";
        ASSERT_TRUE(coretest::RunTool({"localedef", "-i", c.locale, "-f", "UTF-8", dir.Path() + "/" + name}))
            << "localedef " << c.locale;
    }
    zemtest::ScopedEnv path("LOCPATH", dir.Path());
    zemtest::ScopedEnv all("LC_ALL", std::nullopt);
    for (const auto& c : cases) {
        zemtest::ScopedEnv time("LC_TIME", std::string(c.locale) + ".UTF-8");
        EXPECT_EQ(GetSystemDateOrder(), c.order) << c.locale;
    }
    zemtest::ScopedEnv missing("LC_TIME", "xx_YY.UTF-8");
    EXPECT_EQ(GetSystemDateOrder(), kDateOrderYMD);
}

TEST(DateTime, UtcTimesIgnoreTheTimeZone)
{
    EXPECT_EQ(UtcSystemTimeToTime(DateMake(2020, 6, 1)), 1590969600);
    EXPECT_EQ(UtcSystemTimeToTime(DateMake(2020, 6, 1, 23, 59, 59)), 1591055999);
    EXPECT_EQ(UtcSystemTimeToTime(DateMake(1899, 6, 1)), 0);
    EXPECT_EQ(UtcSystemTimeToTime(SystemTime{}), 0);
    EXPECT_TRUE(IsCalendarTime(DateMake(2024, 2, 29)));
    EXPECT_FALSE(IsCalendarTime(DateMake(2023, 2, 29)));
    EXPECT_FALSE(IsCalendarTime(DateMake(2023, 13, 1)));
    EXPECT_FALSE(IsCalendarTime(DateMake(2023, 1, 1, 24)));
}
