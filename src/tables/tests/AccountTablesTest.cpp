// Users, permissions and the other per-account tables: the privilege rule, rights and camera visibility over
// seeded rows in a real database, the plain password, the user's tree node, custom layout tiles, password
// rules and the cascades of deleting a user, a camera, a recording server, a person or a password rule.
#include "TablesTestSupport.h"

#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLCustomLayout.h"
#include "tables/accounts/TBLPermission.h"
#include "tables/accounts/TBLPwdCreationRule.h"
#include "tables/accounts/TBLPwdLog.h"
#include "tables/accounts/TBLUser.h"
#include "tables/accounts/TBLUserPermission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using tablestest::AddThroughStore;
using tablestest::Backend;
using tablestest::StoreRow;
using tablestest::TablesDatabase;

namespace {

std::vector<int32_t> AccountNumbers(const CNoList& list)
{
    return list.GetNumbers();
}

// Users 1 (the administrator, every right column 0), 5 (only evt_user2 of the event rights, setup 0), 6 (no
// event right) and 7 (setup 1). Permission kinds: 1011 granted, 1020 refused, 1030 granted but disabled.
// User 5's rows: 2001 for device 7 only, 1040 refused in general.
bool SeedAccounts(TablesDatabase& db)
{
    bool ok = true;
    auto user = [&](int no, const char* id, const char* setup, const char* evtUser2) {
        ok = ok && db.Insert("TBL_User", {{"no", std::to_string(no)}, {"id", id}, {"setup", setup},
                                          {"video", "0"}, {"audio", "0"}, {"ptz", "0"}, {"talk", "0"},
                                          {"alarm_out", "0"}, {"playback", "0"}, {"backup", "0"},
                                          {"evt_motion", "0"}, {"evt_alarm_in", "0"}, {"evt_user1", "0"},
                                          {"evt_user2", evtUser2}, {"IsDeleted", "0"}});
    };
    user(1, "admin", "0", "0");
    user(5, "kim", "0", "1");
    user(6, "lee", "0", "0");
    user(7, "park", "1", "0");
    auto permission = std::make_pair<const char*, std::string>;
    auto kind = [&](int id, const char* value, const char* enabled) {
        ok = ok && db.Insert("TBL_Permissions", {permission("PermissionID", std::to_string(id)),
                                                 permission("PrivilegeType", "4"),
                                                 permission("PrivilegeValue", value),
                                                 permission("Enabled", enabled)});
    };
    kind(1011, "1", "1");
    kind(1020, "0", "1");
    kind(1030, "1", "0");
    auto row = [&](int key, int userNo, int id, const char* value, int device) {
        ok = ok && db.Insert("TBL_UserPermissions",
                             {{"UserPermissionID", std::to_string(key)}, {"UserID", std::to_string(userNo)},
                              {"PermissionID", std::to_string(id)}, {"PrivilegeType", "4"},
                              {"PrivilegeValue", value}, {"DeviceID", std::to_string(device)}});
    };
    row(1, 5, 2001, "0", 7);
    row(2, 5, 1040, "0", 0);
    return ok;
}

// A store over another that knows how the database keeps passwords, as the client's own store does.
class PasswordFormStore : public CDataStore, public IStoredPasswordForm {
public:
    PasswordFormStore(bool encrypted, bool hashed) : m_encrypted(encrypted), m_hashed(hashed) {}
    bool GetPasswordEncrypted() override { return m_encrypted; }
    bool GetPasswordHashed() override { return m_hashed; }

private:
    bool m_encrypted;
    bool m_hashed;
};

}  // namespace

