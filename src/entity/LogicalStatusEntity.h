#pragma once
// The part of a local status entity that names the configured row whose status it holds; handed out for
// "ILogicalStatusEntity".

#include "entity/EntityInterface.h"

#include <cstdint>

class ILogicalStatusEntity : public IEntityInterface {
public:
    static constexpr const char* kInterfaceName = "ILogicalStatusEntity";

    // The key of the configured row.
    virtual int32_t GetLogicalID() const = 0;
    // Goes through the column's setter, so the change is recorded and notified.
    virtual void SetLogicalID(int32_t id) = 0;
};
