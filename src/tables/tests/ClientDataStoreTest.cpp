// The client's own store over a seeded database: the system flags, the logged-in user's working set in both
// permission modes (a table of cameras by device kind, permission and group), the status rows kept beside the
// configured rows, the servers' logins, this computer's "TBL_Client" row, and changes made by another connection
// seen through the version counters after the table is dropped from the cache.

#include "TablesTestSupport.h"

#include "core/StringCipher.h"
#include "data/tests/DataTestSupport.h"
#include "data/tests/TableHold.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/servers/TBLClient.h"
#include "tables/servers/TBLXUN.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

constexpr int32_t kAlice = 2;

// One camera of the working-set table: its device type, whether the user is granted it, the group it belongs
// to (1 seen by the user, 2 not, 0 none), and whether it stays in the user's working set.
struct WorkingSetCase {
    int32_t key;
    const char* deviceType;
    bool permitted;
    int32_t group;
    bool kept;
};
const WorkingSetCase kWorkingSetCases[] = {
    {1, "Box", true, 1, true},
    {2, "PTZ", true, 0, false},            // a camera kind must sit in a group
    {3, "Dome", false, 1, false},          // not granted
    {4, "NVR", true, 0, true},             // other kinds need no group
    {5, "NVR", false, 0, false},           // but they need the grant, like every kind
    {6, "Video Server", true, 2, false},   // only in a group the user does not see
    {7, "Thermal", true, 0, true},         // an unknown type is not a camera kind
    {8, "box", true, 1, true},             // kinds compare without case
};

std::set<int32_t> KeptCameras()
{
    std::set<int32_t> kept;
    for (const WorkingSetCase& c : kWorkingSetCases) {
        if (c.kept) {
            kept.insert(c.key);
        }
    }
    return kept;
}

std::set<int32_t> KeysOf(const EntityMap& rows)
{
    std::set<int32_t> keys;
    for (const auto& [key, row] : rows) {
        keys.insert(key);
    }
    return keys;
}

