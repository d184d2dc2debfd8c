#pragma once
#include "tables/accounts/TBLPermissionBase.h"

#include <string_view>

// Permission kinds the program compares against.
enum PermissionKind : int32_t {
    kPermissionSetup = 1,            // 1 to 8: the rights columns of "TBL_User"
    kPermissionBackup = 8,
    kPermissionEvents = 9,           // any of the four event rights of "TBL_User"
    kPermissionRowKinds = 1000,      // kinds from here on are decided by permission rows
    kPermissionNeverAdmin = 1003,    // never held by the built-in administrator
    kPermissionSetupFallback = 1010, // without any row, the user's `setup` column decides
    kPermissionAdminByRow = 1011,    // the "TBL_Permissions" row decides for the administrator too
    kPermissionDevice = 3000,        // "TBL_UserPermissions" rows naming a camera (DeviceID)
    kPermissionDeviceGroup = 4000,   // "TBL_UserPermissions" rows naming a device group (DeviceGroupID)
};

// Whether a privilege of the type and stored value grants the requested value. Type 1 is a threshold: granted
// when the stored number is below the requested one. Any other type is yes/no: granted when the stored number
// is not 0. Texts read as decimal numbers (leading blanks, a sign, digits up to the first other character; no
// digits or an empty text give 0).
bool IsPrivilegeGranted(int32_t privilegeType, std::string_view privilegeValue, std::string_view requested);

// A permission kind the installation knows ("TBL_Permissions"): how it is granted to users without a row of
// their own for it. The key is the kind.
class CTBLPermission : public CTBLPermissionBase {
public:
    // The privilege rule on the row's type and value. A row that is not `Enabled` grants nothing.
    bool IsGranted(std::string_view requested) const;
};