TEST(AccountTables, PrivilegeRuleReadsTypeAndValue)
{
    struct Case {
        int32_t type;
        const char* value;
        const char* requested;
        bool granted;
    };
    const Case cases[] = {
        {4, "", "", false},  {4, "1", "", true},   {4, "0", "", false}, {4, "abc", "", false},
        {4, "-2", "", true}, {4, " 3x", "", true}, {1, "5", "6", true}, {1, "5", "5", false},
        {1, "5", "", false}, {1, "-1", "", true},  {0, "1", "", true},  {4, "0", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.value + "' '" + c.requested + "'");
        CTBLUserPermission userRow;
        userRow.SetPrivilegeType(c.type);
        userRow.SetPrivilegeValue(c.value);
        EXPECT_EQ(userRow.IsGranted(c.requested), c.granted);
        CTBLPermission kindRow;
        kindRow.SetPrivilegeType(c.type);
        kindRow.SetPrivilegeValue(c.value);
        EXPECT_EQ(kindRow.IsGranted(c.requested), c.granted);
        kindRow.SetEnabled(0);  // a disabled kind grants nothing
        EXPECT_FALSE(kindRow.IsGranted(c.requested));
    }
    // A new user row (type 4, empty value) grants nothing.
    EXPECT_FALSE(CTBLUserPermission().IsGranted(""));
}

TEST(AccountTables, TargetOfAUserPermissionRow)
{
    struct Case {
        int32_t device;
        int32_t group;
        int32_t map;
        int32_t target;
    };
    const Case cases[] = {{7, 3, 9, 7}, {0, 3, 9, 3}, {-1, 0, 9, 9}, {0, 0, 0, 0}, {0, -4, 0, 0}};
    for (const Case& c : cases) {
        CTBLUserPermission row;
        row.SetDeviceID(c.device);
        row.SetDeviceGroupID(c.group);
        row.SetMapID(c.map);
        EXPECT_EQ(row.GetTargetID(), c.target) << c.device << "/" << c.group << "/" << c.map;
    }
}

TEST(AccountTables, UserShowsAsANodeOfTheTree)
{
    CTBLUser user;
    user.SetNo(5);
    user.SetId("ADMIN");
    EXPECT_EQ(user.GetDisplayText(), "ADMIN");
    user.SetUsername("Kim");
    EXPECT_EQ(user.GetDisplayText(), "ADMIN (Kim)");

    IEntityTreeNode* node = GetEntityTreeNode(&user);
    ASSERT_EQ(node, static_cast<IEntityTreeNode*>(&user));
    EXPECT_EQ(user.GetInterface("ientitytreenode"), nullptr);
    EXPECT_EQ(GetEntityTreeNode(nullptr), nullptr);
    EXPECT_EQ(node->GetNodeText(), "ADMIN");
    EXPECT_EQ(node->GetNodeKind(), 9);
    EXPECT_EQ(node->GetNodeID(42), 5);
    EXPECT_EQ(node->GetNodeSortWeight(), 0);
    EXPECT_EQ(node->GetNodeState(), 0);
    EXPECT_TRUE(node->GetParentNodes().empty());
    EXPECT_TRUE(node->GetChildNodes().empty());
    const std::pair<const char*, bool> terms[] = {{"", true}, {"adm", true}, {"ADM", false}, {"kim", true},
                                                  {"in (", false}, {"lee", false}};
    for (const auto& [term, matched] : terms) {
        EXPECT_EQ(node->IsNodeMatched(3, term), matched) << term;
    }
}

