#include "tables/analytics/TBLQelLineCross.h"

#include "core/DateTime.h"
#include "data/DataService.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"

#include <chrono>
#include <map>

std::shared_ptr<CTBLQelIntelligentEvent> CTBLQelLineCross::GetQelIntelligentEvent() const
{
    return FindNamedIntelligentEvent(*this, GetQelIntelligentEventID());
}

std::string CTBLQelLineCross::GetQelIntelligentEventName() const
{
    return GetIntelligentEventName(GetQelIntelligentEvent());
}

void CTBLQelLineCross::GetClassIdList(ClassIdList& ids) const
{
    if (std::shared_ptr<CTBLQelIntelligentEvent> rule = GetQelIntelligentEvent()) {
        rule->GetClassIdList(ids);
    }
}

bool CTBLQelLineCross::GetDateTimeResetEx(SystemTime& utc) const
{
    return ReadStoredDateTime(GetDateTimeReset(), utc);
}

void CTBLQelLineCross::SetDateTimeResetEx(const SystemTime& utc)
{
    SetDateTimeReset(GetDateTimeText(utc));
}

bool CTBLQelLineCross::GetDateTimeResetExLocal(SystemTime& local) const
{
    SystemTime utc{};
    if (!ReadStoredCalendarTime(GetDateTimeReset(), utc)) {
        return false;
    }
    const auto moment = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(UtcSystemTimeToTime(utc)));
    local = ToLocalSystemTime(moment);
    return local.wYear != 0;
}

void CTBLQelLineCross::SetDateTimeResetNow()
{
    SetDateTimeResetEx(GetUtcSystemTime());
}

bool CTBLQelLineCross::IsCountResetDue(const SystemTime& nowLocal) const
{
    const int32_t mode = GetAutoCountingResetMode();
    if (mode != kResetDaily && mode != kResetMondays && mode != kResetMonthly) {
        return false;
    }
    SystemTime last{};
    if (!GetDateTimeResetExLocal(last)) {
        return false;
    }
    if (last.wYear == nowLocal.wYear && last.wMonth == nowLocal.wMonth && last.wDay == nowLocal.wDay) {
        return false;
    }
    if (mode == kResetMondays) {
        // The weekday of the date, whatever the caller left in wDayOfWeek.
        return AddSecondsToSystemTime(nowLocal, 0).wDayOfWeek == 1;
    }
    return mode == kResetDaily || nowLocal.wDay == 1;
}

std::vector<std::shared_ptr<CTBLQelLineCross>> CTBLQelLineCross::GetGroupLines() const
{
    IDataStore* store = GetOwnerStore(*this);
    if (GetIsLineGrouping() == 0 || store == nullptr) {
        return {};
    }
    const int32_t device = GetQelDeviceID();
    const int32_t group = GetGroupNumber();
    std::map<int32_t, std::shared_ptr<CTBLQelLineCross>> ordered;
    for (const auto& [key, row] : store->GetEntityList(TableName())) {
        auto line = CastToLineCross(row);
        if (line && line->GetIsLineGrouping() != 0 && line->GetQelDeviceID() == device &&
            line->GetGroupNumber() == group) {
            ordered[line->GetOrderInGroup()] = line;
        }
    }
    std::vector<std::shared_ptr<CTBLQelLineCross>> lines;
    lines.reserve(ordered.size());
    for (auto& [order, line] : ordered) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<int32_t> CTBLQelLineCross::GetGroupLineNumbers() const
{
    std::vector<int32_t> numbers;
    for (const auto& line : GetGroupLines()) {
        numbers.push_back(line->GetNumber());
    }
    return numbers;
}

std::string CTBLQelLineCross::GetGroupLineNumbersText(const std::string& separator) const
{
    const std::string between = separator.empty() ? std::string(",") : separator;
    std::string text;
    for (int32_t number : GetGroupLineNumbers()) {
        if (!text.empty()) {
            text += between;
        }
        text += std::to_string(number);
    }
    return text;
}

std::shared_ptr<CTBLQelLineCross> CastToLineCross(const EntityPtr& entity)
{
    return std::dynamic_pointer_cast<CTBLQelLineCross>(entity);
}
