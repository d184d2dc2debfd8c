#pragma once
#include "data/tests/TBLDataItemBase.h"

class CTBLDataItem : public CTBLDataItemBase {};
