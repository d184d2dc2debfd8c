// The system setting manager over "TBL_SystemSettings" in the test MariaDB server: every typed value written
// and read back in its text form, readings of stored texts, keys without regard to case, changes made through
// other managers and stores, refused writes, and the named settings with their categories and defaults.
#include "TablesTestSupport.h"

#include "data/DataStore.h"
#include "data/SystemSettingManager.h"
#include "entity/SettingEntity.h"
#include "tables/accounts/TBLSystemSetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using tablestest::Backend;

namespace {

// A row inserted behind the store's back.
bool SystemSettingsSeed(tablestest::TablesDatabase& db, int32_t key, int32_t category, const std::string& name,
                        const std::string& value)
{
    return db.Insert("TBL_SystemSettings", {{"SystemSettingID", std::to_string(key)},
                                            {"Category", std::to_string(category)},
                                            {"Key", name},
                                            {"Setting", value}});
}

std::string SystemSettingsStored(tablestest::TablesDatabase& db, const std::string& name)
{
    return db.QueryText("SELECT Setting FROM TBL_SystemSettings WHERE `Key` = " + db.Adapter().QuoteLiteral(name));
}

// A stand-in for the client's own store: it names itself so and keeps the permission flag.
class SystemSettingsClientStore : public CDataStore, public IDeviceGroupPermissionFlag {
public:
    std::string GetTypeName() override { return "ClientDataStore"; }
    bool GetSupportNewDeviceGroupPermission() override { return true; }
};

}  // namespace

class SystemSettingBackends : public ::testing::TestWithParam<Backend> {};

TEST_P(SystemSettingBackends, EveryTypedValueRoundTripsThroughTheDatabase)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CSystemSettingManager manager(&db.Store());
    EXPECT_EQ(manager.GetTableName(), "TBL_SystemSettings");

    ASSERT_TRUE(manager.SetBool(3, "FlagOn", true));
    ASSERT_TRUE(manager.SetBool(3, "FlagOff", false));
    ASSERT_TRUE(manager.SetInt(3, "Int", -5));
    ASSERT_TRUE(manager.SetUInt(3, "UInt", 4294967295u));
    ASSERT_TRUE(manager.SetFloat(3, "Float", 0.5f));
    ASSERT_TRUE(manager.SetFloat(3, "FloatThird", 1.0f / 3.0f));
    ASSERT_TRUE(manager.SetDouble(3, "Double", 0.1));
    ASSERT_TRUE(manager.SetString(3, "String", "카메라 'north' \\ gate"));
    // The texts as stored.
    EXPECT_EQ(SystemSettingsStored(db, "FlagOn"), "1");
    EXPECT_EQ(SystemSettingsStored(db, "FlagOff"), "0");
    EXPECT_EQ(SystemSettingsStored(db, "Int"), "-5");
    EXPECT_EQ(SystemSettingsStored(db, "UInt"), "4294967295");
    EXPECT_EQ(SystemSettingsStored(db, "Float"), "0.5");
    EXPECT_EQ(SystemSettingsStored(db, "FloatThird"), "0.333333");
    EXPECT_EQ(SystemSettingsStored(db, "Double"), "0.100000000000000006");
    EXPECT_EQ(SystemSettingsStored(db, "String"), "카메라 'north' \\ gate");
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM TBL_SystemSettings WHERE SystemSettingID > 0 AND Category = 3"),
              "8");

    // Read back by another store and manager, straight from the database.
    CDataStore otherStore;
    otherStore.SetDataService(&db.Service());
    CSystemSettingManager reader(&otherStore);
    EXPECT_TRUE(reader.GetBool(3, "FlagOn", false));
    EXPECT_FALSE(reader.GetBool(3, "FlagOff", true));
    EXPECT_EQ(reader.GetInt(3, "Int", 0), -5);
    EXPECT_EQ(reader.GetUInt(3, "UInt", 0), 4294967295u);
    EXPECT_EQ(reader.GetFloat(3, "Float", 0), 0.5f);
    EXPECT_EQ(reader.GetDouble(3, "Double", 0), 0.1);
    EXPECT_EQ(reader.GetString(3, "String", ""), "카메라 'north' \\ gate");

    // Writing an existing key (in another case) changes its row: no second row.
    ASSERT_TRUE(manager.SetDouble(3, "DOUBLE", 2.5));
    EXPECT_EQ(SystemSettingsStored(db, "Double"), "2.5");
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM TBL_SystemSettings WHERE `Key` = 'Double'"), "1");
    EXPECT_EQ(manager.GetDouble(3, "double", 0), 2.5);
}

INSTANTIATE_TEST_SUITE_P(Backends, SystemSettingBackends, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });

