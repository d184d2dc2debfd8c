// The configuration source over a data store: the rows the analytics-server services read, from a database of
// the test's own (SQLite), and a request made from them through the front.
#include "QelTestSupport.h"

#include "analytics/servers/QelDataInterface.h"
#include "core/StringCipher.h"
#include "tables/analytics/TBLQel.h"
#include "tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

using namespace qeltest;

namespace {

std::string N(int32_t value)
{
    return std::to_string(value);
}

// Files the sample configuration's rows in the database, each under its own table and key.
void FileSampleRows(tablestest::TablesDatabase& db, const CQelMemoryConfig& c)
{
    for (const CTBLQel& s : c.servers) {
        ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", N(s.GetQelID())}, {"Name", s.GetNameColumn()},
                                          {"Type", N(s.GetType())}, {"AuthType", N(s.GetAuthType())},
                                          {"Addr", s.GetAddr()}, {"WebPort", N(s.GetWebPort())},
                                          {"SecureWebPort", N(s.GetSecureWebPort())},
                                          {"ControlPort", N(s.GetControlPort())}, {"UseSecure", N(s.GetUseSecure())},
                                          {"UseFR", N(s.GetUseFR())}}));
    }
    for (const QelDeviceRow& d : c.devices) {
        ASSERT_TRUE(db.Insert("TBL_QelDevice",
                              {{"QelDeviceID", N(d.qelDeviceID)}, {"QelID", N(d.qelID)}, {"DeviceID", N(d.deviceID)},
                               {"ChannelNo", N(d.channelNo)}, {"Enable", N(d.enable)}, {"Protocol", N(d.protocol)},
                               {"StreamType", N(d.streamType)}, {"UseLPR", N(d.useLPR)}, {"UseFR", N(d.useFR)},
                               {"AnalysisFps", N(d.analysisFps)}, {"AnalysisNetworkSize", N(d.analysisNetworkSize)}}));
    }
    int32_t recorderNo = 0;
    for (const QelCameraRow& cam : c.cameras) {
        auto recorder = c.recorders.find(cam.no);
        const int32_t xunNo = recorder == c.recorders.end() ? -1 : ++recorderNo;
        if (xunNo > 0) {
            const QelRecorderRow& r = recorder->second;
            ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", N(xunNo)}, {"addr", r.addr}, {"web_port", N(r.webPort)},
                                              {"SecureWebPort", N(r.secureWebPort)}, {"RtspPort", N(r.rtspPort)}}));
        }
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", N(cam.no)}, {"name", cam.name}, {"vendor", cam.vendor},
                                             {"model_name", cam.modelName}, {"addr", cam.addr},
                                             {"web_port", N(cam.webPort)}, {"id", cam.id},
                                             {"password", AriaEncryptString(cam.plainPassword)}, {"xun_no", N(xunNo)},
                                             {"xun_channel", N(cam.xunChannel)}, {"PTZControl", N(cam.ptzControl)},
                                             {"device_type", cam.deviceType}}));
    }
    for (const QelRuleRow& r : c.rules) {
        ASSERT_TRUE(db.Insert(
            "TBL_QelIntelligentEvent",
            {{"QelIntelligentEventID", N(r.qelIntelligentEventID)}, {"ClassList", r.classList},
             {"HoldingTime", N(r.holdingTime)}, {"Type", N(r.type)}, {"EventType", N(r.eventType)},
             {"ObjectCropCriteria", N(r.objectCropCriteria)}, {"ObjectCropPercent", N(r.objectCropPercent)},
             {"ObjectOverlapPercent", N(r.objectOverlapPercent)}, {"ClassOverlapSize", N(r.classOverlapSize)},
             {"ClassOverlapMethod", N(r.classOverlapMethod)}, {"OverlapClassList", r.overlapClassList},
             {"FaceGroupList", r.faceGroupList}, {"IllegalDumpingType", N(r.illegalDumpingType)},
             {"FaceDetectionMethod", N(r.faceDetectionMethod)}, {"ClusterSize", N(r.clusterSize)},
             {"OptionalClassUseMethod", N(r.optionalClassUseMethod)}, {"OptionalClassList", r.optionalClassList}}));
    }
    int32_t pointKey = 0;
    int32_t settingsKey = 0;
    for (const QelRegionRow& r : c.regions) {
        ASSERT_TRUE(db.Insert(
            "TBL_QelROI",
            {{"QelROIID", N(r.qelROIID)}, {"QelDeviceID", N(r.qelDeviceID)}, {"Enable", N(r.enable)},
             {"ROINumber", N(r.roiNumber)}, {"Name", r.name}, {"Type", N(r.type)}, {"BaseWidth", N(r.baseWidth)},
             {"BaseHeight", N(r.baseHeight)}, {"QelIntelligentEventID", N(r.qelIntelligentEventID)},
             {"Sensitivity", N(r.sensitivity)}, {"Detail1", r.detail1},
             {"ObjectOverlapPercent", N(r.objectOverlapPercent)}, {"DwellTime", N(r.dwellTime)},
             {"AnalysisAtPTZPreset", N(r.analysisAtPTZPreset)}, {"PTZPresetLatency", N(r.ptzPresetLatency)}}));
        // Points filed in reverse order of their keys: the key, not the filing order, orders them.
        if (auto points = c.points.find(r.qelROIID); points != c.points.end()) {
            const int32_t first = pointKey + 1;
            pointKey += static_cast<int32_t>(points->second.size());
            for (size_t i = points->second.size(); i-- > 0;) {
                const QelPoint& p = points->second[i];
                ASSERT_TRUE(db.Insert("TBL_QelROIPoints", {{"QelROIPointID", N(first + static_cast<int32_t>(i))},
                                                           {"QelROIID", N(r.qelROIID)}, {"ROIPointX", N(p.x)},
                                                           {"ROIPointY", N(p.y)}}));
            }
        }
        if (auto crowd = c.crowds.find(r.qelROIID); crowd != c.crowds.end()) {
            const QelCrowdDensityRow& d = crowd->second;
            ASSERT_TRUE(db.Insert("TBL_QelCrowdDensity",
                                  {{"QelCrowdDensityID", N(++settingsKey)}, {"QelROIID", N(r.qelROIID)},
                                   {"Area", N(d.area)}, {"EventTriggerLevel", N(d.eventTriggerLevel)},
                                   {"HoldingTime", N(d.holdingTime)}, {"DensityLevelType", N(d.densityLevelType)},
                                   {"DensityLevel1", N(d.densityLevels[0])}, {"DensityLevel2", N(d.densityLevels[1])},
                                   {"DensityLevel3", N(d.densityLevels[2])}, {"DensityLevel4", N(d.densityLevels[3])}}));
        }
        if (auto water = c.waters.find(r.qelROIID); water != c.waters.end()) {
            const QelWaterLevelRow& w = water->second;
            ASSERT_TRUE(db.Insert("TBL_QelWaterLevel",
                                  {{"QelWaterLevelID", N(++settingsKey)}, {"QelROIID", N(r.qelROIID)},
                                   {"EventTriggerLevel", N(w.eventTriggerLevel)}, {"HoldingTime", N(w.holdingTime)},
                                   {"SkewAngleX", N(w.skewAngleX)}, {"SkewAngleY", N(w.skewAngleY)},
                                   {"WaterLevel1", N(w.waterLevels[0])}, {"WaterLevel2", N(w.waterLevels[1])},
                                   {"WaterLevel3", N(w.waterLevels[2])}, {"WaterLevel4", N(w.waterLevels[3])}}));
        }
    }
    for (const QelLineRow& l : c.lines) {
        ASSERT_TRUE(db.Insert(
            "TBL_QelLineCross",
            {{"QelLineCrossID", N(l.qelLineCrossID)}, {"QelDeviceID", N(l.qelDeviceID)}, {"Number", N(l.number)},
             {"QelIntelligentEventID", N(l.qelIntelligentEventID)}, {"Type", N(l.type)}, {"StartX", N(l.startX)},
             {"StartY", N(l.startY)}, {"EndX", N(l.endX)}, {"EndY", N(l.endY)}, {"Enable", N(l.enable)},
             {"UseEvent", N(l.useEvent)}, {"IsLineGrouping", N(l.isLineGrouping)},
             {"IsStartLineInGroup", N(l.isStartLineInGroup)}, {"GroupNumber", N(l.groupNumber)},
             {"OrderInGroup", N(l.orderInGroup)}}));
    }
    int32_t userNo = 0;
    for (const QelUserRow& u : c.users) {
        ASSERT_TRUE(db.Insert("TBL_User", {{"no", N(++userNo)}, {"id", u.id}, {"password", u.plainPassword},
                                           {"setup", N(u.setup)}}));
    }
    for (const QelFRPersonRow& p : c.persons) {
        ASSERT_TRUE(db.Insert("TBL_FRPerson", {{"PersonID", N(p.personID)}, {"FeatureMap", p.featureMap}}));
    }
}

