#pragma once
#include "tables/events/TBLResultCodeBase.h"

// A result code that log and event rows carry ("TBL_ResultCodes").
class CTBLResultCode : public CTBLResultCodeBase {
public:
    std::string GetDisplayText() const override { return GetNameColumn(); }
};
