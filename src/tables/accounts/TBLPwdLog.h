#pragma once
#include "tables/accounts/TBLPwdLogBase.h"

// A password operation on a managed camera ("TBL_PwdLog").
class CTBLPwdLog : public CTBLPwdLogBase {
public:
    // "UserLoginID: %s, PwdDeviceNo: %d, FunctionType: %d, Result: %d". The camera passwords the row holds are
    // never part of it.
    std::string GetDisplayText() const override;
};
