#include "local/LocalSettings.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "entity/KeyPath.h"
#include "local/LocalFile.h"

#include <sys/stat.h>

CLocalSettings::~CLocalSettings()
{
    CScopedLock guard(m_lock);
    if (!m_path.empty()) {
        SaveAs(m_path);
    }
}

void CLocalSettings::Load(const std::string& path)
{
    CScopedLock guard(m_lock);
    m_settings.clear();
    m_path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return;
    }
    CXmlCfg document;
    SmallFileRead read = SmallFileRead::Missing;
    if (!document.ToCfgCore(path, {"Setting"}, &read)) {
        if (read == SmallFileRead::Read) {
            KeepUnreadableFile(path);  // read, but not XML
        } else {
            m_path.clear();  // could not be read: left as it is, and never written over
        }
        return;
    }
    const int count = document.GetItemCount("$Settings$$Setting$");
    for (int n = 1; n <= count; ++n) {
        const std::string entry = FormatText("$Settings$$Setting%%%d$", n);
        const std::string& name = document.GetValue(entry + "$Name$");
        if (name.empty()) {
            continue;
        }
        const int32_t category = CColumnValue::ParseInt(document.GetValue(entry + "$Category$"));
        m_settings[category][name] = document.GetValue(entry + "$Value$");
    }
}

bool CLocalSettings::SaveAs(const std::string& path)
{
    CScopedLock guard(m_lock);
    CXmlCfg document;
    const std::string root = MakeKeyPath("Settings");
    document.Add(root, "");
    int n = 0;
    for (const auto& [category, entries] : m_settings) {
        for (const auto& [key, value] : entries) {
            const std::string entry = AppendKeyPath(root, MakeIndexedKeyPath("Setting", ++n));
            document.Add(entry, "");
            document.Add(entry + "$Category$", CColumnValue::FormatInt(category));
            document.Add(entry + "$Name$", key);
            document.Add(entry + "$Value$", value);
        }
    }
    return WriteCfgFile(document, path);
}

std::string CLocalSettings::GetFilePath() const
{
    CScopedLock guard(m_lock);
    return m_path;
}

std::string CLocalSettings::Lookup(int32_t category, const std::string& key)
{
    CScopedLock guard(m_lock);
    auto found = m_settings.find(category);
    if (found == m_settings.end()) {
        return {};
    }
    auto entry = found->second.find(key);
    return entry == found->second.end() ? std::string() : entry->second;
}

bool CLocalSettings::Store(int32_t category, const std::string& key, const std::string& text)
{
    CScopedLock guard(m_lock);
    m_settings[category][key] = text;
    return !m_path.empty() && SaveAs(m_path);
}

bool CLocalSettings::GetBool(int32_t category, const std::string& key, bool defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseInt(text) != 0;
}

int32_t CLocalSettings::GetInt(int32_t category, const std::string& key, int32_t defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseInt(text);
}

uint32_t CLocalSettings::GetUInt(int32_t category, const std::string& key, uint32_t defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseUInt(text);
}

float CLocalSettings::GetFloat(int32_t category, const std::string& key, float defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseFloat(text);
}

std::string CLocalSettings::GetString(int32_t category, const std::string& key, const std::string& defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : text;
}

double CLocalSettings::GetDouble(int32_t category, const std::string& key, double defaultValue)
{
    std::string text = Lookup(category, key);
    return text.empty() ? defaultValue : CColumnValue::ParseDouble(text);
}

bool CLocalSettings::SetBool(int32_t category, const std::string& key, bool value)
{
    return Store(category, key, value ? "1" : "0");
}

bool CLocalSettings::SetInt(int32_t category, const std::string& key, int32_t value)
{
    return Store(category, key, CColumnValue::FormatInt(value));
}

bool CLocalSettings::SetUInt(int32_t category, const std::string& key, uint32_t value)
{
    return Store(category, key, CColumnValue::FormatUInt(value));
}

bool CLocalSettings::SetFloat(int32_t category, const std::string& key, float value)
{
    return Store(category, key, CColumnValue::FormatFloat(value));
}

bool CLocalSettings::SetString(int32_t category, const std::string& key, const std::string& value)
{
    return Store(category, key, value);
}

bool CLocalSettings::SetDouble(int32_t category, const std::string& key, double value)
{
    return Store(category, key, CColumnValue::FormatDouble(value));
}
