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
    // Accounts, events, schedules and maps.
    {"TBL_User",
     "no=0/1 id=/2 password=/2 user_group_no=1/1 level=1/1 setup=0/4 video=1/4 audio=1/4 ptz=1/4 talk=1/4 "
     "alarm_out=1/4 playback=1/4 backup=1/4 evt_motion=1/4 evt_alarm_in=1/4 evt_user1=1/4 evt_user2=1/4 "
     "camera_list=/2 camera_group_list=/2 username=/2 Contact1=/2 Contact2=/2 Description=/2 IsDeleted=0/4 "
     "Status=0/1 AuthFailCount=0/1 DateTimeAdded=/5 PasswordDateTimeUpdated=/5 ApplyPasswordExpiration=0/4 "
     "MobileNumber=/2 InitPassword=0/4 DayAuthFailCount=0/1 DateTimeAuthFailed=/5 UseAccountExpiration=0/4 "
     "AccountExpirationTime=/5"},
    {"TBL_Permissions", "PermissionID=0/1 CategoryID=0/1 Name=/2 PrivilegeType=4/1 PrivilegeValue=/2 Enabled=1/4"},
    {"TBL_UserPermissions",
     "UserPermissionID=0/1 UserID=0/1 PermissionID=0/1 PrivilegeType=4/1 PrivilegeValue=/2 DeviceID=0/1 "
     "DeviceGroupID=0/1 MapID=0/1"},
    {"TBL_EventTypes", "EventTypeID=0/1 EventCategoryID=0/1 Name=/2 Log=1/4 Alarm=1/4"},
    {"TBL_ResultCodes", "ResultCodeID=0/1 Category=0/1 Name=/2 Detail1=/2 Detail2=/2 IsDeleted=0/4"},
    {"TBL_UserLog",
     "UserLogID=0/1 EventTypeID=0/1 UserID=0/1 ClientID=0/1 DateTimeAdded=/5 RelatedID=0/1 RelatedType=0/1 "
     "Detail1=/2 Detail2=/2 Detail3=/2 ResultCodeID=0/1"},
    {"TBL_Event_Log", "date=?/2 camera_name=/2 event_type=0/1 memo=/2"},
    {"TBL_SystemEvents",
     "SystemEventID=0/1 EventTypeID=0/1 RelatedID=0/1 RelatedType=0/1 DateTimeAdded=/5 RecordID=0/1 Detail1=/2 "
     "Detail2=/2 Detail3=/2 IsAlarm=0/4 LastStatus=0/1 ResultCodeID=0/1 LastUserID=0/1 LastClientID=0/1 "
     "DateTimeUpdated=/5"},
    {"TBL_GavrelEvents",
     "GavrelEventID=0/1 UserID=0/1 ClientID=0/1 DeviceID=0/1 Message=/2 DateTimeReported=/5 LastStatus=0/1 "
     "LastMobileID=0/1 DateTimeCompleted=/5 LastUserID=0/1"},
    {"TBL_Schedules",
     "ScheduleID=0/1 NetworkFilterID=0/1 ScheduleTaskID=0/1 RecurrenceKind=0/1 StartDate=/6 StartTime=/7 "
     "EndDate=/6 EndTime=/7 AllDay=0/4"},
    {"TBL_TimeCoverages", "TimeCoverageID=0/1 ScheduleID=0/1 ScheduleWeekID=0/1 StartTime=/7 EndTime=/7"},
    {"TBL_CustomLayouts",
     "CustomLayoutID=0/1 UserID=0/1 ResourceID=0/1 Name=/2 Kind=0/1 DefaultStream=1/1 Cols=0/1 Rows=0/1"},
    {"TBL_CustomLayoutCells",
     "CustomLayoutCellID=0/1 CustomLayoutID=0/1 Left=0/1 Top=0/1 Right=0/1 Bottom=0/1 Stream=0/1"},
    {"TBL_Maps",
     "MapID=0/1 ResourceID=0/1 Name=/2 Description=/2 Kind=0/1 CoordinateX=0/3 CoordinateY=0/3 CoordinateZ=0/3 "
     "CoordinateType=0/1 Zoom=0/1 IsDeleted=0/4 WebMapUrl=/2 WebMapKey1=/2 WebMapKey2=/2"},
    {"TBL_Markers",
     "MarkerID=0/1 MapID=0/1 CameraID=0/1 TargetMapID=0/1 SiteID=0/1 ResourceID=0/1 CoordinateX=0/3 "
     "CoordinateY=0/3 CoordinateZ=0/3 CoordinateType=0/1 FacilityGroupID=0/1 RotateDegree=0/3 ObserveDistance=0/1 "
     "ObserveDegree=0/3 AlarmResourceID=0/1 ObservationAreaVisibled=0/4 UseAutomaticObservation=0/4 "
     "ObserveInitialX=0/3 ObserveInitialY=0/3 ObserveInitialZ=0/3 Name=/2 Description=/2 ObserveColor=0/9"},
    {"TBL_GIS_Camera_Histroy", "no=0/1 camera_no=0/1 date=/2 title=/2 memo=/2 mod_date=/2"},
    {"TBL_GIS_Config",
     "no=0/1 latitude=0/3 longitude=0/3 zoom_level=0/1 area_name=/2 area_code=0/1 en_casting_net=0/1 en_event=0/1 "
     "map_api_key=/2 local_api_key=/2 sgis_api_key=/2 area_latitude=0/3 area_longitude=0/3 MapUrl=/2"},
    {"TBL_Mobiles",
     "MobileID=0/1 UserID=0/1 AppGuid=/2 AppKind=0/1 OSType=0/1 GCMRegID=/2 DateTimeLastUpdated=/5 Latitude=0/3 "
     "Longitude=0/3 ListenNotification=0/4 IsDeleted=0/4"},
    {"TBL_WorkSchedules", "WorkScheduleID=0/1 WorkScheduleTemplateID=0/1 WorkScheduleDate=/6"},
    {"TBL_ListItems", "ListItemID=0/1 CategoryID=0/1 ItemOrder=0/1 ItemValue=/2"},
    {"TBL_NasStorage",
     "NasStorageID=0/1 XunID=0/1 NasStorageName=/2 FileSystemKind=0/1 MountPath=/2 NasAddress=/2 NasUserName=/2 "
     "NasUserPassword=/2 IsDeleted=0/4"},
    {"TBL_IntelligentSearchReason",
     "IntelligentSearchID=0/1 DepartmentID=0/1 StatuteID=0/1 AffiliatedInstitutionID=0/1 OfficialDocNum=/2 "
     "SearcherName=/2 EventType=/2 DateTimeAdded=/5 Captured=0/4 SearchStartTime=/5 SearchEndTime=/5 "
     "CameraList=/2 UserID=0/1"},
    {"TBL_IntelligentSearchUnuseReason", "IntelligentSearchUnuseReasonID=0/1 UnuseReason=/2"},
    {"TBL_PelkamProcess",
     "ProcessID=0/8 ProductID=0/8 Status=0/4 ProcessOrder=0/1 DateTimeStarted=/5 DateTimeScaned=/5"},
    {"TBL_FRPerson", "PersonID=0/1 Name=/2 FeatureMap=/2"},
    {"TBL_FRPersonDetail",
     "PersonDetailID=0/1 PersonID=0/1 CompanyID=0/1 DepartmentID=0/1 JobTitleID=0/1 Gender=1/1 UnifiedNumber=/2 "
     "Contact=/2 Description=/2 Reserved1=0/1 Reserved2=0/1 Reserved3=/2 Reserved4=/2"},
    {"TBL_PwdCreationRule",
     "No=0/1 RuleName=/2 PrefixString=/2 SuffixString=/2 UppercaseLength=0/1 LowercaseLength=0/1 NumberLength=0/1 "
     "SpecialcharLength=0/1 SpecialcharList=/2 IsDeleted=0/4 DateTimeAdded=/5"},
    {"TBL_PwdDevice",
     "No=0/1 DeviceNo=0/1 Enable=0/4 CreationRuleNo=0/1 AutoChangeInterval=0/1 LastChangeDate=/6 "
     "LastViewDateTime=/2 Status=0/1 RequestedPassword=/2 IsDeleted=0/4 DateTimeAdded=/5"},
    {"TBL_PwdLog",
     "No=0/1 DateTimeAdded=/5 CameraName=/2 CameraVendor=/2 CameraModel=/2 CameraAddress=/2 CameraPort=0/1 "
     "CameraLoginID=/2 CameraLoginOldPassword=/2 CameraLoginNewPassword=/2 UserLoginID=/2 FunctionType=0/1 "
     "CreationRuleName=/2 Result=0/1 PwdDeviceNo=0/1 Detail1=/2 Detail2=/2"},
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
        // Accounts, events, schedules and maps.
        {"TBL_User", "no", true, false,
         "TBL_UserSettings.UserID:1 TBL_UserPermissions.UserID:1 TBL_CustomLayouts.UserID:1 "
         "TBL_NetworkFilters.UserID:1 TBL_Mobiles.UserID:0 TBL_UserResources.UserID:1 "
         "TBL_QelDeviceGroupList.UserID:1 TBL_UserMacAddress.UserID:1"},
        {"TBL_SystemSettings", "SystemSettingID", true, false, ""},
        {"TBL_UserSettings", "UserSettingID", true, false, ""},
        {"TBL_Permissions", "PermissionID", false, false, ""},
        {"TBL_UserPermissions", "UserPermissionID", true, false, ""},
        {"TBL_EventTypes", "EventTypeID", false, false, ""},
        {"TBL_ResultCodes", "ResultCodeID", true, false, ""},
        {"TBL_UserLog", "UserLogID", true, true, ""},
        {"TBL_Event_Log", "", false, true, ""},
        {"TBL_SystemEvents", "SystemEventID", true, true, "TBL_SystemEventChanges.SystemEventID:1"},
        {"TBL_SystemEventChanges", "SystemEventChangeID", true, true, ""},
        {"TBL_GavrelEvents", "GavrelEventID", true, true, ""},
        {"TBL_GavrelChanges", "GavrelChangeID", true, true, ""},
        {"TBL_Schedules", "ScheduleID", true, false, "TBL_ScheduleWeeks.ScheduleID:1 TBL_TimeCoverages.ScheduleID:1"},
        {"TBL_ScheduleTasks", "ScheduleTaskID", true, false,
         "TBL_Schedules.ScheduleTaskID:1 TBL_QelROI.ScheduleTaskID:2 TBL_QelClassList.ScheduleTaskID:2"},
        {"TBL_ScheduleWeeks", "ScheduleWeekID", true, false, "TBL_TimeCoverages.ScheduleWeekID:1"},
        {"TBL_TimeCoverages", "TimeCoverageID", true, false, ""},
        {"TBL_CustomLayouts", "CustomLayoutID", true, false, "TBL_CustomLayoutCells.CustomLayoutID:1"},
        {"TBL_CustomLayoutCells", "CustomLayoutCellID", true, false, ""},
        {"TBL_Maps", "MapID", true, false,
         "TBL_Markers.MapID:1 TBL_Markers.TargetMapID:1 TBL_GIS_Favorite.MapID:1 TBL_Zones.MapID:1 "
         "TBL_UserPermissions.MapID:1"},
        {"TBL_MarkerResources", "MarkerResourceID", true, false, "TBL_Facility_Group.MarkerResourceID:2"},
        {"TBL_Resources", "ResourceID", true, false,
         "TBL_Maps.ResourceID:1 TBL_Markers.ResourceID:2 TBL_Applications.ResourceID:1 "
         "TBL_Facility_Group.ResourceID:2 TBL_CustomLayouts.ResourceID:2 TBL_MarkerResources.NormalResourceID:2 "
         "TBL_MarkerResources.AlarmResourceID:2 TBL_MarkerResources.DisableResourceID:2 "
         "TBL_MarkerResources.FailureResourceID:2 TBL_UserResources.ResourceID:2 "
         "TBL_WorkScheduleTemplates.ResourceID:2"},
        {"TBL_GIS_Camera_Histroy", "no", true, false, ""},
        {"TBL_GIS_Config", "no", true, false, ""},
        {"TBL_GIS_Favorite", "no", true, false, ""},
        {"TBL_Mobiles", "MobileID", true, false, ""},
        {"TBL_NetworkFilters", "NetworkFilterID", true, false, "TBL_Schedules.NetworkFilterID:1"},
        {"TBL_WorkScheduleTemplates", "WorkScheduleTemplateID", true, false,
         "TBL_WorkSchedules.WorkScheduleTemplateID:1"},
        {"TBL_WorkSchedules", "WorkScheduleID", true, false,
         "TBL_Workers.WorkScheduleID:1 TBL_WorkScheduleMessages.WorkScheduleID:1"},
        {"TBL_Workers", "WorkerID", true, false, ""},
        {"TBL_WorkScheduleMessages", "WorkScheduleMessageID", true, false, ""},
        {"TBL_ListItems", "ListItemID", true, false, ""},
        {"TBL_UserMacAddress", "UserMacAddressID", true, false, ""},
        {"TBL_UserResources", "UserResourceID", true, false, ""},
        // The client never reads the NAS rows, so their stored passwords stay out of its caches.
        {"TBL_NasStorage", "NasStorageID", true, true, ""},
        {"TBL_IntelligentSearchReason", "IntelligentSearchID", true, false, ""},
        {"TBL_IntelligentSearchResultEvaluation", "SearchResultEvaluationID", true, false, ""},
        {"TBL_AffiliatedInstitution", "AffiliatedInstitutionID", true, false, ""},
        {"TBL_Department", "DepartmentID", true, false, ""},
        {"TBL_Statute", "StatuteID", true, false, ""},
        {"TBL_IntelligentSearchEventResult", "SearchEventResultID", true, false, ""},
        {"TBL_IntelligentSearchUnuseReason", "IntelligentSearchUnuseReasonID", true, false, ""},
        {"TBL_PelkamProduct", "ProductID", true, true, ""},
        {"TBL_PelkamBarcode", "BarcodeID", true, true, ""},
        {"TBL_PelkamProcess", "ProcessID", true, true, ""},
        {"TBL_FRPerson", "PersonID", true, false, "TBL_FRPersonDetail.PersonID:1 TBL_FRImage.PersonID:1"},
        {"TBL_FRPersonDetail", "PersonDetailID", true, false, ""},
        {"TBL_FRImage", "ImageID", true, false, ""},
        {"TBL_FRProperties", "PersonPropertyID", true, false, ""},
        {"TBL_PwdCreationRule", "No", true, false, "TBL_PwdDevice.CreationRuleNo:2"},
        {"TBL_PwdDevice", "No", true, false, ""},
        {"TBL_PwdLog", "No", true, true, ""},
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
