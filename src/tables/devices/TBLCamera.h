#pragma once
#include "tables/devices/TBLCameraBase.h"

// A camera of the installation ("TBL_Camera").
class CTBLCamera : public CTBLCameraBase {
};
