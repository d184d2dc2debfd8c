#pragma once
#include "data/tests/TBLDataWideBase.h"

class CTBLDataWide : public CTBLDataWideBase {};
