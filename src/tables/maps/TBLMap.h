#pragma once
#include "entity/EntityTreeNode.h"
#include "tables/maps/TBLMapBase.h"

#include <memory>
#include <string_view>

class CTBLResource;

// A map ("TBL_Maps"): an image map (`Kind` 0) showing a stored picture, or a web map. In the entity tree an
// image map is kind 12 while its picture file is in the local file store and 13 without it; a web map is 14.
class CTBLMap : public CTBLMapBase, public IEntityTreeNode {
public:
    std::string GetDisplayText() const override { return GetNameColumn(); }
    IEntityInterface* GetInterface(std::string_view name) override;

    // The picture (`ResourceID`), through the owning store.
    std::shared_ptr<CTBLResource> GetResource() const;
    // The markers on the map ("TBL_Markers" by MapID) by key (empty without an owning store).
    EntityMap GetMarkers() const;

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override;
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetMapID(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    // The markers on the map that lead somewhere (a target map or a camera), by marker key.
    EntityMap GetChildNodes() const override;
};