TEST(AccountTables, CameraListIsParsedAgainWhenItChanges)
{
    CTBLUser user;
    EXPECT_TRUE(AccountNumbers(user.GetCameraNoList()).empty());
    user.SetCameraList("3,,5, 7,x,3");
    EXPECT_EQ(AccountNumbers(user.GetCameraNoList()), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_TRUE(user.IsCameraAllowed(5));
    EXPECT_FALSE(user.IsCameraAllowed(4));
    // Setter, fill and copy each bring a new list.
    user.SetCameraList("9");
    EXPECT_TRUE(user.IsCameraAllowed(9));
    EXPECT_FALSE(user.IsCameraAllowed(3));
    user.SetColumnValues(tablestest::MakeRecord({{"camera_list", "-2,0,12"}}));
    EXPECT_EQ(AccountNumbers(user.GetCameraNoList()), (std::vector<int32_t>{12}));
    CTBLUser other;
    other.SetCameraList("4,4,1");
    other.CopyColumnValues(user);
    EXPECT_EQ(AccountNumbers(user.GetCameraNoList()), (std::vector<int32_t>{4, 1}));
    user = CTBLUser();
    EXPECT_FALSE(user.IsCameraAllowed(4));
}

class AccountStoreTest : public ::testing::TestWithParam<Backend> {};

TEST_P(AccountStoreTest, RightsComeFromColumnsRowsAndKinds)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedAccounts(db));
    CDataStore& store = db.Store();
    struct Case {
        int32_t user;
        int32_t kind;
        bool held;
    };
    const Case cases[] = {
        // The administrator holds every right column's kind, never 1003, and 1011 as its row says.
        {1, 1, true}, {1, 2, true}, {1, 8, true}, {1, 9, true}, {1, 1003, false}, {1, 1011, true}, {1, 1020, true},
        // Event rights: any of the four.
        {5, 9, true}, {6, 9, false},
        // Other kinds below 1000 are held by everybody; the rights columns decide 1 to 8.
        {5, 10, true}, {5, 0, true}, {5, -5, true}, {5, 1, false}, {7, 1, true}, {5, 2, false},
        // Rows only for a device leave the kind held; a general row decides.
        {5, 2001, true}, {5, 1040, false}, {6, 1040, true},
        // Then the kind's row, then 1010 falls back to setup, then held.
        {5, 1011, true}, {5, 1020, false}, {5, 1030, false}, {5, 1010, false}, {7, 1010, true}, {5, 3500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.user) + " kind " + std::to_string(c.kind));
        auto user = StoreRow<CTBLUser>(store, "TBL_User", c.user);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->HasPermission(c.kind, ""), c.held);
    }

    // A new general row is seen at once: the store's version of the rows moved.
    auto kim = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_TRUE(AddThroughStore(store, "TBL_UserPermissions",
                                {{"UserID", "5"}, {"PermissionID", "2001"}, {"PrivilegeValue", "0"}}));
    EXPECT_FALSE(kim->HasPermission(2001));
    const CTBLUser::PermissionMap map = kim->GetPermissionMap();
    ASSERT_EQ(map.count(2001), 1u);
    EXPECT_EQ(map.at(2001).size(), 2u);  // device 7 and the general row
    // Without the kind row 1011 the administrator does not hold it.
    auto admin = StoreRow<CTBLUser>(store, "TBL_User", 1);
    auto row1011 = store.GetEntity("TBL_Permissions", 1011);
    ASSERT_TRUE(row1011 && store.DeleteEntity(*row1011));
    EXPECT_FALSE(admin->HasPermission(1011));

    // A row that no store owns cannot ask: no right of 1000 and above (the administrator's aside).
    CTBLUser lone = *kim;
    lone.SetOwner(nullptr);
    EXPECT_FALSE(lone.HasPermission(3500));
    EXPECT_TRUE(lone.HasPermission(9));
    CTBLUser loneAdmin;
    loneAdmin.SetNo(1);
    EXPECT_TRUE(loneAdmin.HasPermission(3500));
    EXPECT_FALSE(loneAdmin.HasPermission(1011));
    // The application's copy of the logged-in user keeps asking the store.
    CTBLUser copy;
    copy = *kim;
    EXPECT_EQ(copy.GetOwner(), kim->GetOwner());
    EXPECT_TRUE(copy.HasPermission(3500));
    EXPECT_FALSE(copy.HasPermission(1040));
}

// A store that counts no versions (it has no source) cannot tell a change of the permission rows: the user's
// maps are built anew at every question.
TEST(AccountTables, PermissionMapsOfAStoreWithoutVersionsAreBuiltAtEveryUse)
{
    tablestest::RegisterTables();
    CDataStore store;
    CTBLUser kim;
    kim.SetNo(5);
    ASSERT_TRUE(store.AddEntity(kim));
    auto grant = [&](int32_t key, int32_t kind, const char* value, int32_t device) {
        CTBLUserPermission row;
        row.SetUserPermissionID(key);
        row.SetUserID(5);
        row.SetPermissionID(kind);
        row.SetPrivilegeType(4);
        row.SetPrivilegeValue(value);
        row.SetDeviceID(device);
        ASSERT_TRUE(store.AddEntity(row));
    };
    grant(1, 2001, "0", 7);
    grant(2, 3000, "1", 11);
    auto user = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(store.GetTableVersion("TBL_UserPermissions"), 0);
    EXPECT_TRUE(user->HasPermission(2001));  // rows for device 7 only
    EXPECT_EQ(user->GetDevicePermissionMap().count(11), 1u);
    // The cached rows change in place: the refusal now stands for every device, the grant names device 12.
    auto refusal = std::dynamic_pointer_cast<CTBLUserPermission>(store.GetEntity("TBL_UserPermissions", 1));
    auto device = std::dynamic_pointer_cast<CTBLUserPermission>(store.GetEntity("TBL_UserPermissions", 2));
    ASSERT_TRUE(refusal && device);
    refusal->SetDeviceID(0);
    device->SetDeviceID(12);
    EXPECT_FALSE(user->HasPermission(2001));
    EXPECT_EQ(user->GetPermissionMap().at(2001).count(0), 1u);
    EXPECT_EQ(user->GetDevicePermissionMap(), (std::map<int32_t, int32_t>{{12, 2}}));
}

