#include "data/SystemSettingManager.h"

#include "data/DataService.h"

const std::string& CSystemSettingManager::GetTableName() const
{
    static const std::string table = "TBL_SystemSettings";
    return table;
}

bool CSystemSettingManager::GetUseIntegrationDeviceID()
{
    return GetBool(kCategoryDevice, "UseIntegrationDeviceID", false);
}

int32_t CSystemSettingManager::GetIntegrationDeviceIDUserField()
{
    return GetInt(kCategoryDevice, "IntegrationDeviceIDUserField", 0);
}

bool CSystemSettingManager::GetSiteInfoFromCameraName()
{
    return GetBool(kCategoryDevice, "SiteInfoFromCameraName", false);
}

int32_t CSystemSettingManager::GetCameraUserFiledNumForMainArea()
{
    return GetInt(kCategoryDevice, "CameraUserFiledNumForMainArea", -1);
}

int32_t CSystemSettingManager::GetCameraUserFiledNumForOrderInSite()
{
    return GetInt(kCategoryDevice, "CameraUserFiledNumForOrderInSite", -1);
}

bool CSystemSettingManager::GetSupportNewDeviceGroupPermission()
{
    if (IDataStore* store = GetDataStore(); store != nullptr && store->GetTypeName() == "ClientDataStore") {
        if (auto* flag = dynamic_cast<IDeviceGroupPermissionFlag*>(store)) {
            return flag->GetSupportNewDeviceGroupPermission();
        }
    }
    return GetBool(kCategoryDevice, "SupportNewDeviceGroupPermission", false);
}

bool CSystemSettingManager::GetEnableSystemStatus()
{
    return GetBool(kCategoryStatus, "EnableSystemStatus", true);
}

int32_t CSystemSettingManager::GetSystemStatusInterval(int32_t defaultValue)
{
    return GetInt(kCategoryStatus, "SystemStatusInterval", defaultValue);
}

int32_t CSystemSettingManager::GetCWDManagementType()
{
    return GetInt(kCategoryStatus, "CWDManagementType", 1);
}

bool CSystemSettingManager::GetTransEventToIntegratedPlatform()
{
    return GetBool(kCategoryStatus, "TransEventToIntegratedPlatform", false);
}

bool CSystemSettingManager::GetZEMUseEventStatus()
{
    return GetBool(kCategoryStatus, "ZEMUseEventStatus", false);
}

bool CSystemSettingManager::GetZEMUseAudioBroadcastStatus()
{
    return GetBool(kCategoryStatus, "ZEMUseAudioBroadcastStatus", false);
}

bool CSystemSettingManager::GetZEMUseITPFBroadcastAPI()
{
    return GetBool(kCategoryStatus, "ZEMUseITPFBroadcastAPI", false);
}
