#include "tables/maps/TBLMap.h"

#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/maps/TBLGISFacility.h"
#include "tables/maps/TBLMarker.h"
#include "tables/maps/TBLResource.h"

IEntityInterface* CTBLMap::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

std::shared_ptr<CTBLResource> CTBLMap::GetResource() const
{
    return GetOwnedRowAs<CTBLResource>(*this, CTBLResourceBase::TableName(), GetResourceID());
}

EntityMap CTBLMap::GetMarkers() const
{
    return GetChildRows(*this, CTBLMarkerBase::TableName(), "MapID");
}

int32_t CTBLMap::GetNodeKind() const
{
    if (GetKind() != 0) {
        return kNodeWebMap;
    }
    std::shared_ptr<CTBLResource> picture = GetResource();
    return picture && picture->FileExists() ? kNodeImageMap : kNodeImageMapWithoutFile;
}

bool CTBLMap::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetNodeText(), term);
}

EntityMap CTBLMap::GetChildNodes() const
{
    EntityMap children;
    for (const auto& [key, row] : GetMarkers()) {
        auto marker = std::dynamic_pointer_cast<CTBLMarker>(row);
        if (marker && marker->GetTargetEntity()) {
            children.emplace(key, marker);
        }
    }
    return children;
}

IEntityInterface* CTBLMarker::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

std::shared_ptr<CTBLMap> CTBLMarker::GetMap() const
{
    return GetOwnedRowAs<CTBLMap>(*this, CTBLMapBase::TableName(), GetMapID());
}

std::shared_ptr<CTBLCamera> CTBLMarker::GetCamera() const
{
    return GetOwnedRowAs<CTBLCamera>(*this, CTBLCameraBase::TableName(), GetCameraID());
}

std::shared_ptr<CTBLMap> CTBLMarker::GetTargetMap() const
{
    return GetOwnedRowAs<CTBLMap>(*this, CTBLMapBase::TableName(), GetTargetMapID());
}

std::shared_ptr<CTBLGISFacility> CTBLMarker::GetFacilityGroup() const
{
    return GetOwnedRowAs<CTBLGISFacility>(*this, CTBLGISFacilityBase::TableName(), GetFacilityGroupID());
}

EntityPtr CTBLMarker::GetTargetEntity() const
{
    if (GetTargetMapID() > 0) {
        return GetTargetMap();
    }
    return GetCamera();
}

std::string CTBLMarker::GetNodeText() const
{
    std::string name = GetNameColumn();
    if (!name.empty()) {
        return name;
    }
    EntityPtr target = GetTargetEntity();
    IEntityTreeNode* node = GetEntityTreeNode(target.get());
    return node != nullptr ? node->GetNodeText() : std::string();
}

int32_t CTBLMarker::GetNodeKind() const
{
    if (GetCameraID() > 0) {
        std::shared_ptr<CTBLCamera> camera = GetCamera();
        return camera ? camera->GetNodeKind() : 0;
    }
    if (GetTargetMapID() > 0) {
        std::shared_ptr<CTBLMap> map = GetTargetMap();
        return map ? map->GetNodeKind() : 0;
    }
    return GetFacilityGroupID() > 0 ? kNodeFacilityGroupMarker : 0;
}

bool CTBLMarker::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetNodeText(), term);
}

EntityMap CTBLMarker::GetParentNodes() const
{
    EntityMap parents;
    if (std::shared_ptr<CTBLMap> map = GetMap()) {
        parents.emplace(map->GetKey(), map);
    }
    return parents;
}

int32_t CTBLMarker::GetNodeState() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetNodeState() : kNodeStateNormal;
}
