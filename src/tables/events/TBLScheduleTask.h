#pragma once
#include "core/SystemTime.h"
#include "tables/TableEntity.h"
#include "tables/events/TBLScheduleTaskBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class CTBLSchedule;

// A week of half-hour slots: cell day x 48 + slot, days from 0 Sunday to 6 Saturday, slot hour x 2 + minute / 30.
// A cell holds 1 when the schedule covers it, else 0.
using WeeklyGrid = std::array<int32_t, 7 * 48>;

// A schedule task ("TBL_ScheduleTasks"): regions of interest and line crosses name it to say when they are
// active. Its first schedule (lowest key) gives a weekly grid, built from the week rows and time coverages of
// the owning store and kept until the store's versions of "TBL_Schedules", "TBL_ScheduleWeeks" or
// "TBL_TimeCoverages" move, so an edited schedule takes effect at once. Safe to ask from several threads.
class CTBLScheduleTask : public CTBLScheduleTaskBase {
public:
    static constexpr int32_t kSlotsPerDay = 48;

    // The task's "TBL_Schedules" rows by key (empty without an owning store or for key 0).
    EntityMap GetSchedules() const;
    // The first of them (lowest key) when it is a schedule row.
    std::shared_ptr<CTBLSchedule> GetSchedule() const;

    // The weekly grid; none without an owning store, without a schedule, or when the schedule has no week rows.
    // Coverages run from the slot of their start to the slot of their end, both included, within one day (an
    // end of 24:00:00 counts as the last slot); a coverage whose texts do not read as times, or whose start
    // slot lies after its end slot, is passed over. The grid is shared: a holder may keep it after a rebuild.
    std::shared_ptr<const WeeklyGrid> GetWeeklyGrid() const;
    // The grid's cell for a local date and time; 0 without a grid or when GetSlotIndex has no cell for it.
    int32_t GetSlotValue(const SystemTime& local) const;
    // The grid index of a local date and time: its weekday (from the local calendar; for a year before 1900,
    // the weekday of 1970-01-01 00:00:00 UTC in local time) x 48 + hour x 2 + minute / 30. -1 when the fields
    // are no time of day (hour above 23, minute above 59) or, from 1900 on, no calendar date and time.
    static int32_t GetSlotIndex(const SystemTime& local);

private:
    std::shared_ptr<const WeeklyGrid> BuildWeeklyGrid() const;

    mutable std::mutex m_gridLock;
    mutable bool m_gridBuilt = false;
    mutable RowCacheStamp m_gridStamp;
    mutable std::shared_ptr<const WeeklyGrid> m_grid;
};
