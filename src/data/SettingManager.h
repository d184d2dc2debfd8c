#pragma once
// Typed settings over the settings tables of the configuration database.
//
// A settings row holds a category number, a key name and the value as text (read and written through the
// row's ISettingEntity part). ISettingManager gets and sets values of a type by category and key; the texts are
// "%d" for flags and signed integers, "%u" for unsigned, "%g" for float and "%.18g" for double, and keys match
// without regard to case. CSettingManager implements it over a cached data store: it keeps clones of the rows
// it serves by category and row key, and reloads them whenever the store's version of the settings table has
// grown since its last load (a change through the store, by this manager or anybody else, or a reload of the
// table; a table the store dropped is loaded again by the next lookup). The subclasses say which table and
// which rows:
//   CSystemSettingManager (SystemSettingManager.h)  every row of "TBL_SystemSettings";
//   CDeviceSettingManager   "TBL_DeviceSettings" rows of one camera ("TBL_Camera", DeviceID);
//   CServerSettingManager   "TBL_ServerSettings" rows of one recording server ("TBL_Xun", ServerID);
//   CUserSettingManager     "TBL_UserSettings" rows of one user ("TBL_User", UserID);
//   CQelSettingManager      "TBL_QelSettings" rows of one analytics server ("TBL_Qel", QelID).
// The owning entity of a per-owner manager binds it (SetDataStore with its own store, SetOwnerKey with its own
// key) when it hands the manager out. A write needs a store, and a per-owner manager an owner key: without
// them it fails and stores nothing. A write the store refuses leaves the manager's rows as they were.
//
// Lock order: the manager's lock, then the store's locks (the store is called with the manager's lock held).

#include "core/Lock.h"
#include "entity/EntityTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class IDataStore;

class ISettingManager {
public:
    virtual ~ISettingManager() = default;

    // Each getter returns the default when the setting is missing or its text is empty. Texts are read with the
    // C library's decimal conversions: leading blanks skipped, reading stops at the first character that does
    // not fit, no digits give 0.
    // A flag: the text read as a 32-bit integer, not 0 is true (a word such as "true" reads as false).
    virtual bool GetBool(int32_t category, const std::string& key, bool defaultValue) = 0;
    virtual int32_t GetInt(int32_t category, const std::string& key, int32_t defaultValue) = 0;
    // The low 32 bits of the text read as a 64-bit integer: "-1" gives 4294967295.
    virtual uint32_t GetUInt(int32_t category, const std::string& key, uint32_t defaultValue) = 0;
    virtual float GetFloat(int32_t category, const std::string& key, float defaultValue) = 0;
    virtual std::string GetString(int32_t category, const std::string& key, const std::string& defaultValue) = 0;
    virtual double GetDouble(int32_t category, const std::string& key, double defaultValue) = 0;

    // Each setter writes the value as text; true when it was stored.
    virtual bool SetBool(int32_t category, const std::string& key, bool value) = 0;            // "%d": 1 or 0
    virtual bool SetInt(int32_t category, const std::string& key, int32_t value) = 0;          // "%d"
    virtual bool SetUInt(int32_t category, const std::string& key, uint32_t value) = 0;        // "%u"
    virtual bool SetFloat(int32_t category, const std::string& key, float value) = 0;          // "%g"
    virtual bool SetString(int32_t category, const std::string& key, const std::string& value) = 0;
    virtual bool SetDouble(int32_t category, const std::string& key, double value) = 0;        // "%.18g"
};

class CSettingManager : public ISettingManager {
public:
    CSettingManager() = default;
    // Bound to the store at once (SetDataStore).
    explicit CSettingManager(IDataStore* store);
    ~CSettingManager() override = default;
    CSettingManager(const CSettingManager&) = delete;
    CSettingManager& operator=(const CSettingManager&) = delete;

    // ---- ISettingManager
    bool GetBool(int32_t category, const std::string& key, bool defaultValue) override;
    int32_t GetInt(int32_t category, const std::string& key, int32_t defaultValue) override;
    uint32_t GetUInt(int32_t category, const std::string& key, uint32_t defaultValue) override;
    float GetFloat(int32_t category, const std::string& key, float defaultValue) override;
    std::string GetString(int32_t category, const std::string& key, const std::string& defaultValue) override;
    double GetDouble(int32_t category, const std::string& key, double defaultValue) override;
    bool SetBool(int32_t category, const std::string& key, bool value) override;
    bool SetInt(int32_t category, const std::string& key, int32_t value) override;
    bool SetUInt(int32_t category, const std::string& key, uint32_t value) override;
    bool SetFloat(int32_t category, const std::string& key, float value) override;
    bool SetString(int32_t category, const std::string& key, const std::string& value) override;
    bool SetDouble(int32_t category, const std::string& key, double value) override;

    // Binds the manager to the store the rows come from and go to (not owned; none unbinds). The manager's rows
    // are dropped: the next lookup loads from the new store.
    void SetDataStore(IDataStore* store);
    IDataStore* GetDataStore() const;

