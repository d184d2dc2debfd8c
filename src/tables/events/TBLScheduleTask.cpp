#include "tables/events/TBLScheduleTask.h"

#include "core/DateTime.h"
#include "tables/TableEntity.h"
#include "tables/events/TBLSchedule.h"
#include "tables/events/TBLScheduleWeek.h"
#include "tables/events/TBLTimeCoverages.h"

#include <algorithm>
#include <ctime>

namespace {

// Related rows by this row's key column, none for key 0 (which would name every row that has no parent).
EntityMap ScheduleChildRows(const CDBEntity& entity, const std::string& childTable)
{
    return entity.GetKey() == 0 ? EntityMap() : GetChildRows(entity, childTable, entity.GetKeyColumnName());
}

// The slot of a time of day, kept inside the day.
int32_t ScheduleSlot(const SystemTime& time)
{
    return std::clamp(time.wHour * 2 + time.wMinute / 30, 0, CTBLScheduleTask::kSlotsPerDay - 1);
}

}  // namespace

EntityMap CTBLSchedule::GetScheduleWeeks() const
{
    return ScheduleChildRows(*this, CTBLScheduleWeekBase::TableName());
}

EntityMap CTBLScheduleWeek::GetTimeCoverages() const
{
    return ScheduleChildRows(*this, CTBLTimeCoveragesBase::TableName());
}

int32_t CTBLScheduleWeek::GetDayOfWeek() const
{
    const int32_t flags[] = {GetSunday(),   GetMonday(), GetTuesday(), GetWednesday(),
                             GetThursday(), GetFriday(), GetSaturday()};
    for (int32_t day = 0; day < 7; ++day) {
        if (flags[day] != 0) {
            return day + 1;
        }
    }
    return 0;
}

bool CTBLTimeCoverages::GetStartTime(SystemTime& time) const
{
    return ParseDateTime(time, std::nullopt, GetStartTime(), kDateOrderYMD);
}

bool CTBLTimeCoverages::GetEndTime(SystemTime& time) const
{
    return ParseDateTime(time, std::nullopt, GetEndTime(), kDateOrderYMD);
}

EntityMap CTBLScheduleTask::GetSchedules() const
{
    return ScheduleChildRows(*this, CTBLScheduleBase::TableName());
}

std::shared_ptr<CTBLSchedule> CTBLScheduleTask::GetSchedule() const
{
    return FirstRowAs<CTBLSchedule>(GetSchedules());
}

std::shared_ptr<const WeeklyGrid> CTBLScheduleTask::GetWeeklyGrid() const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr || GetKey() == 0) {
        return nullptr;
    }
    const RowCacheStamp stamp =
        GetRowCacheStamp(*this, *store, {CTBLScheduleBase::TableName(), CTBLScheduleWeekBase::TableName(),
                                         CTBLTimeCoveragesBase::TableName()});
    std::lock_guard<std::mutex> lock(m_gridLock);
    if (!m_gridBuilt || stamp != m_gridStamp) {
        m_grid = BuildWeeklyGrid();
        m_gridStamp = stamp;
        m_gridBuilt = true;
    }
    return m_grid;
}

std::shared_ptr<const WeeklyGrid> CTBLScheduleTask::BuildWeeklyGrid() const
{
    std::shared_ptr<CTBLSchedule> schedule = GetSchedule();
    if (!schedule) {
        return nullptr;
    }
    const EntityMap weeks = schedule->GetScheduleWeeks();
    if (weeks.empty()) {
        return nullptr;
    }
    auto grid = std::make_shared<WeeklyGrid>();
    grid->fill(0);
    for (const auto& [weekKey, weekRow] : weeks) {
        auto week = std::dynamic_pointer_cast<CTBLScheduleWeek>(weekRow);
        const int32_t day = week ? week->GetDayOfWeek() : 0;
        if (day == 0) {
            continue;
        }
        const int32_t dayStart = (day - 1) * kSlotsPerDay;
        for (const auto& [coverageKey, coverageRow] : week->GetTimeCoverages()) {
            auto coverage = std::dynamic_pointer_cast<CTBLTimeCoverages>(coverageRow);
            SystemTime start;
            SystemTime end;
            if (!coverage || !coverage->GetStartTime(start) || !coverage->GetEndTime(end)) {
                continue;
            }
            const int32_t first = ScheduleSlot(start);
            const int32_t last = ScheduleSlot(end);
            for (int32_t slot = first; slot <= last; ++slot) {
                (*grid)[dayStart + slot] = 1;
            }
        }
    }
    return grid;
}

int32_t CTBLScheduleTask::GetSlotIndex(const SystemTime& local)
{
    if (local.wHour > 23 || local.wMinute > 59) {
        return -1;
    }
    // Before 1900 the start of the time scale stands in; a local time the calendar cannot place gives it too.
    std::time_t point = 0;
    if (local.wYear >= 1900) {
        if (!IsCalendarTime(local)) {
            return -1;
        }
        point = static_cast<std::time_t>(SystemTimeToTime(local));
    }
    std::tm fields{};
    if (localtime_r(&point, &fields) == nullptr) {
        return -1;
    }
    return fields.tm_wday * kSlotsPerDay + local.wHour * 2 + local.wMinute / 30;
}

int32_t CTBLScheduleTask::GetSlotValue(const SystemTime& local) const
{
    std::shared_ptr<const WeeklyGrid> grid = GetWeeklyGrid();
    const int32_t index = GetSlotIndex(local);
    return grid && index >= 0 ? (*grid)[index] : 0;
}
