#include "tables/maps/TBLGISFacility.h"

#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/maps/TBLMarker.h"

IEntityInterface* CTBLGISFacility::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

EntityMap CTBLGISFacility::GetCameras() const
{
    return GetChildRows(*this, CTBLCameraBase::TableName(), "gis_facility_group");
}

EntityMap CTBLGISFacility::GetMarkers() const
{
    return GetChildRows(*this, CTBLMarkerBase::TableName(), "FacilityGroupID");
}

bool CTBLGISFacility::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetNodeText(), term);
}
