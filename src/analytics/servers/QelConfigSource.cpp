#include "analytics/servers/QelConfigSource.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/ColumnValue.h"
#include "entity/DBEntity.h"
#include "net/HttpServerInfo.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelLineCross.h"

#include <map>
#include <unordered_map>

int GetHttpAuthMode(int32_t authType)
{
    switch (authType) {
    case 1: return CHttpServerInfo::kAuthQuery;
    case 2: return CHttpServerInfo::kAuthBasic;
    case 3: return CHttpServerInfo::kAuthDigest;
    default: return 0;
    }
}

bool QelCameraRow::IsPTZCamera() const
{
    if (ptzControl != 0) {
        return ptzControl > 0;
    }
    return EqualsNoCase(deviceType, "PTZ") || EqualsNoCase(deviceType, "Video Server");
}

std::vector<int32_t> QelRuleRow::GetClassIdList() const
{
    std::vector<int32_t> ids;
    CStrList pieces;
    pieces.Split(classList, ",");
    for (const std::string& piece : pieces) {
        size_t first = piece.find_first_not_of(' ');
        if (first != std::string::npos && CColumnValue::IsPlainNumber(piece.substr(first))) {
            ids.push_back(CColumnValue::ParseInt(piece));
        }
    }
    return ids;
}

// ---- Selections

std::vector<QelRegionRow> GetRegionsByNumber(IQelConfigSource& source, int32_t qelDeviceID)
{
    std::map<int32_t, QelRegionRow> byNumber;
    for (QelRegionRow& region : source.GetDeviceRegions(qelDeviceID)) {
        const int32_t number = region.roiNumber;
        byNumber[number] = std::move(region);
    }
    std::vector<QelRegionRow> out;
    out.reserve(byNumber.size());
    for (auto& [number, region] : byNumber) {
        out.push_back(std::move(region));
    }
    return out;
}

std::vector<QelLineRow> GetEnabledLinesByNumber(IQelConfigSource& source, int32_t qelDeviceID)
{
    std::map<int32_t, QelLineRow> byNumber;
    for (const QelLineRow& line : source.GetDeviceLines(qelDeviceID)) {
        if (line.enable) {
            byNumber[line.number] = line;
        }
    }
    std::vector<QelLineRow> out;
    for (auto& [number, line] : byNumber) {
        out.push_back(line);
    }
    return out;
}

std::optional<QelLineRow> FindEnabledLineByNumber(IQelConfigSource& source, int32_t qelDeviceID, int32_t number)
{
    for (const QelLineRow& line : source.GetDeviceLines(qelDeviceID)) {
        if (line.enable && line.number == number) {
            return line;
        }
    }
    return std::nullopt;
}

std::vector<QelDeviceRow> GetQelDeviceRows(IQelConfigSource& source, const CTBLQel& server)
{
    std::vector<QelDeviceRow> out;
    for (const auto& [key, device] : server.GetQelDevices()) {
        if (std::optional<QelDeviceRow> row = source.FindDevice(key)) {
            out.push_back(*row);
        }
    }
    return out;
}

std::optional<QelDeviceRow> FindQelDeviceRowByChannel(IQelConfigSource& source, const CTBLQel& server,
                                                      int32_t channel)
{
    const std::shared_ptr<CTBLQelDevice> device = server.FindQelDeviceByChannel(channel);
    return device ? source.FindDevice(device->GetQelDeviceID()) : std::nullopt;
}

// ---- The store-backed source