TEST(SystemSettingManager, StoredTextsAreReadByTheTypesRules)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    const struct {
        const char* key;
        const char* text;
    } rows[] = {{"One", "1"}, {"True", "true"}, {"Empty", ""}, {"Minus", "-5"}, {"Max", "4294967295"},
                {"MinusOne", "-1"}, {"Padded", "  42abc"}, {"Word", "x"}, {"Exp", "1.5e3"}, {"Two", "2"}};
    int32_t key = 1;
    for (const auto& row : rows) {
        ASSERT_TRUE(SystemSettingsSeed(db, key++, 4, row.key, row.text));
    }
    CSystemSettingManager manager(&db.Store());
    EXPECT_TRUE(manager.GetBool(4, "One", false));
    EXPECT_FALSE(manager.GetBool(4, "True", true));
    EXPECT_TRUE(manager.GetBool(4, "Empty", true));
    EXPECT_FALSE(manager.GetBool(4, "Empty", false));
    EXPECT_TRUE(manager.GetBool(4, "Two", false));
    EXPECT_EQ(manager.GetInt(4, "Minus", 0), -5);
    EXPECT_EQ(manager.GetInt(4, "Empty", 9), 9);
    EXPECT_EQ(manager.GetInt(4, "Padded", 0), 42);
    EXPECT_EQ(manager.GetInt(4, "Word", 9), 0);
    EXPECT_EQ(manager.GetUInt(4, "Max", 0), 4294967295u);
    EXPECT_EQ(manager.GetUInt(4, "MinusOne", 0), 4294967295u);
    EXPECT_EQ(manager.GetFloat(4, "Exp", 0), 1500.0f);
    EXPECT_EQ(manager.GetDouble(4, "Word", 7), 0.0);
    EXPECT_EQ(manager.GetString(4, "Empty", "default"), "default");
    EXPECT_EQ(manager.GetString(4, "Missing", "default"), "default");
    EXPECT_EQ(manager.GetString(5, "One", "other category"), "other category");
    EXPECT_EQ(manager.GetSettingText(4, "padded"), "  42abc");
}

TEST(SystemSettingManager, KeysMatchWithoutCaseAndTheLowerRowKeyAnswers)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SystemSettingsSeed(db, 5, 2, "EnableSystemStatus", "1"));
    ASSERT_TRUE(SystemSettingsSeed(db, 3, 2, "ENABLESYSTEMSTATUS", "0"));
    CSystemSettingManager manager(&db.Store());
    EXPECT_FALSE(manager.GetBool(2, "enablesystemstatus", true));
    EntityPtr row = manager.FindSetting(2, "EnableSystemStatus");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetKey(), 3);
    // The manager's row is its own copy, not the store's.
    EXPECT_NE(row, db.Store().GetEntity("TBL_SystemSettings", 3));
    EXPECT_EQ(GetEntityInterface<ISettingEntity>(*row)->GetOwnerID(), 0);
}

TEST(SystemSettingManager, ChangesMadeElsewhereAreSeenOnTheNextRead)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SystemSettingsSeed(db, 1, 2, "SystemStatusInterval", "10"));
    CSystemSettingManager manager(&db.Store());
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 10);

    // Another manager on the same store.
    CSystemSettingManager other(&db.Store());
    ASSERT_TRUE(other.SetInt(2, "SystemStatusInterval", 20));
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 20);

    // A staging store over the main store: its writes pass through to the main store's cache.
    CDataStore staging;
    staging.SetDataService(&db.Store());
    CSystemSettingManager stagingManager(&staging);
    ASSERT_TRUE(stagingManager.SetInt(2, "SystemStatusInterval", 30));
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 30);
    ASSERT_TRUE(stagingManager.SetInt(2, "CWDManagementType", 4));
    EXPECT_EQ(manager.GetCWDManagementType(), 4);

    // Another store with a cache of its own writes the database; once the main store reloads the table (as the
    // database checker has it do on a change notice), the manager reads the new value.
    CDataStore otherStore;
    otherStore.SetDataService(&db.Service());
    CSystemSettingManager otherStoreManager(&otherStore);
    ASSERT_TRUE(otherStoreManager.SetInt(2, "SystemStatusInterval", 40));
    EXPECT_EQ(SystemSettingsStored(db, "SystemStatusInterval"), "40");
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 30);
    db.Store().UnloadEntityList("TBL_SystemSettings");
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 40);
}

TEST(SystemSettingManager, RefusedWritesLeaveTheValuesAsTheyWere)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    CSystemSettingManager manager(&db.Store());
    ASSERT_TRUE(manager.SetInt(2, "SystemStatusInterval", 10));
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 10);
    // The database refuses every write from now on.
    ASSERT_TRUE(db.Adapter().Execute("RENAME TABLE TBL_SystemSettings TO TBL_SystemSettingsGone"));
    EXPECT_FALSE(manager.SetInt(2, "SystemStatusInterval", 20));
    EXPECT_EQ(manager.GetSystemStatusInterval(0), 10);
    EXPECT_EQ(db.Store().GetEntityCount("TBL_SystemSettings"), 1);
    EXPECT_FALSE(manager.SetInt(2, "CWDManagementType", 3));
    EXPECT_EQ(manager.GetCWDManagementType(), 1);

    // Without a store nothing is written, and the getters give their defaults.
    CSystemSettingManager unbound;
    EXPECT_FALSE(unbound.SetBool(2, "EnableSystemStatus", false));
    EXPECT_TRUE(unbound.GetEnableSystemStatus());
}

