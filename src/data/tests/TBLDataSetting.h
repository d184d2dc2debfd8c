#pragma once
#include "data/tests/TBLDataSettingBase.h"

class CTBLDataSetting : public CTBLDataSettingBase {};
