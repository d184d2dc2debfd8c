#pragma once
#include "entity/SettingEntity.h"
#include "tables/accounts/TBLSystemSettingBase.h"

#include <string_view>

// A setting of the whole installation ("TBL_SystemSettings"). As a settings row it has no owner: the owner is
// always 0 and setting it does nothing.
class CTBLSystemSetting : public CTBLSystemSettingBase, public ISettingEntity {
public:
    IEntityInterface* GetInterface(std::string_view name) override
    {
        return name == ISettingEntity::kInterfaceName ? static_cast<ISettingEntity*>(this) : nullptr;
    }
    int32_t GetOwnerID() const override { return 0; }
    void SetOwnerID(int32_t /*id*/) override {}
    int32_t GetCategory() const override { return GetCategoryColumn(); }
    void SetCategory(int32_t category) override { SetCategoryColumn(category); }
    std::string GetSettingKey() const override { return GetKeyColumn(); }
    void SetSettingKey(const std::string& key) override { SetKeyColumn(key); }
    std::string GetSettingValue() const override { return GetSetting(); }
    void SetSettingValue(const std::string& value) override { SetSetting(value); }
};
