#pragma once
// Walking the key/value tree the XML reader makes, for the records of this folder that read it.

#include "device/meta/VDLMetaData.h"
#include "entity/SerializationInfo.h"

#include <string_view>

// Calls `read` for every child of the node whose name is `name`, compared without regard to case (the
// reader lower-cases every name).
template <class Read>
void ForEachChildNamed(const CSerializationInfo& node, std::string_view name, Read read)
{
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (VDLMetaIsNamed(*child, name)) {
            read(*child);
        }
    }
}
