#include "tables/accounts/TBLPwdLog.h"

#include "core/TextUtil.h"

std::string CTBLPwdLog::GetDisplayText() const
{
    return FormatText("UserLoginID: %s, PwdDeviceNo: %d, FunctionType: %d, Result: %d", GetUserLoginID().c_str(),
                      GetPwdDeviceNo(), GetFunctionType(), GetResult());
}
