// The lookups of cameras, groups, recording servers and failover over seeded rows in a real database, and the
// cascades that deleting a row runs through the cached store.
#include "TablesTestSupport.h"

#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/devices/TBLTour.h"
#include "tables/maps/TBLGISFacility.h"
#include "tables/servers/TBLFailover.h"
#include "tables/servers/TBLFailoverConnection.h"
#include "tables/servers/TBLFailoverHistory.h"
#include "tables/servers/TBLXUN.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

// Group tree: 1 Site > 2 Building > 3 Floor, and 4 Other at the top.
// Cameras: 7 Gate, 8 Lobby, 9 Roof on recording server 2 (channels 5, 6, 7); 10 Dock on server 3 (channel 1).
// Members: 1:7, 2:8, 3:8 (a camera of a group and its subgroup), 3:9 (two levels below 1), 4:7, and rows that
// name no camera (0, -1, 99).
// Failover: server 3 records for server 2 under history 1 with failover 1: camera 8 on channels 11 (connection
// 5) and 12 (connection 6). History 2 has no failover row any more; its connection 3, the lowest key, would
// move camera 9 to channel 13.
bool SeedInstallation(TablesDatabase& db)
{
    bool ok = true;
    auto group = [&](int key, const char* name, int parent) {
        ok = ok && db.Insert("TBL_Camera_Group", {{"no", std::to_string(key)}, {"group_name", name},
                                                  {"_order_", std::to_string(key * 10)},
                                                  {"parent_no", std::to_string(parent)}, {"IsDeleted", "0"}});
    };
    group(1, "Site", 0);
    group(2, "Building", 1);
    group(3, "Floor", 2);
    group(4, "Other", 0);
    auto camera = [&](int key, const char* name, int xun, int channel) {
        ok = ok && db.Insert("TBL_Camera", {{"no", std::to_string(key)}, {"name", name},
                                            {"xun_no", std::to_string(xun)}, {"xun_channel", std::to_string(channel)},
                                            {"addr", "cam-" + std::string(name)}, {"web_port", "80"},
                                            {"device_type", "Box"}, {"protocol", "0"}, {"PTZControl", "0"},
                                            {"_order_", std::to_string(key + 100)}, {"IsDeleted", "0"}});
    };
    camera(7, "Gate", 2, 5);
    camera(8, "Lobby", 2, 6);
    camera(9, "Roof", 2, 7);
    camera(10, "Dock", 3, 1);
    auto member = [&](int group, int cameraKey, int order) {
        ok = ok && db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", std::to_string(group)},
                                                              {"camera_no", std::to_string(cameraKey)},
                                                              {"_order_", std::to_string(order)}});
    };
    member(1, 7, 1);
    member(2, 8, 2);
    member(3, 8, 3);
    member(3, 9, 4);
    member(4, 7, 5);
    member(1, 0, 6);
    member(1, -1, 7);
    member(1, 99, 8);
    auto server = [&](int key, const char* name) {
        ok = ok && db.Insert("TBL_Xun", {{"no", std::to_string(key)}, {"name", name}, {"addr", "10.0.0.1"},
                                         {"IsDeleted", "0"}});
    };
    server(2, "Main");
    server(3, "Backup");
    ok = ok && db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", "1"}, {"XunID", "2"}, {"TargetXunID", "3"},
                                                   {"DateTimeAdded", "2024-01-02 03:04:05"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", "2"}, {"XunID", "2"}, {"TargetXunID", "3"},
                                                   {"DateTimeAdded", "2024-01-01 00:00:00"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_Failovers",
                         {{"FailoverID", "1"}, {"XunID", "2"}, {"TargetXunID", "3"}, {"FailoverHistoryID", "1"}});
    auto connection = [&](int key, int history, int cameraKey, int xun, int channel) {
        ok = ok && db.Insert("TBL_FailoverConnections",
                             {{"FailoverConnectionID", std::to_string(key)}, {"FailoverHistoryID", std::to_string(history)},
                              {"DeviceID", std::to_string(cameraKey)}, {"XunID", std::to_string(xun)},
                              {"XunChannel", std::to_string(channel)}, {"IsDeleted", "0"}});
    };
    connection(3, 2, 9, 3, 13);
    connection(5, 1, 8, 3, 11);
    connection(6, 1, 8, 3, 12);
    return ok;
}