namespace {

// A row's column texts by lower-case column name.
class RowColumns {
public:
    explicit RowColumns(const CDBEntity& entity) : m_entity(entity)
    {
        for (const CColumnValue& column : entity.GetColumnValues()) {
            m_values[LowerText(column.GetName())] = column.GetValue();
        }
    }
    std::string Text(const char* name) const
    {
        auto found = m_values.find(LowerText(name));
        return found == m_values.end() ? std::string() : found->second;
    }
    int32_t Int(const char* name) const { return CColumnValue::ParseInt(Text(name)); }
    bool Flag(const char* name) const { return Int(name) != 0; }
    std::string Password(const char* name) const { return GetPlainStoredPassword(m_entity, Text(name)); }

private:
    const CDBEntity& m_entity;
    std::unordered_map<std::string, std::string> m_values;
};

QelDeviceRow ReadDevice(const CDBEntity& entity)
{
    RowColumns c(entity);
    QelDeviceRow d;
    d.qelDeviceID = c.Int("QelDeviceID");
    d.qelID = c.Int("QelID");
    d.deviceID = c.Int("DeviceID");
    d.channelNo = c.Int("ChannelNo");
    d.enable = c.Flag("Enable");
    d.protocol = c.Int("Protocol");
    d.streamType = c.Int("StreamType");
    d.useLPR = c.Flag("UseLPR");
    d.useFR = c.Flag("UseFR");
    d.analysisFps = c.Int("AnalysisFps");
    d.analysisNetworkSize = c.Int("AnalysisNetworkSize");
    return d;
}

QelRegionRow ReadRegion(const CDBEntity& entity)
{
    RowColumns c(entity);
    QelRegionRow r;
    r.qelROIID = c.Int("QelROIID");
    r.qelDeviceID = c.Int("QelDeviceID");
    r.enable = c.Flag("Enable");
    r.roiNumber = c.Int("ROINumber");
    r.name = c.Text("Name");
    r.type = c.Int("Type");
    r.baseWidth = c.Int("BaseWidth");
    r.baseHeight = c.Int("BaseHeight");
    r.qelIntelligentEventID = c.Int("QelIntelligentEventID");
    r.sensitivity = c.Int("Sensitivity");
    r.detail1 = c.Text("Detail1");
    r.objectOverlapPercent = c.Int("ObjectOverlapPercent");
    r.dwellTime = c.Int("DwellTime");
    r.analysisAtPTZPreset = c.Int("AnalysisAtPTZPreset");
    r.ptzPresetLatency = c.Int("PTZPresetLatency");
    return r;
}

QelLineRow ReadLine(const CDBEntity& entity)
{
    RowColumns c(entity);
    QelLineRow l;
    l.qelLineCrossID = c.Int("QelLineCrossID");
    l.qelDeviceID = c.Int("QelDeviceID");
    l.number = c.Int("Number");
    l.qelIntelligentEventID = c.Int("QelIntelligentEventID");
    l.type = c.Int("Type");
    l.startX = c.Int("StartX");
    l.startY = c.Int("StartY");
    l.endX = c.Int("EndX");
    l.endY = c.Int("EndY");
    l.enable = c.Flag("Enable");
    l.useEvent = c.Flag("UseEvent");
    l.isLineGrouping = c.Flag("IsLineGrouping");
    l.isStartLineInGroup = c.Flag("IsStartLineInGroup");
    l.groupNumber = c.Int("GroupNumber");
    l.orderInGroup = c.Int("OrderInGroup");
    return l;
}

}  // namespace

CQelStoreConfigSource::CQelStoreConfigSource(IDataStore& store) : m_store(store)
{
}

int32_t CQelStoreConfigSource::GetSourceID() const
{
    return m_store.GetStoreID();
}

std::shared_ptr<CTBLQel> CQelStoreConfigSource::FindServer(int32_t qelID)
{
    return std::dynamic_pointer_cast<CTBLQel>(m_store.GetEntity("TBL_Qel", qelID));
}

std::optional<QelDeviceRow> CQelStoreConfigSource::FindDevice(int32_t qelDeviceID)
{
    EntityPtr entity = m_store.GetEntity("TBL_QelDevice", qelDeviceID);
    if (!entity) {
        return std::nullopt;
    }
    return ReadDevice(*entity);
}

