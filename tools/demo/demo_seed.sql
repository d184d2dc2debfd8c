-- The demo site, version 2: loaded after the client's schema script into an empty configuration database
-- (scripts/run.sh, and the demo's test). Statements are separated by blank lines, as the client's script reader
-- expects; a comment goes right above its statement. The recorder's RTSP port and the analytics server's web
-- port are placeholders (0): the demo sets them to the ports its fixtures got.
-- The administrator (row 1) and the demo operator, who sees both camera groups.
INSERT INTO `TBL_User` (`no`, `id`, `username`, `level`, `setup`, `camera_list`, `camera_group_list`, `Description`, `IsDeleted`) VALUES
(1, 'admin', 'Administrator', 0, 1, '1,2,3,4,5,6,7,8', '1,2', 'Demo administrator', 0),
(2, 'operator', 'Demo Operator', 1, 0, '1,2,3,4,5,6,7,8', '1,2', 'Demo operator', 0);

-- The recording server whose live side is the GStreamer test cameras, one channel a camera.
INSERT INTO `TBL_Xun` (`no`, `name`, `addr`, `web_port`, `service_port`, `streaming_type`, `IsDeleted`) VALUES
(1, 'Demo recorder', '127.0.0.1', 0, 0, 'RTSP', 0);

-- Two camera groups.
INSERT INTO `TBL_Camera_Group` (`no`, `group_name`, `_order_`, `parent_no`, `IsDeleted`) VALUES
(1, 'Gate and yard', 1, 0, 0),
(2, 'Warehouse', 2, 0, 0);

-- Eight cameras on the recorder's channels 1..8.
INSERT INTO `TBL_Camera` (`no`, `enable`, `device_type`, `name`, `vendor`, `model_name`, `xun_no`, `xun_channel`, `addr`, `_order_`, `IsDeleted`) VALUES
(1, 1, 'Box', 'Main gate', 'zem', 'TC-100', 1, 1, '127.0.0.1', 1, 0),
(2, 1, 'Box', 'Car park', 'zem', 'TC-100', 1, 2, '127.0.0.1', 2, 0),
(3, 1, 'Box', 'Yard north', 'zem', 'TC-100', 1, 3, '127.0.0.1', 3, 0),
(4, 1, 'Box', 'Yard south', 'zem', 'TC-100', 1, 4, '127.0.0.1', 4, 0),
(5, 1, 'Box', 'Loading bay', 'zem', 'TC-100', 1, 5, '127.0.0.1', 5, 0),
(6, 1, 'Box', 'Warehouse aisle 1', 'zem', 'TC-100', 1, 6, '127.0.0.1', 6, 0),
(7, 1, 'Box', 'Warehouse aisle 2', 'zem', 'TC-100', 1, 7, '127.0.0.1', 7, 0),
(8, 1, 'Box', 'Back door', 'zem', 'TC-100', 1, 8, '127.0.0.1', 8, 0);

INSERT INTO `TBL_Camera_Group_Camera_List` (`camera_group_no`, `camera_no`, `_order_`) VALUES
(1, 1, 1),
(1, 2, 2),
(1, 3, 3),
(1, 4, 4),
(2, 5, 1),
(2, 6, 2),
(2, 7, 3),
(2, 8, 4);

-- A working-hours schedule (Monday to Friday, 08:00 to 18:00) and every camera's recording schedule.
INSERT INTO `TBL_ScheduleTasks` (`ScheduleTaskID`, `Category`, `Kind`, `Name`, `Enabled`) VALUES
(1, 1, 1, 'Working hours', 1),
(2, 1, 1, 'Around the clock', 1);

INSERT INTO `TBL_Schedules` (`ScheduleID`, `ScheduleTaskID`, `RecurrenceKind`, `StartDate`, `StartTime`, `EndDate`, `EndTime`, `AllDay`) VALUES
(1, 1, 1, '2026-01-01', '08:00:00', '2036-12-31', '18:00:00', 0),
(2, 2, 1, '2026-01-01', '00:00:00', '2036-12-31', '23:59:59', 1);

-- A schedule's week rows name one day each (the client reads the first day a row names); its time coverages say
-- when on that day. Working hours: Monday to Friday, 08:00 to 18:00. Around the clock: every day, all day.
INSERT INTO `TBL_ScheduleWeeks` (`ScheduleWeekID`, `ScheduleID`, `Monday`, `Tuesday`, `Wednesday`, `Thursday`, `Friday`, `Saturday`, `Sunday`) VALUES
(1, 1, 1, 0, 0, 0, 0, 0, 0),
(2, 1, 0, 1, 0, 0, 0, 0, 0),
(3, 1, 0, 0, 1, 0, 0, 0, 0),
(4, 1, 0, 0, 0, 1, 0, 0, 0),
(5, 1, 0, 0, 0, 0, 1, 0, 0),
(6, 2, 1, 0, 0, 0, 0, 0, 0),
(7, 2, 0, 1, 0, 0, 0, 0, 0),
(8, 2, 0, 0, 1, 0, 0, 0, 0),
(9, 2, 0, 0, 0, 1, 0, 0, 0),
(10, 2, 0, 0, 0, 0, 1, 0, 0),
(11, 2, 0, 0, 0, 0, 0, 1, 0),
(12, 2, 0, 0, 0, 0, 0, 0, 1);

INSERT INTO `TBL_TimeCoverages` (`TimeCoverageID`, `ScheduleID`, `ScheduleWeekID`, `StartTime`, `EndTime`) VALUES
(1, 1, 1, '08:00:00', '17:59:59'),
(2, 1, 2, '08:00:00', '17:59:59'),
(3, 1, 3, '08:00:00', '17:59:59'),
(4, 1, 4, '08:00:00', '17:59:59'),
(5, 1, 5, '08:00:00', '17:59:59'),
(6, 2, 6, '00:00:00', '23:59:59'),
(7, 2, 7, '00:00:00', '23:59:59'),
(8, 2, 8, '00:00:00', '23:59:59'),
(9, 2, 9, '00:00:00', '23:59:59'),
(10, 2, 10, '00:00:00', '23:59:59'),
(11, 2, 11, '00:00:00', '23:59:59'),
(12, 2, 12, '00:00:00', '23:59:59');

INSERT INTO `TBL_Record_Schedule` (`camera_no`, `pre_time`, `post_time`, `audio_recording`, `schedule`, `MetaRecording`) VALUES
(1, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(2, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(3, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(4, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(5, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(6, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(7, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1),
(8, 5, 10, 0, 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1);

-- The analytics server, which also recognises faces, and an analytics device on every camera (its channel is the
-- camera's number); the main gate's device also reads the plates of the cars passing it.
INSERT INTO `TBL_Qel` (`QelID`, `Name`, `Type`, `AuthType`, `Addr`, `WebPort`, `UseSecure`, `UseFR`, `IsDeleted`) VALUES
(1, 'Demo analytics server', 1, 3, '127.0.0.1', 0, 0, 1, 0);

INSERT INTO `TBL_QelDevice` (`QelDeviceID`, `QelID`, `DeviceID`, `ChannelNo`, `Enable`, `IsDeleted`, `UseLPR`) VALUES
(1, 1, 1, 1, 1, 0, 1),
(2, 1, 2, 2, 1, 0, 0),
(3, 1, 3, 3, 1, 0, 0),
(4, 1, 4, 4, 1, 0, 0),
(5, 1, 5, 5, 1, 0, 0),
(6, 1, 6, 6, 1, 0, 0),
(7, 1, 7, 7, 1, 0, 0),
(8, 1, 8, 8, 1, 0, 0);

-- The rules: a person in a region, a person crossing a line.
INSERT INTO `TBL_QelIntelligentEvent` (`QelIntelligentEventID`, `Name`, `ClassList`, `HoldingTime`, `IsDeleted`) VALUES
(1, 'Intrusion', '1', 3, 0),
(2, 'Line crossing', '1', 3, 0);

INSERT INTO `TBL_QelClassGroup` (`QelClassGroupID`, `QelDeviceID`, `ClassList`, `ScheduleTaskID`) VALUES
(1, 1, '1', 0),
(2, 2, '1', 0),
(3, 3, '1', 0),
(4, 4, '1', 0),
(5, 5, '1', 0),
(6, 6, '1', 0),
(7, 7, '1', 0),
(8, 8, '1', 0);

-- One region (a rectangle in a 640x360 picture) on every analytics device, watched around the clock.
INSERT INTO `TBL_QelROI` (`QelROIID`, `QelDeviceID`, `Enable`, `ROINumber`, `Name`, `Type`, `BaseWidth`, `BaseHeight`, `QelIntelligentEventID`, `ScheduleTaskID`, `Priority`, `IsAlarm`) VALUES
(1, 1, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(2, 2, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(3, 3, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(4, 4, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(5, 5, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(6, 6, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(7, 7, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1),
(8, 8, 1, 1, 'Restricted area', 1, 640, 360, 1, 2, 1, 1);

INSERT INTO `TBL_QelROIPoints` (`QelROIPointID`, `QelROIID`, `ROIPointX`, `ROIPointY`, `PointOrder`) VALUES
(1, 1, 100, 50, 0),
(2, 1, 540, 50, 1),
(3, 1, 540, 330, 2),
(4, 1, 100, 330, 3),
(5, 2, 100, 50, 0),
(6, 2, 540, 50, 1),
(7, 2, 540, 330, 2),
(8, 2, 100, 330, 3),
(9, 3, 100, 50, 0),
(10, 3, 540, 50, 1),
(11, 3, 540, 330, 2),
(12, 3, 100, 330, 3),
(13, 4, 100, 50, 0),
(14, 4, 540, 50, 1),
(15, 4, 540, 330, 2),
(16, 4, 100, 330, 3),
(17, 5, 100, 50, 0),
(18, 5, 540, 50, 1),
(19, 5, 540, 330, 2),
(20, 5, 100, 330, 3),
(21, 6, 100, 50, 0),
(22, 6, 540, 50, 1),
(23, 6, 540, 330, 2),
(24, 6, 100, 330, 3),
(25, 7, 100, 50, 0),
(26, 7, 540, 50, 1),
(27, 7, 540, 330, 2),
(28, 7, 100, 330, 3),
(29, 8, 100, 50, 0),
(30, 8, 540, 50, 1),
(31, 8, 540, 330, 2),
(32, 8, 100, 330, 3);

-- One fence line on every analytics device, watched in working hours.
INSERT INTO `TBL_QelLineCross` (`QelLineCrossID`, `QelDeviceID`, `Number`, `Name`, `QelIntelligentEventID`, `ScheduleTaskID`, `Type`, `Priority`, `IsAlarm`, `StartX`, `StartY`, `EndX`, `EndY`, `Enable`, `BaseWidth`, `BaseHeight`, `UseEvent`, `UseObjectCounting`) VALUES
(1, 1, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(2, 2, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(3, 3, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(4, 4, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(5, 5, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(6, 6, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(7, 7, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1),
(8, 8, 1, 'Fence line', 2, 1, 0, 2, 1, 320, 20, 320, 340, 1, 640, 360, 1, 1);

-- A site plan with a marker for every camera.
INSERT INTO `TBL_Maps` (`MapID`, `ResourceID`, `Name`, `Description`, `Kind`, `Zoom`, `IsDeleted`) VALUES
(1, 0, 'Site plan', 'Gate, yard and warehouse', 1, 1, 0);

INSERT INTO `TBL_Markers` (`MarkerID`, `MapID`, `CameraID`, `CoordinateX`, `CoordinateY`, `CoordinateType`, `RotateDegree`, `ObserveDistance`, `Name`) VALUES
(1, 1, 1, 80, 120, 1, 0, 90, 'Main gate'),
(2, 1, 2, 240, 120, 1, 0, 90, 'Car park'),
(3, 1, 3, 400, 120, 1, 0, 90, 'Yard north'),
(4, 1, 4, 560, 120, 1, 0, 90, 'Yard south'),
(5, 1, 5, 80, 360, 1, 0, 90, 'Loading bay'),
(6, 1, 6, 240, 360, 1, 0, 90, 'Warehouse aisle 1'),
(7, 1, 7, 400, 360, 1, 0, 90, 'Warehouse aisle 2'),
(8, 1, 8, 560, 360, 1, 0, 90, 'Back door');

-- The users' passwords are kept encrypted with the installation's key (the demo sets them when it seeds). The
-- cameras' sites are their first user field, their places in it the second.
INSERT INTO `TBL_SystemSettings` (`SystemSettingID`, `Category`, `Key`, `Setting`) VALUES
(1, 1, 'PasswordEncrypted', '1'),
(2, 1, 'SiteInfoFromCameraName', '1'),
(3, 1, 'CameraUserFiledNumForMainArea', '1'),
(4, 1, 'CameraUserFiledNumForOrderInSite', '2');

-- Two sites, as the camera groups: the site cameras of a cell's menu show an event's camera beside the others of its
-- site.
UPDATE `TBL_Camera` SET `user1` = CASE WHEN `no` <= 4 THEN 'Gate and yard' ELSE 'Warehouse' END, `user2` = `no`;

-- The measures an operator chooses from in the alarm panel (the installation's buyer settings turn the list on); the
-- administrator edits them.
INSERT INTO `TBL_ListItems` (`ListItemID`, `CategoryID`, `ItemOrder`, `ItemValue`) VALUES
(1, 1, 1, 'Checked on the camera'),
(2, 1, 2, 'Guard sent'),
(3, 1, 3, 'Police called'),
(4, 1, 4, 'Visitor let in');

-- The camera groups whose events the event monitor follows, offered by its monitoring-group filter.
INSERT INTO `TBL_QelMonitoringGroupList` (`QelMonitoringGroupListID`, `UserID`, `DeviceGroupID`) VALUES
(1, 0, 1),
(2, 0, 2);
