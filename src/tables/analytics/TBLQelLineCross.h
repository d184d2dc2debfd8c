#pragma once
#include "core/SystemTime.h"
#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelLineCrossBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTBLQelIntelligentEvent;

// A line on the picture of an analytics device ("TBL_QelLineCross"). Objects crossing it are counted and may
// raise its rule. Grouping lines of one device and GroupNumber form a group in OrderInGroup order. DateTimeReset,
// the last reset of the line's counts, is UTC.
class CTBLQelLineCross : public CTBLQelLineCrossBase {
public:
    // AutoCountingResetMode values.
    static constexpr int32_t kResetDaily = 1;
    static constexpr int32_t kResetMondays = 2;
    static constexpr int32_t kResetMonthly = 3;

    std::pair<int32_t, int32_t> GetStartPoint() const { return {GetStartX(), GetStartY()}; }
    std::pair<int32_t, int32_t> GetEndPoint() const { return {GetEndX(), GetEndY()}; }

    // The line's rule through the owning store; none for 0, a missing rule or without a store.
    std::shared_ptr<CTBLQelIntelligentEvent> GetQelIntelligentEvent() const;
    // The rule's Name; "" without a rule.
    std::string GetQelIntelligentEventName() const;
    // The rule's class ids into `ids`; without a rule `ids` is left as it was.
    void GetClassIdList(ClassIdList& ids) const;

    // DateTimeReset as UTC fields; false (fields untouched) when it does not read as a date and time.
    bool GetDateTimeResetEx(SystemTime& utc) const;
    void SetDateTimeResetEx(const SystemTime& utc);
    // DateTimeReset as local fields; false when it does not read as a calendar time from 1900 on.
    bool GetDateTimeResetExLocal(SystemTime& local) const;
    // DateTimeReset set to the UTC time now.
    void SetDateTimeResetNow();
    // Whether AutoCountingResetMode asks for a reset of the counts at the local time `nowLocal`: the local date
    // of the last reset differs from nowLocal's, and the mode is daily, or Mondays on a Monday, or monthly on the
    // first of a month. False for other modes and when DateTimeReset does not read.
    bool IsCountResetDue(const SystemTime& nowLocal) const;

    // The lines of this line's group in ascending OrderInGroup (of equal orders the highest key); empty when the
    // line is not grouping or has no store. Enable is not looked at.
    std::vector<std::shared_ptr<CTBLQelLineCross>> GetGroupLines() const;
    std::vector<int32_t> GetGroupLineNumbers() const;
    // The numbers joined by the separator ("," when it is empty).
    std::string GetGroupLineNumbersText(const std::string& separator) const;
};

// The row as a line (sharing ownership); none for a row of another class.
std::shared_ptr<CTBLQelLineCross> CastToLineCross(const EntityPtr& entity);