// The installation of the tests. Users: 1 admin, 2 alice (password "alice-pw", stored encrypted when
// `encrypted`). Permissions of alice: `camera_list`/`camera_group_list` when `deviceGroupMode` is off, else
// "TBL_UserPermissions" rows (with one refused row for camera 3 and a row of another user for camera 5).
// Groups 1 and 2; memberships of the case table plus one naming a missing camera. Recording servers 1 at
// "LocalHost" and 2 at 10.1.1.1; analytics servers 1 at 127.0.0.1 and 2 at 10.2.2.2; analytics devices 1 on
// camera 1, 2 on camera 3 and 3 on camera 7.
bool SeedWorkingSet(TablesDatabase& db, bool deviceGroupMode, bool encrypted = false)
{
    bool ok = true;
    auto setting = [&](const char* key, const std::string& value) {
        ok = ok && db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", key}, {"Setting", value}});
    };
    setting("PasswordEncrypted", encrypted ? "1" : "0");
    setting("PasswordHashed", "0");
    setting("SupportNewDeviceGroupPermission", deviceGroupMode ? "1" : "");
    setting("DBVersion", "7.2.1");
    std::string cameraList;
    for (const WorkingSetCase& c : kWorkingSetCases) {
        if (c.permitted) {
            cameraList += std::to_string(c.key) + ",";
        }
    }
    const std::string password = encrypted ? AriaEncryptString("alice-pw") : "alice-pw";
    ok = ok && db.Insert("TBL_User", {{"no", "1"}, {"id", "admin"}, {"password", "admin-pw"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_User", {{"no", std::to_string(kAlice)}, {"id", "alice"}, {"password", password},
                                      {"camera_list", deviceGroupMode ? "" : cameraList},
                                      {"camera_group_list", deviceGroupMode ? "" : "1"}, {"IsDeleted", "0"}});
    if (deviceGroupMode) {
        auto permission = [&](int user, int kind, int device, int group, const char* value) {
            ok = ok && db.Insert("TBL_UserPermissions",
                                 {{"UserID", std::to_string(user)}, {"PermissionID", std::to_string(kind)},
                                  {"PrivilegeType", "4"}, {"PrivilegeValue", value},
                                  {"DeviceID", std::to_string(device)}, {"DeviceGroupID", std::to_string(group)}});
        };
        for (const WorkingSetCase& c : kWorkingSetCases) {
            if (c.permitted) {
                permission(kAlice, 3000, c.key, 0, "1");
            }
        }
        permission(kAlice, 3000, 3, 0, "0");  // refused by its privilege value
        permission(1, 3000, 5, 0, "1");       // another user's
        permission(kAlice, 4000, 0, 1, "1");
    }
    for (int group = 1; group <= 2; ++group) {
        ok = ok && db.Insert("TBL_Camera_Group", {{"no", std::to_string(group)}, {"group_name", "G" + std::to_string(group)},
                                                  {"parent_no", "0"}, {"IsDeleted", "0"}});
    }
    for (const WorkingSetCase& c : kWorkingSetCases) {
        ok = ok && db.Insert("TBL_Camera", {{"no", std::to_string(c.key)}, {"name", "cam" + std::to_string(c.key)},
                                            {"device_type", c.deviceType}, {"xun_no", "1"},
                                            {"xun_channel", std::to_string(c.key)}, {"IsDeleted", "0"}});
        if (c.group != 0) {
            ok = ok && db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", std::to_string(c.group)},
                                                                  {"camera_no", std::to_string(c.key)},
                                                                  {"_order_", std::to_string(c.key)}});
        }
    }
    ok = ok && db.Insert("TBL_Camera_Group_Camera_List",
                         {{"camera_group_no", "1"}, {"camera_no", "99"}, {"_order_", "99"}});
    ok = ok && db.Insert("TBL_Xun", {{"no", "1"}, {"name", "Local"}, {"addr", "LocalHost"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_Xun", {{"no", "2"}, {"name", "Remote"}, {"addr", "10.1.1.1"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "Q1"}, {"Addr", "127.0.0.1"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_Qel", {{"QelID", "2"}, {"Name", "Q2"}, {"Addr", "10.2.2.2"}, {"IsDeleted", "0"}});
    auto device = [&](int key, int camera) {
        ok = ok && db.Insert("TBL_QelDevice", {{"QelDeviceID", std::to_string(key)}, {"QelID", "1"},
                                               {"DeviceID", std::to_string(camera)}, {"IsDeleted", "0"}});
    };
    device(1, 1);
    device(2, 3);
    device(3, 7);
    return ok;
}

// Binds the store to the database and logs the user in.
void BindClientStore(CClientDataStore& store, TablesDatabase& db, int32_t user)
{
    store.SetDataService(&db.Service());
    store.SetCurrentUserID(user);
}

// The seeded membership rows the user keeps: camera and group both seen.
std::set<std::pair<int32_t, int32_t>> KeptMemberships(CClientDataStore& store)
{
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (const auto& [key, row] : store.GetEntityList("TBL_Camera_Group_Camera_List")) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        pairs.emplace(member->GetCameraGroupNo(), member->GetCameraNo());
    }
    return pairs;
}

}  // namespace

struct WorkingSetParam {
    Backend backend;
    bool deviceGroupMode;
};

class ClientWorkingSetTest : public ::testing::TestWithParam<WorkingSetParam> {};