// The analytics server row as the store caches it, to give it the client's sign-in.
std::shared_ptr<CTBLQel> CachedServer(tablestest::TablesDatabase& db, int32_t qelID)
{
    return std::dynamic_pointer_cast<CTBLQel>(db.Store().GetEntity("TBL_Qel", qelID));
}

class QelStoreConfigSourceTest : public ::testing::Test {
protected:
    void Seed(tablestest::TablesDatabase& db, int webPort)
    {
        ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "Lab"}, {"Type", "1"}, {"AuthType", "0"},
                                          {"Addr", "127.0.0.1"}, {"WebPort", std::to_string(webPort)},
                                          {"SecureWebPort", "7443"}, {"ControlPort", "28999"}, {"UseSecure", "0"},
                                          {"UseExternalAddress", "1"}, {"ExternalAddress", "203.0.113.9"},
                                          {"ExternalPort", "17080"}, {"UseFR", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "101"},
                                                {"ChannelNo", "4"}, {"Enable", "1"}, {"Protocol", "3"},
                                                {"StreamType", "0"}, {"UseLPR", "1"}, {"UseFR", "0"},
                                                {"AnalysisFps", "7"}, {"AnalysisNetworkSize", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "12"}, {"QelID", "1"}, {"DeviceID", "102"},
                                                {"ChannelNo", "2"}, {"Enable", "0"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "13"}, {"QelID", "2"}, {"ChannelNo", "9"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "101"}, {"name", "Gate"}, {"vendor", "SK telecom"},
                                             {"model_name", "FIC-BM2A1-G"}, {"addr", "10.0.0.5"}, {"web_port", "8080"},
                                             {"id", "root"}, {"password", AriaEncryptString("cam-pass")},
                                             {"xun_no", "5"}, {"xun_channel", "3"}, {"PTZControl", "0"},
                                             {"device_type", "PTZ"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "102"}, {"name", "Lobby"}, {"xun_no", "-1"}}));
        ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", "5"}, {"name", "Recorder"}, {"addr", "10.0.0.2"},
                                          {"web_port", "81"}, {"SecureWebPort", "444"}, {"RtspPort", "555"}}));
        ASSERT_TRUE(db.Insert("TBL_User", {{"no", "1"}, {"id", "admin"}, {"password", "u-pass"}, {"setup", "1"}}));
    }
};

