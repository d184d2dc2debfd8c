#pragma once
#include "tables/events/TBLScheduleWeekBase.h"

// A week row of a schedule ("TBL_ScheduleWeeks"): it stands for one weekday, the first whose flag is set in
// the order Sunday, Monday ... Saturday; further flags of the row are not used.
class CTBLScheduleWeek : public CTBLScheduleWeekBase {
public:
    // The row's "TBL_TimeCoverages" rows by key (empty without an owning store or for key 0).
    EntityMap GetTimeCoverages() const;
    // 1 Sunday, 2 Monday ... 7 Saturday; 0 when no flag is set.
    int32_t GetDayOfWeek() const;
};