TEST_P(ClientWorkingSetTest, TheUsersWorkingSetWithStatusRowsAndServerLogins)
{
    TABLES_OPEN_DATABASE(db, GetParam().backend);
    ASSERT_TRUE(SeedWorkingSet(db, GetParam().deviceGroupMode));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    EXPECT_EQ(store.GetSupportNewDeviceGroupPermission(), GetParam().deviceGroupMode);
    EXPECT_FALSE(store.GetPasswordEncrypted());
    EXPECT_EQ(store.GetDBVersion(), "7.2.1");
    store.SetCurrentUserID(kAlice);

    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), KeptCameras());
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), KeptCameras());
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera_Group")), (std::set<int32_t>{1}));
    EXPECT_EQ(KeptMemberships(store), (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {1, 8}}));
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_QelDevice")), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_QelDeviceStatus")), (std::set<int32_t>{1, 3}));

    // Every server is kept, with a status row and the user's login; a local one is reached at the database's
    // address.
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Xun")), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_XunStatus")), (std::set<int32_t>{1, 2}));
    auto local = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 1));
    auto remote = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 2));
    ASSERT_TRUE(local && remote);
    EXPECT_EQ(local->GetLoginID(), "alice");
    EXPECT_EQ(local->GetLoginPassword(), "alice-pw");
    EXPECT_EQ(local->GetSubstituteAddress(), db.Service().GetAddress());
    EXPECT_EQ(remote->GetSubstituteAddress(), "");
    auto qel = std::dynamic_pointer_cast<CTBLQel>(store.GetEntity("TBL_Qel", 1));
    ASSERT_TRUE(qel);
    EXPECT_EQ(qel->GetAccessUser(), "alice");
    EXPECT_EQ(qel->GetAccessPassword(), "alice-pw");
    EXPECT_EQ(qel->GetLoopbackSubstitute(), db.Service().GetAddress());
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_QelStatus")), (std::set<int32_t>{1, 2}));
}

TEST_P(ClientWorkingSetTest, TheWorkingSetDoesNotDependOnWhichTableLoadsFirst)
{
    TABLES_OPEN_DATABASE(db, GetParam().backend);
    ASSERT_TRUE(SeedWorkingSet(db, GetParam().deviceGroupMode));
    const std::vector<std::vector<std::string>> orders = {
        {"TBL_Camera", "TBL_Camera_Group_Camera_List", "TBL_Camera_Group"},
        {"TBL_Camera_Group_Camera_List", "TBL_Camera", "TBL_Camera_Group"},
        {"TBL_Camera_Group", "TBL_Camera_Group_Camera_List", "TBL_Camera"},
    };
    for (const auto& order : orders) {
        CClientDataStore store;
        BindClientStore(store, db, kAlice);
        for (const std::string& table : order) {
            store.GetEntityCount(table);
        }
        EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), KeptCameras()) << order[0];
        EXPECT_EQ(KeptMemberships(store), (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {1, 8}})) << order[0];
    }
}

TEST_P(ClientWorkingSetTest, DeletedRowsAndUsersWithoutCamerasGetNone)
{
    TABLES_OPEN_DATABASE(db, GetParam().backend);
    ASSERT_TRUE(SeedWorkingSet(db, GetParam().deviceGroupMode));
    // Carol may see only camera 9, which is marked deleted; Dave may see no camera at all.
    const bool rows = GetParam().deviceGroupMode;
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "9"}, {"name", "cam9"}, {"device_type", "Box"}, {"xun_no", "1"},
                                         {"xun_channel", "9"}, {"IsDeleted", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group_Camera_List",
                          {{"camera_group_no", "1"}, {"camera_no", "9"}, {"_order_", "9"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "4"}, {"QelID", "1"}, {"DeviceID", "9"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_User", {{"no", "3"}, {"id", "carol"}, {"password", "pw"},
                                       {"camera_list", rows ? "" : "9"}, {"camera_group_list", rows ? "" : "1"},
                                       {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_User", {{"no", "4"}, {"id", "dave"}, {"password", "pw"}, {"camera_list", ""},
                                       {"camera_group_list", rows ? "" : "1"}, {"IsDeleted", "0"}}));
    if (rows) {
        ASSERT_TRUE(db.Insert("TBL_UserPermissions", {{"UserID", "3"}, {"PermissionID", "3000"}, {"PrivilegeType", "4"},
                                                      {"PrivilegeValue", "1"}, {"DeviceID", "9"}, {"DeviceGroupID", "0"}}));
        for (const char* user : {"3", "4"}) {
            ASSERT_TRUE(db.Insert("TBL_UserPermissions", {{"UserID", user}, {"PermissionID", "4000"},
                                                          {"PrivilegeType", "4"}, {"PrivilegeValue", "1"},
                                                          {"DeviceID", "0"}, {"DeviceGroupID", "1"}}));
        }
    }
    struct Case {
        int32_t user;
        std::set<int32_t> devices;  // analytics devices: kept by their permitted camera alone
    };
    for (const Case& c : {Case{3, {4}}, Case{4, {}}}) {
        SCOPED_TRACE(c.user);
        CClientDataStore store;
        BindClientStore(store, db, c.user);
        EXPECT_EQ(store.GetEntityCount("TBL_Camera"), 0);
        EXPECT_EQ(store.GetEntityCount("LTBL_DeviceStatus"), 0);
        EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera_Group")), (std::set<int32_t>{1}));
        EXPECT_TRUE(KeptMemberships(store).empty());
        EXPECT_EQ(KeysOf(store.GetEntityList("TBL_QelDevice")), c.devices);
        EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_QelDeviceStatus")), c.devices);
    }
}

