#pragma once
#include "core/SystemTime.h"
#include "tables/servers/TBLFailoverHistoryBase.h"

#include <cstdint>
#include <memory>

class CTBLFailover;

// A failover event ("TBL_FailoverHistories"). Its `DateTimeAdded` is UTC.
class CTBLFailoverHistory : public CTBLFailoverHistoryBase {
public:
    // The failover in force for this event: the first "TBL_Failovers" row (lowest key) naming this history.
    std::shared_ptr<CTBLFailover> GetFailover() const;

    // `DateTimeAdded` as stored ("Y-M-D h:m:s[.ms]"); false when it does not read so.
    bool GetAddedSystemTime(SystemTime& time) const;
    // The same, read as UTC and turned into local time; false when it does not read as a valid time.
    bool GetAddedLocalSystemTime(SystemTime& time) const;
    // The added time in seconds since 1970-01-01 UTC; 0 for an empty or unreadable text, a time before 1970,
    // or one whose local year is 1899 or earlier.
    int64_t GetAddedTime() const;
};
