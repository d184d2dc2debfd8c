// Maps, markers, marker resources, stored resources and GIS facility groups: their tree-node answers over a
// real store and a file store in a temporary folder, and the cascades of deleting a map, a resource, a marker
// resource or a facility group.
#include "TablesTestSupport.h"

#include "core/PathEnvironments.h"
#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/maps/TBLGISFacility.h"
#include "tables/maps/TBLMap.h"
#include "tables/maps/TBLMarker.h"
#include "tables/maps/TBLMarkerResource.h"
#include "tables/maps/TBLResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tablestest::Backend;
using tablestest::ColumnText;
using tablestest::MakeRecord;
using tablestest::StoreRow;
using tablestest::TablesDatabase;

namespace {

std::vector<int32_t> MapKeys(const EntityMap& rows)
{
    std::vector<int32_t> keys;
    for (const auto& [key, row] : rows) {
        keys.push_back(key);
    }
    return keys;
}

// Resources 1 (a picture in the file store) and 2 (a picture that is not there). Maps: 1 image map of
// resource 1, 2 image map of resource 2, 3 web map, 4 image map without a picture, 7 "Lobby West".
// Camera 4 is a dome camera. Markers on map 1: 5 (camera 4, named "Gate cam"), 6 (camera 99, missing),
// 9 (linking to map 7); elsewhere: 10 (camera 4 and map 7), 11 (facility group 2), 12 (nothing), 13 (map 99).
bool SeedMaps(TablesDatabase& db)
{
    bool ok = true;
    auto resource = [&](int key, const char* file) {
        ok = ok && db.Insert("TBL_Resources", {{"ResourceID", std::to_string(key)}, {"Kind", "1"},
                                               {"StoreFileName", file}, {"IsDeleted", "0"}});
    };
    resource(1, "floor.png");
    resource(2, "missing.png");
    auto map = [&](int key, int resourceKey, int kind, const char* name) {
        ok = ok && db.Insert("TBL_Maps", {{"MapID", std::to_string(key)}, {"ResourceID", std::to_string(resourceKey)},
                                          {"Kind", std::to_string(kind)}, {"Name", name}, {"IsDeleted", "0"}});
    };
    map(1, 1, 0, "Floor");
    map(2, 2, 0, "Basement");
    map(3, 1, 3, "City");
    map(4, 0, 0, "Blank");
    map(7, 0, 3, "Lobby West");
    ok = ok && db.Insert("TBL_Camera", {{"no", "4"}, {"name", "Dome 4"}, {"device_type", "Dome"}, {"xun_no", "1"},
                                        {"enable", "1"}, {"IsDeleted", "0"}});
    ok = ok && db.Insert("TBL_Facility_Group", {{"no", "2"}, {"name", "North Gate"}});
    auto marker = [&](int key, int mapKey, int camera, int target, int group, const char* name) {
        ok = ok && db.Insert("TBL_Markers", {{"MarkerID", std::to_string(key)}, {"MapID", std::to_string(mapKey)},
                                             {"CameraID", std::to_string(camera)},
                                             {"TargetMapID", std::to_string(target)},
                                             {"FacilityGroupID", std::to_string(group)}, {"Name", name}});
    };
    marker(5, 1, 4, 0, 0, "Gate cam");
    marker(6, 1, 99, 0, 0, "");
    marker(9, 1, 0, 7, 0, "");
    marker(10, 2, 4, 7, 0, "");
    marker(11, 3, 0, 0, 2, "Pole");
    marker(12, 3, 0, 0, 0, "");
    marker(13, 99, 0, 0, 0, "");
    return ok;
}

}  // namespace

class MapStoreTest : public ::testing::TestWithParam<Backend> {};

