#pragma once
#include "tables/analytics/TBLQelSettingBase.h"

// A setting of an analytics server ("TBL_QelSettings"); the setting managers reach it as ISettingEntity.
class CTBLQelSetting : public CTBLQelSettingBase {
};
