#pragma once
#include "tables/accounts/TBLUserPermissionBase.h"

#include <string_view>

// A permission granted to one user ("TBL_UserPermissions"), in general or for one device, device group or map.
class CTBLUserPermission : public CTBLUserPermissionBase {
public:
    // The privilege rule on the row's type and value (IsPrivilegeGranted).
    bool IsGranted(std::string_view requested) const;
    // What the row is about: `DeviceID` when above 0, else `DeviceGroupID` when above 0, else `MapID`. 0 for a
    // general row of its kind.
    int32_t GetTargetID() const;
};
