#pragma once
#include "tables/accounts/TBLPwdDeviceBase.h"

// A camera under password management ("TBL_PwdDevice").
class CTBLPwdDevice : public CTBLPwdDeviceBase {
};