std::vector<int32_t> SeededKeys(const EntityMap& rows)
{
    std::vector<int32_t> keys;
    for (const auto& [key, row] : rows) {
        keys.push_back(key);
    }
    return keys;
}

template <class T>
std::shared_ptr<T> SeededRow(CDataStore& store, const std::string& table, int32_t key)
{
    return std::dynamic_pointer_cast<T>(store.GetEntity(table, key));
}

}  // namespace

class SeededTablesTest : public ::testing::TestWithParam<Backend> {};

TEST_P(SeededTablesTest, GroupsGiveTheirCamerasWithAndWithoutSubgroups)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    CDataStore& store = db.Store();
    auto site = SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 1);
    auto building = SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 2);
    auto floor = SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 3);
    ASSERT_TRUE(site && building && floor);

    EXPECT_EQ(SeededKeys(site->GetCameras(false)), (std::vector<int32_t>{7}));
    EXPECT_EQ(SeededKeys(site->GetCameras(true)), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(SeededKeys(building->GetCameras(true)), (std::vector<int32_t>{8, 9}));
    EXPECT_FALSE(site->ContainsCamera(9));
    EXPECT_TRUE(floor->ContainsCamera(9));
    EXPECT_TRUE(site->HasCameras());
    std::vector<int32_t> numbers{-5};
    site->GetCameraNumbers(numbers);
    EXPECT_EQ(numbers, (std::vector<int32_t>{-5, 7, 8, 9}));

    EXPECT_EQ(floor->GetParentGroup(), building);
    EXPECT_EQ(site->GetParentGroup(), nullptr);
    EXPECT_TRUE(site->GetParentNodes().empty());
    EXPECT_EQ(SeededKeys(site->GetChildNodes()), (std::vector<int32_t>{2}));
    EXPECT_EQ(site->GetNodeID(), 10);

    // A new membership shows at the next request; moving a subgroup alone does not rebuild the sets.
    auto member = std::make_shared<CTBLCameraList>();
    member->SetCameraGroupNo(1);
    member->SetCameraNo(10);
    ASSERT_TRUE(store.AddEntity(*member));
    EXPECT_EQ(SeededKeys(site->GetCameras(false)), (std::vector<int32_t>{7, 10}));
    EXPECT_EQ(SeededKeys(site->GetCameras(true)), (std::vector<int32_t>{7, 8, 9, 10}));
    building->SetParentNo(4);
    ASSERT_TRUE(store.UpdateEntity(*building));
    EXPECT_EQ(SeededKeys(site->GetCameras(true)), (std::vector<int32_t>{7, 8, 9, 10}));

    // Cameras list their groups and their order within a group.
    auto camera = SeededRow<CTBLCamera>(store, "TBL_Camera", 7);
    ASSERT_NE(camera, nullptr);
    std::vector<int32_t> groups;
    for (const auto& [key, group] : camera->GetCameraGroups()) {
        groups.push_back(key);
    }
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 4}));
    EXPECT_TRUE(camera->IsInCameraGroup());
    EXPECT_EQ(camera->GetNodeID(4), 5);
    EXPECT_EQ(camera->GetNodeID(3), 107);  // not a member: its own order
    EXPECT_EQ(camera->GetNodeID(), 107);
    camera->SetGroupContext(1);
    EXPECT_EQ(camera->GetNodeID(), 1);
    EXPECT_EQ(camera->GetNodeID(4), 5);  // a parent key given wins over the group context
}