    // When not 0, only rows whose owner is this key are kept (0 after construction).
    int32_t GetOwnerFilter() const;
    void SetOwnerFilter(int32_t owner);

    // The settings table of the class.
    virtual const std::string& GetTableName() const = 0;

    // The manager's row of the category whose key equals `key` without regard to case (the lowest row key when
    // several do); none when there is none. Reloads first when the store's table changed since the last load.
    // The row is the manager's own copy, not the store's.
    EntityPtr FindSetting(int32_t category, const std::string& key);
    // The row's value text; empty when there is no row.
    std::string GetSettingText(int32_t category, const std::string& key);
    // Writes the value text: into the row of the category and key through the store's UpdateEntity, or as a new
    // row through its AddEntity. False, with a log line and nothing stored, without a store, without an owner
    // (per-owner managers) or when the store refuses the write.
    bool SetSetting(int32_t category, const std::string& key, const std::string& value);

protected:
    // Replaces the manager's rows with the rows it serves (FillCache). The base takes every cached row of the
    // settings table from the store (loading the table into the store when needed); without a store, none.
    virtual void LoadSettings();
    // A new row of the settings table, all columns at their defaults; none when no class is registered for it.
    virtual EntityPtr CreateSettingEntity();
    // Whether a write has a row owner to write for (the system table needs none).
    virtual bool HasOwnerForWrite() const { return true; }

    // Drops the manager's rows: the next lookup loads.
    void InvalidateSettings();
    // Fills the manager's rows from `rows` (by row key): a clone of every settings row that passes the owner
    // filter, under [category][row key].
    void FillCache(const EntityMap& rows);
    // The bound store; call with the manager's lock held (every virtual above is).
    IDataStore* Store() const { return m_store; }

private:
    bool WriteNewSetting(int32_t category, const std::string& key, const std::string& value);
    bool WriteFoundSetting(const EntityPtr& row, const std::string& key, const std::string& value);

    // Guards everything below. Re-entrant: SetSetting looks up under it.
    mutable CLock m_lock;
    IDataStore* m_store = nullptr;
    int32_t m_ownerFilter = 0;
    // category -> row key -> the manager's clone of the row.
    std::map<int32_t, std::map<int32_t, EntityPtr>> m_cache;
    // The store's version of the settings table at the last load; 0 before the first (and after SetDataStore).
    int32_t m_loadedVersion = 0;
};

// A manager of the settings rows of one owning row (camera, recording server, user, analytics server).
class COwnedSettingManager : public CSettingManager {
public:
    // The key of the owning row; 0 (no owner) after construction. The owning entity sets it when it hands the
    // manager out; a changed key makes the next lookup load the new owner's rows.
    int32_t GetOwnerKey() const;
    void SetOwnerKey(int32_t key);
    // What the owning entity does when it hands the manager out: binds it to the entity's store (only when that
    // differs from the bound one, so the manager keeps its rows) and sets the owner key to the entity's key.
    void Bind(IDataStore* store, int32_t ownerKey);

    const std::string& GetTableName() const override { return m_table; }
    const std::string& GetOwnerColumn() const { return m_ownerColumn; }
    const std::string& GetOwnerTable() const { return m_ownerTable; }

protected:
    // `temporaryKeys`: in a local-only store, new rows get a temporary (negative) key from the process-wide ID
    // creator under the table's name.
    COwnedSettingManager(std::string table, std::string ownerColumn, std::string ownerTable, bool temporaryKeys);

    // The store's row of the owner table with the owner key, and through that row's own store its related rows
    // of the settings table by the owner column. Nothing for an owner key below 1, without a store, or when the
    // row is missing or is not a row of the owner table.
    void LoadSettings() override;
    // A new row with the owner column set to the owner key (and a temporary key, see above).
    EntityPtr CreateSettingEntity() override;
    bool HasOwnerForWrite() const override;

private:
    const std::string m_table;
    const std::string m_ownerColumn;
    const std::string m_ownerTable;
    const bool m_temporaryKeys;
    std::atomic<int32_t> m_ownerKey{0};
};

// "TBL_DeviceSettings" rows of one camera ("TBL_Camera" key in DeviceID).
class CDeviceSettingManager : public COwnedSettingManager {
public:
    CDeviceSettingManager();
};

// "TBL_ServerSettings" rows of one recording server ("TBL_Xun" key in ServerID).
class CServerSettingManager : public COwnedSettingManager {
public:
    CServerSettingManager();
};

// "TBL_UserSettings" rows of one user ("TBL_User" key in UserID).
class CUserSettingManager : public COwnedSettingManager {
public:
    CUserSettingManager();
};

// "TBL_QelSettings" rows of one analytics server ("TBL_Qel" key in QelID). New rows never get temporary keys.
class CQelSettingManager : public COwnedSettingManager {
public:
    CQelSettingManager();
};
