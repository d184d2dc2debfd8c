// The per-owner setting managers over their real tables: the settings of one camera, recording server, user or
// analytics server, bound to the owner's store and key as the owning entity hands its manager out.
#include "TablesTestSupport.h"

#include "data/SettingManager.h"
#include "entity/EntityFactory.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

using tablestest::Backend;

namespace {

struct OwnedManagerCase {
    const char* name;
    std::function<std::unique_ptr<COwnedSettingManager>()> make;
    const char* ownerTable;
    const char* settingsTable;
    const char* ownerColumn;
    bool temporaryKeys;
};

const OwnedManagerCase kOwnedManagerCases[] = {
    {"Device", [] { return std::make_unique<CDeviceSettingManager>(); }, "TBL_Camera", "TBL_DeviceSettings",
     "DeviceID", true},
    {"Server", [] { return std::make_unique<CServerSettingManager>(); }, "TBL_Xun", "TBL_ServerSettings", "ServerID",
     true},
    {"User", [] { return std::make_unique<CUserSettingManager>(); }, "TBL_User", "TBL_UserSettings", "UserID", true},
    {"Qel", [] { return std::make_unique<CQelSettingManager>(); }, "TBL_Qel", "TBL_QelSettings", "QelID", false},
};

// A new owner row, added through the store; its key, or 0.
int32_t OwnedManagerAddOwner(CDataStore& store, const std::string& table)
{
    EntityPtr owner = CreateEntity(table);
    if (!owner || !store.AddEntity(*owner)) {
        return 0;
    }
    return owner->GetKey();
}

}  // namespace

class OwnedSettingManagerTest : public ::testing::TestWithParam<std::tuple<int, Backend>> {
protected:
    const OwnedManagerCase& Case() const { return kOwnedManagerCases[std::get<0>(GetParam())]; }
};

TEST_P(OwnedSettingManagerTest, SettingsOfOneOwnerRoundTrip)
{
    const OwnedManagerCase& c = Case();
    TABLES_OPEN_DATABASE(db, std::get<1>(GetParam()));
    std::unique_ptr<COwnedSettingManager> manager = c.make();
    EXPECT_EQ(manager->GetTableName(), c.settingsTable);
    EXPECT_EQ(manager->GetOwnerTable(), c.ownerTable);
    EXPECT_EQ(manager->GetOwnerColumn(), c.ownerColumn);

    const int32_t first = OwnedManagerAddOwner(db.Store(), c.ownerTable);
    const int32_t second = OwnedManagerAddOwner(db.Store(), c.ownerTable);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);

    // Not handed out yet: no owner, so nothing is read and nothing is written.
    manager->SetDataStore(&db.Store());
    EXPECT_EQ(manager->GetInt(1, "Mode", -1), -1);
    EXPECT_FALSE(manager->SetInt(1, "Mode", 3));

    manager->Bind(&db.Store(), first);
    ASSERT_TRUE(manager->SetInt(1, "Mode", 3));
    ASSERT_TRUE(manager->SetDouble(2, "Gain", 0.1));
    ASSERT_TRUE(manager->SetString(2, "Label", "north gate"));
    ASSERT_TRUE(manager->SetInt(1, "MODE", 4));
    const std::string ofFirst = std::string(" FROM ") + c.settingsTable + " WHERE " + c.ownerColumn + " = " +
                                std::to_string(first);
    EXPECT_EQ(db.QueryText("SELECT COUNT(*)" + ofFirst), "3");
    EXPECT_EQ(db.QueryText("SELECT Setting" + ofFirst + " AND `Key` = 'Gain'"), "0.100000000000000006");
    EXPECT_EQ(db.QueryText("SELECT Setting" + ofFirst + " AND `Key` = 'Mode'"), "4");

    // The other owner's manager sees none of them; a manager on another store sees them all.
    std::unique_ptr<COwnedSettingManager> other = c.make();
    other->Bind(&db.Store(), second);
    EXPECT_EQ(other->GetInt(1, "Mode", -1), -1);
    ASSERT_TRUE(other->SetInt(1, "Mode", 9));
    EXPECT_EQ(manager->GetInt(1, "mode", -1), 4);
    CDataStore otherStore;
    otherStore.SetDataService(&db.Service());
    std::unique_ptr<COwnedSettingManager> reader = c.make();
    reader->Bind(&otherStore, first);
    EXPECT_EQ(reader->GetInt(1, "Mode", -1), 4);
    EXPECT_EQ(reader->GetDouble(2, "gain", 0), 0.1);
    EXPECT_EQ(reader->GetString(2, "Label", ""), "north gate");
    reader->Bind(&otherStore, second);
    EXPECT_EQ(reader->GetInt(1, "Mode", -1), 9);
}