INSTANTIATE_TEST_SUITE_P(BackendsAndModes, ClientWorkingSetTest,
                         ::testing::Values(WorkingSetParam{Backend::MariaDB, false},
                                           WorkingSetParam{Backend::MariaDB, true},
                                           WorkingSetParam{Backend::SQLite, false},
                                           WorkingSetParam{Backend::SQLite, true}),
                         [](const ::testing::TestParamInfo<WorkingSetParam>& info) {
                             return std::string(tablestest::BackendName(info.param.backend)) +
                                    (info.param.deviceGroupMode ? "PermissionRows" : "CameraList");
                         });

class ClientDataStoreTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ClientDataStoreTest, WithoutAUserNothingIsLeftOutAndAnalyticsServersGetNoLogin)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    store.SetStoredLogin(0, "service", "service-pw");
    EXPECT_EQ(store.GetEntityCount("TBL_Camera"), static_cast<int32_t>(std::size(kWorkingSetCases)));
    EXPECT_EQ(store.GetEntityCount("LTBL_DeviceStatus"), static_cast<int32_t>(std::size(kWorkingSetCases)));
    EXPECT_EQ(store.GetEntityCount("TBL_QelDevice"), 3);
    auto xun = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 2));
    ASSERT_TRUE(xun);
    EXPECT_EQ(xun->GetLoginID(), "service");
    EXPECT_EQ(xun->GetLoginPassword(), "service-pw");
    // No user: no account is borrowed for the analytics servers.
    auto qel = std::dynamic_pointer_cast<CTBLQel>(store.GetEntity("TBL_Qel", 2));
    ASSERT_TRUE(qel);
    EXPECT_EQ(qel->GetAccessUser(), "");
    EXPECT_EQ(qel->GetAccessPassword(), "");
}

TEST_P(ClientDataStoreTest, ServersGetThePasswordInTheFormTheFlagsAndTheLoginKindAsk)
{
    struct PasswordCase {
        bool encrypted;
        int32_t loginKind;
        const char* expected;
    };
    const PasswordCase cases[] = {
        {false, 0, "alice-pw"},
        {true, 0, "alice-pw"},  // deciphered
        {false, 3, "alice-pw"},
        {true, 3, "stored-pw"},
        {true, 10000, "stored-pw"},
        {true, 2, "alice-pw"},
    };
    for (const PasswordCase& c : cases) {
        TABLES_OPEN_DATABASE(db, GetParam());
        ASSERT_TRUE(SeedWorkingSet(db, false, c.encrypted));
        CClientDataStore store;
        store.SetDataService(&db.Service());
        EXPECT_EQ(store.GetPasswordEncrypted(), c.encrypted);
        store.SetStoredLogin(c.loginKind, "stored", "stored-pw");
        store.SetCurrentUserID(kAlice);
        auto xun = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 2));
        ASSERT_TRUE(xun);
        EXPECT_EQ(xun->GetLoginPassword(), c.expected) << c.encrypted << " " << c.loginKind;
    }
}

