#pragma once
#include "tables/servers/TBLServerSettingBase.h"

// A setting of a recording server ("TBL_ServerSettings"); the setting managers reach it as ISettingEntity.
class CTBLServerSetting : public CTBLServerSettingBase {
};
