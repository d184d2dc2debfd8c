#include "core/SystemTime.h"

#include <ctime>

SystemTime ToLocalSystemTime(std::chrono::system_clock::time_point t)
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
    if (localtime_r(&secs, &tm) == nullptr) {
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

SystemTime GetLocalSystemTime()
{
    return ToLocalSystemTime(std::chrono::system_clock::now());
}
