#include "core/DateTime.h"

#include "core/TextUtil.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> g_dateOrderSetting{0};

// Non-empty pieces between occurrences of the separator.
std::vector<std::string_view> DateSplit(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// The leading decimal digits of a text, 0 without any; kept to 16 bits as the record holds them.
uint16_t DateNumber(std::string_view text)
{
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = (value * 10 + uint32_t(c - '0')) & 0xFFFF;
    }
    return uint16_t(value);
}

// Reads three date numbers in the order of the code. False for an order outside 1-3.
bool DateAssign(SystemTime& t, uint16_t first, uint16_t second, uint16_t third, int dateOrder)
{
    switch (dateOrder) {
    case kDateOrderYMD: t.wYear = first; t.wMonth = second; t.wDay = third; return true;
    case kDateOrderMDY: t.wMonth = first; t.wDay = second; t.wYear = third; return true;
    case kDateOrderDMY: t.wDay = first; t.wMonth = second; t.wYear = third; return true;
    default: return false;
    }
}

int DateResolveOrder(int dateOrder)
{
    return dateOrder == kDateOrderSystem ? GetSystemDateOrder() : dateOrder;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DateDaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void DateCivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

int64_t DateCalendarMs(const SystemTime& t)
{
    int64_t days = DateDaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + int64_t(t.wSecond) * 1000 + t.wMilliseconds;
}

bool DateIsCalendarTime(const SystemTime& t)
{
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= GetDaysInMonth(t.wYear, t.wMonth) &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The date order of a strftime date format by its first conversion: year 1, day 3, anything else 2.
int DateOrderOfFormat(const char* format)
{
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || (*p >= '1' && *p <= '9') ||
               *p == 'E' || *p == 'O') {
            ++p;
        }
        switch (*p) {
        case 'Y': case 'y': case 'G': case 'g': case 'C': case 'F': return kDateOrderYMD;
        case 'd': case 'e': return kDateOrderDMY;
        case 'm': case 'b': case 'B': case 'h': case 'D': return kDateOrderMDY;
        case '\0': return kDateOrderMDY;
        default: break;  // "%%", "%n" and the like: look further
        }
    }
    return kDateOrderMDY;
}

struct DateLocaleCache {
    std::mutex lock;
    std::string key;
    int order = 0;
};

int DateOrderOfLocale()
{
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    std::string localeName = name ? name : "";
    if (localeName.empty() || localeName == "C" || localeName == "POSIX" || localeName.rfind("C.", 0) == 0) {
        // The C locale is month first, which no operator chose: year first, as the database writes it.
        return kDateOrderYMD;
    }
    const char* localePath = std::getenv("LOCPATH");
    std::string key = localeName + '\n' + (localePath ? localePath : "");
    static DateLocaleCache cache;
    std::lock_guard guard(cache.lock);
    if (cache.order != 0 && cache.key == key) {
        return cache.order;
    }
    int order = kDateOrderYMD;
    locale_t locale = newlocale(LC_TIME_MASK, localeName.c_str(), locale_t(nullptr));
    if (locale) {
        order = DateOrderOfFormat(nl_langinfo_l(D_FMT, locale));
        freelocale(locale);
    }
    cache.key = key;
    cache.order = order;
    return order;
}

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GetDaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int GetSystemDateOrder()
{
    int setting = g_dateOrderSetting.load();
    if (setting >= kDateOrderYMD && setting <= kDateOrderDMY) {
        return setting;
    }
    return DateOrderOfLocale();
}

void SetSystemDateOrder(int dateOrder)
{
    g_dateOrderSetting.store(dateOrder >= kDateOrderYMD && dateOrder <= kDateOrderDMY ? dateOrder : 0);
}

