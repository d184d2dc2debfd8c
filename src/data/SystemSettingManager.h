#pragma once
// The installation-wide settings ("TBL_SystemSettings"), with one named getter per setting the client reads, so
// that each setting's category, type and default are fixed in one place. Keys are written exactly as stored
// ("Filed" in the two camera keys is the stored spelling) and looked up without regard to case.

#include "data/SettingManager.h"

#include <cstdint>
#include <string>

// The client's own store keeps the system flag SupportNewDeviceGroupPermission, read from the settings table
// when its source was set. A store that keeps it implements this.
class IDeviceGroupPermissionFlag {
public:
    virtual bool GetSupportNewDeviceGroupPermission() = 0;

protected:
    virtual ~IDeviceGroupPermissionFlag() = default;
};

class CSystemSettingManager : public CSettingManager {
public:
    // Category 1: how cameras are numbered and placed, and which permission rows apply.
    static constexpr int32_t kCategoryDevice = 1;
    // Category 2: status reports and event handling.
    static constexpr int32_t kCategoryStatus = 2;

    CSystemSettingManager() = default;
    explicit CSystemSettingManager(IDataStore* store) : CSettingManager(store) {}

    const std::string& GetTableName() const override;

    bool GetUseIntegrationDeviceID();             // 1 "UseIntegrationDeviceID", default false
    int32_t GetIntegrationDeviceIDUserField();    // 1 "IntegrationDeviceIDUserField", default 0
    bool GetSiteInfoFromCameraName();             // 1 "SiteInfoFromCameraName", default false
    int32_t GetCameraUserFiledNumForMainArea();   // 1 "CameraUserFiledNumForMainArea", default -1
    int32_t GetCameraUserFiledNumForOrderInSite();  // 1 "CameraUserFiledNumForOrderInSite", default -1
    // 1 "SupportNewDeviceGroupPermission", default false. Bound to the client's own store ("ClientDataStore"),
    // the store's flag answers without reading the row.
    bool GetSupportNewDeviceGroupPermission();
    bool GetEnableSystemStatus();                 // 2 "EnableSystemStatus", default true
    int32_t GetSystemStatusInterval(int32_t defaultValue);  // 2 "SystemStatusInterval"
    int32_t GetCWDManagementType();               // 2 "CWDManagementType", default 1
    bool GetTransEventToIntegratedPlatform();     // 2 "TransEventToIntegratedPlatform", default false
    bool GetZEMUseEventStatus();                  // 2 "ZEMUseEventStatus", default false
    bool GetZEMUseAudioBroadcastStatus();         // 2 "ZEMUseAudioBroadcastStatus", default false
    bool GetZEMUseITPFBroadcastAPI();             // 2 "ZEMUseITPFBroadcastAPI", default false
};
