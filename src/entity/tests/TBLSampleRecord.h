#pragma once
#include "entity/tests/TBLSampleRecordBase.h"

class CTBLSampleRecord : public CTBLSampleRecordBase {};
