#include "tables/accounts/TBLUser.h"

#include "core/Log.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLPermission.h"
#include "tables/accounts/TBLUserPermission.h"
#include "tables/accounts/TBLUserSetting.h"

namespace {

const char kUserPermissionsTable[] = "TBL_UserPermissions";

}  // namespace

CTBLUser& CTBLUser::operator=(const CTBLUser& other)
{
    if (this == &other) {
        return *this;
    }
    CTBLUserBase::operator=(other);
    if (GetOwner() == nullptr && other.GetOwner() != nullptr) {
        SetOwner(other.GetOwner());
    }
    ResetCaches();
    return *this;
}

std::string CTBLUser::GetDisplayText() const
{
    const std::string name = GetUsername();
    if (name.empty()) {
        return GetId();
    }
    return FormatText("%s (%s)", GetId().c_str(), name.c_str());
}

IEntityInterface* CTBLUser::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

IDataStore* CTBLUser::BindSettings() const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store != nullptr && m_settingManager.GetDataStore() != store) {
        m_settingManager.SetDataStore(store);
    }
    return store;
}

CSystemSettingManager& CTBLUser::GetSystemSettingManager() const
{
    BindSettings();
    return m_settingManager;
}

bool CTBLUser::SupportsNewDeviceGroupPermission() const
{
    return BindSettings() != nullptr && m_settingManager.GetSupportNewDeviceGroupPermission();
}

std::string CTBLUser::GetPlainPassword() const
{
    const std::string stored = GetPassword();
    IDataStore* store = BindSettings();
    if (store == nullptr) {
        return stored;
    }
    bool encrypted = false;
    bool hashed = false;
    if (IStoredPasswordForm* form = FindStoredPasswordForm(*this)) {
        encrypted = form->GetPasswordEncrypted();
        hashed = form->GetPasswordHashed();
    } else {
        encrypted = m_settingManager.GetInt(CSystemSettingManager::kCategoryDevice, "PasswordEncrypted", 0) != 0;
        hashed = m_settingManager.GetInt(CSystemSettingManager::kCategoryDevice, "PasswordHashed", 0) != 0;
    }
    if (hashed) {
        WriteLogLevel(ZEM_LOG_SITE("CTBLUser::GetPlainPassword"), 1,
                      "ERROR - The password of user %d is stored as a hash and has no plain form.\r\n", GetNo());
        return {};
    }
    return encrypted ? AriaDecryptString(stored) : stored;
}

bool CTBLUser::HasPermission(int32_t kind, std::string_view requested) const
{
    IDataStore* store = GetOwnerStore(*this);
    if (GetNo() == kAdministratorNo) {
        if (kind == kPermissionNeverAdmin) {
            return false;
        }
        if (kind == kPermissionAdminByRow) {
            auto row = GetOwnedRowAs<CTBLPermission>(*this, CTBLPermissionBase::TableName(), kind);
            return row && row->IsGranted(requested);
        }
        return true;
    }
    if (kind < kPermissionRowKinds) {
        switch (kind) {
        case 1: return GetSetup() != 0;
        case 2: return GetVideo() != 0;
        case 3: return GetAudio() != 0;
        case 4: return GetPtz() != 0;
        case 5: return GetTalk() != 0;
        case 6: return GetAlarmOut() != 0;
        case 7: return GetPlayback() != 0;
        case 8: return GetBackup() != 0;
        case kPermissionEvents:
            return GetEvtMotion() != 0 || GetEvtAlarmIn() != 0 || GetEvtUser1() != 0 || GetEvtUser2() != 0;
        default: return true;
        }
    }
    if (store == nullptr) {
        // Nothing to ask: a right that cannot be checked is not held.
        return false;
    }
    {
        CScopedLock lock(m_permissionLock);
        RefreshPermissionMap(*store);
        auto rows = m_permissions.find(kind);
        if (rows != m_permissions.end()) {
            auto general = rows->second.find(0);
            // Rows only for single targets leave the right held in general.
            return general == rows->second.end() || general->second->IsGranted(requested);
        }
    }
    if (auto row = GetOwnedRowAs<CTBLPermission>(*this, CTBLPermissionBase::TableName(), kind)) {
        return row->IsGranted(requested);
    }
    return kind == kPermissionSetupFallback ? GetSetup() != 0 : true;
}

bool CTBLUser::IsCameraAllowed(int32_t cameraKey) const
{
    IDataStore* store = BindSettings();
    if (store != nullptr && m_settingManager.GetSupportNewDeviceGroupPermission()) {
        CScopedLock lock(m_permissionLock);
        RefreshDeviceMaps(*store);
        return m_devices.count(cameraKey) != 0;
    }
    return GetCameraNoList().Contains(cameraKey);
}

