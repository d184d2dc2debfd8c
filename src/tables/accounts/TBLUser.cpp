#include "tables/accounts/TBLUser.h"

#include "core/TextUtil.h"

std::string CTBLUser::GetDisplayText() const
{
    const std::string name = GetUsername();
    if (name.empty()) {
        return GetId();
    }
    return FormatText("%s (%s)", GetId().c_str(), name.c_str());
}
