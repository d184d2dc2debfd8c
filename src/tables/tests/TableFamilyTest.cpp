// The behaviour every table class shares, shown on the camera table: column list, fill, setters and change
// record, copies, relations and registration; and the family's helpers.
#include "TablesTestSupport.h"

#include "entity/EntityFactory.h"
#include "entity/KeyValueData.h"
#include "entity/JsonSerializer.h"
#include "tables/RegisterTableEntities.h"
#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using tablestest::ColumnText;
using tablestest::HeardNames;
using tablestest::MakeRecord;

TEST(TableFamily, NewCameraListsEveryColumnWithItsDefault)
{
    CTBLCamera camera;
    const std::vector<CColumnValue> values = camera.GetColumnValues();
    ASSERT_EQ(values.size(), 116u);
    // Names and kinds in column order, as the database and the serialisers see them.
    std::vector<std::string> names;
    for (const CColumnValue& value : values) {
        names.push_back(value.GetName());
    }
    EXPECT_EQ(names[0], "no");
    EXPECT_EQ(names[15], "stream1_token");
    EXPECT_EQ(names[39], "stream5_resolution");
    EXPECT_EQ(names[53], "event10_topic_item");
    EXPECT_EQ(names[70], "_order_");
    EXPECT_EQ(names[90], "user20");
    EXPECT_EQ(names[103], "mobile_url");
    EXPECT_EQ(names[104], "IsDeleted");
    EXPECT_EQ(names[115], "PTZControl");

    const std::map<std::string, std::string> notZero = {
        {"enable", "1"},          {"xun_no", "-1"},          {"xun_channel", "-1"},       {"stream1_port", "554"},
        {"stream2_port", "554"},  {"stream3_port", "554"},   {"stream4_port", "554"},     {"stream5_port", "554"},
        {"gis_facility_group", "1"}, {"sub_channel", "1"},   {"_order_", "-1"},           {"windowing_bps", "2000"},
        {"windowing_stream_no", "1"}, {"MotionEnabled", "1"}, {"AlarmEnabled", "1"},
    };
    for (const CColumnValue& value : values) {
        SCOPED_TRACE(value.GetName());
        auto special = notZero.find(value.GetName());
        if (special != notZero.end()) {
            EXPECT_EQ(value.GetValue(), special->second);
        } else if (value.IsTextKind()) {
            EXPECT_EQ(value.GetValue(), "");
        } else {
            EXPECT_EQ(value.GetValue(), "0");
        }
    }
    EXPECT_EQ(values[1].GetKind(), kColumnBool);            // enable
    EXPECT_EQ(values[17].GetKind(), kColumnInt);            // stream1_port
    EXPECT_EQ(values[105].GetKind(), kColumnDateTime);      // DateTimeAdded
    EXPECT_EQ(values[111].GetKind(), kColumnText);          // AuxStreamUrl
}

TEST(TableFamily, CameraAnswersTheTableQuestions)
{
    CTBLCamera camera;
    EXPECT_EQ(camera.GetTableName(), "TBL_Camera");
    EXPECT_EQ(CTBLCameraBase::TableName(), "TBL_Camera");
    EXPECT_EQ(camera.GetKeyColumnName(), "no");
    EXPECT_TRUE(camera.HasKeyColumn());
    EXPECT_TRUE(camera.IsAutoIncrementKey());
    EXPECT_FALSE(camera.IsUncached());
    EXPECT_FALSE(camera.IsLocalStatus());
    EXPECT_FALSE(camera.HasCompositeKey());
    EXPECT_FALSE(camera.HasInt64Key());
    EXPECT_STREQ(CTBLCameraBase::kSoftDeleteColumn, "IsDeleted");

    // Fifteen child tables, each deleted with the camera; TBL_Associations twice.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TBL_Camera_Group_Camera_List", "camera_no"}, {"TBL_Record_Schedule", "camera_no"},
        {"TBL_Tour", "camera_no"},                     {"TBL_Associations", "DeviceID"},
        {"TBL_Associations", "AssociatedDeviceID"},    {"TBL_VideoAnalysisSettings", "DeviceID"},
        {"TBL_Markers", "CameraID"},                   {"TBL_DeviceSettings", "DeviceID"},
        {"TBL_UserPermissions", "DeviceID"},           {"LTBL_DeviceStatus", "DeviceID"},
        {"TBL_Presets", "DeviceID"},                   {"TBL_GIS_Camera_Histroy", "camera_no"},
        {"TBL_QelDevice", "DeviceID"},                 {"TBL_PwdDevice", "DeviceNo"},
        {"TBL_ObjectCounts", "DeviceID"},
    };
    const std::vector<CRelationInfo>& relations = camera.GetRelations();
    ASSERT_EQ(relations.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(relations[i].GetChildTable(), expected[i].first);
        EXPECT_EQ(relations[i].GetChildColumn(), expected[i].second);
        EXPECT_EQ(relations[i].GetReserved(), 0);
        EXPECT_EQ(relations[i].GetAction(), kRelationDelete);
    }
}