CNoList CTBLUser::GetCameraNoList() const
{
    CScopedLock lock(m_listLock);
    const std::string text = GetCameraList();
    if (!m_cameraListParsed || text != m_parsedCameraList) {
        m_cameraNumbers.Clear();
        for (int32_t number : ParseKeyList(text)) {
            m_cameraNumbers.Add(number);
        }
        m_parsedCameraList = text;
        m_cameraListParsed = true;
    }
    return m_cameraNumbers;
}

std::vector<int32_t> CTBLUser::ParseKeyList(std::string_view text)
{
    std::vector<int32_t> numbers;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) {
            if (const int32_t number = CColumnValue::ParseInt(piece); number > 0) {
                numbers.push_back(number);
            }
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return numbers;
}

void CTBLUser::ResetCaches()
{
    {
        CScopedLock lock(m_listLock);
        m_cameraNumbers.Clear();
        m_parsedCameraList.clear();
        m_cameraListParsed = false;
    }
    CScopedLock lock(m_permissionLock);
    m_permissionsBuilt = false;
    m_permissions.clear();
    m_devicesBuilt = false;
    m_devices.clear();
    m_deviceGroups.clear();
}

EntityMap CTBLUser::GetUserPermissions() const
{
    return GetChildRows(*this, kUserPermissionsTable, "UserID");
}

EntityMap CTBLUser::GetUserSettings() const
{
    return GetChildRows(*this, CTBLUserSettingBase::TableName(), "UserID");
}

void CTBLUser::RefreshPermissionMap(IDataStore& store) const
{
    const RowCacheStamp stamp = GetRowCacheStamp(*this, store, {kUserPermissionsTable});
    // A version of 0 (a store that counts no changes) cannot tell a change: the map is built at every use.
    if (m_permissionsBuilt && stamp == m_permissionStamp && stamp.versions > 0) {
        return;
    }
    m_permissions.clear();
    for (const auto& [key, row] : GetUserPermissions()) {
        if (auto permission = std::dynamic_pointer_cast<CTBLUserPermission>(row)) {
            m_permissions[permission->GetPermissionID()][permission->GetTargetID()] = permission;
        }
    }
    m_permissionStamp = stamp;
    m_permissionsBuilt = true;
}

void CTBLUser::RefreshDeviceMaps(IDataStore& store) const
{
    const RowCacheStamp stamp = GetRowCacheStamp(*this, store, {kUserPermissionsTable});
    if (m_devicesBuilt && stamp == m_deviceStamp && stamp.versions > 0) {
        return;
    }
    m_devices.clear();
    m_deviceGroups.clear();
    for (const auto& [key, row] : GetUserPermissions()) {
        auto permission = std::dynamic_pointer_cast<CTBLUserPermission>(row);
        if (!permission || !permission->IsGranted("")) {
            continue;
        }
        if (permission->GetPermissionID() == kPermissionDeviceGroup && permission->GetDeviceGroupID() > 0) {
            m_deviceGroups[permission->GetDeviceGroupID()] = key;
        } else if (permission->GetPermissionID() == kPermissionDevice && permission->GetDeviceID() > 0) {
            m_devices[permission->GetDeviceID()] = key;
        }
    }
    m_deviceStamp = stamp;
    m_devicesBuilt = true;
}

template <class Cache>
Cache CTBLUser::CopyPermissionCache(void (CTBLUser::*refresh)(IDataStore&) const, const Cache& cache) const
{
    IDataStore* store = GetOwnerStore(*this);
    CScopedLock lock(m_permissionLock);
    if (store != nullptr) {
        (this->*refresh)(*store);
    }
    return cache;
}

CTBLUser::PermissionMap CTBLUser::GetPermissionMap() const
{
    return CopyPermissionCache(&CTBLUser::RefreshPermissionMap, m_permissions);
}

std::map<int32_t, int32_t> CTBLUser::GetDevicePermissionMap() const
{
    return CopyPermissionCache(&CTBLUser::RefreshDeviceMaps, m_devices);
}

std::map<int32_t, int32_t> CTBLUser::GetDeviceGroupPermissionMap() const
{
    return CopyPermissionCache(&CTBLUser::RefreshDeviceMaps, m_deviceGroups);
}

bool CTBLUser::IsNodeMatched(int32_t /*flags*/, const std::string& term) const
{
    return ContainsFilterText(GetId(), term) || ContainsFilterText(GetUsername(), term);
}
