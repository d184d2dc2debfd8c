#include "core/SystemTime.h"

#include <ctime>

namespace {

SystemTime ToCalendarFields(std::chrono::system_clock::time_point t, bool utc)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    int milli = static_cast<int>(ms % 1000);
    if (milli < 0) {
        milli += 1000;
        --secs;
    }
    std::tm tm{};
    SystemTime out;
    if ((utc ? gmtime_r(&secs, &tm) : localtime_r(&secs, &tm)) == nullptr) {
        return out;
    }
    out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out.wDay = static_cast<uint16_t>(tm.tm_mday);
    out.wHour = static_cast<uint16_t>(tm.tm_hour);
    out.wMinute = static_cast<uint16_t>(tm.tm_min);
    out.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second
    out.wMilliseconds = static_cast<uint16_t>(milli);
    return out;
}

}  // namespace

SystemTime ToLocalSystemTime(std::chrono::system_clock::time_point t)
{
    return ToCalendarFields(t, false);
}

SystemTime ToUtcSystemTime(std::chrono::system_clock::time_point t)
{
    return ToCalendarFields(t, true);
}

SystemTime GetUtcSystemTime()
{
    return ToUtcSystemTime(std::chrono::system_clock::now());
}

SystemTime GetLocalSystemTime()
{
    return ToLocalSystemTime(std::chrono::system_clock::now());
}
