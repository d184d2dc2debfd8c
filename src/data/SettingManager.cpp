#include "data/SettingManager.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "data/IDCreater.h"
#include "entity/ColumnValue.h"
#include "entity/EntityFactory.h"
#include "entity/SettingEntity.h"

#include <utility>

// ---- CSettingManager: typed access

bool CSettingManager::GetBool(int32_t category, const std::string& key, bool defaultValue)
{
    const std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseInt(text) != 0;
}

int32_t CSettingManager::GetInt(int32_t category, const std::string& key, int32_t defaultValue)
{
    const std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseInt(text);
}

uint32_t CSettingManager::GetUInt(int32_t category, const std::string& key, uint32_t defaultValue)
{
    const std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseUInt(text);
}

float CSettingManager::GetFloat(int32_t category, const std::string& key, float defaultValue)
{
    const std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseFloat(text);
}

std::string CSettingManager::GetString(int32_t category, const std::string& key, const std::string& defaultValue)
{
    std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : text;
}

double CSettingManager::GetDouble(int32_t category, const std::string& key, double defaultValue)
{
    const std::string text = GetSettingText(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseDouble(text);
}

bool CSettingManager::SetBool(int32_t category, const std::string& key, bool value)
{
    return SetSetting(category, key, CColumnValue::FormatInt(value ? 1 : 0));
}

bool CSettingManager::SetInt(int32_t category, const std::string& key, int32_t value)
{
    return SetSetting(category, key, CColumnValue::FormatInt(value));
}

bool CSettingManager::SetUInt(int32_t category, const std::string& key, uint32_t value)
{
    return SetSetting(category, key, CColumnValue::FormatUInt(value));
}

bool CSettingManager::SetFloat(int32_t category, const std::string& key, float value)
{
    return SetSetting(category, key, CColumnValue::FormatFloat(value));
}

bool CSettingManager::SetString(int32_t category, const std::string& key, const std::string& value)
{
    return SetSetting(category, key, value);
}

bool CSettingManager::SetDouble(int32_t category, const std::string& key, double value)
{
    return SetSetting(category, key, CColumnValue::FormatDouble(value));
}

// ---- CSettingManager: binding, lookup and writes

CSettingManager::CSettingManager(IDataStore* store)
{
    SetDataStore(store);
}

void CSettingManager::SetDataStore(IDataStore* store)
{
    CScopedLock hold(m_lock);
    m_store = store;
    m_cache.clear();
    m_loadedVersion = 0;
}

IDataStore* CSettingManager::GetDataStore() const
{
    CScopedLock hold(m_lock);
    return m_store;
}

int32_t CSettingManager::GetOwnerFilter() const
{
    CScopedLock hold(m_lock);
    return m_ownerFilter;
}

void CSettingManager::SetOwnerFilter(int32_t owner)
{
    CScopedLock hold(m_lock);
    m_ownerFilter = owner;
}

void CSettingManager::InvalidateSettings()
{
    CScopedLock hold(m_lock);
    m_cache.clear();
    m_loadedVersion = 0;
}

EntityPtr CSettingManager::FindSetting(int32_t category, const std::string& key)
{
    CScopedLock hold(m_lock);
    int32_t version = 0;
    if (m_store != nullptr) {
        // The store loads the table first when it is not cached (never loaded, or unloaded after a change made
        // elsewhere): its version then counts that load, and the manager sees the rows it brought.
        m_store->GetEntityCount(GetTableName());
        version = m_store->GetTableVersion(GetTableName());
    }
    // A store that cannot hold the table (version 0) is asked again on every lookup.
    if (m_loadedVersion == 0 || m_loadedVersion < version) {
        LoadSettings();
        m_loadedVersion = version;
    }
    auto rows = m_cache.find(category);
    if (rows == m_cache.end()) {
        return nullptr;
    }
    for (const auto& [rowKey, row] : rows->second) {
        auto* setting = GetEntityInterface<ISettingEntity>(*row);
        if (setting != nullptr && EqualsNoCase(setting->GetSettingKey(), key)) {
            return row;
        }
    }
    return nullptr;
}

std::string CSettingManager::GetSettingText(int32_t category, const std::string& key)
{
    EntityPtr row = FindSetting(category, key);
    if (!row) {
        return {};
    }
    auto* setting = GetEntityInterface<ISettingEntity>(*row);
    return setting != nullptr ? setting->GetSettingValue() : std::string();
}

bool CSettingManager::SetSetting(int32_t category, const std::string& key, const std::string& value)
{
    CScopedLock hold(m_lock);
    if (m_store == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CSettingManager::SetSetting"), 1,
                      "ERROR - Can't write '%s' setting without a data store.\r\n", key.c_str());
        return false;
    }
    if (!HasOwnerForWrite()) {
        WriteLogLevel(ZEM_LOG_SITE("CSettingManager::SetSetting"), 1,
                      "ERROR - Can't write '%s' setting without an owner.\r\n", key.c_str());
        return false;
    }
    EntityPtr row = FindSetting(category, key);
    return row ? WriteFoundSetting(row, key, value) : WriteNewSetting(category, key, value);
}