TEST(SystemSettingManager, NamedSettingsReadTheirKeysCategoriesAndDefaults)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    CSystemSettingManager manager(&db.Store());
    // Nothing stored: the defaults.
    EXPECT_FALSE(manager.GetUseIntegrationDeviceID());
    EXPECT_EQ(manager.GetIntegrationDeviceIDUserField(), 0);
    EXPECT_FALSE(manager.GetSiteInfoFromCameraName());
    EXPECT_EQ(manager.GetCameraUserFiledNumForMainArea(), -1);
    EXPECT_EQ(manager.GetCameraUserFiledNumForOrderInSite(), -1);
    EXPECT_FALSE(manager.GetSupportNewDeviceGroupPermission());
    EXPECT_TRUE(manager.GetEnableSystemStatus());
    EXPECT_EQ(manager.GetSystemStatusInterval(15), 15);
    EXPECT_EQ(manager.GetCWDManagementType(), 1);
    EXPECT_FALSE(manager.GetTransEventToIntegratedPlatform());
    EXPECT_FALSE(manager.GetZEMUseEventStatus());
    EXPECT_FALSE(manager.GetZEMUseAudioBroadcastStatus());
    EXPECT_FALSE(manager.GetZEMUseITPFBroadcastAPI());

    // Every setting stored away from its default under its own key and category; a key in the wrong category
    // does not count.
    const struct {
        int32_t category;
        const char* key;
        const char* text;
    } rows[] = {
        {1, "UseIntegrationDeviceID", "1"},        {1, "IntegrationDeviceIDUserField", "4"},
        {1, "SiteInfoFromCameraName", "1"},        {1, "CameraUserFiledNumForMainArea", "6"},
        {1, "CameraUserFiledNumForOrderInSite", "7"}, {1, "SupportNewDeviceGroupPermission", "1"},
        {2, "enablesystemstatus", "0"},            {2, "SystemStatusInterval", "30"},
        {1, "CWDManagementType", "5"},             {2, "TransEventToIntegratedPlatform", "1"},
        {2, "ZEMUseEventStatus", "1"},             {2, "ZEMUseAudioBroadcastStatus", "1"},
        {2, "ZEMUseITPFBroadcastAPI", "1"},
    };
    int32_t key = 1;
    for (const auto& row : rows) {
        ASSERT_TRUE(SystemSettingsSeed(db, key++, row.category, row.key, row.text));
    }
    db.Store().UnloadEntityList("TBL_SystemSettings");
    EXPECT_TRUE(manager.GetUseIntegrationDeviceID());
    EXPECT_EQ(manager.GetIntegrationDeviceIDUserField(), 4);
    EXPECT_TRUE(manager.GetSiteInfoFromCameraName());
    EXPECT_EQ(manager.GetCameraUserFiledNumForMainArea(), 6);
    EXPECT_EQ(manager.GetCameraUserFiledNumForOrderInSite(), 7);
    EXPECT_TRUE(manager.GetSupportNewDeviceGroupPermission());
    EXPECT_FALSE(manager.GetEnableSystemStatus());
    EXPECT_EQ(manager.GetSystemStatusInterval(15), 30);
    EXPECT_EQ(manager.GetCWDManagementType(), 1);  // stored in category 1, read from category 2
    EXPECT_TRUE(manager.GetTransEventToIntegratedPlatform());
    EXPECT_TRUE(manager.GetZEMUseEventStatus());
    EXPECT_TRUE(manager.GetZEMUseAudioBroadcastStatus());
    EXPECT_TRUE(manager.GetZEMUseITPFBroadcastAPI());
}

TEST(SystemSettingManager, ClientStoreAnswersThePermissionFlagItself)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SystemSettingsSeed(db, 1, 1, "SupportNewDeviceGroupPermission", "0"));
    SystemSettingsClientStore clientStore;
    clientStore.SetDataService(&db.Service());
    CSystemSettingManager onClientStore(&clientStore);
    EXPECT_TRUE(onClientStore.GetSupportNewDeviceGroupPermission());
    // Any other store: the row answers.
    CSystemSettingManager onPlainStore(&db.Store());
    EXPECT_FALSE(onPlainStore.GetSupportNewDeviceGroupPermission());
}

TEST(SystemSettingManager, SystemRowsHaveNoOwner)
{
    CTBLSystemSetting row;
    ISettingEntity* setting = GetEntityInterface<ISettingEntity>(row);
    ASSERT_NE(setting, nullptr);
    setting->SetOwnerID(7);
    EXPECT_EQ(setting->GetOwnerID(), 0);
    setting->SetCategory(2);
    setting->SetSettingKey("EnableSystemStatus");
    setting->SetSettingValue("1");
    EXPECT_EQ(row.GetCategoryColumn(), 2);
    EXPECT_EQ(row.GetKeyColumn(), "EnableSystemStatus");
    EXPECT_EQ(row.GetSetting(), "1");
    EXPECT_TRUE(row.IsColumnModified("Setting"));
    EXPECT_EQ(row.GetColumnValues().size(), 4u);
    EXPECT_EQ(row.GetInterface("ILogicalStatusEntity"), nullptr);
}