TEST_P(SeededTablesTest, GroupCyclesEndTheDescent)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    // 20 and 21 are each other's parent; 22 is its own.
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "20"}, {"group_name", "A"}, {"parent_no", "21"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "21"}, {"group_name", "B"}, {"parent_no", "20"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "22"}, {"group_name", "C"}, {"parent_no", "22"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", "20"}, {"camera_no", "7"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", "21"}, {"camera_no", "8"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", "22"}, {"camera_no", "9"}}));
    CDataStore& store = db.Store();
    auto a = SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 20);
    auto c = SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 22);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(SeededKeys(a->GetCameras(true)), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(SeededKeys(c->GetCameras(true)), (std::vector<int32_t>{9}));
}

TEST_P(SeededTablesTest, CamerasFollowFailoverToTheirCurrentServerAndChannel)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    CDataStore& store = db.Store();
    auto gate = SeededRow<CTBLCamera>(store, "TBL_Camera", 7);
    auto lobby = SeededRow<CTBLCamera>(store, "TBL_Camera", 8);
    ASSERT_TRUE(gate && lobby);
    EXPECT_EQ(gate->GetCurrentXunChannel(), 5);
    EXPECT_EQ(lobby->GetCurrentXunChannel(), 11);  // the connection with the lower key
    ASSERT_NE(gate->GetXun(), nullptr);
    EXPECT_EQ(gate->GetXun()->GetNameColumn(), "Main");

    auto backup = SeededRow<CTBLXUN>(store, "TBL_Xun", 3);
    ASSERT_NE(backup, nullptr);
    // Camera 8 moved here (the later connection's channel wins); camera 9's failover has ended, and its
    // connection coming first does not hide the others.
    const EntityMap all = backup->GetAllCameras();
    EXPECT_EQ(SeededKeys(all), (std::vector<int32_t>{8, 10}));
    auto moved = std::dynamic_pointer_cast<CTBLCamera>(all.at(8));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, lobby);
    EXPECT_EQ(moved->GetXunNo(), 3);
    EXPECT_EQ(moved->GetXunChannel(), 12);
    EXPECT_EQ(moved->GetOwner(), &store);
    EXPECT_EQ(lobby->GetXunNo(), 2);  // the cached camera is left alone
    EXPECT_EQ(backup->GetCameraByChannel(12), moved);
    EXPECT_EQ(backup->GetCameraByChannel(1)->GetKey(), 10);
    EXPECT_EQ(backup->GetCameraByChannel(13), nullptr);
    EXPECT_EQ(backup->GetChannelListText(), "12,1");

    // Two cameras on one channel: the higher key answers; the list names the channel twice.
    auto main = SeededRow<CTBLXUN>(store, "TBL_Xun", 2);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetCameraByChannel(7)->GetKey(), 9);
    auto extra = std::make_shared<CTBLCamera>();
    extra->SetNameColumn("Extra");
    extra->SetXunNo(2);
    extra->SetXunChannel(7);
    ASSERT_TRUE(store.AddEntity(*extra));
    EXPECT_EQ(main->GetCameraByChannel(7)->GetKey(), extra->GetKey());
    EXPECT_EQ(main->GetChannelListText(), "5,6,7,7");

    // The failover rows answer each other.
    auto connection = SeededRow<CTBLFailoverConnection>(store, "TBL_FailoverConnections", 5);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetCamera(), lobby);
    ASSERT_NE(connection->GetFailoverHistory(), nullptr);
    ASSERT_NE(connection->GetFailoverHistory()->GetFailover(), nullptr);
    EXPECT_EQ(connection->GetFailoverHistory()->GetFailover()->GetKey(), 1);
    EXPECT_EQ(SeededRow<CTBLFailoverHistory>(store, "TBL_FailoverHistories", 2)->GetFailover(), nullptr);
}