TEST_F(QelStoreConfigSourceTest, RowsReadByColumnName)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, 7080);
    CQelStoreConfigSource source(db.Store());
    EXPECT_EQ(source.GetSourceID(), db.Store().GetStoreID());

    // The store's own row.
    std::shared_ptr<CTBLQel> server = source.FindServer(1);
    ASSERT_TRUE(server);
    EXPECT_EQ(server, CachedServer(db, 1));
    EXPECT_EQ(server->GetNameColumn(), "Lab");
    EXPECT_EQ(server->GetWebPort(), 7080);
    EXPECT_EQ(server->GetControlPort(), 28999);
    // Not in external-address mode: the row's own address.
    EXPECT_EQ(server->GetConnectAddress(), "127.0.0.1");
    EXPECT_TRUE(server->GetAccessUser().empty());
    // The sign-in and the substitute the client gave the cached server, and the process-wide mode.
    std::shared_ptr<CTBLQel> cached = CachedServer(db, 1);
    ASSERT_NE(cached, nullptr);
    cached->SetAccessUser("operator");
    cached->SetAccessPassword("op-pass");
    cached->SetLoopbackSubstitute("192.0.2.1");
    EXPECT_EQ(source.FindServer(1)->GetConnectAddress(), "192.0.2.1");
    const ExternalAddressMode outsideMode;
    std::shared_ptr<CTBLQel> outside = source.FindServer(1);
    EXPECT_EQ(outside->GetConnectAddress(), "203.0.113.9");
    EXPECT_EQ(outside->GetConnectPort(), 17080);
    EXPECT_FALSE(source.FindServer(3));

    std::vector<QelDeviceRow> devices = GetQelDeviceRows(source, *server);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].qelDeviceID, 11);
    EXPECT_EQ(devices[0].channelNo, 4);
    EXPECT_EQ(devices[0].protocol, 3);
    EXPECT_TRUE(devices[0].useLPR);
    EXPECT_EQ(devices[0].analysisFps, 7);
    EXPECT_EQ(devices[0].analysisNetworkSize, 1);
    EXPECT_FALSE(devices[1].enable);
    EXPECT_EQ(source.FindDevice(13)->qelID, 2);
    EXPECT_EQ(server->GetChannelList(), "4,2");

    std::optional<QelCameraRow> camera = source.FindCamera(101);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->plainPassword, "cam-pass");
    EXPECT_EQ(camera->modelName, "FIC-BM2A1-G");
    EXPECT_EQ(camera->webPort, 8080);
    EXPECT_EQ(camera->xunChannel, 3);
    EXPECT_TRUE(camera->IsPTZCamera());
    std::optional<QelRecorderRow> recorder = source.FindCameraRecorder(101);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->addr, "10.0.0.2");
    EXPECT_EQ(recorder->rtspPort, 555);
    EXPECT_FALSE(source.FindCameraRecorder(102));

    std::vector<QelUserRow> users = source.GetUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].plainPassword, "u-pass");
    EXPECT_EQ(users[0].setup, 1);
    EXPECT_TRUE(source.GetDeviceRegions(11).empty());
    EXPECT_TRUE(source.GetDeviceLines(11).empty());
    EXPECT_FALSE(source.FindRule(1));
}