TEST_P(MapStoreTest, MapsAndMarkersAnswerTheTree)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    std::filesystem::create_directories(dir.Path() + "/FileStore/Map");
    std::ofstream(dir.Path() + "/FileStore/Map/floor.png") << "png";
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedMaps(db));
    CDataStore& store = db.Store();

    struct MapCase {
        int32_t key;
        int32_t kind;
    };
    for (const MapCase& c : {MapCase{1, 12}, MapCase{2, 13}, MapCase{3, 14}, MapCase{4, 13}}) {
        auto map = StoreRow<CTBLMap>(store, "TBL_Maps", c.key);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetNodeKind(), c.kind) << c.key;
        EXPECT_EQ(map->GetNodeSortWeight(), 100);
        EXPECT_EQ(map->GetNodeID(3), c.key);
    }
    CTBLMap lone;
    EXPECT_EQ(lone.GetNodeKind(), 13);
    EXPECT_TRUE(lone.GetChildNodes().empty());

    struct MarkerCase {
        int32_t key;
        int32_t kind;
        const char* text;
        int32_t target;  // key of the target entity, 0 for none
        const char* targetTable;
    };
    const MarkerCase markers[] = {
        {5, 4, "Gate cam", 4, "TBL_Camera"}, {6, 0, "", 0, ""},           {9, 14, "Lobby West", 7, "TBL_Maps"},
        {10, 4, "Lobby West", 7, "TBL_Maps"}, {11, 17, "Pole", 0, ""},     {12, 0, "", 0, ""},
    };
    for (const MarkerCase& c : markers) {
        SCOPED_TRACE(c.key);
        auto marker = StoreRow<CTBLMarker>(store, "TBL_Markers", c.key);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetNodeKind(), c.kind);
        EXPECT_EQ(marker->GetNodeText(), c.text);
        EXPECT_EQ(marker->GetDisplayText(), c.text);
        EXPECT_EQ(marker->GetNodeSortWeight(), 200);
        EntityPtr target = marker->GetTargetEntity();
        EXPECT_EQ(target ? target->GetKey() : 0, c.target);
        EXPECT_EQ(target ? target->GetTableName() : std::string(), c.targetTable);
    }
    auto gate = StoreRow<CTBLMarker>(store, "TBL_Markers", 5);
    EXPECT_EQ(gate->GetNodeState(), StoreRow<CTBLCamera>(store, "TBL_Camera", 4)->GetNodeState());
    EXPECT_EQ(MapKeys(gate->GetParentNodes()), (std::vector<int32_t>{1}));
    EXPECT_TRUE(StoreRow<CTBLMarker>(store, "TBL_Markers", 13)->GetParentNodes().empty());
    EXPECT_EQ(StoreRow<CTBLMarker>(store, "TBL_Markers", 11)->GetFacilityGroup()->GetKey(), 2);

    // The children of a map are its markers that lead somewhere.
    auto floor = StoreRow<CTBLMap>(store, "TBL_Maps", 1);
    EXPECT_EQ(MapKeys(floor->GetMarkers()), (std::vector<int32_t>{5, 6, 9}));
    EXPECT_EQ(MapKeys(floor->GetChildNodes()), (std::vector<int32_t>{5, 9}));
    EXPECT_EQ(floor->GetResource()->GetKey(), 1);

    // The filter lowers the name, not the term.
    auto lobby = StoreRow<CTBLMap>(store, "TBL_Maps", 7);
    const std::pair<const char*, bool> terms[] = {{"lobby", true}, {"Lobby", false}, {"", true}, {"st", true}};
    for (const auto& [term, matched] : terms) {
        EXPECT_EQ(lobby->IsNodeMatched(3, term), matched) << term;
    }
    EXPECT_EQ(lobby->GetDisplayText(), "Lobby West");

    // The tree node of an entity, where it has one.
    EXPECT_EQ(GetEntityTreeNode(lobby.get()), static_cast<IEntityTreeNode*>(lobby.get()));
    EXPECT_EQ(lobby->GetInterface("ientitytreenode"), nullptr);
    EXPECT_EQ(GetEntityTreeNode(store.GetEntity("TBL_Resources", 1).get()), nullptr);
    CTBLMarkerResource images;
    EXPECT_EQ(GetEntityTreeNode(&images), nullptr);
    EXPECT_EQ(GetEntityTreeNode(nullptr), nullptr);
    CPathEnvironments::GetInstance().Init("");
}

