#include "tables/devices/TBLCameraGroup.h"

#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraList.h"

#include <set>

namespace {

// Adds the cameras named by the group's membership rows, in key order: a row naming no camera (below 1, or a
// missing row) adds nothing, and a camera already held is not added again.
void CameraGroupAddMembers(const CTBLCameraGroup& group, EntityMap& set)
{
    for (const auto& [key, row] : group.GetMemberRows()) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        if (!member || member->GetCameraNo() < 1 || set.count(member->GetCameraNo()) != 0) {
            continue;
        }
        if (std::shared_ptr<CTBLCamera> camera = member->GetCamera()) {
            set.emplace(camera->GetKey(), camera);
        }
    }
}

// Depth first through the subgroups, each group entered once even when `parent_no` links form a cycle.
void CameraGroupDescend(const CTBLCameraGroup& group, std::set<int32_t>& visited, EntityMap& set)
{
    for (const auto& [key, row] : group.GetChildGroups()) {
        auto child = std::dynamic_pointer_cast<CTBLCameraGroup>(row);
        if (!child || !visited.insert(key).second) {
            continue;
        }
        CameraGroupAddMembers(*child, set);
        CameraGroupDescend(*child, visited, set);
    }
}

}  // namespace

IEntityInterface* CTBLCameraGroup::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

std::shared_ptr<CTBLCameraGroup> CTBLCameraGroup::GetParentGroup() const
{
    const int32_t parent = GetParentNo();
    if (parent < 1) {
        return nullptr;
    }
    return GetOwnedRowAs<CTBLCameraGroup>(*this, TableName(), parent);
}

EntityMap CTBLCameraGroup::GetChildGroups() const
{
    return GetChildRows(*this, TableName(), "parent_no");
}

EntityMap CTBLCameraGroup::GetMemberRows() const
{
    return GetChildRows(*this, CTBLCameraListBase::TableName(), "camera_group_no");
}

int32_t CTBLCameraGroup::ChangeSum() const
{
    IDataStore* store = GetOwnerStore(*this);
    return store->GetTableVersion(CTBLCameraBase::TableName()) +
           store->GetTableVersion(CTBLCameraListBase::TableName());
}

void CTBLCameraGroup::BuildSet(bool withSubgroups, EntityMap& set) const
{
    CameraGroupAddMembers(*this, set);
    if (withSubgroups) {
        std::set<int32_t> visited{GetKey()};
        CameraGroupDescend(*this, visited, set);
    }
}

void CTBLCameraGroup::RefreshCameraList(bool withSubgroups)
{
    CScopedLock lock(m_setLock);
    if (GetOwnerStore(*this) == nullptr) {
        return;
    }
    const int32_t sum = ChangeSum();
    int32_t& recorded = withSubgroups ? m_allSum : m_directSum;
    EntityMap& set = withSubgroups ? m_allCameras : m_directCameras;
    if (recorded >= 1 && recorded >= sum) {
        return;
    }
    set.clear();
    BuildSet(withSubgroups, set);
    recorded = sum;
}

EntityMap CTBLCameraGroup::GetCameras(bool withSubgroups)
{
    EntityMap cameras;
    GetCameras(withSubgroups, cameras);
    return cameras;
}

void CTBLCameraGroup::GetCameras(bool withSubgroups, EntityMap& cameras)
{
    CScopedLock lock(m_setLock);
    RefreshCameraList(withSubgroups);
    cameras = withSubgroups ? m_allCameras : m_directCameras;
}

void CTBLCameraGroup::GetCameraNumbers(std::vector<int32_t>& numbers)
{
    CScopedLock lock(m_setLock);
    RefreshCameraList(true);
    for (const auto& [key, camera] : m_allCameras) {
        numbers.push_back(key);
    }
}

bool CTBLCameraGroup::ContainsCamera(int32_t cameraKey)
{
    CScopedLock lock(m_setLock);
    RefreshCameraList(false);
    return m_directCameras.count(cameraKey) != 0;
}

bool CTBLCameraGroup::HasCameras()
{
    CScopedLock lock(m_setLock);
    RefreshCameraList(true);
    return !m_allCameras.empty();
}

int32_t CTBLCameraGroup::GetNodeID(int32_t /*parentKey*/) const
{
    return GetOrder();
}

bool CTBLCameraGroup::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetGroupName(), term);
}

EntityMap CTBLCameraGroup::GetParentNodes() const
{
    EntityMap parents;
    if (std::shared_ptr<CTBLCameraGroup> parent = GetParentGroup()) {
        parents.emplace(parent->GetKey(), parent);
    }
    return parents;
}
