#pragma once
#include "core/Lock.h"
#include "entity/EntityTreeNode.h"
#include "tables/devices/TBLCameraGroupBase.h"

#include <memory>
#include <string_view>
#include <vector>

// A camera group ("TBL_Camera_Group"). Groups form a tree through `parent_no`; the cameras of a group are
// named by its membership rows. Each group keeps two camera sets, its own cameras and those of all its
// subgroups, rebuilt when the camera or membership tables of its store change (their versions grow).
class CTBLCameraGroup : public CTBLCameraGroupBase, public IEntityTreeNode {
public:
    CTBLCameraGroup() = default;
    // Columns only: the copy builds its own camera sets.
    CTBLCameraGroup(const CTBLCameraGroup& other) : CTBLCameraGroupBase(other) {}
    CTBLCameraGroup& operator=(const CTBLCameraGroup& other)
    {
        CTBLCameraGroupBase::operator=(other);
        return *this;
    }

    std::string GetDisplayText() const override { return GetGroupName(); }
    IEntityInterface* GetInterface(std::string_view name) override;

    // The parent group (none for a top-level group, `parent_no` 0 or below, or without a store).
    std::shared_ptr<CTBLCameraGroup> GetParentGroup() const;
    // The groups whose `parent_no` is this group's key.
    EntityMap GetChildGroups() const;
    // The membership rows of this group.
    EntityMap GetMemberRows() const;

    // Brings the chosen set up to date (only with an owning store).
    void RefreshCameraList(bool withSubgroups);
    // The cameras of the group by key: its own, or with those of every subgroup at any depth.
    EntityMap GetCameras(bool withSubgroups);
    void GetCameras(bool withSubgroups, EntityMap& cameras);
    // Appends the keys of the cameras of the group and all its subgroups, in increasing order.
    void GetCameraNumbers(std::vector<int32_t>& numbers);
    // Whether the camera is one of the group's own (cameras of subgroups do not count).
    bool ContainsCamera(int32_t cameraKey);
    // Whether the group or any subgroup has a camera.
    bool HasCameras();
    // The lock that guards the camera sets; the entity tree may hold it around a refresh.
    CLock& GetSetLock() { return m_setLock; }

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetGroupName(); }
    int32_t GetNodeKind() const override { return kNodeCameraGroup; }
    int32_t GetNodeID(int32_t parentKey = 0) const override;
    int32_t GetNodeSortWeight() const override { return 100; }
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    EntityMap GetParentNodes() const override;
    EntityMap GetChildNodes() const override { return GetChildGroups(); }

private:
    int32_t ChangeSum() const;
    void BuildSet(bool withSubgroups, EntityMap& set) const;

    CLock m_setLock;
    EntityMap m_directCameras;
    int32_t m_directSum = 0;
    EntityMap m_allCameras;
    int32_t m_allSum = 0;
};