TEST(TableFamily, FillTakesLowerCaseKeysByTheKindsRules)
{
    struct Case {
        const char* key;
        const char* text;
        const char* column;
        const char* expected;
    };
    const Case cases[] = {
        {"name", "Gate", "name", "Gate"},
        {"web_port", "", "web_port", "0"},
        {"web_port", "80abc", "web_port", "80"},
        {"web_port", "x", "web_port", "0"},
        {"Name", "Upper", "name", "before"},  // keys are lower case: "Name" names no column
        {"motionenabled", "0", "MotionEnabled", "0"},
        {"isdeleted", "1", "IsDeleted", "1"},
        {"datetimeadded", "2024-01-02 03:04:05", "DateTimeAdded", "2024-01-02 03:04:05"},
        {"ptzcontrol", "-1", "PTZControl", "-1"},
        {"unknown", "9", "web_port", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        CTBLCamera camera;
        camera.SetColumnValues(MakeRecord({{"name", "before"}, {"web_port", "7"}}));
        HeardNames heard;
        camera.AddListener("t", &HeardNames::Callback, &heard);
        camera.SetColumnValues(MakeRecord({{c.key, c.text}}));
        EXPECT_EQ(ColumnText(camera, c.column), c.expected);
        // The fill records nothing and tells nobody, and leaves the other columns alone.
        EXPECT_FALSE(camera.IsModified());
        EXPECT_TRUE(heard.names.empty());
        EXPECT_EQ(camera.GetXunNo(), -1);
    }
}

TEST(TableFamily, SettersRecordTheFirstOldValueUnderTheColumnName)
{
    CTBLCamera camera;
    HeardNames heard;
    camera.AddListener("t", &HeardNames::Callback, &heard);

    camera.SetNameColumn("");  // unchanged: nothing recorded, nobody told
    EXPECT_FALSE(camera.IsModified());
    camera.SetNameColumn("Gate");
    camera.SetNameColumn("gate");  // differs in case only: a change
    EXPECT_EQ(camera.GetOriginalValue("name"), "");

    camera.SetWebPort(80);
    camera.SetWebPort(81);
    EXPECT_EQ(camera.GetOriginalValue("web_port"), "0");
    camera.ClearModified();
    camera.SetWebPort(82);
    EXPECT_EQ(camera.GetOriginalValue("web_port"), "81");

    camera.SetMotionEnabled(0);
    camera.SetPTZControl(2);
    camera.SetOrder(5);
    EXPECT_EQ(heard.names, (std::vector<std::string>{"name", "name", "web_port", "web_port", "web_port",
                                                      "MotionEnabled", "PTZControl", "_order_"}));
    EXPECT_TRUE(camera.IsColumnModified("MotionEnabled"));
    EXPECT_FALSE(camera.IsColumnModified("motionenabled"));

    // SetKey is the key column's setter.
    camera.ClearModified();
    camera.SetKey(7);
    EXPECT_EQ(camera.GetNo(), 7);
    EXPECT_EQ(camera.GetOriginalValue("no"), "0");
}

TEST(TableFamily, CopyAndCloneCarryTheColumnsOnly)
{
    tablestest::RegisterTables();
    CTBLCamera camera;
    camera.SetColumnValues(MakeRecord({{"no", "7"}, {"name", "Gate"}, {"xun_channel", "5"}}));
    camera.SetAddr("cam-gate");
    HeardNames heard;
    CTBLCamera target;
    target.AddListener("t", &HeardNames::Callback, &heard);
    ASSERT_TRUE(camera.CopyColumnValues(target));
    EXPECT_EQ(target.GetNo(), 7);
    EXPECT_EQ(target.GetNameColumn(), "Gate");
    EXPECT_EQ(target.GetAddr(), "cam-gate");
    EXPECT_FALSE(target.IsModified());
    EXPECT_TRUE(heard.names.empty());

    EntityPtr clone = camera.Clone();
    ASSERT_NE(std::dynamic_pointer_cast<CTBLCamera>(clone), nullptr);
    EXPECT_EQ(clone->GetColumnValues().size(), 116u);
    EXPECT_EQ(ColumnText(*clone, "xun_channel"), "5");
    EXPECT_FALSE(clone->IsModified());
    EXPECT_EQ(clone->GetOwner(), nullptr);
}

TEST(TableFamily, RegistrationFilesTheCameraUnderItsExactName)
{
    RegisterTableEntities();
    EXPECT_NE(std::dynamic_pointer_cast<CTBLCamera>(CreateEntity("TBL_Camera")), nullptr);
    EXPECT_EQ(CreateEntity("tbl_camera"), nullptr);
}

TEST(TableFamily, CameraRoundTripsThroughJson)
{
    tablestest::RegisterTables();
    CTBLCamera camera;
    camera.SetNameColumn("Gate \"east\" & <west>");
    camera.SetXunChannel(3);
    camera.SetMotionEnabled(0);
    const std::string json = CJsonSerializer::ToJson(camera);
    EntityPtr back;
    ASSERT_TRUE(CJsonSerializer::Deserialize(json, "TBL_Camera", back));
    ASSERT_NE(std::dynamic_pointer_cast<CTBLCamera>(back), nullptr);
    for (const CColumnValue& value : camera.GetColumnValues()) {
        SCOPED_TRACE(value.GetName());
        EXPECT_EQ(ColumnText(*back, value.GetName()), value.GetValue());
    }
}

TEST(TableFamily, LookupsOfARowWithoutStoreFindNothing)
{
    CTBLCamera camera;
    camera.SetKey(3);
    EXPECT_EQ(GetOwnerStore(camera), nullptr);
    EXPECT_EQ(GetOwnedRow(camera, "TBL_Xun", 1), nullptr);
    EXPECT_TRUE(GetChildRows(camera, "TBL_Tour", "camera_no").empty());
}

TEST(TableFamily, FirstRowHelpersTakeTheLowestKeyOfTheClass)
{
    EntityMap rows;
    EXPECT_EQ(FirstRowAs<CTBLCamera>(rows), nullptr);
    auto second = std::make_shared<CTBLCamera>();
    second->SetXunChannel(2);
    auto first = std::make_shared<CTBLCamera>();
    first->SetXunChannel(1);
    rows[9] = second;
    rows[4] = first;
    EXPECT_EQ(FirstRowAs<CTBLCamera>(rows), first);
    EXPECT_EQ(FindFirstRowAs<CTBLCamera>(rows, [](const CTBLCamera& c) { return c.GetXunChannel() == 2; }), second);
    EXPECT_EQ(FindFirstRowAs<CTBLCamera>(rows, [](const CTBLCamera&) { return false; }), nullptr);
}

TEST(TableFamily, FilterTextIsFoundInALowerCaseCopy)
{
    struct Case {
        const char* text;
        const char* term;
        bool found;
    };
    const Case cases[] = {
        {"Gate", "", true}, {"Gate", "gat", true}, {"Gate", "Gat", false}, {"", "", true},
        {"North GATE 2", "gate 2", true}, {"Gate", "gates", false}, {"카메라 Gate", "카메라", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.term);
        EXPECT_EQ(ContainsFilterText(c.text, c.term), c.found);
    }
}

TEST(TableFamily, ConnectionLossShowsAfterItsHoldTime)
{
    CConnectionLostState state;
    EXPECT_FALSE(state.IsAbnormalAt(1000));
    state.SetLost(true, 1000);
    EXPECT_EQ(state.GetLostTime(), 1000);
    EXPECT_FALSE(state.IsAbnormalAt(1003));
    EXPECT_FALSE(state.IsAbnormalAt(1005));
    EXPECT_TRUE(state.IsAbnormalAt(1006));
    EXPECT_TRUE(state.IsAbnormalAt(999));  // the clock went back
    // Still lost: the time of loss stays.
    state.SetLost(true, 2000);
    EXPECT_EQ(state.GetLostTime(), 1000);
    CConnectionLostState copy = state;
    EXPECT_TRUE(copy.IsLost());
    EXPECT_EQ(copy.GetLostTime(), 1000);
    state.SetLost(false, 3000);
    EXPECT_FALSE(state.IsAbnormalAt(3010));
    EXPECT_TRUE(copy.IsLost());
}