TEST_P(SeededTablesTest, DescriptionTextNamesTheCamera)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    CDataStore& store = db.Store();
    store.SetStoreID(1);
    auto gate = SeededRow<CTBLCamera>(store, "TBL_Camera", 7);
    ASSERT_NE(gate, nullptr);
    gate->SetAddr("cam-gate");
    EXPECT_EQ(gate->GetDeviceDescription(),
              "Type=CAMERA&DBIndex=1&CameraID=7&CameraName=Gate&XUNNo=2&XUNChannel=5&Address=cam-gate&WebPort=80"
              "&DeviceType=Box&Protocol=0&PTZControl=0");
    gate->SetGroupContext(99);  // no such group: the short form
    EXPECT_EQ(gate->GetDeviceDescription().find("GroupName"), std::string::npos);
    gate->SetGroupContext(1);
    EXPECT_EQ(gate->GetDeviceDescription(),
              "Type=CAMERA&DBIndex=1&GroupName=Site&GroupID=1&CameraID=7&CameraName=Gate&XUNNo=2&XUNChannel=5"
              "&Address=cam-gate&WebPort=80&DeviceType=Box&Protocol=0&PTZControl=0");

    // A group name far longer than a device key: the cameras of the group keep keys of their own, each with its
    // numbers, within the room an analytics device's key leaves.
    SeededRow<CTBLCameraGroup>(store, "TBL_Camera_Group", 1)->SetGroupName(std::string(5000, 'G'));
    auto other = SeededRow<CTBLCamera>(store, "TBL_Camera", 8);
    ASSERT_NE(other, nullptr);
    other->SetGroupContext(1);
    const std::string first = gate->GetDeviceDescription();
    const std::string second = other->GetDeviceDescription();
    EXPECT_NE(first, second);
    for (const std::string& text : {first, second}) {
        EXPECT_LE(text.size(), CTBLCamera::kMaxDescriptionLength) << text;
        EXPECT_NE(text.find("&GroupID=1&CameraID="), std::string::npos) << text;
        EXPECT_NE(text.find("&XUNNo="), std::string::npos) << text;
    }
    EXPECT_NE(first.find("&CameraName=Gate&XUNNo=2&XUNChannel=5&"), std::string::npos) << first;
}