bool FormatDateTime(std::string& out, bool withDate, bool withTime, const SystemTime& t, int dateOrder)
{
    out.clear();
    if (withDate) {
        switch (DateResolveOrder(dateOrder)) {
        case kDateOrderYMD: out = FormatText("%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay); break;
        case kDateOrderMDY: out = FormatText("%02d-%02d-%04d", t.wMonth, t.wDay, t.wYear); break;
        case kDateOrderDMY: out = FormatText("%02d-%02d-%04d", t.wDay, t.wMonth, t.wYear); break;
        default: return false;
        }
    }
    if (withTime) {
        out += FormatText("%s%02d:%02d:%02d", out.empty() ? "" : " ", t.wHour, t.wMinute, t.wSecond);
    }
    return true;
}

std::string GetDateTimeText(const SystemTime& t, bool withDate, bool withTime, int dateOrder)
{
    std::string text;
    FormatDateTime(text, withDate, withTime, t, dateOrder);
    return text;
}

bool ParseDateTime(SystemTime& out, std::optional<std::string_view> dateText, std::optional<std::string_view> timeText,
                   int dateOrder)
{
    out = SystemTime{};
    if (dateText) {
        auto parts = DateSplit(*dateText, '-');
        if (parts.size() != 3 ||
            !DateAssign(out, DateNumber(parts[0]), DateNumber(parts[1]), DateNumber(parts[2]),
                        DateResolveOrder(dateOrder))) {
            return false;
        }
    }
    if (timeText) {
        auto parts = DateSplit(*timeText, ':');
        if (parts.size() != 3) {
            return false;
        }
        out.wHour = DateNumber(parts[0]);
        out.wMinute = DateNumber(parts[1]);
        out.wSecond = DateNumber(parts[2]);
        size_t dot = parts[2].find('.');
        if (dot != std::string_view::npos) {
            out.wMilliseconds = DateNumber(parts[2].substr(dot + 1));
        }
    }
    return true;
}

bool StringToSystemTime(SystemTime& out, std::string_view text, int dateOrder)
{
    if (dateOrder == kDateOrderSystem) {
        if (text.size() < 14) {
            return false;
        }
        out.wYear = DateNumber(text.substr(0, 4));
        out.wMonth = DateNumber(text.substr(4, 2));
        out.wDay = DateNumber(text.substr(6, 2));
        out.wHour = DateNumber(text.substr(8, 2));
        out.wMinute = DateNumber(text.substr(10, 2));
        out.wSecond = DateNumber(text.substr(12, 2));
        out.wMilliseconds = text.size() == 17 ? DateNumber(text.substr(14, 3)) : 0;
        return true;
    }
    auto halves = DateSplit(text, ' ');
    if (halves.size() < 2) {
        return false;
    }
    auto date = DateSplit(halves[0], '-');
    auto time = DateSplit(halves[1], ':');
    SystemTime t = out;
    if (date.size() < 3 || time.size() < 3 ||
        !DateAssign(t, DateNumber(date[0]), DateNumber(date[1]), DateNumber(date[2]), dateOrder)) {
        return false;
    }
    t.wHour = DateNumber(time[0]);
    t.wMinute = DateNumber(time[1]);
    t.wSecond = DateNumber(time[2]);
    t.wMilliseconds = 0;
    out = t;
    return true;
}

SystemTime ParseLocalDateTime(std::string_view text, int dateOrder)
{
    std::string digits;
    for (char c : text) {
        if (c != '-' && c != ':' && c != ' ') {
            digits += c;
        }
    }
    SystemTime t;
    std::string_view d = digits;
    if (d.size() < 14) {
        return t;
    }
    int order = DateResolveOrder(dateOrder);
    bool yearFirst = order == kDateOrderYMD;
    uint16_t year = DateNumber(d.substr(yearFirst ? 0 : 4, 4));
    uint16_t a = DateNumber(d.substr(yearFirst ? 4 : 0, 2));
    uint16_t b = DateNumber(d.substr(yearFirst ? 6 : 2, 2));
    if (yearFirst) {
        DateAssign(t, year, a, b, order);
    } else if (!DateAssign(t, a, b, year, order)) {
        return SystemTime{};
    }
    t.wHour = DateNumber(d.substr(8, 2));
    t.wMinute = DateNumber(d.substr(10, 2));
    t.wSecond = DateNumber(d.substr(12, 2));
    if (d.size() == 17) {
        t.wMilliseconds = DateNumber(d.substr(14, 3));
    }
    return t;
}

std::string FormatSystemTimeText(const SystemTime& t, bool withMilliseconds)
{
    std::string text = FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                  t.wSecond);
    if (withMilliseconds) {
        text += FormatText(":%03d", t.wMilliseconds);
    }
    return text;
}

namespace {

// The broken-down fields of a time; false when the year, month or day is 0 or the year is before 1900.
bool DateTimeFields(const SystemTime& t, tm& fields)
{
    if (t.wYear == 0 || t.wMonth == 0 || t.wDay == 0 || t.wYear < 1900) {
        return false;
    }
    fields = tm{};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    fields.tm_isdst = -1;
    return true;
}

}  // namespace

int64_t SystemTimeToTime(const SystemTime& local)
{
    tm fields{};
    if (!DateTimeFields(local, fields)) {
        return 0;
    }
    time_t seconds = mktime(&fields);
    return seconds == time_t(-1) ? 0 : int64_t(seconds);
}

int64_t UtcSystemTimeToTime(const SystemTime& utc)
{
    tm fields{};
    if (!DateTimeFields(utc, fields)) {
        return 0;
    }
    return int64_t(timegm(&fields));
}

int64_t SystemTimeDiffMs(const SystemTime& a, const SystemTime& b)
{
    return DateCalendarMs(a) - DateCalendarMs(b);
}

SystemTime AddSecondsToSystemTime(const SystemTime& t, int64_t seconds)
{
    if (!DateIsCalendarTime(t)) {
        return t;
    }
    int64_t ms = DateCalendarMs(t) + seconds * 1000;
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    DateCivilFromDays(days, y, m, d);
    if (y < 1601 || y > 30827) {
        return t;
    }
    SystemTime r;
    r.wYear = uint16_t(y);
    r.wMonth = uint16_t(m);
    r.wDay = uint16_t(d);
    r.wDayOfWeek = uint16_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    r.wHour = uint16_t(rest / 3600000);
    r.wMinute = uint16_t(rest / 60000 % 60);
    r.wSecond = uint16_t(rest / 1000 % 60);
    r.wMilliseconds = uint16_t(rest % 1000);
    return r;
}

bool IsValidSystemTime(const SystemTime& t)
{
    SystemTime zero;
    zero.wDayOfWeek = t.wDayOfWeek;
    if (SystemTimeEqual(t, zero)) {
        return false;
    }
    return t.wYear > 1900 && t.wYear <= GetLocalSystemTime().wYear && DateIsCalendarTime(t);
}

bool IsCalendarTime(const SystemTime& t)
{
    return DateIsCalendarTime(t);
}

int SystemTimeOrder(const SystemTime& a, const SystemTime& b)
{
    const uint16_t SystemTime::*fields[] = {&SystemTime::wYear,   &SystemTime::wMonth,  &SystemTime::wDay,
                                            &SystemTime::wHour,   &SystemTime::wMinute, &SystemTime::wSecond,
                                            &SystemTime::wMilliseconds};
    for (auto field : fields) {
        if (a.*field != b.*field) {
            return a.*field > b.*field ? 1 : 2;
        }
    }
    return 0;
}

bool SystemTimeEqual(const SystemTime& a, const SystemTime& b)
{
    return SystemTimeOrder(a, b) == 0;
}
