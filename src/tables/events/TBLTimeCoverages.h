#pragma once
#include "core/SystemTime.h"
#include "tables/events/TBLTimeCoveragesBase.h"

// A covered range of the time of day of a week row ("TBL_TimeCoverages"), both ends included.
class CTBLTimeCoverages : public CTBLTimeCoveragesBase {
public:
    using CTBLTimeCoveragesBase::GetEndTime;
    using CTBLTimeCoveragesBase::GetStartTime;

    // `StartTime` or `EndTime` read as "hh:mm:ss" into the time fields (the rest 0); false when the text does
    // not split at ":" into exactly three parts.
    bool GetStartTime(SystemTime& time) const;
    bool GetEndTime(SystemTime& time) const;
};