TEST_P(SeededTablesTest, CameraFindsItsAnalyticsDevicesFacilityGroupAndTour)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    // Analytics server 1 does face recognition, 2 does not. Camera 7's devices in key order: A reads plates,
    // B is on the face server, C neither; camera 8 has B2 and D, both on the face server.
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"UseFR", "1"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "2"}, {"UseFR", "0"}, {"IsDeleted", "0"}}));
    auto device = [&](int key, int camera, int qel, int lpr) {
        return db.Insert("TBL_QelDevice", {{"QelDeviceID", std::to_string(key)}, {"DeviceID", std::to_string(camera)},
                                           {"QelID", std::to_string(qel)}, {"UseLPR", std::to_string(lpr)},
                                           {"IsDeleted", "0"}});
    };
    ASSERT_TRUE(device(1, 7, 2, 1) && device(2, 7, 1, 0) && device(3, 7, 2, 0));
    ASSERT_TRUE(device(4, 8, 1, 0) && device(5, 8, 1, 0));
    ASSERT_TRUE(device(6, 9, 1, 0));
    ASSERT_TRUE(db.Insert("TBL_Facility_Group", {{"no", "1"}, {"name", "East"}}));
    ASSERT_TRUE(db.Insert("TBL_Facility_Group", {{"no", "2"}, {"name", "West"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "31"}, {"CameraID", "8"}, {"FacilityGroupID", "2"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "32"}, {"CameraID", "8"}, {"FacilityGroupID", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_Tour", {{"camera_no", "7"}, {"home_preset_no", "4"}}));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET gis_facility_group = 0 WHERE no IN (8, 9)"));
    CDataStore& store = db.Store();
    auto gate = SeededRow<CTBLCamera>(store, "TBL_Camera", 7);
    auto lobby = SeededRow<CTBLCamera>(store, "TBL_Camera", 8);
    auto roof = SeededRow<CTBLCamera>(store, "TBL_Camera", 9);
    ASSERT_TRUE(gate && lobby && roof);

    EXPECT_EQ(gate->GetQelDevice()->GetKey(), 3);
    EXPECT_EQ(gate->GetLprQelDevice()->GetKey(), 1);
    EXPECT_EQ(gate->GetFrQelDevice()->GetKey(), 2);
    EXPECT_EQ(lobby->GetQelDevice()->GetKey(), 5);  // only face devices: the last
    EXPECT_EQ(lobby->GetLprQelDevice(), nullptr);
    EXPECT_EQ(roof->GetQelDevice()->GetKey(), 6);   // the only one
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_QelDevice", 3)));
    EXPECT_EQ(gate->GetQelDevice()->GetKey(), 1);   // without C: the plate reader

    ASSERT_NE(gate->GetFacilityGroup(), nullptr);
    EXPECT_EQ(gate->GetFacilityGroup()->GetNameColumn(), "East");  // its own column, 1
    ASSERT_NE(lobby->GetFacilityGroup(), nullptr);
    EXPECT_EQ(lobby->GetFacilityGroup()->GetNameColumn(), "West");  // its first marker's
    EXPECT_EQ(roof->GetFacilityGroup(), nullptr);  // group 0 and no marker

    ASSERT_NE(gate->GetTour(), nullptr);
    EXPECT_EQ(gate->GetTour()->GetHomePresetNo(), 4);
    EXPECT_EQ(lobby->GetTour(), nullptr);
    EXPECT_EQ(gate->GetMarkers().size(), 0u);
    EXPECT_EQ(lobby->GetMarkers().size(), 2u);
}

TEST_P(SeededTablesTest, DeletingACameraDeletesItsRowsInTheChildTables)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    // Rows of camera 7 and, to stay, of camera 8 in every child table of this subject.
    for (const char* cameraKey : {"7", "8"}) {
        const std::string key = cameraKey;
        const std::string other = key == "7" ? "8" : "7";
        ASSERT_TRUE(db.Insert("TBL_Record_Schedule", {{"camera_no", key}}));
        ASSERT_TRUE(db.Insert("TBL_Tour", {{"camera_no", key}}));
        ASSERT_TRUE(db.Insert("TBL_Associations", {{"DeviceID", key}, {"AssociatedDeviceID", "10"}}));
        ASSERT_TRUE(db.Insert("TBL_Associations", {{"DeviceID", "10"}, {"AssociatedDeviceID", key}}));
        ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", key + "0"}, {"CameraID", key}}));
        ASSERT_TRUE(db.Insert("TBL_Associations", {{"DeviceID", "10"}, {"MarkerID", key + "0"}}));
        ASSERT_TRUE(db.Insert("TBL_DeviceSettings", {{"DeviceID", key}, {"Key", "k"}}));
        ASSERT_TRUE(db.Insert("TBL_Presets", {{"DeviceID", key}, {"Number", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"DeviceID", key}, {"IsDeleted", "0"}}));
    }
    struct Child {
        const char* table;
        const char* column;
    };
    const Child children[] = {
        {"TBL_Camera_Group_Camera_List", "camera_no"}, {"TBL_Record_Schedule", "camera_no"},
        {"TBL_Tour", "camera_no"},                     {"TBL_Associations", "DeviceID"},
        {"TBL_Associations", "AssociatedDeviceID"},    {"TBL_Associations", "MarkerID"},
        {"TBL_Markers", "CameraID"},                   {"TBL_DeviceSettings", "DeviceID"},
        {"TBL_Presets", "DeviceID"},                   {"TBL_QelDevice", "DeviceID"},
    };
    auto countLinks = [&](const Child& child, int32_t value) {
        int count = 0;
        for (const auto& [key, row] : db.ReadBack(child.table)) {
            for (const CColumnValue& column : row->GetColumnValues()) {
                count += column.GetName() == child.column && CColumnValue::ParseInt(column.GetValue()) == value;
            }
        }
        return count;
    };
    const int32_t markerOfGate = 70;
    auto gate = SeededRow<CTBLCamera>(db.Store(), "TBL_Camera", 7);
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(db.Store().DeleteEntity(*gate));

    EXPECT_EQ(db.ReadBack("TBL_Camera").count(7), 0u);
    EXPECT_EQ(db.ReadBack("TBL_Camera").count(8), 1u);
    for (const Child& child : children) {
        SCOPED_TRACE(std::string(child.table) + "." + child.column);
        const int32_t gone = std::string(child.column) == "MarkerID" ? markerOfGate : 7;
        EXPECT_EQ(countLinks(child, gone), 0);
        EXPECT_GT(countLinks(child, std::string(child.column) == "MarkerID" ? 80 : 8), 0);
    }
    // The cache follows: the store no longer lists the camera's memberships.
    EXPECT_TRUE(db.Store().GetRelatedEntities("TBL_Camera", 7, "TBL_Camera_Group_Camera_List", "camera_no").empty());
}