std::optional<QelCameraRow> CQelStoreConfigSource::FindCamera(int32_t cameraNo)
{
    EntityPtr entity = m_store.GetEntity("TBL_Camera", cameraNo);
    if (!entity) {
        return std::nullopt;
    }
    RowColumns c(*entity);
    QelCameraRow cam;
    cam.no = c.Int("no");
    cam.name = c.Text("name");
    cam.vendor = c.Text("vendor");
    cam.modelName = c.Text("model_name");
    cam.addr = c.Text("addr");
    cam.webPort = c.Int("web_port");
    cam.id = c.Text("id");
    cam.plainPassword = c.Password("password");
    cam.xunChannel = c.Int("xun_channel");
    cam.ptzControl = c.Int("PTZControl");
    cam.deviceType = c.Text("device_type");
    return cam;
}

std::optional<QelRecorderRow> CQelStoreConfigSource::FindCameraRecorder(int32_t cameraNo)
{
    EntityPtr camera = m_store.GetEntity("TBL_Camera", cameraNo);
    if (!camera) {
        return std::nullopt;
    }
    const int32_t xunNo = RowColumns(*camera).Int("xun_no");
    EntityPtr entity = xunNo > 0 ? m_store.GetEntity("TBL_Xun", xunNo) : nullptr;
    if (!entity) {
        return std::nullopt;
    }
    RowColumns c(*entity);
    QelRecorderRow r;
    r.addr = c.Text("addr");
    r.webPort = c.Int("web_port");
    r.secureWebPort = c.Int("SecureWebPort");
    r.rtspPort = c.Int("RtspPort");
    return r;
}

std::vector<QelRegionRow> CQelStoreConfigSource::GetDeviceRegions(int32_t qelDeviceID)
{
    std::vector<QelRegionRow> out;
    for (const auto& [key, entity] :
         m_store.GetRelatedEntities("TBL_QelDevice", qelDeviceID, "TBL_QelROI", "QelDeviceID")) {
        out.push_back(ReadRegion(*entity));
    }
    return out;
}

std::optional<QelRuleRow> CQelStoreConfigSource::FindRule(int32_t qelIntelligentEventID)
{
    EntityPtr entity = m_store.GetEntity("TBL_QelIntelligentEvent", qelIntelligentEventID);
    if (!entity) {
        return std::nullopt;
    }
    RowColumns c(*entity);
    QelRuleRow r;
    r.qelIntelligentEventID = c.Int("QelIntelligentEventID");
    r.classList = c.Text("ClassList");
    r.holdingTime = c.Int("HoldingTime");
    r.type = c.Int("Type");
    r.eventType = c.Int("EventType");
    r.objectCropCriteria = c.Int("ObjectCropCriteria");
    r.objectCropPercent = c.Int("ObjectCropPercent");
    r.objectOverlapPercent = c.Int("ObjectOverlapPercent");
    r.classOverlapSize = c.Int("ClassOverlapSize");
    r.classOverlapMethod = c.Int("ClassOverlapMethod");
    r.overlapClassList = c.Text("OverlapClassList");
    r.faceGroupList = c.Text("FaceGroupList");
    r.illegalDumpingType = c.Int("IllegalDumpingType");
    r.faceDetectionMethod = c.Int("FaceDetectionMethod");
    r.clusterSize = c.Int("ClusterSize");
    r.optionalClassUseMethod = c.Int("OptionalClassUseMethod");
    r.optionalClassList = c.Text("OptionalClassList");
    return r;
}

EntityPtr CQelStoreConfigSource::FirstRegionRow(int32_t qelROIID, const char* table)
{
    EntityMap rows = m_store.GetRelatedEntities("TBL_QelROI", qelROIID, table, "QelROIID");
    return rows.empty() ? nullptr : rows.begin()->second;
}

