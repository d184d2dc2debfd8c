#pragma once
#include "data/tests/TBLDataDeviceBase.h"

class CTBLDataDevice : public CTBLDataDeviceBase {};
