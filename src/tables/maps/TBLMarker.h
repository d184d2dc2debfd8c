#pragma once
#include "entity/EntityTreeNode.h"
#include "tables/maps/TBLMarkerBase.h"

#include <memory>
#include <string_view>

class CTBLCamera;
class CTBLGISFacility;
class CTBLMap;

// A marker on a map ("TBL_Markers"): it stands for a camera, links to another map, or belongs to a GIS facility
// group. Every lookup goes through the owning store and finds nothing without one.
class CTBLMarker : public CTBLMarkerBase, public IEntityTreeNode {
public:
    std::string GetDisplayText() const override { return GetNodeText(); }
    IEntityInterface* GetInterface(std::string_view name) override;

    std::shared_ptr<CTBLMap> GetMap() const;                       // `MapID`
    std::shared_ptr<CTBLCamera> GetCamera() const;                 // `CameraID`
    std::shared_ptr<CTBLMap> GetTargetMap() const;                 // `TargetMapID`
    std::shared_ptr<CTBLGISFacility> GetFacilityGroup() const;     // `FacilityGroupID`
    // Where the marker leads: the target map when `TargetMapID` is above 0, else the camera.
    EntityPtr GetTargetEntity() const;

    // ---- IEntityTreeNode
    // `Name`, else the node text of the target entity, else "".
    std::string GetNodeText() const override;
    // The camera's node kind when `CameraID` is above 0 (0 when it is missing), else the target map's when
    // `TargetMapID` is above 0 (0 when missing), else 17 for a facility-group marker, else 0.
    int32_t GetNodeKind() const override;
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetMarkerID(); }
    int32_t GetNodeSortWeight() const override { return 200; }
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    // Its map, when found.
    EntityMap GetParentNodes() const override;
    // The camera's node state when the camera is found, else 0.
    int32_t GetNodeState() const override;
};