// The rows the golden requests are made from, filed in the analytics tables, read back as the in-memory source
// hands them out: every list in the same order with the same values, so the requests made from the store are
// those of the golden files.
TEST_F(QelStoreConfigSourceTest, FiledSampleRowsReadBackAsTheGoldenSource)
{
    CQelMemoryConfig sample = MakeSampleConfig();
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    FileSampleRows(db, sample);
    std::shared_ptr<CTBLQel> cached = CachedServer(db, 1);
    ASSERT_NE(cached, nullptr);
    cached->SetAccessUser(sample.servers[0].GetAccessUser());
    cached->SetAccessPassword(sample.servers[0].GetAccessPassword());
    CQelStoreConfigSource source(db.Store());

    const std::shared_ptr<CTBLQel> filed = source.FindServer(1);
    const std::shared_ptr<CTBLQel> held = sample.FindServer(1);
    ASSERT_TRUE(filed && held);
    EXPECT_EQ(filed->GetDisplayName(), held->GetDisplayName());
    EXPECT_EQ(filed->GetAuthType(), held->GetAuthType());
    EXPECT_EQ(filed->GetAccessUser(), held->GetAccessUser());
    EXPECT_EQ(filed->GetChannelList(), held->GetChannelList());
    EXPECT_EQ(GetQelDeviceRows(source, *filed), GetQelDeviceRows(sample, *held));
    for (const QelDeviceRow& device : sample.devices) {
        SCOPED_TRACE("device " + N(device.qelDeviceID));
        EXPECT_EQ(source.FindDevice(device.qelDeviceID), device);
        EXPECT_EQ(source.FindCamera(device.deviceID), sample.FindCamera(device.deviceID));
        EXPECT_EQ(source.FindCameraRecorder(device.deviceID), sample.FindCameraRecorder(device.deviceID));
        EXPECT_EQ(source.GetDeviceRegions(device.qelDeviceID), sample.GetDeviceRegions(device.qelDeviceID));
        EXPECT_EQ(source.GetDeviceLines(device.qelDeviceID), sample.GetDeviceLines(device.qelDeviceID));
        EXPECT_EQ(GetRegionsByNumber(source, device.qelDeviceID), GetRegionsByNumber(sample, device.qelDeviceID));
        EXPECT_EQ(GetEnabledLinesByNumber(source, device.qelDeviceID),
                  GetEnabledLinesByNumber(sample, device.qelDeviceID));
    }
    ASSERT_EQ(source.GetDeviceRegions(11).size(), 12u);
    for (const QelRegionRow& region : sample.regions) {
        SCOPED_TRACE("region " + N(region.qelROIID));
        EXPECT_EQ(source.GetRegionPoints(region.qelROIID), sample.GetRegionPoints(region.qelROIID));
        EXPECT_EQ(source.FindCrowdDensity(region.qelROIID), sample.FindCrowdDensity(region.qelROIID));
        EXPECT_EQ(source.FindWaterLevel(region.qelROIID), sample.FindWaterLevel(region.qelROIID));
        EXPECT_EQ(source.FindRule(region.qelIntelligentEventID), sample.FindRule(region.qelIntelligentEventID));
    }
    for (const QelLineRow& line : sample.lines) {
        EXPECT_EQ(source.FindRule(line.qelIntelligentEventID), sample.FindRule(line.qelIntelligentEventID));
        EXPECT_EQ(source.GetGroupLineNumbersText(line.qelLineCrossID),
                  sample.GetGroupLineNumbersText(line.qelLineCrossID));
    }
    EXPECT_EQ(source.GetGroupLineNumbersText(sample.lines[1].qelLineCrossID), "4,2,7");  // OrderInGroup 0, 1, 2
    EXPECT_EQ(source.GetUsers(), sample.GetUsers());
    // Persons come in key order.
    EXPECT_EQ(source.GetFRPersons(), (std::vector<QelFRPersonRow>{sample.persons[1], sample.persons[0]}));
    // No face-group table is filed: the group the dumping rule names is not known.
    EXPECT_FALSE(source.FindFaceGroupList(12));
}

