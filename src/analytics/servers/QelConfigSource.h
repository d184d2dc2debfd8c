#pragma once
// What the analytics-server services read of the installation's configuration: the analytics server's row (the
// store's own CTBLQel, whose operations say how the server is reached and which devices it serves), its
// analytics devices with their cameras and recording servers, their regions (rules, points, crowd-density and
// water-level settings) and lines, the users and the face-recognition persons. The rows below the server are
// handed out as plain values read at the time of the call.
//
// IQelConfigSource is the narrow interface the services read through; CQelStoreConfigSource implements it over a
// data store, reading the tables' columns by name. Lists come in ascending key order unless said otherwise.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDBEntity;
class CTBLQel;
class IDataStore;

// The HTTP authentication mode (CHttpServerInfo) for requests to an analytics server of that AuthType: 1 the
// login in the query (3), 2 Basic (1), 3 Digest (2), any other value none (0).
int GetHttpAuthMode(int32_t authType);

// An analytics device ("TBL_QelDevice"): one analysed camera channel.
struct QelDeviceRow {
    int32_t qelDeviceID = 0;
    int32_t qelID = 0;
    int32_t deviceID = 0;  // the camera's key
    int32_t channelNo = 0;
    bool enable = false;
    int32_t protocol = 1;  // 1 RTSP, 2 HTTP, 3 HTTPS
    int32_t streamType = 1;
    bool useLPR = false;
    bool useFR = false;
    int32_t analysisFps = 5;
    int32_t analysisNetworkSize = 0;

    bool operator==(const QelDeviceRow&) const = default;
};

// A camera ("TBL_Camera"), with its password in plain text.
struct QelCameraRow {
    int32_t no = 0;
    std::string name;
    std::string vendor;
    std::string modelName;
    std::string addr;
    int32_t webPort = 0;
    std::string id;
    std::string plainPassword;
    int32_t xunChannel = -1;
    int32_t ptzControl = 0;
    std::string deviceType;

    // PTZControl above 0; or PTZControl 0 and the device type "PTZ" or "Video Server" (any case).
    bool IsPTZCamera() const;

    bool operator==(const QelCameraRow&) const = default;
};

// The recording server ("TBL_Xun") that records a camera.
struct QelRecorderRow {
    std::string addr;
    int32_t webPort = 80;
    int32_t secureWebPort = 443;
    int32_t rtspPort = 554;

    bool operator==(const QelRecorderRow&) const = default;
};

// A region of interest ("TBL_QelROI").
struct QelRegionRow {
    int32_t qelROIID = 0;
    int32_t qelDeviceID = 0;
    bool enable = false;
    int32_t roiNumber = 0;
    std::string name;
    int32_t type = 1;  // 2 whole picture without rule, 3 crowd density, 4 water level
    int32_t baseWidth = 0;
    int32_t baseHeight = 0;
    int32_t qelIntelligentEventID = 0;
    int32_t sensitivity = 5;
    std::string detail1;  // name=value items joined by "&"
    int32_t objectOverlapPercent = 0;
    int32_t dwellTime = 0;  // seconds
    int32_t analysisAtPTZPreset = 0;
    int32_t ptzPresetLatency = 0;

    bool operator==(const QelRegionRow&) const = default;
};

// A detection rule ("TBL_QelIntelligentEvent").
struct QelRuleRow {
    int32_t qelIntelligentEventID = 0;
    std::string classList;  // class identifiers joined by ","
    int32_t holdingTime = 0;  // seconds
    int32_t type = 1;
    int32_t eventType = 1;
    int32_t objectCropCriteria = 0;
    int32_t objectCropPercent = 0;
    int32_t objectOverlapPercent = 0;
    int32_t classOverlapSize = 0;
    int32_t classOverlapMethod = 0;
    std::string overlapClassList;
    std::string faceGroupList;
    int32_t illegalDumpingType = 0;
    int32_t faceDetectionMethod = 0;
    int32_t clusterSize = 0;
    int32_t optionalClassUseMethod = 0;
    std::string optionalClassList;

    // ClassList read as integers in text order (pieces that are not numbers left out).
    std::vector<int32_t> GetClassIdList() const;

    bool operator==(const QelRuleRow&) const = default;
};

// The crowd-density settings of a region ("TBL_QelCrowdDensity"); area and levels in tenths.
struct QelCrowdDensityRow {
    int32_t area = 0;
    int32_t eventTriggerLevel = 0;
    int32_t holdingTime = 0;
    int32_t densityLevelType = 0;
    std::array<int32_t, 4> densityLevels{};

    bool operator==(const QelCrowdDensityRow&) const = default;
};

// The water-level settings of a region ("TBL_QelWaterLevel").
struct QelWaterLevelRow {
    int32_t eventTriggerLevel = 0;
    int32_t holdingTime = 0;
    int32_t skewAngleX = 0;  // degrees
    int32_t skewAngleY = 0;
    std::array<int32_t, 4> waterLevels{};

    bool operator==(const QelWaterLevelRow&) const = default;
};

struct QelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const QelPoint&) const = default;
};

// A line crossing ("TBL_QelLineCross").
struct QelLineRow {
    int32_t qelLineCrossID = 0;
    int32_t qelDeviceID = 0;
    int32_t number = 0;
    int32_t qelIntelligentEventID = 0;
    int32_t type = 0;  // 1 both ways
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t endX = 0;
    int32_t endY = 0;
    bool enable = true;
    bool useEvent = true;
    bool isLineGrouping = false;
    bool isStartLineInGroup = false;
    int32_t groupNumber = 0;
    int32_t orderInGroup = 0;

