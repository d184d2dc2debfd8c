#include "tables/servers/TBLFailoverHistory.h"

#include "core/DateTime.h"
#include "core/SystemTime.h"
#include "tables/TableEntity.h"
#include "tables/servers/TBLFailover.h"

#include <chrono>
#include <ctime>

namespace {

SystemTime FailoverLocalTime(int64_t seconds)
{
    return ToLocalSystemTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds)));
}

// The added text read as UTC fields and as seconds since 1970.
bool FailoverReadAdded(const std::string& text, SystemTime& utc, int64_t& seconds)
{
    if (!ReadStoredCalendarTime(text, utc)) {
        return false;
    }
    seconds = UtcSystemTimeToTime(utc);
    return true;
}

}  // namespace

std::shared_ptr<CTBLFailover> CTBLFailoverHistory::GetFailover() const
{
    // A history not stored yet (key 0) has no failover, though unlinked failover rows hold 0 too.
    if (GetKey() == 0) {
        return nullptr;
    }
    return FirstRowAs<CTBLFailover>(GetChildRows(*this, CTBLFailoverBase::TableName(), "FailoverHistoryID"));
}

bool CTBLFailoverHistory::GetAddedSystemTime(SystemTime& time) const
{
    return ReadStoredDateTime(GetDateTimeAdded(), time);
}

bool CTBLFailoverHistory::GetAddedLocalSystemTime(SystemTime& time) const
{
    SystemTime utc{};
    int64_t seconds = 0;
    if (!FailoverReadAdded(GetDateTimeAdded(), utc, seconds)) {
        return false;
    }
    time = FailoverLocalTime(seconds);
    time.wMilliseconds = utc.wMilliseconds;
    return true;
}

int64_t CTBLFailoverHistory::GetAddedTime() const
{
    const std::string text = GetDateTimeAdded();
    SystemTime utc{};
    int64_t seconds = 0;
    if (text.empty() || !FailoverReadAdded(text, utc, seconds)) {
        return 0;
    }
    if (seconds < 0 || FailoverLocalTime(seconds).wYear <= 1899) {
        return 0;
    }
    return seconds;
}