// Passwords kept as hashes have no plain form: no user is sent.
TEST_F(QelStoreConfigSourceTest, HashedPasswordsLeaveTheUsersOut)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, 7080);
    ASSERT_TRUE(db.Insert("TBL_SystemSettings", {{"SystemSettingID", "1"}, {"Category", "1"},
                                                 {"Key", "PasswordHashed"}, {"Setting", "1"}}));
    CQelStoreConfigSource source(db.Store());
    EXPECT_TRUE(source.GetUsers().empty());
}

// The front over the store: the server's row found by its number, the request sent to it.
TEST_F(QelStoreConfigSourceTest, FrontRequestFromStoredRows)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none"})");
    ASSERT_TRUE(session.IsOpen());
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, session.WebPort());
    std::shared_ptr<CTBLQel> cached = CachedServer(db, 1);
    ASSERT_NE(cached, nullptr);
    cached->SetAccessUser("operator");
    cached->SetAccessPassword("op-pass");
    CQelStoreConfigSource source(db.Store());
    int32_t error = -1;
    EXPECT_TRUE(CQelDataInterface::PauseEvent(source, 1, 4, 30, &error));
    EXPECT_EQ(error, 0);
    std::vector<FixtureRecord> records = session.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "/event/stop.cgi?method=get&channel=4&timeout=30&id=operator&password=op-pass");
}

}  // namespace
