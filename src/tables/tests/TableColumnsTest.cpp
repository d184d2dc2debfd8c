// Each table's answers for a new row: the column list (name, default text, kind) in column order, and the
// table questions (key column, generated key, caching, soft delete, relations). The camera's 116 columns are
// checked in TableFamilyTest.
#include "TablesTestSupport.h"

#include "entity/EntityFactory.h"
#include "tables/TableEntity.h"
#include "tables/servers/TBLClient.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct ColumnsCase {
    const char* table;
    // "name=default/kind" separated by blanks, in column order; "C*168" stands for 168 "C".
    const char* columns;
};

const ColumnsCase kColumnsCases[] = {
    {"TBL_Camera_Group", "no=0/1 group_name=/2 _order_=-1/1 parent_no=0/1 IsDeleted=0/4"},
    {"TBL_Camera_Group_Camera_List", "camera_group_no=-1/1 camera_no=-1/1 _order_=-1/1"},
    {"TBL_Client",
     "clientid=?/1 name=/2 addr=/2 web_port=80/1 access_time=/2 kind=0/1 isdeleted=0/4 isonline=0/4 Version=/2 "
     "UserID=0/1 Detail1=/2 Detail2=/2 Detail3=/2 ExternalAddress=/2 ExternalPort=0/1"},
    {"TBL_Xun",
     "no=0/1 name=/2 addr=/2 web_port=80/1 service_port=554/1 model=1/1 streaming_type=HTTP/2 IsDeleted=0/4 "
     "DateTimeAdded=/5 UseExternalAddress=0/4 ExternalAddress=/2 ExternalPort=0/1 ExternalBroadcastPort=0/1 "
     "SecureWebPort=443/1 RtspPort=554/1 ExternalAddress2=/2 ExternalPort2=0/1 ExternalAddress3=/2 "
     "ExternalPort3=0/1 ExternalAddress4=/2 ExternalPort4=0/1 DefaultAddressIndex=0/1"},
    {"TBL_DeviceSettings", "DeviceSettingID=0/1 DeviceID=0/1 Category=0/1 Key=/2 Setting=/2"},
    {"TBL_Applications", "ApplicationID=0/1 ResourceID=0/1 ApplicationKind=0/1 PlatformType=0/1 Version=/2"},
    {"TBL_AssetHistories",
     "AssetHistoryID=0/1 SiteID=0/1 CameraID=0/1 UserID=0/1 ClientID=0/1 ChangeType=0/1 DateTimeChanged=/5 "
     "Comment=/2"},
    {"TBL_Associations",
     "AssociationID=0/1 DeviceID=0/1 ZoneID=0/1 MarkerID=0/1 AssociatedDeviceID=0/1 Kind=0/1 Detail1=/2"},
    {"TBL_Failovers", "FailoverID=0/1 XunID=0/1 TargetXunID=0/1 FailoverHistoryID=0/1"},
    {"TBL_FailoverConnections",
     "FailoverConnectionID=0/1 FailoverHistoryID=0/1 DeviceID=0/1 XunID=0/1 XunChannel=0/1 DateTimeAdded=/5 "
     "DateTimeDeleted=/5 IsDeleted=0/4"},
    {"TBL_FailoverHistories",
     "FailoverHistoryID=0/1 XunID=0/1 TargetXunID=0/1 UserID=0/1 ClientID=0/1 DateTimeAdded=/5 DateTimeDeleted=/5 "
     "Comment=/2 IsDeleted=0/4"},
    {"TBL_Presets", "PresetID=0/1 DeviceID=0/1 Name=/2 Number=0/1"},
    {"TBL_Record", "use_period_limit=0/4 record_days=30/1 fc_wait_time=60/1"},
    {"TBL_Record_Schedule",
     "camera_no=-1/1 pre_time=10/1 post_time=10/1 audio_recording=0/1 schedule=C*168/2 MetaRecording=0/4"},
    {"TBL_ServerSettings", "ServerSettingID=0/1 ServerID=0/1 Category=0/1 Key=/2 Setting=/2"},
    {"TBL_Sites", "SiteID=0/1 Name=/2 Contact1=/2 Contact2=/2 IsDeleted=0/4"},
    {"TBL_Tour",
     "camera_no=-1/1 tour_list=/2 sun=/2 mon=/2 tue=/2 wed=/2 thu=/2 fri=/2 sat=/2 use_home_preset=0/4 "
     "home_preset_no=1/1 home_period_sec=10/1 ResumeTime=180/1 TourKind=0/1 SchedTourList1=/2 SchedTourList2=/2 "
     "SchedTourList3=/2 SchedTourList4=/2 SchedTourList5=/2"},
    // Tables of later subjects that the lookups reach.
    {"TBL_Resources",
     "ResourceID=0/1 Name=/2 Kind=0/1 FileName=/2 StoreFileName=/2 IsDefault=0/4 FileSize=0/8 FileHash=/2 "
     "IsDeleted=0/4"},
    {"TBL_Facility_Group", "no=0/1 name=/2 icon=0/1 ResourceID=0/1 MarkerResourceID=0/1"},
    {"TBL_QelDevice",
     "QelDeviceID=0/1 QelID=0/1 DeviceID=0/1 ChannelNo=0/1 Enable=0/4 Protocol=1/1 StreamType=1/1 IsDeleted=0/4 "
     "DateTimeAdded=/5 UseLPR=0/4 UseFR=0/4 AnalysisModel=1/1 AnalysisFps=5/1 AnalysisNetworkSize=0/1"},
    {"TBL_Qel",
     "QelID=0/1 Name=/2 Type=1/1 User=/2 Password=/2 AuthType=1/1 Addr=/2 WebPort=7080/1 SecureWebPort=7443/1 "
     "ControlPort=28999/1 UseSecure=0/4 IsDeleted=0/4 DateTimeAdded=/5 UseExternalAddress=0/4 ExternalAddress=/2 "
     "ExternalPort=0/1 UseFR=0/4 MaxAnalysisFps=1000/1 XunID=0/1"},
    // The settings tables of the setting managers.
    {"TBL_SystemSettings", "SystemSettingID=0/1 Category=0/1 Key=/2 Setting=/2"},
    {"TBL_UserSettings", "UserSettingID=0/1 UserID=0/1 Category=0/1 Key=/2 Setting=/2"},
    {"TBL_QelSettings", "QelSettingID=0/1 QelID=0/1 Category=0/1 Key=/2 Setting=/2"},
};

