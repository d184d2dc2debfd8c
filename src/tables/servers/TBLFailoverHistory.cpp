#include "tables/servers/TBLFailoverHistory.h"

#include "core/DateTime.h"
#include "entity/ClientDataBase.h"
#include "tables/TableEntity.h"
#include "tables/servers/TBLFailover.h"

#include <ctime>

namespace {

// The UTC fields as seconds since 1970; false for fields that are not a calendar time.
bool FailoverUtcSeconds(const SystemTime& t, int64_t& seconds)
{
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > GetDaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 ||
        t.wMinute > 59 || t.wSecond > 59) {
        return false;
    }
    std::tm fields{};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    seconds = static_cast<int64_t>(timegm(&fields));
    return true;
}

bool FailoverLocalFields(int64_t seconds, std::tm& local)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    return localtime_r(&value, &local) != nullptr;
}

}  // namespace

std::shared_ptr<CTBLFailover> CTBLFailoverHistory::GetFailover() const
{
    IDataStore* store = GetOwnerStore(*this);
    const int32_t key = GetFailoverHistoryID();
    if (store == nullptr || key == 0) {
        return nullptr;
    }
    return FindFirstRowAs<CTBLFailover>(store->GetEntityList(CTBLFailoverBase::TableName()),
                                        [key](const CTBLFailover& row) { return row.GetFailoverHistoryID() == key; });
}

bool CTBLFailoverHistory::GetAddedSystemTime(SystemTime& time) const
{
    SystemTime parsed{};
    if (!CClientDataBase::ParseDateRange(GetDateTimeAdded(), parsed)) {
        return false;
    }
    time = parsed;
    return true;
}

bool CTBLFailoverHistory::GetAddedLocalSystemTime(SystemTime& time) const
{
    SystemTime utc{};
    int64_t seconds = 0;
    std::tm local{};
    if (!GetAddedSystemTime(utc) || !FailoverUtcSeconds(utc, seconds) || !FailoverLocalFields(seconds, local)) {
        return false;
    }
    time = SystemTime{};
    time.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    time.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time.wDay = static_cast<uint16_t>(local.tm_mday);
    time.wHour = static_cast<uint16_t>(local.tm_hour);
    time.wMinute = static_cast<uint16_t>(local.tm_min);
    time.wSecond = static_cast<uint16_t>(local.tm_sec);
    time.wMilliseconds = utc.wMilliseconds;
    return true;
}

int64_t CTBLFailoverHistory::GetAddedTime() const
{
    if (GetDateTimeAdded().empty()) {
        return 0;
    }
    SystemTime utc{};
    int64_t seconds = 0;
    std::tm local{};
    if (!GetAddedSystemTime(utc) || !FailoverUtcSeconds(utc, seconds) || !FailoverLocalFields(seconds, local)) {
        return 0;
    }
    if (local.tm_year + 1900 <= 1899 || seconds < 0) {
        return 0;
    }
    return seconds;
}
