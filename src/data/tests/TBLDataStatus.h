#pragma once
#include "data/tests/TBLDataStatusBase.h"

class CTBLDataStatus : public CTBLDataStatusBase {};