std::string ColumnsExpand(const std::string& text)
{
    const size_t star = text.find('*');
    if (star == std::string::npos) {
        return text;
    }
    return std::string(std::stoul(text.substr(star + 1)), text[0]);
}

}  // namespace

TEST(TableColumns, NewRowsListEveryColumnWithItsDefaultAndKind)
{
    tablestest::RegisterTables();
    for (const ColumnsCase& c : kColumnsCases) {
        SCOPED_TRACE(c.table);
        EntityPtr entity = CreateEntity(c.table);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetTableName(), c.table);
        const std::vector<CColumnValue> values = entity->GetColumnValues();
        std::istringstream expected(c.columns);
        std::string item;
        size_t index = 0;
        while (expected >> item) {
            ASSERT_LT(index, values.size()) << item;
            const size_t equals = item.find('=');
            const size_t slash = item.rfind('/');
            const CColumnValue& value = values[index++];
            EXPECT_EQ(value.GetName(), item.substr(0, equals));
            const std::string text = item.substr(equals + 1, slash - equals - 1);
            if (text != "?") {
                EXPECT_EQ(value.GetValue(), ColumnsExpand(text)) << value.GetName();
            }
            EXPECT_EQ(value.GetKind(), std::stoul(item.substr(slash + 1))) << value.GetName();
        }
        EXPECT_EQ(index, values.size());
        EXPECT_FALSE(entity->IsModified());
    }
}