    bool operator==(const QelLineRow&) const = default;
};

// A user account ("TBL_User") as the analytics servers are told of it.
struct QelUserRow {
    std::string id;
    std::string plainPassword;
    int32_t setup = 0;

    bool operator==(const QelUserRow&) const = default;
};

// A face-recognition person ("TBL_FRPerson").
struct QelFRPersonRow {
    int32_t personID = 0;
    std::string featureMap;

    bool operator==(const QelFRPersonRow&) const = default;
};

class IQelConfigSource {
public:
    virtual ~IQelConfigSource() = default;

    // A number naming the source in log lines and in the status handler's registry.
    virtual int32_t GetSourceID() const = 0;

    // The server's row as the configuration holds it (shared, owned by its store); none when there is none.
    virtual std::shared_ptr<CTBLQel> FindServer(int32_t qelID) = 0;
    virtual std::optional<QelDeviceRow> FindDevice(int32_t qelDeviceID) = 0;
    virtual std::optional<QelCameraRow> FindCamera(int32_t cameraNo) = 0;
    // The recording server of the camera; none when the camera or its recording server is missing.
    virtual std::optional<QelRecorderRow> FindCameraRecorder(int32_t cameraNo) = 0;
    // The device's regions, whole-picture ones included, each with its own row key.
    virtual std::vector<QelRegionRow> GetDeviceRegions(int32_t qelDeviceID) = 0;
    virtual std::optional<QelRuleRow> FindRule(int32_t qelIntelligentEventID) = 0;
    // The first (lowest key) settings row of the region.
    virtual std::optional<QelCrowdDensityRow> FindCrowdDensity(int32_t qelROIID) = 0;
    virtual std::optional<QelWaterLevelRow> FindWaterLevel(int32_t qelROIID) = 0;
    // The region's points in ascending point key.
    virtual std::vector<QelPoint> GetRegionPoints(int32_t qelROIID) = 0;
    // Every line of the device, enabled or not.
    virtual std::vector<QelLineRow> GetDeviceLines(int32_t qelDeviceID) = 0;
    // The numbers of the line's group as the line's own row gives them (CTBLQelLineCross, joined by ","); ""
    // for a line that is not grouping or not there.
    virtual std::string GetGroupLineNumbersText(int32_t qelLineCrossID) = 0;
    // The face list of a face group; none when the group is not known.
    virtual std::optional<std::string> FindFaceGroupList(int32_t faceGroupID) = 0;
    virtual std::vector<QelUserRow> GetUsers() = 0;
    virtual std::vector<QelFRPersonRow> GetFRPersons() = 0;
};

// Selections the services make from the source's lists.
// The device's regions by ROINumber (of regions with one number, the highest key); whole-picture ones included.
std::vector<QelRegionRow> GetRegionsByNumber(IQelConfigSource& source, int32_t qelDeviceID);
// The device's enabled lines by Number (of lines with one number, the highest key).
std::vector<QelLineRow> GetEnabledLinesByNumber(IQelConfigSource& source, int32_t qelDeviceID);
// The first (lowest key) enabled line of the device with the number.
std::optional<QelLineRow> FindEnabledLineByNumber(IQelConfigSource& source, int32_t qelDeviceID, int32_t number);
// The server's analytics devices (CTBLQel::GetQelDevices, ascending key), each as the source reads it.
std::vector<QelDeviceRow> GetQelDeviceRows(IQelConfigSource& source, const CTBLQel& server);
// The device serving the channel (CTBLQel::FindQelDeviceByChannel), as the source reads it.
std::optional<QelDeviceRow> FindQelDeviceRowByChannel(IQelConfigSource& source, const CTBLQel& server,
                                                      int32_t channel);

// The source over a data store: rows are read from the store's cached tables by column name, so any entity
// class filed under the table's name serves; the server is the store's CTBLQel itself (another class filed as
// "TBL_Qel" is none). Passwords of cameras and users are deciphered as the store keeps them; a user whose password
// is kept as a hash is left out.
class CQelStoreConfigSource : public IQelConfigSource {
public:
    // The store is not owned and must outlive the source.
    explicit CQelStoreConfigSource(IDataStore& store);

    int32_t GetSourceID() const override;
    std::shared_ptr<CTBLQel> FindServer(int32_t qelID) override;
    std::optional<QelDeviceRow> FindDevice(int32_t qelDeviceID) override;
    std::optional<QelCameraRow> FindCamera(int32_t cameraNo) override;
    std::optional<QelRecorderRow> FindCameraRecorder(int32_t cameraNo) override;
    std::vector<QelRegionRow> GetDeviceRegions(int32_t qelDeviceID) override;
    std::optional<QelRuleRow> FindRule(int32_t qelIntelligentEventID) override;
    std::optional<QelCrowdDensityRow> FindCrowdDensity(int32_t qelROIID) override;
    std::optional<QelWaterLevelRow> FindWaterLevel(int32_t qelROIID) override;
    std::vector<QelPoint> GetRegionPoints(int32_t qelROIID) override;
    std::vector<QelLineRow> GetDeviceLines(int32_t qelDeviceID) override;
    std::string GetGroupLineNumbersText(int32_t qelLineCrossID) override;
    // No face-group table is defined in this installation's schema: always none.
    std::optional<std::string> FindFaceGroupList(int32_t faceGroupID) override;
    std::vector<QelUserRow> GetUsers() override;
    std::vector<QelFRPersonRow> GetFRPersons() override;

private:
    // The first (lowest key) row of the region's settings table.
    std::shared_ptr<CDBEntity> FirstRegionRow(int32_t qelROIID, const char* table);

    IDataStore& m_store;
};
