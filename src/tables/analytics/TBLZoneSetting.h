#pragma once
#include "tables/analytics/TBLZoneSettingBase.h"

// A setting of a zone ("TBL_ZoneSettings"); the setting managers reach it as ISettingEntity.
class CTBLZoneSetting : public CTBLZoneSettingBase {
};