bool CSettingManager::WriteFoundSetting(const EntityPtr& row, const std::string& key, const std::string& value)
{
    // The store takes a changed copy; the manager's row changes only once the store has accepted it.
    EntityPtr changed = row->Clone();
    auto* setting = changed ? GetEntityInterface<ISettingEntity>(*changed) : nullptr;
    if (setting == nullptr) {
        return false;
    }
    setting->SetSettingValue(value);
    if (!m_store->UpdateEntity(*changed, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CSettingManager::SetSetting"), 1,
                      "ERROR - Error raised when update '%s' setting.\r\n", key.c_str());
        return false;
    }
    // The store's table version has grown, so the next lookup reloads anyway; until then this row answers.
    if (auto* cached = GetEntityInterface<ISettingEntity>(*row)) {
        cached->SetSettingValue(value);
    }
    return true;
}

bool CSettingManager::WriteNewSetting(int32_t category, const std::string& key, const std::string& value)
{
    EntityPtr row = CreateSettingEntity();
    auto* setting = row ? GetEntityInterface<ISettingEntity>(*row) : nullptr;
    if (setting == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CSettingManager::SetSetting"), 1,
                      "ERROR - Can't create a '%s' row for '%s' setting.\r\n", GetTableName().c_str(), key.c_str());
        return false;
    }
    setting->SetCategory(category);
    setting->SetSettingKey(key);
    setting->SetSettingValue(value);
    if (!m_store->AddEntity(*row, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CSettingManager::SetSetting"), 1, "ERROR - Error raised when add '%s' setting.\r\n",
                      key.c_str());
        return false;
    }
    // The store keeps a clone and its table version has grown: the next lookup reloads and finds it.
    return true;
}

void CSettingManager::LoadSettings()
{
    FillCache(m_store != nullptr ? m_store->GetEntityList(GetTableName()) : EntityMap());
}

EntityPtr CSettingManager::CreateSettingEntity()
{
    return CreateEntity(GetTableName());
}

void CSettingManager::FillCache(const EntityMap& rows)
{
    CScopedLock hold(m_lock);
    m_cache.clear();
    for (const auto& [rowKey, row] : rows) {
        if (!row) {
            continue;
        }
        auto* setting = GetEntityInterface<ISettingEntity>(*row);
        if (setting == nullptr || (m_ownerFilter != 0 && setting->GetOwnerID() != m_ownerFilter)) {
            continue;
        }
        if (EntityPtr clone = row->Clone()) {
            m_cache[setting->GetCategory()][rowKey] = std::move(clone);
        }
    }
}

// ---- COwnedSettingManager

COwnedSettingManager::COwnedSettingManager(std::string table, std::string ownerColumn, std::string ownerTable,
                                           bool temporaryKeys)
    : m_table(std::move(table)),
      m_ownerColumn(std::move(ownerColumn)),
      m_ownerTable(std::move(ownerTable)),
      m_temporaryKeys(temporaryKeys)
{
}

int32_t COwnedSettingManager::GetOwnerKey() const
{
    return m_ownerKey.load();
}

void COwnedSettingManager::SetOwnerKey(int32_t key)
{
    if (m_ownerKey.exchange(key) != key) {
        InvalidateSettings();
    }
}

void COwnedSettingManager::Bind(IDataStore* store, int32_t ownerKey)
{
    if (GetDataStore() != store) {
        SetDataStore(store);
    }
    SetOwnerKey(ownerKey);
}

bool COwnedSettingManager::HasOwnerForWrite() const
{
    return m_ownerKey.load() > 0;
}

void COwnedSettingManager::LoadSettings()
{
    const int32_t owner = m_ownerKey.load();
    IDataStore* store = Store();
    EntityMap rows;
    if (owner > 0 && store != nullptr) {
        // Any class registered under the owner table will do: the rows are found by the owner's table and key.
        EntityPtr owningRow = store->GetEntity(m_ownerTable, owner);
        if (owningRow && owningRow->GetTableName() == m_ownerTable) {
            if (auto* owningStore = owningRow->GetOwnerAs<IDataStore>()) {
                rows = owningStore->GetRelatedEntities(owningRow->GetTableName(), owningRow->GetKey(), m_table,
                                                       m_ownerColumn);
            }
        }
    }
    FillCache(rows);
}

EntityPtr COwnedSettingManager::CreateSettingEntity()
{
    EntityPtr row = CSettingManager::CreateSettingEntity();
    auto* setting = row ? GetEntityInterface<ISettingEntity>(*row) : nullptr;
    if (setting == nullptr) {
        return nullptr;
    }
    // Without a store the question does not arise: the row gets no temporary key.
    IDataStore* store = Store();
    if (m_temporaryKeys && store != nullptr && store->IsLocalOnly()) {
        row->SetKey(CreateGlobalID(m_table, true));
    }
    setting->SetOwnerID(m_ownerKey.load());
    return row;
}

CDeviceSettingManager::CDeviceSettingManager()
    : COwnedSettingManager("TBL_DeviceSettings", "DeviceID", "TBL_Camera", true)
{
}

CServerSettingManager::CServerSettingManager()
    : COwnedSettingManager("TBL_ServerSettings", "ServerID", "TBL_Xun", true)
{
}

CUserSettingManager::CUserSettingManager() : COwnedSettingManager("TBL_UserSettings", "UserID", "TBL_User", true)
{
}

CQelSettingManager::CQelSettingManager() : COwnedSettingManager("TBL_QelSettings", "QelID", "TBL_Qel", false)
{
}
