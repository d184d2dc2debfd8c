#include "tables/events/TBLWorkSchedule.h"

#include "core/DateTime.h"
#include "tables/TableEntity.h"
#include "tables/events/TBLWorkScheduleTemplate.h"

#include <algorithm>
#include <tuple>

IEntityInterface* CTBLWorkScheduleTemplate::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

EntityMap CTBLWorkScheduleTemplate::GetWorkSchedules() const
{
    return GetChildRows(*this, CTBLWorkScheduleBase::TableName(), GetKeyColumnName());
}

std::vector<std::shared_ptr<CTBLWorkSchedule>> CTBLWorkScheduleTemplate::GetSortedWorkSchedules() const
{
    using Dated = std::pair<std::tuple<int, int, int>, std::shared_ptr<CTBLWorkSchedule>>;
    std::vector<Dated> dated;
    for (const auto& [key, row] : GetWorkSchedules()) {
        if (auto schedule = std::dynamic_pointer_cast<CTBLWorkSchedule>(row)) {
            SystemTime day;
            schedule->GetScheduleDay(day);
            dated.emplace_back(std::make_tuple(day.wYear, day.wMonth, day.wDay), schedule);
        }
    }
    // Stable, so the tree shows schedules of one date in the same order every time.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& a, const Dated& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<CTBLWorkSchedule>> sorted;
    sorted.reserve(dated.size());
    for (auto& [date, schedule] : dated) {
        sorted.push_back(std::move(schedule));
    }
    return sorted;
}

bool CTBLWorkScheduleTemplate::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetNodeText(), term);
}

IEntityInterface* CTBLWorkSchedule::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

std::shared_ptr<CTBLWorkScheduleTemplate> CTBLWorkSchedule::GetWorkScheduleTemplate() const
{
    return GetOwnedRowAs<CTBLWorkScheduleTemplate>(*this, CTBLWorkScheduleTemplateBase::TableName(),
                                                   GetWorkScheduleTemplateID());
}

bool CTBLWorkSchedule::GetScheduleDay(SystemTime& day) const
{
    return ParseDateTime(day, GetWorkScheduleDate(), std::nullopt, kDateOrderYMD);
}

bool CTBLWorkSchedule::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetNodeText(), term);
}

EntityMap CTBLWorkSchedule::GetParentNodes() const
{
    EntityMap parents;
    if (auto parent = GetWorkScheduleTemplate()) {
        parents.emplace(GetWorkScheduleTemplateID(), parent);
    }
    return parents;
}
