#pragma once
// The part of a settings-table row through which the setting managers read and write it; handed out for
// "ISettingEntity". Every operation goes through the row's column accessors, so changes are tracked.

#include "entity/EntityInterface.h"

#include <cstdint>
#include <string>

class ISettingEntity : public IEntityInterface {
public:
    static constexpr const char* kInterfaceName = "ISettingEntity";

    // The key of the row that owns the setting (camera, server, user ...).
    virtual int32_t GetOwnerID() const = 0;
    virtual void SetOwnerID(int32_t id) = 0;
    virtual int32_t GetCategory() const = 0;
    virtual void SetCategory(int32_t category) = 0;
    virtual std::string GetSettingKey() const = 0;
    virtual void SetSettingKey(const std::string& key) = 0;
    virtual std::string GetSettingValue() const = 0;
    virtual void SetSettingValue(const std::string& value) = 0;
};
