#pragma once
#include "core/Lock.h"
#include "data/SystemSettingManager.h"
#include "entity/EntityTreeNode.h"
#include "tables/NoList.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUserBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTBLUserPermission;
class IDataStore;

// A user account ("TBL_User"): the program's picture of a user. Beside its columns it answers the plain
// password, whether the user holds a right and may see a camera, and its face as a node of the entity tree.
//
// Row 1 is the built-in administrator. Rights of kinds below 1000 come from the rights columns; kinds of 1000
// and above from the user's "TBL_UserPermissions" rows, then the "TBL_Permissions" row of the kind, else they
// are held. Those rows are read through the owning store, so a row that no store owns cannot tell and holds no
// right of 1000 and above (the administrator's aside); a copy made by assignment takes the source's store when
// it has none, so the application's copy of the logged-in user keeps asking the store.
//
// Caches: the parsed `camera_list` (rebuilt when the text changes), and the user's permission rows grouped by
// kind and target and the devices and device groups granted (rebuilt when the store's version of
// "TBL_UserPermissions" moves, and at every use while that version is 0). Lock order: the permission lock, then the store's locks; the system setting
// manager is bound and asked before any lock of the row is taken.
class CTBLUser : public CTBLUserBase, public IEntityTreeNode {
public:
    static constexpr int32_t kAdministratorNo = 1;

    // PermissionID -> target ID (0 for a general row) -> the user's row.
    using PermissionMap = std::map<int32_t, std::map<int32_t, std::shared_ptr<CTBLUserPermission>>>;

    CTBLUser() = default;
    // Columns and owner; the caches are built anew.
    CTBLUser(const CTBLUser& other) : CTBLUserBase(other), IEntityTreeNode(other) {}
    // Columns; and the source's owning store when this row has none (a row a store owns stays the store's).
    CTBLUser& operator=(const CTBLUser& other);

    // "id (username)", or the login ID alone when the user has no name.
    std::string GetDisplayText() const override;
    IEntityInterface* GetInterface(std::string_view name) override;

    // `password` in plain text. The store chain tells how the database keeps passwords (FindStoredPasswordForm);
    // when no store there knows, the system settings "PasswordEncrypted" and "PasswordHashed" (category 1) of the
    // owning store do. A hash has no plain form: "" (logged). A row without an owning store gives the text as
    // stored.
    std::string GetPlainPassword() const;

    // Whether the user holds the right of the kind (PermissionKind), for the requested value (the privilege
    // rule of IsPrivilegeGranted).
    bool HasPermission(int32_t kind, std::string_view requested = {}) const;
    // Whether the user may see the camera: by the kind-3000 rows granted when the system uses device-group
    // permissions ("SupportNewDeviceGroupPermission"), else by `camera_list`. Without an owning store,
    // `camera_list`.
    bool IsCameraAllowed(int32_t cameraKey) const;
    // `camera_list` read as numbers separated by ",": empty pieces dropped, each piece's leading number (no
    // digits: 0), numbers above 0 in first-seen order, each once.
    CNoList GetCameraNoList() const;
    // A list of keys separated by ",": empty pieces dropped, each piece's leading number (no digits: 0), the
    // numbers above 0 in the order written (repeats kept). GetCameraNoList reads `camera_list` so.
    static std::vector<int32_t> ParseKeyList(std::string_view text);
    // The user's permission rows by kind and target (an empty map without an owning store).
    PermissionMap GetPermissionMap() const;
    // The granted devices (kind 3000 rows, DeviceID -> row key) and device groups (kind 4000, DeviceGroupID ->
    // row key); empty without an owning store.
    std::map<int32_t, int32_t> GetDevicePermissionMap() const;
    std::map<int32_t, int32_t> GetDeviceGroupPermissionMap() const;

    // The user's "TBL_UserPermissions" and "TBL_UserSettings" rows by key (empty without an owning store).
    EntityMap GetUserPermissions() const;
    EntityMap GetUserSettings() const;
    // The system settings of the owning store (bound to it first).
    CSystemSettingManager& GetSystemSettingManager() const;
    // Whether the system uses the device-group permission rows; false without an owning store.
    bool SupportsNewDeviceGroupPermission() const;
    // Drops the caches: the next question builds them again.
    void ResetCaches();

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetId(); }
    int32_t GetNodeKind() const override { return kNodeUser; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetNo(); }
    // `id`, else `username`, lower-cased, contains the term.
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;

private:
    IDataStore* BindSettings() const;
    // Call with the permission lock held.
    void RefreshPermissionMap(IDataStore& store) const;
    void RefreshDeviceMaps(IDataStore& store) const;
    // A copy of a permission cache, brought up to date first (when the row has an owning store).
    template <class Cache>
    Cache CopyPermissionCache(void (CTBLUser::*refresh)(IDataStore&) const, const Cache& cache) const;

    mutable CSystemSettingManager m_settingManager;

    mutable CLock m_listLock;
    mutable bool m_cameraListParsed = false;
    mutable std::string m_parsedCameraList;
    mutable CNoList m_cameraNumbers;

    mutable CLock m_permissionLock;
    mutable bool m_permissionsBuilt = false;
    mutable RowCacheStamp m_permissionStamp;
    mutable PermissionMap m_permissions;
    mutable bool m_devicesBuilt = false;
    mutable RowCacheStamp m_deviceStamp;
    mutable std::map<int32_t, int32_t> m_deviceGroups;
    mutable std::map<int32_t, int32_t> m_devices;
};
