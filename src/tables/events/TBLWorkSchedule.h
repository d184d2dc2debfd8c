#pragma once
#include "core/SystemTime.h"
#include "entity/EntityTreeNode.h"
#include "tables/events/TBLWorkScheduleBase.h"

#include <memory>
#include <string_view>

class CTBLWorkScheduleTemplate;

// A dated work schedule of a template ("TBL_WorkSchedules"), captioned with its date in the entity tree.
class CTBLWorkSchedule : public CTBLWorkScheduleBase, public IEntityTreeNode {
public:
    IEntityInterface* GetInterface(std::string_view name) override;

    // The template of `WorkScheduleTemplateID` (none for 0, a missing row or without an owning store).
    std::shared_ptr<CTBLWorkScheduleTemplate> GetWorkScheduleTemplate() const;
    // `WorkScheduleDate` read as "Y-M-D" (each part's leading number) into year, month and day, the rest 0;
    // false, with every field 0, when the text does not split at "-" into exactly three parts.
    bool GetScheduleDay(SystemTime& day) const;

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetWorkScheduleDate(); }
    int32_t GetNodeKind() const override { return kNodeWorkSchedule; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetKey(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    bool IsNodeMatched(int32_t /*flags*/, const std::string& term) const override;
    EntityMap GetParentNodes() const override;
};