TEST_P(AccountStoreTest, CamerasComeFromTheListOrFromTheDeviceRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedAccounts(db));
    CDataStore& store = db.Store();
    auto kim = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_NE(kim, nullptr);
    kim->SetCameraList("3,5");
    EXPECT_FALSE(kim->SupportsNewDeviceGroupPermission());
    EXPECT_TRUE(kim->IsCameraAllowed(3));
    EXPECT_FALSE(kim->IsCameraAllowed(11));

    // Device rows: 11 granted, 12 refused, and device group 2 granted.
    ASSERT_TRUE(AddThroughStore(store, "TBL_UserPermissions",
                                {{"UserID", "5"}, {"PermissionID", "3000"}, {"PrivilegeValue", "1"},
                                 {"DeviceID", "11"}}));
    ASSERT_TRUE(AddThroughStore(store, "TBL_UserPermissions",
                                {{"UserID", "5"}, {"PermissionID", "3000"}, {"PrivilegeValue", "0"},
                                 {"DeviceID", "12"}}));
    ASSERT_TRUE(AddThroughStore(store, "TBL_UserPermissions",
                                {{"UserID", "5"}, {"PermissionID", "4000"}, {"PrivilegeValue", "1"},
                                 {"DeviceGroupID", "2"}}));
    ASSERT_TRUE(AddThroughStore(store, "TBL_SystemSettings",
                                {{"Category", "1"}, {"Key", "SupportNewDeviceGroupPermission"}, {"Setting", "1"}}));
    EXPECT_TRUE(kim->SupportsNewDeviceGroupPermission());
    EXPECT_TRUE(kim->IsCameraAllowed(11));
    EXPECT_FALSE(kim->IsCameraAllowed(12));
    EXPECT_FALSE(kim->IsCameraAllowed(3));
    EXPECT_EQ(kim->GetDevicePermissionMap().count(11), 1u);
    EXPECT_EQ(kim->GetDeviceGroupPermissionMap().count(2), 1u);
    // Another user's rows are not this user's.
    EXPECT_FALSE(StoreRow<CTBLUser>(store, "TBL_User", 6)->IsCameraAllowed(11));
}

TEST_P(AccountStoreTest, PlainPasswordFollowsHowTheDatabaseKeepsPasswords)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedAccounts(db));
    const std::string cipher = AriaEncryptString("s3cret");
    ASSERT_FALSE(cipher.empty());
    CDataStore& store = db.Store();
    auto kim = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_NE(kim, nullptr);
    kim->SetPassword(cipher);

    CTBLUser lone;
    lone.SetPassword(cipher);
    EXPECT_EQ(lone.GetPlainPassword(), cipher);  // no store: as stored
    // A store that knows nothing of the form: the system settings tell, and without them the text is plain.
    EXPECT_EQ(kim->GetPlainPassword(), cipher);
    ASSERT_TRUE(AddThroughStore(store, "TBL_SystemSettings",
                                {{"Category", "1"}, {"Key", "PasswordEncrypted"}, {"Setting", "1"}}));
    EXPECT_EQ(kim->GetPlainPassword(), "s3cret");
    ASSERT_TRUE(AddThroughStore(store, "TBL_SystemSettings",
                                {{"Category", "1"}, {"Key", "PasswordHashed"}, {"Setting", "1"}}));
    EXPECT_EQ(kim->GetPlainPassword(), "");

    // A store that knows the form decides, whatever the settings say.
    PasswordFormStore plain(false, false);
    plain.SetDataService(&db.Service());
    auto row = StoreRow<CTBLUser>(plain, "TBL_User", 5);
    ASSERT_NE(row, nullptr);
    row->SetPassword(cipher);
    EXPECT_EQ(row->GetPlainPassword(), cipher);
    PasswordFormStore encrypted(true, false);
    row->SetOwner(&encrypted);
    EXPECT_EQ(row->GetPlainPassword(), "s3cret");
    PasswordFormStore hashed(true, true);
    row->SetOwner(&hashed);
    EXPECT_EQ(row->GetPlainPassword(), "");
    row->SetOwner(nullptr);
    CPathEnvironments::GetInstance().Init("");
}

