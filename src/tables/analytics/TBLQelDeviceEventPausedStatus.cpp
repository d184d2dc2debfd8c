#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"

#include "core/DateTime.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelDevice.h"

std::shared_ptr<CTBLQelDevice> CTBLQelDeviceEventPausedStatus::GetQelDevice() const
{
    return GetOwnedRowAs<CTBLQelDevice>(*this, CTBLQelDeviceBase::TableName(), GetQelDeviceID());
}

std::shared_ptr<CTBLUser> CTBLQelDeviceEventPausedStatus::GetUser() const
{
    return GetOwnedRowAs<CTBLUser>(*this, CTBLUserBase::TableName(), GetUserID());
}

bool CTBLQelDeviceEventPausedStatus::GetDateTimePausedEx(SystemTime& utc) const
{
    return ReadStoredDateTime(GetDateTimePaused(), utc);
}

void CTBLQelDeviceEventPausedStatus::SetDateTimePausedEx(const SystemTime& utc)
{
    SetDateTimePaused(GetDateTimeText(utc));
}

void CTBLQelDeviceEventPausedStatus::SetDateTimePausedNow()
{
    SetDateTimePausedEx(GetUtcSystemTime());
}

void CTBLQelDeviceEventPausedStatus::SetDateTimeResumedEx(const SystemTime& utc)
{
    SetDateTimeResumed(GetDateTimeText(utc));
}

void CTBLQelDeviceEventPausedStatus::SetDateTimeResumedNow()
{
    SetDateTimeResumedEx(GetUtcSystemTime());
}

bool CTBLQelDeviceEventPausedStatus::IsPauseExpired() const
{
    return IsPauseExpiredAt(GetCurrentUnixTime());
}

bool CTBLQelDeviceEventPausedStatus::IsPauseExpiredAt(int64_t nowUtc) const
{
    SystemTime paused{};
    if (!ReadStoredCalendarTime(GetDateTimePaused(), paused)) {
        return true;
    }
    return nowUtc > UtcSystemTimeToTime(paused) + int64_t(GetPausedTime()) * 60;
}
