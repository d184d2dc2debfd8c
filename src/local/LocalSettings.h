#pragma once
// Typed settings by category and key, kept in a small XML file of this computer instead of a settings table:
//
//   <Settings><Setting><Category>3</Category><Name>TargetFolder</Name><Value>/srv/export</Value></Setting>...
//
// Entries are kept and written in ascending category, then ascending key (byte order, case counts). Every
// setter stores the value and, once a file path is known (Load), rewrites the whole file before it returns.
// Any thread may use a store: one re-entrant lock covers the entries, the path, loading and saving, so the
// file always holds a complete state.

#include "core/Lock.h"
#include "data/SettingManager.h"

#include <cstdint>
#include <map>
#include <string>

class CLocalSettings : public ISettingManager {
public:
    CLocalSettings() = default;
    // Saves to the file path when one is set.
    ~CLocalSettings() override;
    CLocalSettings(const CLocalSettings&) = delete;
    CLocalSettings& operator=(const CLocalSettings&) = delete;

    // Replaces the whole content with the file's and remembers the path. A missing file leaves the store
    // empty (the first setter creates it); a file that cannot be read or parsed leaves it empty too and is
    // moved aside (KeepUnreadableFile). Entries without a Name are skipped; a later entry with the same
    // category and name replaces an earlier one.
    void Load(const std::string& path);
    // Writes the content to the file (the remembered path is not changed); false when it cannot be written.
    bool SaveAs(const std::string& path);
    std::string GetFilePath() const;

    // Getters give the default when the value is missing or empty; texts are read as ISettingManager says
    // (leading number, 0 when none).
    bool GetBool(int32_t category, const std::string& key, bool defaultValue) override;
    int32_t GetInt(int32_t category, const std::string& key, int32_t defaultValue) override;
    uint32_t GetUInt(int32_t category, const std::string& key, uint32_t defaultValue) override;
    float GetFloat(int32_t category, const std::string& key, float defaultValue) override;
    std::string GetString(int32_t category, const std::string& key, const std::string& defaultValue) override;
    double GetDouble(int32_t category, const std::string& key, double defaultValue) override;
    // Setters store the value even without a file path, and then return false; with one, they return
    // whether the file was written.
    bool SetBool(int32_t category, const std::string& key, bool value) override;
    bool SetInt(int32_t category, const std::string& key, int32_t value) override;
    bool SetUInt(int32_t category, const std::string& key, uint32_t value) override;
    bool SetFloat(int32_t category, const std::string& key, float value) override;
    bool SetString(int32_t category, const std::string& key, const std::string& value) override;
    bool SetDouble(int32_t category, const std::string& key, double value) override;

private:
    std::string Lookup(int32_t category, const std::string& key);
    bool Store(int32_t category, const std::string& key, const std::string& text);

    mutable CLock m_lock;
    std::map<int32_t, std::map<std::string, std::string>> m_settings;
    std::string m_path;
};

// The per-user store ("UserSettings.xml" in the user's settings folder).
class CLocalUserSettings : public CLocalSettings {
};