std::optional<QelCrowdDensityRow> CQelStoreConfigSource::FindCrowdDensity(int32_t qelROIID)
{
    EntityPtr row = FirstRegionRow(qelROIID, "TBL_QelCrowdDensity");
    if (!row) {
        return std::nullopt;
    }
    RowColumns c(*row);
    QelCrowdDensityRow r;
    r.area = c.Int("Area");
    r.eventTriggerLevel = c.Int("EventTriggerLevel");
    r.holdingTime = c.Int("HoldingTime");
    r.densityLevelType = c.Int("DensityLevelType");
    r.densityLevels = {c.Int("DensityLevel1"), c.Int("DensityLevel2"), c.Int("DensityLevel3"), c.Int("DensityLevel4")};
    return r;
}

std::optional<QelWaterLevelRow> CQelStoreConfigSource::FindWaterLevel(int32_t qelROIID)
{
    EntityPtr row = FirstRegionRow(qelROIID, "TBL_QelWaterLevel");
    if (!row) {
        return std::nullopt;
    }
    RowColumns c(*row);
    QelWaterLevelRow r;
    r.eventTriggerLevel = c.Int("EventTriggerLevel");
    r.holdingTime = c.Int("HoldingTime");
    r.skewAngleX = c.Int("SkewAngleX");
    r.skewAngleY = c.Int("SkewAngleY");
    r.waterLevels = {c.Int("WaterLevel1"), c.Int("WaterLevel2"), c.Int("WaterLevel3"), c.Int("WaterLevel4")};
    return r;
}

std::vector<QelPoint> CQelStoreConfigSource::GetRegionPoints(int32_t qelROIID)
{
    std::vector<QelPoint> out;
    for (const auto& [key, entity] : m_store.GetRelatedEntities("TBL_QelROI", qelROIID, "TBL_QelROIPoints", "QelROIID")) {
        RowColumns c(*entity);
        out.push_back({c.Int("ROIPointX"), c.Int("ROIPointY")});
    }
    return out;
}

std::vector<QelLineRow> CQelStoreConfigSource::GetDeviceLines(int32_t qelDeviceID)
{
    std::vector<QelLineRow> out;
    for (const auto& [key, entity] :
         m_store.GetRelatedEntities("TBL_QelDevice", qelDeviceID, "TBL_QelLineCross", "QelDeviceID")) {
        out.push_back(ReadLine(*entity));
    }
    return out;
}

std::string CQelStoreConfigSource::GetGroupLineNumbersText(int32_t qelLineCrossID)
{
    const std::shared_ptr<CTBLQelLineCross> line = CastToLineCross(m_store.GetEntity("TBL_QelLineCross", qelLineCrossID));
    return line ? line->GetGroupLineNumbersText("") : std::string();
}

std::optional<std::string> CQelStoreConfigSource::FindFaceGroupList(int32_t /*faceGroupID*/)
{
    return std::nullopt;
}

std::vector<QelUserRow> CQelStoreConfigSource::GetUsers()
{
    std::vector<QelUserRow> out;
    for (const auto& [key, entity] : m_store.GetEntityList("TBL_User")) {
        RowColumns c(*entity);
        const std::string stored = c.Text("password");
        auto user = std::dynamic_pointer_cast<CTBLUser>(entity);
        const std::string plain = user ? user->GetPlainPassword() : c.Password("password");
        // A password kept as a hash has no plain form: such a user is not sent at all.
        if (plain.empty() && !stored.empty()) {
            continue;
        }
        out.push_back({c.Text("id"), plain, c.Int("setup")});
    }
    return out;
}

std::vector<QelFRPersonRow> CQelStoreConfigSource::GetFRPersons()
{
    std::vector<QelFRPersonRow> out;
    for (const auto& [key, entity] : m_store.GetEntityList("TBL_FRPerson")) {
        RowColumns c(*entity);
        out.push_back({c.Int("PersonID"), c.Text("FeatureMap")});
    }
    return out;
}
