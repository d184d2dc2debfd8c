#pragma once
#include "entity/EntityTreeNode.h"
#include "entity/tests/TBLSampleDeviceBase.h"

#include <string_view>

// A sample configuration row that shows as a tree node.
class CTBLSampleDevice : public CTBLSampleDeviceBase, public IEntityTreeNode {
public:
    std::string GetDisplayText() const override { return GetNameColumn(); }
    IEntityInterface* GetInterface(std::string_view name) override
    {
        if (name == IEntityTreeNode::kInterfaceName) {
            return static_cast<IEntityTreeNode*>(this);
        }
        return nullptr;
    }

    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return kNodeBoxCamera; }
    int32_t GetNodeID(int32_t /*parentKey*/) const override { return GetDeviceID(); }
    bool IsNodeMatched(int32_t /*flags*/, const std::string& term) const override
    {
        return GetNameColumn().find(term) != std::string::npos;
    }
};