TEST_P(ClientDataStoreTest, PermittedCamerasOfTheCameraListAndAUserChangeDropsTheCaches)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET camera_list = '3,,x,7,-2' WHERE no = 1"));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    std::set<int32_t> cameras{42};
    store.GetPermittedCameras(1, cameras);
    EXPECT_EQ(cameras, (std::set<int32_t>{3, 7}));
    store.GetPermittedCameras(77, cameras);
    EXPECT_TRUE(cameras.empty()) << "no such user";

    // Another user: the caches go, and the next load is that user's working set. Camera 3 needs a group the
    // user sees (none); 7 is of no camera kind.
    store.SetCurrentUserID(kAlice);
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), KeptCameras());
    store.SetCurrentUserID(1);
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), (std::set<int32_t>{7}));
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), (std::set<int32_t>{7}));
}

TEST_P(ClientDataStoreTest, TheClientRowIsMadeWhenMissingRefreshedAndMarkedOffline)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    EXPECT_FALSE(store.UpdateOwnClient("10.9.8.7", 8080, 5, "1.0.0")) << "no user yet";
    EXPECT_FALSE(store.DeleteClient("10.9.8.7", 8080));
    EXPECT_EQ(db.Count("TBL_Client"), 0);
    store.SetCurrentUserID(kAlice);
    // The cached table is read before the row exists: the row shows in it all the same.
    EXPECT_EQ(store.GetEntityCount("TBL_Client"), 0);

    ASSERT_TRUE(store.UpdateOwnClient("10.9.8.7", 8080, 5, "1.0.0"));
    EXPECT_EQ(db.Count("TBL_Client"), 1);
    EXPECT_EQ(db.QueryText("SELECT isonline FROM TBL_Client"), "1");
    auto found = store.FindOwnClient("10.9.8.7", 8080);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetNameColumn(), "alice");
    EXPECT_EQ(found->GetUserID(), kAlice);
    EXPECT_EQ(found->GetKind(), 5);
    EXPECT_EQ(found->GetWebPort(), 8080);
    EXPECT_TRUE(found->IsActive());
    auto cached = std::dynamic_pointer_cast<CTBLClient>(store.GetEntity("TBL_Client", found->GetKey()));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetVersion(), "1.0.0");

    // Found again: the same row, refreshed, and the cached object follows.
    ASSERT_TRUE(store.UpdateOwnClient("10.9.8.7", 9090, 5, "1.0.1"));
    EXPECT_EQ(db.Count("TBL_Client"), 1);
    EXPECT_EQ(db.QueryText("SELECT Version FROM TBL_Client"), "1.0.1");
    EXPECT_EQ(cached->GetVersion(), "1.0.1");
    EXPECT_EQ(cached->GetWebPort(), 9090);

    ASSERT_TRUE(store.DeleteClient("10.9.8.7", 9090));
    EXPECT_EQ(db.QueryText("SELECT isonline FROM TBL_Client"), "0");
    EXPECT_EQ(db.Count("TBL_Client"), 1) << "kept, marked offline";
    EXPECT_EQ(cached->GetIsOnline(), 0);
    EXPECT_FALSE(store.DeleteClient("10.0.0.1", 9090)) << "no row at that address";
}

TEST_P(ClientDataStoreTest, FindClientComparesTheLoginNameExactlyAndQuotesItsTexts)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    ASSERT_TRUE(db.Insert("TBL_Client", {{"name", "ALICE"}, {"addr", "10.0.0.5"}, {"kind", "5"}, {"UserID", "0"},
                                         {"isdeleted", "0"}, {"isonline", "1"}}));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    auto alice = std::dynamic_pointer_cast<CTBLUser>(store.GetEntity("TBL_User", kAlice));
    ASSERT_TRUE(alice);
    EXPECT_EQ(store.FindClient(*alice, "10.0.0.5", 80, 5), nullptr) << "the name differs in case";
    ASSERT_TRUE(db.Insert("TBL_Client", {{"name", "alice"}, {"addr", "10.0.0.5"}, {"kind", "5"}, {"UserID", "0"},
                                         {"isdeleted", "0"}, {"isonline", "1"}}));
    auto byName = store.FindClient(*alice, "10.0.0.5", 80, 5);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->GetNameColumn(), "alice");
    EXPECT_EQ(store.FindClient(*alice, "10.0.0.5", 80, 6), nullptr) << "another kind";

    // Texts with quotes and backslashes are values, not SQL.
    const std::string hostile = "x' OR '1'='1\\";
    CTBLUser odd(*alice);
    odd.SetNo(77);
    odd.SetId(hostile);
    EXPECT_EQ(store.FindClient(odd, "10.0.0.5", 80, 5), nullptr);
    ASSERT_TRUE(store.UpdateClient(odd, hostile, 80, 5, "1"));
    auto made = store.FindClient(odd, hostile, 80, 5);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetNameColumn(), hostile);
    EXPECT_EQ(made->GetAddr(), hostile);
}