TEST_P(MapStoreTest, FacilityGroupsGatherCamerasAndMarkers)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedMaps(db));
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "8"}, {"name", "Dock"}, {"gis_facility_group", "2"},
                                         {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Facility_Group", {{"no", "3"}, {"name", "South"}}));
    CDataStore& store = db.Store();
    auto group = StoreRow<CTBLGISFacility>(store, "TBL_Facility_Group", 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(MapKeys(group->GetCameras()), (std::vector<int32_t>{8}));
    EXPECT_EQ(MapKeys(group->GetMarkers()), (std::vector<int32_t>{11}));
    EXPECT_EQ(group->GetNodeKind(), 16);
    EXPECT_EQ(group->GetNodeSortWeight(), 100);
    EXPECT_EQ(group->GetNodeID(), 2);
    EXPECT_EQ(group->GetDisplayText(), "");
    EXPECT_TRUE(group->GetChildNodes().empty());
    EXPECT_TRUE(group->IsNodeMatched(3, "north"));
    EXPECT_FALSE(group->IsNodeMatched(3, "North"));
    EXPECT_EQ(GetEntityTreeNode(group.get()), static_cast<IEntityTreeNode*>(group.get()));
    EXPECT_EQ(group->GetInterface("IEntityTreenode"), nullptr);
    EXPECT_TRUE(CTBLGISFacility().GetCameras().empty());

    // Deleting the group unlinks its cameras and markers; none is deleted.
    ASSERT_TRUE(store.DeleteEntity(*group));
    EXPECT_EQ(db.Count("TBL_Camera", "`no` = 8 AND `gis_facility_group` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_Markers", "`MarkerID` = 11 AND `FacilityGroupID` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_Facility_Group"), 1);
}

TEST_P(MapStoreTest, DeletingAMapTakesItsMarkersAndTheirRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedMaps(db));
    for (const char* marker : {"9", "10", "5"}) {
        ASSERT_TRUE(db.Insert("TBL_Associations", {{"MarkerID", marker}}));
    }
    ASSERT_TRUE(db.Insert("TBL_GIS_Favorite", {{"name", "view"}, {"MapID", "7"}}));
    ASSERT_TRUE(db.Insert("TBL_GIS_Favorite", {{"name", "view"}, {"MapID", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_UserPermissions", {{"UserID", "5"}, {"MapID", "7"}}));
    ASSERT_TRUE(db.Insert("TBL_UserPermissions", {{"UserID", "5"}, {"MapID", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_MarkerResources", {{"MarkerResourceID", "3"}, {"Name", "dots"}}));
    ASSERT_TRUE(db.Insert("TBL_Facility_Group", {{"no", "5"}, {"name", "x"}, {"MarkerResourceID", "3"}}));
    CDataStore& store = db.Store();

    // Map 7: markers 9 (on map 1, linking to 7) and 10 (linking to 7), their associations, its favourite and
    // its permission rows; the map itself is marked deleted.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Maps", 7)));
    EXPECT_EQ(db.Count("TBL_Maps", "`MapID` = 7 AND `IsDeleted` = 1"), 1);
    EXPECT_EQ(db.Count("TBL_Markers", "`MarkerID` IN (9, 10)"), 0);
    EXPECT_EQ(db.Count("TBL_Markers"), 5);
    EXPECT_EQ(db.Count("TBL_Associations"), 1);
    EXPECT_EQ(db.Count("TBL_GIS_Favorite", "`MapID` = 7"), 0);
    EXPECT_EQ(db.Count("TBL_GIS_Favorite"), 1);
    EXPECT_EQ(db.Count("TBL_UserPermissions", "`MapID` = 7"), 0);
    EXPECT_EQ(db.Count("TBL_UserPermissions"), 1);
    EXPECT_EQ(store.GetEntity("TBL_Maps", 7), nullptr);

    // A marker resource: the facility groups that named it keep their rows with 0.
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_MarkerResources", 3)));
    EXPECT_EQ(db.Count("TBL_Facility_Group", "`no` = 5 AND `MarkerResourceID` = 0"), 1);
}

// Deleting resource 12 deletes map 3 that shows it with marker 20 on it and marker 21 linking to it; every other
// reference to the resource becomes 0, and a marker's own AlarmResourceID (no relation) keeps 12.
TEST_P(MapStoreTest, DeletingAResourceCleansUpWhatNamesIt)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_Resources", {{"ResourceID", "12"}, {"Kind", "1"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Maps", {{"MapID", "3"}, {"ResourceID", "12"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Maps", {{"MapID", "4"}, {"ResourceID", "0"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "20"}, {"MapID", "3"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "21"}, {"MapID", "4"}, {"TargetMapID", "3"}}));
    ASSERT_TRUE(db.Insert("TBL_Markers", {{"MarkerID", "22"}, {"MapID", "4"}, {"ResourceID", "12"},
                                          {"AlarmResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_MarkerResources", {{"MarkerResourceID", "1"}, {"AlarmResourceID", "12"},
                                                  {"NormalResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_Facility_Group", {{"no", "1"}, {"ResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_CustomLayouts", {{"CustomLayoutID", "1"}, {"ResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_UserResources", {{"UserResourceID", "1"}, {"ResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_Applications", {{"ApplicationID", "1"}, {"ResourceID", "12"}}));
    CDataStore& store = db.Store();

    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Resources", 12)));
    EXPECT_EQ(db.Count("TBL_Resources", "`IsDeleted` = 1"), 1);
    EXPECT_EQ(db.Count("TBL_Maps", "`MapID` = 3 AND `IsDeleted` = 1"), 1);
    EXPECT_EQ(db.Count("TBL_Markers", "`MarkerID` IN (20, 21)"), 0);
    EXPECT_EQ(db.Count("TBL_Markers", "`MarkerID` = 22 AND `ResourceID` = 0 AND `AlarmResourceID` = 12"), 1);
    EXPECT_EQ(db.Count("TBL_MarkerResources", "`AlarmResourceID` = 0 AND `NormalResourceID` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_Facility_Group", "`ResourceID` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_CustomLayouts", "`ResourceID` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_UserResources", "`ResourceID` = 0"), 1);
    EXPECT_EQ(db.Count("TBL_Applications"), 0);
}

TEST(MapTables, WideColumnsKeepTheirDigits)
{
    CTBLMarker marker;
    marker.SetColumnValues(MakeRecord({{"observecolor", "4294967295"}}));
    EXPECT_EQ(marker.GetObserveColor(), 4294967295u);
    EXPECT_EQ(ColumnText(marker, "ObserveColor"), "4294967295");
    CTBLResource resource;
    resource.SetColumnValues(MakeRecord({{"filesize", "5000000000"}}));
    EXPECT_EQ(resource.GetFileSize(), INT64_C(5000000000));
    EXPECT_EQ(ColumnText(resource, "FileSize"), "5000000000");
}

INSTANTIATE_TEST_SUITE_P(Tables, MapStoreTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
