#include "local/LocalDatabase.h"

#include "data/DBConnectionInfo.h"

#include "LocalTestSupport.h"
#include "core/Base64.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "core/XmlCfg.h"
#include "entity/KeyValueData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

CLocalDatabase EntryFrom(const std::string& databaseXml)
{
    CXmlCfg document;
    EXPECT_TRUE(document.ToCfg("<System_Database>" + databaseXml + "</System_Database>", {"Database"}));
    return CLocalDatabase(document, 1);
}

}  // namespace

// Points the installation at a program in a folder of the test's own (its Setting folder holds the cipher key
// and the database defaults).
class LocalDatabaseSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPathEnvironments::GetInstance().Init(m_dir.Path() + "/zem");
        ASSERT_TRUE(CreateDirectoryRecursive(SettingFolder()));
    }
    std::string SettingFolder() const { return m_dir.Path() + "/Setting"; }

private:
    zemtest::TempDir m_dir;
};

TEST_F(LocalDatabaseSetting, EmptyOrMissingAccountValuesTakeTheDefaults)
{
    for (const std::string& xml : {std::string("<Database></Database>"),
                                   std::string("<Database><DBKind/><ID/><Password></Password><DBName/></Database>")}) {
        SCOPED_TRACE(xml);
        CLocalDatabase entry = EntryFrom(xml);
        EXPECT_EQ(entry.GetDBKind(), "MARIADB");
        EXPECT_EQ(entry.GetLoginID(), "root");
        EXPECT_EQ(entry.GetPassword(), "tuvkamqorbexy");
        EXPECT_EQ(entry.GetDatabaseName(), "tovarin");
        // Name, address, port and the recording server's account stay as constructed.
        EXPECT_EQ(entry.GetEntryName(), "");
        EXPECT_EQ(entry.GetAddress(), "127.0.0.1");
        EXPECT_EQ(entry.GetPort(), 3306);
        EXPECT_EQ(entry.GetXunID(), "");
        EXPECT_EQ(entry.GetDisplayText(), "127.0.0.1:3306");
    }
}

TEST_F(LocalDatabaseSetting, TheDefaultPasswordIsASettingOfTheInstallation)
{
    const std::string path = SettingFolder() + "/DatabaseDefaults.xml";
    EXPECT_EQ(GetDatabaseDefaultsPath(), path);
    localtest::WriteText(path, "<DatabaseDefaults><Password>site-secret</Password></DatabaseDefaults>");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(EntryFrom("<Database/>").GetPassword(), "site-secret");
    // A stored password is never replaced.
    EXPECT_EQ(EntryFrom("<Database><Password>own</Password></Database>").GetPassword(), "own");
}

TEST_F(LocalDatabaseSetting, PresentValuesAreTakenAsTheyStand)
{
    CLocalDatabase entry = EntryFrom(
        "<Database><DBKind>SQLITE</DBKind><Name>main</Name><Address/><Port/><ID>zem</ID><Password>pw</Password>"
        "<XUN_ID>x</XUN_ID><XUN_Password>xp</XUN_Password><DBName>cfg</DBName></Database>");
    EXPECT_EQ(entry.GetDBKind(), "SQLITE");
    EXPECT_EQ(entry.GetEntryName(), "main");
    EXPECT_EQ(entry.GetAddress(), "");
    // A present but empty port is 0, not 3306.
    EXPECT_EQ(entry.GetPort(), 0);
    EXPECT_EQ(entry.GetLoginID(), "zem");
    EXPECT_EQ(entry.GetXunPassword(), "xp");
    EXPECT_EQ(entry.GetDatabaseName(), "cfg");
    EXPECT_EQ(EntryFrom("<Database><Port>3307abc</Port></Database>").GetPort(), 3307);
    EXPECT_EQ(EntryFrom("<Database><Port>abc</Port></Database>").GetPort(), 0);
}

