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
    // The analytics tables.
    {"TBL_QelDatabase",
     "QelDatabaseID=0/1 DBName=/2 Address=/2 Port=4406/1 LoginID=/2 Password=/2 Size=0/1 RecordEnable=1/4 "
     "DateTimeAdded=/5 UseExternalAddress=0/4 ExternalAddress=/2 ExternalPort=0/1"},
    {"TBL_QelClassGroup", "QelClassGroupID=0/1 QelDeviceID=0/1 ClassList=/2 ScheduleTaskID=0/1"},
    {"TBL_QelIntelligentEvent",
     "QelIntelligentEventID=0/1 Name=/2 ClassList=/2 HoldingTime=0/1 Type=1/1 ObjectCropCriteria=0/1 "
     "ObjectCropPercent=100/1 ObjectOverlapPercent=100/1 IsDeleted=0/4 ResourceID=0/1 AutoBroadcastNumber=0/1 "
     "AreaColor=0/1 EventType=1/1 ClassOverlapSize=30/1 ClassOverlapMethod=1/1 OverlapClassList=/2 "
     "FaceGroupList=/2 FaceDetectionMethod=0/1 IllegalDumpingType=2/1 ClusterSize=2/1 "
     "OptionalClassUseMethod=0/1 OptionalClassList=/2 ScreensToShowTogether=0/1 ClassesToShowTogether=/2 "
     "AutoCloseTime=0/1"},
    {"TBL_QelEventAreaColor",
     "QelEventAreaColorID=0/1 QelIntelligentEventID=0/1 AreaColorEnabled=0/4 LineWidth=1/1 "
     "LineColor=11499343/1 LineOpacity=255/1 FillColor=16772123/1 FillOpacity=64/1"},
    {"TBL_QelLineCross",
     "QelLineCrossID=0/1 QelDeviceID=0/1 Number=0/1 Name=/2 QelIntelligentEventID=0/1 ScheduleTaskID=0/1 "
     "Type=0/1 Priority=0/1 IsAlarm=1/4 DwellTime=0/1 StartX=0/1 StartY=0/1 EndX=0/1 EndY=0/1 Enable=1/4 "
     "DateTimeReset=/5 BaseWidth=0/1 BaseHeight=0/1 UseEvent=1/4 UseObjectCounting=0/4 IsLineGrouping=0/4 "
     "IsStartLineInGroup=0/4 GroupNumber=0/1 OrderInGroup=0/1 AutoCountingResetMode=0/1"},
    {"TBL_QelMonitoringGroupList", "QelMonitoringGroupListID=0/1 UserID=0/1 DeviceGroupID=0/1"},
    {"TBL_QelDeviceEventPausedStatus",
     "QelDeviceEventPausedStatusID=0/1 QelDeviceID=0/1 UserID=0/1 EventPausedStatus=0/1 DateTimePaused=/5 "
     "PausedTime=0/1 DateTimeResumed=/5 ResumedUserID=0/1"},
    {"TBL_QelMeta",
     "QelMetaID=0/8 QelDeviceID=0/1 QelIntelligentEventID=0/1 QelThumbnailID=0/8 DateTimeDetected=/5 "
     "SyncPoint=0/1 DetectionTrigger=0/4 DetectionTriggerFiltered=0/4 BaseWidth=0/1 BaseHeight=0/1 "
     "ClassList=/2 ClassListEvent=/2 ClassListEventFiltered=/2 IsProcessed=0/4 IsContinuousEvent=0/4 "
     "IsAlarm=0/4"},
    {"TBL_QelMetaObject",
     "QelMetaID=0/8 DateTimeDetected=/5 DetectionTrigger=0/4 DetectionTriggerFiltered=0/4 ObjectCount=0/1 "
     "Rects=/2 ClassID=0/1 Top1Info=/2 Top2Info=/2 Top3Info=/2 ColorID=0/1"},
    {"TBL_QelMetaObjectEvent",
     "QelMetaObjectEventID=0/1 QelMetaID=0/8 QelThumbnailID=0/8 DateTimeDetected=/5 QelDeviceID=0/1 "
     "DeviceID=0/1 ClassID=0/1 Confidence=0/1 BoundingBox=/2"},
    {"TBL_QelMetaColor",
     "QelMetaColorID=0/1 QelMetaID=0/8 QelThumbnailID=0/8 QelDeviceID=0/1 DateTimeDetected=/5 ClassID=0/1 "
     "Confidence=0/1 ColorID1=0/1 ColorID2=0/1 BoundingBox=/2"},
    {"TBL_QelMetaAdditional",
     "QelMetaAdditionalID=0/8 QelMetaID=0/8 QelThumbnailID=0/8 QelDeviceID=0/1 DateTimeDetected=/5 "
     "AdditionalType=0/1 AdditionalString=/2 AdditionalInteger=0/1 AdditionalDetail1=/2 AdditionalDetail2=/2 "
     "AdditionalDetail3=/2"},
    {"TBL_QelThumbnail", "QelThumbnailID=0/8 DateTimeDetected=/5 Size=0/1 Data=/2"},
    {"TBL_QelEventActionHistory",
     "QelEventActionHistoryID=0/1 QelMetaID=0/8 QelDeviceID=0/1 UserID=0/1 AlarmKind=0/1 ClassID=0/1 "
     "QelIntelligentEventID=0/1 AlarmResult=0/1 DateTimeAdded=/5 DateTimeDetected=/5 AutoBroadcastCount=0/1 "
     "AutoBroadcastResult=0/1 ManualBroadcasted=0/1 ManualBroadcastResult=0/1 IsRightEvent=1/4 Description=/2 "
     "DeviceID=0/1 QelThumbnailID=0/8 SyncPoint=0/1 QelROIID=0/1 QelLineCrossID=0/1 IsAlarm=1/4 "
     "IsProcessed=1/4"},
    {"TBL_QelROI",
     "QelROIID=0/1 QelDeviceID=0/1 Enable=0/4 ROINumber=0/1 Name=/2 Type=1/1 BaseWidth=0/1 BaseHeight=0/1 "
     "ObjectCropCriteria=0/1 ObjectCropPercent=100/1 ObjectOverlapPercent=30/1 QelIntelligentEventID=0/1 "
     "ScheduleTaskID=0/1 Priority=1/1 IsAlarm=1/4 GroupNumber=0/1 DwellTime=3/1 AnalysisAtPTZPreset=0/1 "
     "PTZPresetLatency=1000/1 DisplayInsteadOf=0/1 Sensitivity=5/1 Detail1=/2"},
    {"TBL_QelROIPoints", "QelROIPointID=0/1 QelROIID=0/1 ROIPointX=0/1 ROIPointY=0/1 PointOrder=0/1"},
    {"TBL_QelROIClassGroup", "QelROIClassGroupID=0/1 QelROIID=0/1 ClassList=/2"},
    {"TBL_QelCrowdDensity",
     "QelCrowdDensityID=0/1 QelROIID=0/1 Area=0/1 EventTriggerLevel=0/1 HoldingTime=0/1 GuidanceText=/2 "
     "DensityLevelType=0/1 DensityLevel1=0/1 DensityLevel2=0/1 DensityLevel3=0/1 DensityLevel4=0/1"},
    {"TBL_QelWaterLevel",
     "QelWaterLevelID=0/1 QelROIID=0/1 EventTriggerLevel=0/1 HoldingTime=0/1 SkewAngleX=0/1 SkewAngleY=0/1 "
     "HighLevelMeter=0/1 LowLevelMeter=100/1 WaterLevel1=20/1 WaterLevel2=40/1 WaterLevel3=60/1 "
     "WaterLevel4=80/1"},
    {"TBL_Zones",
     "ZoneID=0/1 MapID=0/1 Name=/2 CriteriaWidth=0/1 CriteriaHeight=0/1 NormalColor=0/9 AlarmColor=0/9 "
     "BorderSize=0/1 Opacity=0/1 FontSize=0/1 ShapeKind=0/1 ZoneKind=0/1 ZoneOrder=0/1 Enabled=1/4 "
     "TargetZoneID=0/1 Visibled=1/4"},
    {"TBL_ZonePoints",
     "ZonePointID=0/1 ZoneID=0/1 CoordinateX=0/3 CoordinateY=0/3 CoordinateZ=0/3 CoordinateType=0/1 "
     "PointOrder=0/1"},
    {"TBL_ZoneSettings", "ZoneSettingID=0/1 ZoneID=0/1 Category=0/1 Key=/2 Setting=/2"},
    {"TBL_VideoAnalysisSettings",
     "VideoAnalysisSettingID=0/1 DeviceID=0/1 VideoAnalysisMethod=0/1 SettingVideoWidth=0/1 "
     "SettingVideoHeight=0/1 EventDWellTime=0/1 Enabled=1/4 Threshold=0/1 PTZControlLatency=0/1"},
    {"TBL_VideoAnalysisZones", "VideoAnalysisZoneID=0/1 VideoAnalysisSettingID=0/1 Sensitivity=0/1"},
    {"TBL_VideoAnalysisPoints",
     "VideoAnalysisPointID=0/1 VideoAnalysisZoneID=0/1 PointX=0/3 PointY=0/3 PointOrder=0/1"},
    {"TBL_QelMetaObjectCount",
     "QelMetaObjectCountID=0/1 QelMetaID=0/8 QelDeviceID=0/1 QelLineCrossID=0/1 QelLineCrossNumber=0/1 "
     "ClassID=0/1 DateTimeDetected=/5 ForwardTotalCount=0/1 BackwardTotalCount=0/1 ForwardIncCount=0/1 "
     "BackwardIncCount=0/1"},
    {"TBL_QelObjectCount",
     "QelObjectCountID=0/1 QelDeviceID=0/1 QelLineCrossID=0/1 QelLineCrossNumber=0/1 DateTimeUpdated=/5 "
     "TotalForwardCount=0/1 TotalBackwardCount=0/1 ForwardObjectCountPerClass=/2 "
     "BackwardObjectCountPerClass=/2"},
    {"TBL_QelStatistics",
     "QelStatisticsID=0/1 Category=0/1 EventID=0/1 QelDeviceID=0/1 UserID=0/1 StatisticsDateTime=/5 "
     "TotalCount1=0/1 TotalCount2=0/1 CorrectCount1=0/1 CorrectCount2=0/1 RightCorrectCount1=0/1 "
     "RightCorrectCount2=0/1 AutoBroadcastCount1=0/1 AutoBroadcastCount2=0/1 AutoBroadcastResolvedCount1=0/1 "
     "AutoBroadcastResolvedCount2=0/1 ManualBroadcastCount1=0/1 ManualBroadcastCount2=0/1 "
     "ManualBroadcastResolvedCount1=0/1 ManualBroadcastResolvedCount2=0/1 OccurCountPerHour1=/2 "
     "OccurCountPerHour2=/2"},
    {"TBL_QelWeeklyStatistics",
     "QelWeeklyStatisticsID=0/1 Category=0/1 EventID=0/1 QelDeviceID=0/1 UserID=0/1 StatisticsDateTime=/5 "
     "TotalCount1=0/1 TotalCount2=0/1 CorrectCount1=0/1 CorrectCount2=0/1 RightCorrectCount1=0/1 "
     "RightCorrectCount2=0/1 AutoBroadcastCount1=0/1 AutoBroadcastCount2=0/1 AutoBroadcastResolvedCount1=0/1 "
     "AutoBroadcastResolvedCount2=0/1 ManualBroadcastCount1=0/1 ManualBroadcastCount2=0/1 "
     "ManualBroadcastResolvedCount1=0/1 ManualBroadcastResolvedCount2=0/1 OccurCountPerHour1=/2 "
     "OccurCountPerHour2=/2"},
    {"TBL_QelMonthlyStatistics",
     "QelMonthlyStatisticsID=0/1 Category=0/1 EventID=0/1 QelDeviceID=0/1 UserID=0/1 StatisticsDateTime=/5 "
     "TotalCount1=0/1 TotalCount2=0/1 CorrectCount1=0/1 CorrectCount2=0/1 RightCorrectCount1=0/1 "
     "RightCorrectCount2=0/1 AutoBroadcastCount1=0/1 AutoBroadcastCount2=0/1 AutoBroadcastResolvedCount1=0/1 "
     "AutoBroadcastResolvedCount2=0/1 ManualBroadcastCount1=0/1 ManualBroadcastCount2=0/1 "
     "ManualBroadcastResolvedCount1=0/1 ManualBroadcastResolvedCount2=0/1 OccurCountPerHour1=/2 "
     "OccurCountPerHour2=/2"},
    {"TBL_VehiclePlates",
     "VehiclePlateID=0/1 DeviceID=0/1 UserID=0/1 ClientID=0/1 PlateNumber=/2 DateTimeDetected=/5"},
    {"TBL_VehiclePlateImages", "VehiclePlateImageID=0/1 VehiclePlateID=0/1 FileName=/2 DateTimeAdded=/5"},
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
        // The analytics tables.
        {"TBL_Qel", "QelID", true, false, "TBL_QelDevice.QelID:2 LTBL_QelStatus.QelID:1 LTBL_QelGPUStatus.QelID:1"},
        {"TBL_QelSettings", "QelSettingID", true, false, ""},
        {"TBL_QelDatabase", "QelDatabaseID", true, false, ""},
        {"TBL_QelDevice", "QelDeviceID", true, false,
         "TBL_QelClassGroup.QelDeviceID:1 TBL_QelROI.QelDeviceID:1 TBL_QelLineCross.QelDeviceID:1 "
         "LTBL_QelDeviceStatus.QelDeviceID:1"},
        {"TBL_QelClassGroup", "QelClassGroupID", true, false, ""},
        {"TBL_QelIntelligentEvent", "QelIntelligentEventID", true, false,
         "TBL_QelROI.QelIntelligentEventID:2 TBL_QelEventAreaColor.QelIntelligentEventID:1"},
        {"TBL_QelEventAreaColor", "QelEventAreaColorID", true, false, ""},
        {"TBL_QelLineCross", "QelLineCrossID", true, false, ""},
        {"TBL_QelMonitoringGroupList", "QelMonitoringGroupListID", true, false, ""},
        {"TBL_QelDeviceEventPausedStatus", "QelDeviceEventPausedStatusID", true, false, ""},
        {"TBL_QelMeta", "QelMetaID", true, true,
         "TBL_QelMetaObject.QelMetaID:0 TBL_QelEventActionHistory.QelMetaID:0"},
        {"TBL_QelMetaObject", "QelMetaID", false, true, ""},
        {"TBL_QelMetaObjectEvent", "QelMetaObjectEventID", true, true, ""},
        {"TBL_QelMetaColor", "QelMetaColorID", true, false, ""},
        // Its 64-bit keys keep it out of the caches, which are keyed by 32 bits.
        {"TBL_QelMetaAdditional", "QelMetaAdditionalID", true, true, ""},
        {"TBL_QelThumbnail", "QelThumbnailID", true, true, ""},
        {"TBL_QelEventActionHistory", "QelEventActionHistoryID", true, false, ""},
        {"TBL_QelROI", "QelROIID", true, false,
         "TBL_QelROIPoints.QelROIID:1 TBL_QelCrowdDensity.QelROIID:1 TBL_QelWaterLevel.QelROIID:1"},
        {"TBL_QelROIPoints", "QelROIPointID", true, false, ""},
        {"TBL_QelROIClassGroup", "QelROIClassGroupID", true, false, ""},
        {"TBL_QelCrowdDensity", "QelCrowdDensityID", true, false, ""},
        {"TBL_QelWaterLevel", "QelWaterLevelID", true, false, ""},
        {"TBL_Zones", "ZoneID", true, false,
         "TBL_ZonePoints.ZoneID:1 TBL_ZoneSettings.ZoneID:1 TBL_Associations.ZoneID:1 TBL_Zones.TargetZoneID:1"},
        {"TBL_ZonePoints", "ZonePointID", true, false, ""},
        {"TBL_ZoneSettings", "ZoneSettingID", true, false, ""},
        {"TBL_VideoAnalysisSettings", "VideoAnalysisSettingID", true, false,
         "TBL_VideoAnalysisZones.VideoAnalysisSettingID:1 TBL_VideoAnalysisColors.VideoAnalysisSettingID:1"},
        {"TBL_VideoAnalysisZones", "VideoAnalysisZoneID", true, false, "TBL_VideoAnalysisPoints.VideoAnalysisZoneID:1"},
        {"TBL_VideoAnalysisPoints", "VideoAnalysisPointID", true, false, ""},
        {"TBL_QelMetaObjectCount", "QelMetaObjectCountID", true, false, ""},
        {"TBL_QelObjectCount", "QelObjectCountID", true, false, ""},
        {"TBL_QelStatistics", "QelStatisticsID", true, false, ""},
        {"TBL_QelWeeklyStatistics", "QelWeeklyStatisticsID", true, false, ""},
        {"TBL_QelMonthlyStatistics", "QelMonthlyStatisticsID", true, false, ""},
        {"TBL_VehiclePlates", "VehiclePlateID", true, true, "TBL_VehiclePlateImages.VehiclePlateID:1"},
        {"TBL_VehiclePlateImages", "VehiclePlateImageID", true, true, ""},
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
