#pragma once
#include "entity/EntityTreeNode.h"
#include "tables/maps/TBLGISFacilityBase.h"

#include <string_view>

// A GIS facility group ("TBL_Facility_Group"): a top-level node of the entity tree gathering cameras and markers
// under a name. Groups do not nest; the tree itself places the group's cameras and markers under it.
class CTBLGISFacility : public CTBLGISFacilityBase, public IEntityTreeNode {
public:
    IEntityInterface* GetInterface(std::string_view name) override;

    // The cameras ("TBL_Camera" by gis_facility_group) and markers ("TBL_Markers" by FacilityGroupID) of the
    // group, by key (empty without an owning store).
    EntityMap GetCameras() const;
    EntityMap GetMarkers() const;

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return kNodeFacilityGroup; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetNo(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
};