TEST_F(LocalDatabaseSetting, PlainPasswordByKind)
{
    CLocalDatabase entry;
    entry.SetPassword(Base64Encode(std::string("secret\0tail", 11)));
    EXPECT_EQ(entry.GetPlainPassword(), entry.GetPassword());
    entry.SetPasswordKind(CLocalDatabase::kPasswordBase64);
    EXPECT_EQ(entry.GetPlainPassword(), "secret");
    entry.SetPassword("not base64 !");
    EXPECT_EQ(entry.GetPlainPassword(), "");

    entry.SetPassword(AriaEncryptString("cipher-pw"));
    entry.SetPasswordKind(CLocalDatabase::kPasswordCipher);
    EXPECT_EQ(entry.GetPlainPassword(), "cipher-pw");
    EXPECT_NE(entry.GetPassword(), "cipher-pw");
}

TEST_F(LocalDatabaseSetting, WrittenAndReadBackTheBase64TextStays)
{
    CLocalDatabase entry;
    entry.SetPassword(Base64Encode(std::string("pw")));
    entry.SetPasswordKind(CLocalDatabase::kPasswordBase64);
    CXmlCfg document;
    entry.SaveToCfg(document, "", 1);
    CXmlCfg parsed;
    ASSERT_TRUE(parsed.ToCfg(document.BuildXmlText(), {"Database"}));
    CLocalDatabase back(parsed, 1);
    EXPECT_EQ(back.GetPassword(), entry.GetPassword());
    EXPECT_EQ(back.GetPasswordKind(), CLocalDatabase::kPasswordPlain);
    EXPECT_EQ(back.GetPlainPassword(), entry.GetPassword());
}

TEST(LocalDatabase, CopyKeepsTheSourceIdentifierAndAssignmentTheTargets)
{
    CLocalDatabase a;
    CLocalDatabase b;
    EXPECT_NE(a.GetEntryID(), b.GetEntryID());
    a.SetAddress("10.0.0.1");
    a.SetPasswordKind(CLocalDatabase::kPasswordCipher);
    const int32_t targetID = b.GetEntryID();
    b = a;
    EXPECT_EQ(b.GetEntryID(), targetID);
    EXPECT_EQ(b.GetAddress(), "10.0.0.1");
    EXPECT_EQ(b.GetPasswordKind(), CLocalDatabase::kPasswordCipher);
    CLocalDatabase c(a);
    EXPECT_EQ(c.GetEntryID(), a.GetEntryID());
    CLocalDatabase d;
    ASSERT_TRUE(a.CopyColumnValues(d));
    EXPECT_NE(d.GetEntryID(), a.GetEntryID());
    EXPECT_EQ(d.GetAddress(), "10.0.0.1");
}

TEST(LocalDatabase, SettersRecordChanges)
{
    CLocalDatabase entry;
    entry.SetPort(3306);
    EXPECT_FALSE(entry.IsModified());
    entry.SetPort(3307);
    entry.SetLoginID("zem");
    EXPECT_TRUE(entry.IsColumnModified("Port"));
    EXPECT_EQ(entry.GetOriginalValue("Port"), "3306");
    EXPECT_TRUE(entry.IsColumnModified("LoginID"));
}

// A live connection's settings copied into an entry, each through its setter and in the connection's order.
TEST(LocalDatabase, FilledFromAConnection)
{
    const CDBConnectionInfo connection("sqlite", "/var/zem", 3310, "zem.db", "operator", "secret");
    CLocalDatabase entry;
    entry.SetPasswordKind(CLocalDatabase::kPasswordCipher);
    std::vector<std::string> told;
    entry.AddListenerByCallback(
        [](INotifyPropertyChanged*, const std::string& name, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        },
        &told);
    EXPECT_EQ(&connection.GetLocalDatabase(entry), &entry);
    EXPECT_EQ(told, (std::vector<std::string>{"DBKind", "DatabaseName", "Address", "Port", "LoginID", "Password"}));
    EXPECT_EQ(entry.GetDBKind(), "sqlite");
    EXPECT_EQ(entry.GetDatabaseName(), "zem.db");
    EXPECT_EQ(entry.GetAddress(), "/var/zem");
    EXPECT_EQ(entry.GetPort(), 3310);
    EXPECT_EQ(entry.GetLoginID(), "operator");
    EXPECT_EQ(entry.GetPassword(), "secret");
    EXPECT_EQ(entry.GetPasswordKind(), CLocalDatabase::kPasswordCipher);
}