TEST_P(OwnedSettingManagerTest, NewRowsOfALocalOnlyStoreStayInIt)
{
    const OwnedManagerCase& c = Case();
    TABLES_OPEN_DATABASE(db, std::get<1>(GetParam()));
    const int32_t owner = OwnedManagerAddOwner(db.Store(), c.ownerTable);
    ASSERT_GT(owner, 0);
    CDataStore staging;
    staging.SetDataService(&db.Store());
    staging.SetLocalOnly(true);
    std::unique_ptr<COwnedSettingManager> manager = c.make();
    manager->Bind(&staging, owner);
    ASSERT_TRUE(manager->SetBool(1, "Enabled", true));
    EXPECT_TRUE(manager->GetBool(1, "Enabled", false));
    EXPECT_EQ(db.QueryText(std::string("SELECT COUNT(*) FROM ") + c.settingsTable), "0");
    const EntityMap rows = staging.GetEntityList(c.settingsTable);
    ASSERT_EQ(rows.size(), 1u);
    const int32_t key = rows.begin()->first;
    if (c.temporaryKeys) {
        EXPECT_LT(key, -1);
    } else {
        EXPECT_EQ(key, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, OwnedSettingManagerTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(Backend::MariaDB, Backend::SQLite)),
                         [](const ::testing::TestParamInfo<OwnedSettingManagerTest::ParamType>& info) {
                             return std::string(kOwnedManagerCases[std::get<0>(info.param)].name) +
                                    tablestest::BackendName(std::get<1>(info.param));
                         });

// Cameras and recording servers hand their managers out bound to their own store and key.
TEST(OwnedSettingManagers, CamerasAndServersHandOutBoundManagers)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    const int32_t cameraKey = OwnedManagerAddOwner(db.Store(), "TBL_Camera");
    const int32_t serverKey = OwnedManagerAddOwner(db.Store(), "TBL_Xun");
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(db.Store().GetEntity("TBL_Camera", cameraKey));
    auto server = std::dynamic_pointer_cast<CTBLXUN>(db.Store().GetEntity("TBL_Xun", serverKey));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(server, nullptr);

    CDeviceSettingManager& cameraSettings = camera->GetSettingManager();
    EXPECT_EQ(cameraSettings.GetOwnerKey(), cameraKey);
    EXPECT_EQ(cameraSettings.GetDataStore(), &db.Store());
    ASSERT_TRUE(cameraSettings.SetInt(1, "Preset", 2));
    CServerSettingManager& serverSettings = server->GetSettingManager();
    EXPECT_EQ(serverSettings.GetOwnerKey(), serverKey);
    ASSERT_TRUE(serverSettings.SetString(1, "Preset", "home"));
    EXPECT_EQ(db.QueryText("SELECT DeviceID FROM TBL_DeviceSettings WHERE `Key` = 'Preset'"), std::to_string(cameraKey));
    EXPECT_EQ(db.QueryText("SELECT ServerID FROM TBL_ServerSettings WHERE `Key` = 'Preset'"), std::to_string(serverKey));
    EXPECT_EQ(camera->GetSettingManager().GetInt(1, "preset", 0), 2);
    EXPECT_EQ(server->GetSettingManager().GetString(1, "preset", ""), "home");

    // A copy has no store: its manager reads nothing and writes nothing.
    auto copy = std::dynamic_pointer_cast<CTBLCamera>(camera->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSettingManager().GetDataStore(), nullptr);
    EXPECT_EQ(copy->GetSettingManager().GetInt(1, "Preset", 0), 0);
    EXPECT_FALSE(copy->GetSettingManager().SetInt(1, "Preset", 3));
}