TEST_P(ClientDataStoreTest, ChangesOfAnotherConnectionShowAfterTheTableIsDroppedFromTheCache)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    CClientDataStore store;
    BindClientStore(store, db, kAlice);
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 1));
    const EntityPtr status = store.GetEntity("LTBL_DeviceStatus", 1);
    ASSERT_TRUE(camera && status);
    const int32_t cameras = store.GetTableVersion("TBL_Camera");
    const int32_t statuses = store.GetTableVersion("LTBL_DeviceStatus");
    ASSERT_GT(cameras, 0);

    // Another connection renames camera 1 and deletes camera 4.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET name = 'Renamed' WHERE no = 1"));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET IsDeleted = 1 WHERE no = 4"));
    EXPECT_EQ(camera->GetNameColumn(), "cam1") << "the cache stands until the change is noticed";
    EXPECT_EQ(store.GetTableVersion("TBL_Camera"), cameras);

    store.UnloadEntityList("TBL_Camera");  // what the database checker does with a change notice
    auto renamed = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 1));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->GetNameColumn(), "Renamed");
    EXPECT_GT(store.GetTableVersion("TBL_Camera"), cameras);
    std::set<int32_t> kept = KeptCameras();
    kept.erase(4);
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), kept);
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), kept) << "the status row of camera 4 went";
    // Status rows are made and dropped in the cache alone: the status table's version stays.
    EXPECT_EQ(store.GetTableVersion("LTBL_DeviceStatus"), statuses);
    // The status row of a camera kept stays the same object: the status handlers hold it.
    EXPECT_EQ(store.GetEntity("LTBL_DeviceStatus", 1), status);
    EXPECT_EQ(renamed->GetDeviceStatus(), status);
}

// A whole reload reads beside the store's readers, who see the tables as they were until it is put in; then every
// table read shows the database of the read, the user's working set made again, the status rows of the cameras
// kept the same objects; a table written through the store meanwhile is read again on its next use, so the write
// is not lost.
TEST_P(ClientDataStoreTest, AWholeReloadReadsBesideTheReadersAndPutsTheTablesInAtOnce)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, false));
    CClientDataStore store;
    BindClientStore(store, db, kAlice);
    for (const char* table : {"TBL_Camera", "TBL_Camera_Group", "TBL_Camera_Group_Camera_List", "TBL_Xun",
                              "TBL_Qel", "TBL_QelDevice"}) {
        ASSERT_GT(store.GetEntityCount(table), 0) << table;
    }
    const EntityPtr status1 = store.GetEntity("LTBL_DeviceStatus", 1);
    ASSERT_TRUE(status1);
    const int32_t cameras = store.GetTableVersion("TBL_Camera");

    // Another client renames camera 1 and recorder 2 and takes camera 4 from alice.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET name = 'Renamed' WHERE no = 1"));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Xun SET name = 'Moved' WHERE no = 2"));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET camera_list = '1,2,6,7,8' WHERE no = 2"));
    auto cameraName = [&store](int32_t key) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", key));
        return camera ? camera->GetNameColumn() : std::string("<none>");
    };
    CDataStore::ReloadedTables read;
    std::atomic<bool> reading{true};
    std::thread worker([&] {
        read = store.ReadCachedTablesAgain();
        reading = false;
    });
    // The readers see the tables as they were while the read goes on.
    int reads = 0;
    for (; reading.load() || reads == 0; ++reads) {
        ASSERT_EQ(cameraName(1), "cam1");
        ASSERT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), KeptCameras());
    }
    worker.join();
    EXPECT_EQ(cameraName(1), "cam1");
    EXPECT_EQ(store.GetTableVersion("TBL_Camera"), cameras);
    // Meanwhile the operator changes recorder 1 through the store.
    auto local = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 1));
    ASSERT_TRUE(local);
    local->SetNameColumn("Edited");
    ASSERT_TRUE(store.UpdateEntity(*local));

    store.SwapInTables(read);
    EXPECT_EQ(cameraName(1), "Renamed");
    EXPECT_GT(store.GetTableVersion("TBL_Camera"), cameras);
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), (std::set<int32_t>{1, 7, 8}));
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), (std::set<int32_t>{1, 7, 8}));
    EXPECT_EQ(store.GetEntity("LTBL_DeviceStatus", 1), status1);
    EXPECT_EQ(store.GetEntity("TBL_Camera", 1)->GetOwner(), &store);
    EXPECT_EQ(store.GetEntity("TBL_Camera", 1)->GetStoreNumber(), store.GetStoreID());
    EXPECT_EQ(KeptMemberships(store), (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {1, 8}}));
    auto recorder = [&store](int32_t key) {
        auto xun = std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", key));
        return xun ? xun->GetNameColumn() : std::string("<none>");
    };
    EXPECT_EQ(recorder(1), "Edited");
    EXPECT_EQ(recorder(2), "Moved");
}

