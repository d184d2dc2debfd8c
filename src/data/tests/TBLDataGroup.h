#pragma once
#include "data/tests/TBLDataGroupBase.h"

class CTBLDataGroup : public CTBLDataGroupBase {};
