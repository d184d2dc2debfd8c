#pragma once
// The part of an entity through which it shows as a node of the entity tree; handed out for
// "IEntityTreeNode".

#include "entity/EntityInterface.h"
#include "entity/EntityTypes.h"

#include <string>

// Node kinds.
enum EntityNodeKind : int32_t {
    kNodeCamera = 0,
    kNodeCameraGroup = 1,
    kNodeBoxCamera = 2,
    kNodePtzCamera = 3,
    kNodeDomeCamera = 4,
    kNodeVideoServer = 5,
    kNodeNvr = 6,
    kNodeDuven = 7,
    kNodeManagementDevice = 8,
    kNodeUser = 9,
    kNodeRecorder = 10,
    kNodeAnalyticsServer = 11,
    kNodeImageMap = 12,             // image map whose picture file is present
    kNodeImageMapWithoutFile = 13,
    kNodeWebMap = 14,
    kNodeCameraWithoutRecorder = 15,
    kNodeFacilityGroup = 16,
    kNodeFacilityGroupMarker = 17,
    kNodeWorkScheduleTemplate = 18,
    kNodeWorkSchedule = 19,
    kNodeStore = 100,
    kNodeUnassigned = 101,
    kNodeEntity = 10000,
};

// Node states.
enum EntityNodeState : int32_t {
    kNodeStateNormal = 0,
    kNodeStateAbnormal = 1,
    kNodeStateDisabled = 2,
};

class IEntityTreeNode : public IEntityInterface {
public:
    static constexpr const char* kInterfaceName = "IEntityTreeNode";

    // The text shown for the node.
    virtual std::string GetNodeText() const = 0;
    virtual int32_t GetNodeKind() const = 0;
    // The number under which the tree files and orders the node within a parent (a group key, 0 or less
    // for none).
    virtual int32_t GetNodeID(int32_t parentKey = 0) const = 0;
    // Orders nodes of different tables: groups, maps and facility groups 100, cameras and markers 200.
    virtual int32_t GetNodeSortWeight() const { return 0; }
    // Whether the node passes the tree's text filter. The tree passes flags 3 and a lower-case term; the
    // display text is always searched, the flags add further texts.
    virtual bool IsNodeMatched(int32_t flags, const std::string& term) const = 0;
    virtual EntityMap GetParentNodes() const { return {}; }
    virtual EntityMap GetChildNodes() const { return {}; }
    virtual int32_t GetNodeState() const { return kNodeStateNormal; }
};
