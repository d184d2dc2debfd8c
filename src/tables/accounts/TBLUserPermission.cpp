#include "tables/accounts/TBLUserPermission.h"

#include "tables/accounts/TBLPermission.h"

bool CTBLUserPermission::IsGranted(std::string_view requested) const
{
    return IsPrivilegeGranted(GetPrivilegeType(), GetPrivilegeValue(), requested);
}

int32_t CTBLUserPermission::GetTargetID() const
{
    if (GetDeviceID() > 0) {
        return GetDeviceID();
    }
    if (GetDeviceGroupID() > 0) {
        return GetDeviceGroupID();
    }
    return GetMapID();
}
