#pragma once
// One database the client can connect to (an entry of the "System_Database" list the management server hands
// out): server kind, address and port, account, schema, and the account of its recording server.
//
// In a document the entry is the element "Database" with the children DBKind, Name, Address, Port, ID,
// Password, XUN_ID, XUN_Password and DBName. When a document leaves DBKind, ID, Password or DBName empty or
// out, loading substitutes "MARIADB", "root", the default password and "tovarin". The default password is a
// setting of the installation: the element "Password" of "<Setting>/DatabaseDefaults.xml"; without that file
// (or element) it keeps its long-standing value, so existing installations open as before.

#include "local/FileEntity.h"

#include <cstdint>
#include <string>
#include <vector>

class CXmlCfg;
class CKeyValueData;

class CLocalDatabase : public CFileEntity {
public:
    // How Password is stored.
    static constexpr int32_t kPasswordPlain = 0;
    static constexpr int32_t kPasswordBase64 = 1;
    static constexpr int32_t kPasswordCipher = 2;  // the installation's string cipher, Base64 form

    // Address "127.0.0.1", port 3306, password kind 0, other texts empty, and a new EntryID from the
    // process-wide ID creator ("System_Database").
    CLocalDatabase();
    // An entry at repeat `position` of "$System_Database$$Database$" in the document: the defaults above, then
    // LoadFromCfg with an empty group path.
    CLocalDatabase(const CXmlCfg& document, uint32_t position);
    // The defaults above, then SetColumnValues of the record.
    explicit CLocalDatabase(const CKeyValueData& record);
    // Copies every member, EntryID and PasswordKind included.
    CLocalDatabase(const CLocalDatabase& other);
    // Copies every member except EntryID.
    CLocalDatabase& operator=(const CLocalDatabase& other);
    ~CLocalDatabase() override = default;

    // ---- Entity answers
    const std::string& GetTableName() const override;
    std::string GetName() const override { return "Database"; }
    std::string GetDocumentName() const override { return "System_Database"; }
    int32_t GetKey() const override { return m_entryID; }
    void SetKey(int32_t key) override { m_entryID = key; }
    std::vector<CColumnValue> GetColumnValues() const override;
    // Each member straight from the record, without notification; see the header comment for the defaults.
    // "name", "address", "port", "xun_id" and "xun_password" that are absent leave their member unchanged.
    void SetColumnValues(const CKeyValueData& record) override;
    bool CopyColumnValues(CDBEntity& target) const override;
    // "%s:%d" of address and port.
    std::string GetDisplayText() const override;

    // The column names in column order (as GetColumnValues lists them).
    static const std::vector<std::string>& GetColumnNames();

    // The password in plain text by PasswordKind: 1 Base64-decoded up to the first zero byte ("" for text that
    // is not Base64), 2 deciphered with the string cipher, otherwise as stored. Password is not changed.
    std::string GetPlainPassword() const;

    // Getters return copies; setters notify listeners under the names DBKind, Name, Address, Port, LoginID,
    // Password, XunID, XunPassword and DatabaseName when the value changes.
    std::string GetDBKind() const { return m_dbKind; }
    void SetDBKind(const std::string& value) { SetPropertyString("DBKind", m_dbKind, value); }
    // The member Name (GetName is the element name).
    std::string GetEntryName() const { return m_name; }
    void SetEntryName(const std::string& value) { SetPropertyString("Name", m_name, value); }
    std::string GetAddress() const { return m_address; }
    void SetAddress(const std::string& value) { SetPropertyString("Address", m_address, value); }
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t value) { SetProperty("Port", m_port, value); }
    std::string GetLoginID() const { return m_loginID; }
    void SetLoginID(const std::string& value) { SetPropertyString("LoginID", m_loginID, value); }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string& value) { SetPropertyString("Password", m_password, value); }
    std::string GetXunID() const { return m_xunID; }
    void SetXunID(const std::string& value) { SetPropertyString("XunID", m_xunID, value); }
    std::string GetXunPassword() const { return m_xunPassword; }
    void SetXunPassword(const std::string& value) { SetPropertyString("XunPassword", m_xunPassword, value); }
    std::string GetDatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const std::string& value) { SetPropertyString("DatabaseName", m_databaseName, value); }

    int32_t GetEntryID() const { return m_entryID; }
    int32_t GetPasswordKind() const { return m_passwordKind; }
    void SetPasswordKind(int32_t kind) { m_passwordKind = kind; }

private:
    std::string m_dbKind;
    std::string m_name;
    std::string m_address = "127.0.0.1";
    int32_t m_port = 3306;
    std::string m_loginID;
    std::string m_password;
    std::string m_xunID;
    std::string m_xunPassword;
    int32_t m_entryID;
    std::string m_databaseName;
    int32_t m_passwordKind = kPasswordPlain;
};

// The password an entry takes when its document leaves it empty: the setting described above, read once per
// Setting folder. A file readable by others than its owner is used all the same, with a log line.
std::string GetDefaultDatabasePassword();
// "<Setting>/DatabaseDefaults.xml".
std::string GetDatabaseDefaultsPath();
