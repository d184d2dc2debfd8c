#pragma once
#include "tables/accounts/TBLUserSettingBase.h"

// A setting of a user ("TBL_UserSettings"); the setting managers reach it as ISettingEntity.
class CTBLUserSetting : public CTBLUserSettingBase {
};