TEST_P(ClientDataStoreTest, ThreadsLoadingTheWorkingSetInDifferentOrdersAgree)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedWorkingSet(db, true));
    CClientDataStore store;
    BindClientStore(store, db, kAlice);
    const std::vector<std::string> tables = {"TBL_Camera", "TBL_Camera_Group_Camera_List", "TBL_Camera_Group",
                                             "TBL_QelDevice", "TBL_Xun", "TBL_Qel", "LTBL_DeviceStatus"};
    for (int round = 0; round < 3; ++round) {
        store.Clear();
        std::vector<std::thread> threads;
        for (size_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (size_t i = 0; i < tables.size(); ++i) {
                    const std::string& table = tables[(i + t * 3) % tables.size()];
                    store.GetEntityList(table);
                    store.GetRelatedEntities("TBL_Camera", 1, "TBL_Camera_Group_Camera_List", "camera_no");
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), KeptCameras());
        EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), KeptCameras());
        EXPECT_EQ(KeptMemberships(store), (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {1, 8}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientDataStoreTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return tablestest::BackendName(info.param);
                         });

// The user changes while a load of the working set waits on the database (another client holds the camera
// table): the change does not wait for that load, and the load, which read the cameras of the user before, files
// the new user's working set (read again), never the old one's. On MariaDB, whose lock holds the one table (an
// SQLite file's holds every read).
TEST(ClientDataStoreLoadTest, AUserChangeWhileTheWorkingSetLoadsIsNotWaitedForNorLost)
{
    constexpr auto kHold = std::chrono::milliseconds(2000);
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedWorkingSet(db, false));
    // The administrator is granted cameras 3 and 5, which alice is not; 5 needs no group.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET camera_list = '3,5' WHERE no = 1"));
    CClientDataStore store;
    BindClientStore(store, db, kAlice);
    ASSERT_NE(store.GetCurrentUser(), nullptr);
    const std::string loadLine = "INFO - Load 'TBL_Camera' Entity List.";
    const size_t loadsBefore = datatest::LogLinesWith(loadLine).size();
    datatest::TableHold hold(db.OpenAnother(), {"TBL_Camera"}, kHold);
    ASSERT_TRUE(hold.Held());
    std::thread loader([&] {
        db.Service().GetConnectionID();
        store.GetEntityList("TBL_Camera");
    });
    for (int i = 0; i < 1000 && datatest::LogLinesWith(loadLine).size() == loadsBefore; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto start = std::chrono::steady_clock::now();
    store.SetCurrentUserID(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHold / 2);
    EXPECT_FALSE(hold.Released());
    loader.join();
    EXPECT_EQ(KeysOf(store.GetEntityList("TBL_Camera")), std::set<int32_t>{5});
    EXPECT_EQ(KeysOf(store.GetEntityList("LTBL_DeviceStatus")), std::set<int32_t>{5});
}