TEST(TableColumns, TablesAnswerTheirKeysCachingAndRelations)
{
    tablestest::RegisterTables();
    struct Case {
        const char* table;
        const char* key;
        bool autoKey;
        bool uncached;
        // "child.column:action" separated by blanks, in order.
        const char* relations;
    };
    const Case cases[] = {
        {"TBL_Camera_Group", "no", true, false,
         "TBL_UserPermissions.DeviceGroupID:1 TBL_Camera_Group_Camera_List.camera_group_no:1 "
         "TBL_QelDeviceGroupList.DeviceGroupID:1"},
        {"TBL_Camera_Group_Camera_List", "", false, false, ""},
        {"TBL_Client", "clientid", true, false, ""},
        {"TBL_Xun", "no", true, false,
         "TBL_Camera.xun_no:2 TBL_Failovers.XunID:1 TBL_Failovers.TargetXunID:1 TBL_FailoverHistories.XunID:1 "
         "TBL_ServerSettings.ServerID:1 TBL_NasStorage.XunID:1 TBL_Qel.XunID:2 LTBL_XunStatus.XunID:1 "
         "LTBL_StorageStatus.XunID:1"},
        {"TBL_DeviceSettings", "DeviceSettingID", true, false, ""},
        {"TBL_Applications", "ApplicationID", true, false, ""},
        {"TBL_AssetHistories", "AssetHistoryID", true, true, ""},
        {"TBL_Associations", "AssociationID", true, false, ""},
        {"TBL_Failovers", "FailoverID", true, false, ""},
        {"TBL_FailoverConnections", "FailoverConnectionID", true, false, ""},
        {"TBL_FailoverHistories", "FailoverHistoryID", true, false, "TBL_FailoverConnections.FailoverHistoryID:1"},
        {"TBL_Presets", "PresetID", true, false, ""},
        {"TBL_Record", "", false, false, ""},
        {"TBL_Record_Schedule", "camera_no", false, false, ""},
        {"TBL_ServerSettings", "ServerSettingID", true, false, ""},
        {"TBL_Sites", "SiteID", true, false, "TBL_Camera.SiteID:2 TBL_Markers.SiteID:1"},
        {"TBL_Tour", "camera_no", false, false, ""},
        {"TBL_Markers", "MarkerID", true, false, "TBL_Associations.MarkerID:1"},
        {"TBL_Facility_Group", "no", true, false, "TBL_Camera.gis_facility_group:2 TBL_Markers.FacilityGroupID:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EntityPtr entity = CreateEntity(c.table);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetKeyColumnName(), c.key);
        EXPECT_EQ(entity->IsAutoIncrementKey(), c.autoKey);
        EXPECT_EQ(entity->IsUncached(), c.uncached);
        EXPECT_FALSE(entity->IsLocalStatus());
        std::string relations;
        for (const CRelationInfo& relation : entity->GetRelations()) {
            relations += (relations.empty() ? "" : " ") + relation.GetChildTable() + "." + relation.GetChildColumn() +
                         ":" + std::to_string(relation.GetAction());
        }
        EXPECT_EQ(relations, c.relations);
    }
}

TEST(TableColumns, ChangeRecordNamesMatchTheColumnList)
{
    tablestest::RegisterTables();
    // A client's online flag, its key and its deleted flag are listed in lower case; their setters record
    // under the same names.
    auto client = std::dynamic_pointer_cast<CTBLClientBase>(CreateEntity("TBL_Client"));
    ASSERT_NE(client, nullptr);
    client->SetIsOnline(1);
    client->SetIsDeleted(1);
    client->SetKey(12);
    EXPECT_TRUE(client->IsColumnModified("isonline"));
    EXPECT_TRUE(client->IsColumnModified("isdeleted"));
    EXPECT_TRUE(client->IsColumnModified("clientid"));
    EXPECT_FALSE(client->IsColumnModified("IsOnline"));
}