TEST_P(AccountStoreTest, DeletingAUserTakesItsRowsAndLeavesItsMobiles)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedAccounts(db));
    for (const char* user : {"5", "6"}) {
        ASSERT_TRUE(db.Insert("TBL_UserSettings", {{"UserID", user}, {"Category", "1"}, {"Key", "k"}}));
        ASSERT_TRUE(db.Insert("TBL_NetworkFilters", {{"UserID", user}, {"Name", "f"}}));
        ASSERT_TRUE(db.Insert("TBL_Mobiles", {{"UserID", user}, {"IsDeleted", "0"}}));
        ASSERT_TRUE(db.Insert("TBL_UserResources", {{"UserID", user}}));
        ASSERT_TRUE(db.Insert("TBL_UserMacAddress", {{"UserID", user}, {"MacAddress", "00:11"}}));
    }
    ASSERT_TRUE(db.Insert("TBL_UserPermissions", {{"UserID", "6"}, {"PermissionID", "1040"}}));
    ASSERT_TRUE(db.Insert("TBL_CustomLayouts", {{"CustomLayoutID", "3"}, {"UserID", "5"}, {"Name", "Wall"}}));
    ASSERT_TRUE(db.Insert("TBL_CustomLayoutCells", {{"CustomLayoutID", "3"}, {"Right", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_CustomLayouts", {{"CustomLayoutID", "4"}, {"UserID", "6"}, {"Name", "Other"}}));
    ASSERT_TRUE(db.Insert("TBL_CustomLayoutCells", {{"CustomLayoutID", "4"}}));
    // The filter's schedule goes with the filter.
    ASSERT_TRUE(db.Insert("TBL_Schedules", {{"NetworkFilterID", "1"}}));

    CDataStore& store = db.Store();
    auto kim = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_NE(kim, nullptr);
    EXPECT_EQ(kim->GetUserSettings().size(), 1u);
    EXPECT_EQ(kim->GetUserPermissions().size(), 2u);
    ASSERT_TRUE(store.DeleteEntity(*kim));

    EXPECT_EQ(db.Count("TBL_User", "`no` = 5 AND `IsDeleted` = 1"), 1);
    EXPECT_EQ(store.GetEntity("TBL_User", 5), nullptr);
    for (const char* table : {"TBL_UserSettings", "TBL_UserPermissions", "TBL_NetworkFilters", "TBL_UserResources",
                              "TBL_UserMacAddress", "TBL_CustomLayouts"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(db.Count(table, "`UserID` = 5"), 0);
        EXPECT_EQ(db.Count(table, "`UserID` = 6"), 1);
    }
    EXPECT_EQ(db.Count("TBL_CustomLayoutCells"), 1);
    EXPECT_EQ(db.Count("TBL_Schedules"), 0);
    EXPECT_EQ(db.Count("TBL_Mobiles", "`UserID` = 5 AND `IsDeleted` = 0"), 1);
}

TEST_P(AccountStoreTest, DeletingCamerasServersPersonsAndRulesTakesTheirRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "4"}, {"name", "Gate"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "8"}, {"name", "Dock"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_PwdCreationRule", {{"No", "1"}, {"RuleName", "r"}, {"IsDeleted", "0"}}));
    auto device = [&](const char* no, const char* camera) {
        return db.Insert("TBL_PwdDevice",
                         {{"No", no}, {"DeviceNo", camera}, {"CreationRuleNo", "1"}, {"IsDeleted", "0"}});
    };
    ASSERT_TRUE(device("1", "4") && device("2", "8") && device("3", "8"));
    ASSERT_TRUE(db.Insert("TBL_PwdLog", {{"PwdDeviceNo", "1"}, {"CameraLoginOldPassword", "old"}}));
    ASSERT_TRUE(db.Insert("TBL_GIS_Camera_Histroy", {{"camera_no", "4"}, {"title", "t"}}));
    ASSERT_TRUE(db.Insert("TBL_GIS_Camera_Histroy", {{"camera_no", "8"}, {"title", "t"}}));
    ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", "2"}, {"name", "Main"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", "3"}, {"name", "Backup"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_NasStorage", {{"XunID", "2"}, {"NasUserPassword", "pw"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_NasStorage", {{"XunID", "3"}, {"NasUserPassword", "pw"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_FRPerson", {{"PersonID", "1"}, {"Name", "A"}}));
    ASSERT_TRUE(db.Insert("TBL_FRPerson", {{"PersonID", "2"}, {"Name", "B"}}));
    ASSERT_TRUE(db.Insert("TBL_FRImage", {{"PersonID", "1"}}) && db.Insert("TBL_FRImage", {{"PersonID", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_FRPersonDetail", {{"PersonID", "1"}}) && db.Insert("TBL_FRImage", {{"PersonID", "2"}}));
    ASSERT_TRUE(db.Insert("TBL_FRProperties", {{"Name", "p"}}));
    CDataStore& store = db.Store();

    // A camera: its managed-password rows are marked deleted, its history goes, the password log stays.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Camera", 4)));
    EXPECT_EQ(db.Count("TBL_PwdDevice", "`DeviceNo` = 4 AND `IsDeleted` = 1"), 1);
    EXPECT_EQ(db.Count("TBL_PwdDevice", "`IsDeleted` = 0"), 2);
    EXPECT_EQ(db.Count("TBL_PwdLog"), 1);
    EXPECT_EQ(db.Count("TBL_GIS_Camera_Histroy"), 1);
    // A rule: its devices stay with CreationRuleNo 0, the rule is marked deleted and no longer listed.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_PwdCreationRule", 1)));
    EXPECT_EQ(db.Count("TBL_PwdDevice", "`DeviceNo` = 8 AND `CreationRuleNo` = 0 AND `IsDeleted` = 0"), 2);
    EXPECT_EQ(db.Count("TBL_PwdCreationRule", "`IsDeleted` = 1"), 1);
    EXPECT_TRUE(store.GetEntityList("TBL_PwdCreationRule").empty());
    // A recording server: its NAS rows (kept out of the caches) are found in the database and marked deleted.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Xun", 2)));
    EXPECT_EQ(db.Count("TBL_NasStorage", "`XunID` = 2 AND `IsDeleted` = 1"), 1);
    EXPECT_EQ(db.Count("TBL_NasStorage", "`XunID` = 3 AND `IsDeleted` = 0"), 1);
    EXPECT_TRUE(store.GetEntityList("TBL_NasStorage").empty());
    // A person: its details and images, not the properties nor another person's images.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_FRPerson", 1)));
    EXPECT_EQ(db.Count("TBL_FRImage"), 1);
    EXPECT_EQ(db.Count("TBL_FRPersonDetail"), 0);
    EXPECT_EQ(db.Count("TBL_FRProperties"), 1);
    EXPECT_EQ(db.Count("TBL_FRPerson"), 1);
}

// A layout's cell rows are its own (the video wall's layout engine builds the tiles from them) and go with it.
TEST_P(AccountStoreTest, CustomLayoutCellsAreTheLayoutsOwnAndGoWithIt)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    std::vector<EntityPtr> layouts;
    for (const char* name : {"Lobby", "Hall"}) {
        layouts.push_back(AddThroughStore(store, "TBL_CustomLayouts", {{"Name", name}, {"Rows", "2"}, {"Cols", "2"}}));
        ASSERT_NE(layouts.back(), nullptr);
    }
    for (const auto& [layout, left] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}}) {
        ASSERT_TRUE(AddThroughStore(store, "TBL_CustomLayoutCells",
                                    {{"CustomLayoutID", std::to_string(layouts[layout]->GetKey())},
                                     {"Left", std::to_string(left)}, {"Right", std::to_string(left)}}));
    }
    auto lobby = StoreRow<CTBLCustomLayout>(store, "TBL_CustomLayouts", layouts[0]->GetKey());
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->GetCells().size(), 2u);
    // Deleting a layout deletes its cells, not another layout's.
    const int before = db.Count("TBL_CustomLayoutCells");
    ASSERT_TRUE(store.DeleteEntity(*lobby));
    EXPECT_EQ(db.Count("TBL_CustomLayoutCells"), before - 2);
    EXPECT_EQ(db.Count("TBL_CustomLayoutCells", "`CustomLayoutID` = " + std::to_string(layouts[1]->GetKey())), 1);
}

// Rights and cameras asked from four threads while another changes the user's rows and camera list: the
// permission lock is taken before the store's locks, and the caches are rebuilt under their locks.
TEST_P(AccountStoreTest, QuestionsFromSeveralThreadsWhileRowsChange)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedAccounts(db));
    CDataStore& store = db.Store();
    auto kim = StoreRow<CTBLUser>(store, "TBL_User", 5);
    ASSERT_NE(kim, nullptr);
    kim->SetCameraList("1,2,3");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t) {
        askers.emplace_back([&, t] {
            while (!stop.load()) {
                if (kim->HasPermission(1040) || !kim->HasPermission(9)) {
                    ++wrong;
                }
                kim->HasPermission(5000 + t);
                kim->IsCameraAllowed(2);
                kim->GetPermissionMap();
                if (kim->GetCameraNoList().GetCount() == 0) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(AddThroughStore(store, "TBL_UserPermissions",
                                    {{"UserID", "5"}, {"PermissionID", std::to_string(5000 + i % 4)},
                                     {"DeviceID", std::to_string(i + 1)}, {"PrivilegeValue", "1"}}));
        kim->SetCameraList(i % 2 == 0 ? "4,5" : "1,2,3");
    }
    stop.store(true);
    for (std::thread& asker : askers) {
        asker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(kim->HasPermission(5003));
    EXPECT_EQ(kim->GetPermissionMap().at(5000).size(), 5u);
}

TEST(AccountTables, PasswordRuleLengthCountsCodePageBytes)
{
    struct Case {
        const char* prefix;
        const char* suffix;
        int32_t upper;
        int32_t lower;
        int32_t numbers;
        int32_t special;
        int32_t length;
    };
    const Case cases[] = {
        {"ab", "", 2, 3, 1, 1, 9},       {"\xea\xb0\x80", "", 0, 0, 0, 0, 2},  // one Hangul syllable: 2 bytes
        {"", "", 0, 0, 0, 0, 0},         {"x", "yz", -3, 0, 0, 0, 0},          // counts are added as they are
        {"\xea\xb0\x80\xeb\x82\x98", "!", 1, 1, 1, 1, 9},
    };
    for (const Case& c : cases) {
        CTBLPwdCreationRule rule;
        rule.SetPrefixString(c.prefix);
        rule.SetSuffixString(c.suffix);
        rule.SetUppercaseLength(c.upper);
        rule.SetLowercaseLength(c.lower);
        rule.SetNumberLength(c.numbers);
        rule.SetSpecialcharLength(c.special);
        EXPECT_EQ(rule.GetPasswordLength(), c.length) << c.prefix << "/" << c.suffix;
    }
}

TEST(AccountTables, PasswordLogNamesItsRowWithoutThePasswords)
{
    CTBLPwdLog log;
    log.SetUserLoginID("op1");
    log.SetPwdDeviceNo(7);
    log.SetFunctionType(2);
    log.SetCameraLoginOldPassword("old-secret");
    log.SetCameraLoginNewPassword("new-secret");
    EXPECT_EQ(log.GetDisplayText(), "UserLoginID: op1, PwdDeviceNo: 7, FunctionType: 2, Result: 0");
    log.SetUserLoginID("");
    EXPECT_EQ(log.GetDisplayText(), "UserLoginID: , PwdDeviceNo: 7, FunctionType: 2, Result: 0");
}

INSTANTIATE_TEST_SUITE_P(Tables, AccountStoreTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
