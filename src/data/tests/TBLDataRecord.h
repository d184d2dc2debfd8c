#pragma once
#include "data/tests/TBLDataRecordBase.h"

class CTBLDataRecord : public CTBLDataRecordBase {};
