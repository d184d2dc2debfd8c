#pragma once
#include "core/SystemTime.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatusBase.h"

#include <cstdint>
#include <memory>

class CTBLQelDevice;
class CTBLUser;

// One pause of the events of an analytics device ("TBL_QelDeviceEventPausedStatus"). DateTimePaused and
// DateTimeResumed are UTC, "%04d-%02d-%02d %02d:%02d:%02d"; PausedTime is minutes.
class CTBLQelDeviceEventPausedStatus : public CTBLQelDeviceEventPausedStatusBase {
public:
    // The paused device and the user who paused, through the owning store; none without one or when absent.
    std::shared_ptr<CTBLQelDevice> GetQelDevice() const;
    std::shared_ptr<CTBLUser> GetUser() const;

    // DateTimePaused as fields; false (fields untouched) when it does not read as a date and time.
    bool GetDateTimePausedEx(SystemTime& utc) const;
    void SetDateTimePausedEx(const SystemTime& utc);
    void SetDateTimePausedNow();
    void SetDateTimeResumedEx(const SystemTime& utc);
    void SetDateTimeResumedNow();

    // Whether the pause has run out: now later than DateTimePaused + PausedTime minutes. Both sides are UTC
    // seconds, so the local time zone and its daylight saving take no part. A DateTimePaused that is no UTC
    // calendar time from 1900 on counts as run out: a broken row never keeps a device silent.
    bool IsPauseExpired() const;
    // The same at a given moment (seconds since 1970 UTC).
    bool IsPauseExpiredAt(int64_t nowUtc) const;
};
