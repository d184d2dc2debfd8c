#include "local/LocalDatabase.h"

#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "data/IDCreater.h"
#include "entity/KeyValueData.h"

#include <mutex>
#include <sys/stat.h>

namespace {

// The value the default password had before it became a setting; installations that never set it rely on it.
constexpr const char* kLegacyDefaultPassword = "tuvkamqorbexy";

struct DefaultPasswordCache {
    std::mutex lock;
    std::string path;
    std::string password;
    bool loaded = false;
};

DefaultPasswordCache& GetDefaultPasswordCache()
{
    static DefaultPasswordCache cache;
    return cache;
}

std::string ReadDefaultPassword(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return kLegacyDefaultPassword;
    }
    CXmlCfg document;
    if (!document.ToCfgCore(path) || !document.Exists("$DatabaseDefaults$$Password$")) {
        WriteLogLevel(ZEM_LOG_SITE("GetDefaultDatabasePassword"), 1,
                      "ERROR - '%s' holds no DatabaseDefaults/Password; the built-in default is used.\r\n",
                      path.c_str());
        return kLegacyDefaultPassword;
    }
    if ((st.st_mode & 077) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("GetDefaultDatabasePassword"), 1,
                      "ERROR - '%s' is readable by others than its owner.\r\n", path.c_str());
    }
    return document.GetTokenValue("$DatabaseDefaults$$Password$");
}

}  // namespace

std::string GetDatabaseDefaultsPath()
{
    return AppendPath(CPathEnvironments::GetInstance().GetSettingFolder(), "DatabaseDefaults.xml");
}

std::string GetDefaultDatabasePassword()
{
    const std::string path = GetDatabaseDefaultsPath();
    DefaultPasswordCache& cache = GetDefaultPasswordCache();
    std::lock_guard guard(cache.lock);
    if (!cache.loaded || cache.path != path) {
        cache.password = ReadDefaultPassword(path);
        cache.path = path;
        cache.loaded = true;
    }
    return cache.password;
}

CLocalDatabase::CLocalDatabase() : m_entryID(CreateGlobalID("System_Database", false)) {}

CLocalDatabase::CLocalDatabase(const CXmlCfg& document, uint32_t position) : CLocalDatabase()
{
    LoadFromCfg(document, std::string(), position);
}

CLocalDatabase::CLocalDatabase(const CKeyValueData& record) : CLocalDatabase()
{
    SetColumnValues(record);
}

CLocalDatabase::CLocalDatabase(const CLocalDatabase& other)
    : CFileEntity(other),
      m_dbKind(other.m_dbKind),
      m_name(other.m_name),
      m_address(other.m_address),
      m_port(other.m_port),
      m_loginID(other.m_loginID),
      m_password(other.m_password),
      m_xunID(other.m_xunID),
      m_xunPassword(other.m_xunPassword),
      m_entryID(other.m_entryID),
      m_databaseName(other.m_databaseName),
      m_passwordKind(other.m_passwordKind)
{
}

CLocalDatabase& CLocalDatabase::operator=(const CLocalDatabase& other)
{
    if (this != &other) {
        CFileEntity::operator=(other);
        m_dbKind = other.m_dbKind;
        m_name = other.m_name;
        m_address = other.m_address;
        m_port = other.m_port;
        m_loginID = other.m_loginID;
        m_password = other.m_password;
        m_xunID = other.m_xunID;
        m_xunPassword = other.m_xunPassword;
        m_databaseName = other.m_databaseName;
        m_passwordKind = other.m_passwordKind;
    }
    return *this;
}

const std::string& CLocalDatabase::GetTableName() const
{
    static const std::string name = "System_Database";
    return name;
}

const std::vector<std::string>& CLocalDatabase::GetColumnNames()
{
    static const std::vector<std::string> names = {"DBKind",   "Name",   "Address",      "Port",  "ID",
                                                   "Password", "XUN_ID", "XUN_Password", "DBName"};
    return names;
}

std::vector<CColumnValue> CLocalDatabase::GetColumnValues() const
{
    return {
        {"DBKind", m_dbKind, kColumnText},
        {"Name", m_name, kColumnText},
        {"Address", m_address, kColumnText},
        {"Port", CColumnValue::FormatInt(m_port), kColumnInt},
        {"ID", m_loginID, kColumnText},
        {"Password", m_password, kColumnText},
        {"XUN_ID", m_xunID, kColumnText},
        {"XUN_Password", m_xunPassword, kColumnText},
        {"DBName", m_databaseName, kColumnText},
    };
}

void CLocalDatabase::SetColumnValues(const CKeyValueData& record)
{
    // A missing or empty value falls back to the default.
    auto withDefault = [&record](const char* key, std::string& member, const std::string& fallback) {
        const std::string* value = record.FindValue(key);
        member = value != nullptr && !value->empty() ? *value : fallback;
    };
    // A missing value leaves the member alone.
    auto ifPresent = [&record](const char* key, std::string& member) {
        if (const std::string* value = record.FindValue(key)) {
            member = *value;
        }
    };
    withDefault("dbkind", m_dbKind, "MARIADB");
    ifPresent("name", m_name);
    ifPresent("address", m_address);
    if (const std::string* port = record.FindValue("port")) {
        m_port = CColumnValue::ParseInt(*port);
    }
    withDefault("id", m_loginID, "root");
    const std::string* password = record.FindValue("password");
    m_password = password != nullptr && !password->empty() ? *password : GetDefaultDatabasePassword();
    ifPresent("xun_id", m_xunID);
    ifPresent("xun_password", m_xunPassword);
    withDefault("dbname", m_databaseName, "tovarin");
}

bool CLocalDatabase::CopyColumnValues(CDBEntity& target) const
{
    auto* entry = dynamic_cast<CLocalDatabase*>(&target);
    if (entry == nullptr) {
        return false;
    }
    *entry = *this;
    return true;
}

std::string CLocalDatabase::GetDisplayText() const
{
    return FormatText("%s:%d", m_address.c_str(), m_port);
}

std::string CLocalDatabase::GetPlainPassword() const
{
    switch (m_passwordKind) {
    case kPasswordBase64: {
        std::string bytes;
        if (!Base64Decode(m_password, bytes)) {
            return {};
        }
        return bytes.substr(0, bytes.find('\0'));
    }
    case kPasswordCipher:
        return AriaDecryptString(m_password);
    default:
        return m_password;
    }
}
