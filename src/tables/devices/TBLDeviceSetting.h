#pragma once
#include "tables/devices/TBLDeviceSettingBase.h"

// A setting of a camera ("TBL_DeviceSettings"); the setting managers reach it as ISettingEntity.
class CTBLDeviceSetting : public CTBLDeviceSettingBase {
};
