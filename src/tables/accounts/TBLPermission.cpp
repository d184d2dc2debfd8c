#include "tables/accounts/TBLPermission.h"

#include "entity/ColumnValue.h"

bool IsPrivilegeGranted(int32_t privilegeType, std::string_view privilegeValue, std::string_view requested)
{
    const int32_t stored = CColumnValue::ParseInt(privilegeValue);
    if (privilegeType == 1) {
        return stored < CColumnValue::ParseInt(requested);
    }
    return stored != 0;
}

bool CTBLPermission::IsGranted(std::string_view requested) const
{
    // A disabled kind must not keep granting: the switch exists to withdraw it.
    return GetEnabled() != 0 && IsPrivilegeGranted(GetPrivilegeType(), GetPrivilegeValue(), requested);
}
