#pragma once
#include "entity/EntityTreeNode.h"
#include "tables/events/TBLWorkScheduleTemplateBase.h"

#include <memory>
#include <string_view>
#include <vector>

class CTBLWorkSchedule;

// A work-schedule template ("TBL_WorkScheduleTemplates"): a top-level node of the entity tree's work-schedule
// view with its dated work schedules under it.
class CTBLWorkScheduleTemplate : public CTBLWorkScheduleTemplateBase, public IEntityTreeNode {
public:
    IEntityInterface* GetInterface(std::string_view name) override;

    // The template's "TBL_WorkSchedules" rows by key (empty without an owning store).
    EntityMap GetWorkSchedules() const;
    // The same in ascending date order (year, month, day of `WorkScheduleDate`; a date that does not read counts
    // as 0-0-0 and comes first); rows of one date keep their key order.
    std::vector<std::shared_ptr<CTBLWorkSchedule>> GetSortedWorkSchedules() const;

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return kNodeWorkScheduleTemplate; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetKey(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    bool IsNodeMatched(int32_t /*flags*/, const std::string& term) const override;
    EntityMap GetChildNodes() const override { return GetWorkSchedules(); }
};
