#pragma once
// Dates and times as texts and as calendar arithmetic on SystemTime.
//
// Database time texts are always "%04d-%02d-%02d %02d:%02d:%02d" (FormatSystemTimeText, or FormatDateTime with
// date order 1) whatever the locale; the system's date order only decides what is shown to the operator.

#include "core/SystemTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Date-order codes.
constexpr int kDateOrderSystem = 0;  // the system's short-date order (GetSystemDateOrder)
constexpr int kDateOrderYMD = 1;     // "%04d-%02d-%02d"
constexpr int kDateOrderMDY = 2;     // "%02d-%02d-%04d"
constexpr int kDateOrderDMY = 3;     // "%02d-%02d-%04d"

// Empties `out`; with `withDate` writes the date in the order of `dateOrder`; with `withTime` appends
// "%02d:%02d:%02d", after one blank when a date was written. False, with `out` empty, when the date is asked for
// and the order code is not 0 to 3.
bool FormatDateTime(std::string& out, bool withDate, bool withTime, const SystemTime& t, int dateOrder);
// The text FormatDateTime writes ("" on failure).
std::string GetDateTimeText(const SystemTime& t, bool withDate = true, bool withTime = true,
                            int dateOrder = kDateOrderYMD);

// The system's short-date order: 1 year first, 3 day first, else 2. It follows the LC_ALL, LC_TIME or LANG
// locale; the C locale, or a locale that cannot be loaded, gives 1. SetSystemDateOrder (a setting: 1 to 3, or
// 0 to follow the locale again) takes precedence.
int GetSystemDateOrder();
void SetSystemDateOrder(int dateOrder);

// Zeroes `out`, then reads a date text ("-"-separated, in the order of the code) and a time text
// ("hh:mm:ss" or "hh:mm:ss.mmm"), each when given. Numbers are their leading decimal digits (0 without any);
// no range check. False when a given text does not split into exactly three parts.
bool ParseDateTime(SystemTime& out, std::optional<std::string_view> dateText, std::optional<std::string_view> timeText,
                   int dateOrder);

// Order 0: a text of 14 or more characters read as YYYYMMDDhhmmss, with milliseconds from the last three digits
// when it has exactly 17 (else 0); the day of week is left alone. Orders 1-3: "date time", the date's three
// "-"-separated numbers in the code's order and the time "hh:mm:ss" (milliseconds 0). False, with `out`
// unchanged, for a shorter text, too few parts or another order code.
bool StringToSystemTime(SystemTime& out, std::string_view text, int dateOrder);

// Removes "-", ":" and blanks, then reads the 8 date digits in the order of the code (0: the system's order)
// followed by hhmmss, and the milliseconds when 17 digits remain. An all-zero time for a shorter text.
SystemTime ParseLocalDateTime(std::string_view text, int dateOrder);

// The database time text "%04d-%02d-%02d %02d:%02d:%02d", with ":%03d" milliseconds when asked.
std::string FormatSystemTimeText(const SystemTime& t, bool withMilliseconds);

// Seconds since 1970 of a local time, daylight saving decided by the system. 0 when the year, month or day is 0,
// the year is before 1900, or the time cannot be represented.
int64_t SystemTimeToTime(const SystemTime& local);
// The same for a UTC time (no time zone or daylight saving): 0 when the year, month or day is 0 or the year is
// before 1900.
int64_t UtcSystemTimeToTime(const SystemTime& utc);

// a - b in milliseconds, on the calendar (no time zone); negative when a lies before b.
int64_t SystemTimeDiffMs(const SystemTime& a, const SystemTime& b);

// The time moved by a signed number of seconds on the calendar, the day of week set. A time that is not a valid
// calendar time, or a result outside the years 1601-30827, comes back unchanged.
SystemTime AddSecondsToSystemTime(const SystemTime& t, int64_t seconds);

// A real calendar day (no 31 February), hour < 24, minute and second < 60, milliseconds < 1000; the year is not
// looked at.
bool IsCalendarTime(const SystemTime& t);

// Not all zero (the day of week aside), year after 1900 and not after the current local year, a real calendar
// day (no 31 February), hour < 24, minute and second < 60, milliseconds < 1000.
bool IsValidSystemTime(const SystemTime& t);

// 1 when a is later, 2 when a is earlier, 0 when equal (year down to milliseconds; the day of week ignored).
int SystemTimeOrder(const SystemTime& a, const SystemTime& b);
// True when year down to milliseconds agree; the day of week takes no part.
bool SystemTimeEqual(const SystemTime& a, const SystemTime& b);

// Gregorian rules.
bool IsLeapYear(int year);
int GetDaysInMonth(int year, int month);  // 0 for a month outside 1-12