TEST_P(SeededTablesTest, DeletingServersSitesGroupsAndHistoriesCascades)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    ASSERT_TRUE(db.Insert("TBL_ServerSettings", {{"ServerID", "2"}, {"Key", "k"}}));
    ASSERT_TRUE(db.Insert("TBL_ServerSettings", {{"ServerID", "3"}, {"Key", "k"}}));
    ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"XunID", "2"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Sites", {{"SiteID", "5"}, {"Name", "North"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET SiteID = 5 WHERE no IN (9, 10)"));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "1"}, {"SiteID", "5"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "2"}, {"SiteID", "6"}}));
    CDataStore& store = db.Store();

    // A site: its cameras keep their rows with SiteID 0, its markers go.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Sites", 5)));
    EntityMap cameras = db.ReadBack("TBL_Camera");
    EXPECT_EQ(std::static_pointer_cast<CTBLCamera>(cameras.at(9))->GetSiteID(), 0);
    EXPECT_EQ(std::static_pointer_cast<CTBLCamera>(cameras.at(10))->GetSiteID(), 0);
    EXPECT_EQ(SeededKeys(db.ReadBack("TBL_Markers")), (std::vector<int32_t>{2}));

    // A group: its memberships go, its subgroups stay as they were.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Camera_Group", 2)));
    for (const auto& [key, row] : db.ReadBack("TBL_Camera_Group_Camera_List")) {
        EXPECT_NE(std::static_pointer_cast<CTBLCameraList>(row)->GetCameraGroupNo(), 2);
    }
    EXPECT_EQ(std::static_pointer_cast<CTBLCameraGroup>(db.ReadBack("TBL_Camera_Group").at(3))->GetParentNo(), 2);

    // A recording server: its cameras and analytics servers lose it, its failovers (both ways), histories with
    // their connections and settings go.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Xun", 2)));
    for (const auto& [key, row] : db.ReadBack("TBL_Camera")) {
        EXPECT_NE(std::static_pointer_cast<CTBLCamera>(row)->GetXunNo(), 2) << key;
    }
    EXPECT_EQ(std::static_pointer_cast<CTBLCamera>(db.ReadBack("TBL_Camera").at(7))->GetXunNo(), 0);
    EXPECT_EQ(std::static_pointer_cast<CTBLQelBase>(db.ReadBack("TBL_Qel").at(1))->GetXunID(), 0);
    EXPECT_TRUE(db.ReadBack("TBL_Failovers").empty());
    EXPECT_TRUE(db.ReadBack("TBL_FailoverHistories").empty());
    EXPECT_TRUE(db.ReadBack("TBL_FailoverConnections").empty());
    EXPECT_EQ(db.ReadBack("TBL_ServerSettings").size(), 1u);
    EXPECT_EQ(db.ReadBack("TBL_Xun").count(2), 0u);
}

TEST_P(SeededTablesTest, DeletingAFailoverHistoryDeletesItsConnections)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedInstallation(db));
    CDataStore& store = db.Store();
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Failovers", 1)));
    EXPECT_EQ(db.ReadBack("TBL_FailoverHistories").size(), 2u);
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_FailoverHistories", 1)));
    EXPECT_EQ(SeededKeys(db.ReadBack("TBL_FailoverConnections")), (std::vector<int32_t>{3}));
}

INSTANTIATE_TEST_SUITE_P(Tables, SeededTablesTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
