#pragma once
#include "tables/events/TBLScheduleBase.h"

// A schedule of a schedule task or a network filter ("TBL_Schedules"): week rows with time coverages.
class CTBLSchedule : public CTBLScheduleBase {
public:
    // The schedule's "TBL_ScheduleWeeks" rows by key (empty without an owning store or for key 0).
    EntityMap GetScheduleWeeks() const;
};
