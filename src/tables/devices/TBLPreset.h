#pragma once
#include "tables/devices/TBLPresetBase.h"

// A PTZ preset of a camera ("TBL_Presets").
class CTBLPreset : public CTBLPresetBase {
};
