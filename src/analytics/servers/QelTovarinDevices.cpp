// The own analytics server's device list and regions of interest.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "net/Sock.h"

#include <cmath>
#include <numbers>

namespace {

const char* StreamProtocolText(int32_t protocol)
{
    switch (protocol) {
    case 1: return "RTSP";
    case 2: return "HTTP";
    case 3: return "HTTPS";
    default: return "";
    }
}

int32_t StreamPortOf(int32_t protocol, const QelRecorderRow& recorder)
{
    switch (protocol) {
    case 1: return recorder.rtspPort;
    case 2: return recorder.webPort;
    case 3: return recorder.secureWebPort;
    default: return 0;
    }
}

// TypeID, MovingObjectDisregard and EventTriggerAtLeaving of a rule Type.
struct RuleKind {
    int typeID;
    int movingObjectDisregard;
    int eventTriggerAtLeaving;
};

RuleKind RuleKindOf(int32_t ruleType)
{
    switch (ruleType) {
    case 2: return {2, 0, 0};
    case 3: return {1, 0, 1};
    case 4: return {1, 1, 0};
    case 5: return {3, 0, 0};
    case 6: return {4, 0, 0};
    case 7: return {5, 0, 0};
    case 8: return {7, 0, 0};
    case 9: return {8, 0, 0};
    case 10: return {9, 0, 0};
    default: return {1, 0, 0};
    }
}

// The values of one PolygonItem; those not set stay 0 or empty.
struct PolygonValues {
    int32_t id = 0;
    RuleKind kind{1, 0, 0};
    std::string objectIDList;
    std::string objectCropCriteria;
    int32_t objectCropPercent = 0;
    int32_t objectOverlapPercent = 0;
    int32_t objectDwellMsec = 0;
    int32_t eventTriggerMsec = 0;
    std::string faceIDList;
    std::string faceIDListType;
    int32_t ptzPresetNumber = 0;
    int32_t ptzPresetDelayMsec = 0;
    std::string groupObjectIDList1;
    std::string groupObjectIDList2;
    std::string groupOverlapPercent;
    std::string groupNotIOUObjectIDList1;
    std::string illegalDumpingType;
    std::string crowdObjectCount;
    float steps[4] = {0, 0, 0, 0};
    float crowdAreaSize = 0;
    int32_t eventStep = 0;
    int32_t stepChangeMsec = 0;
    std::vector<QelPoint> points;
};

std::string PolygonText(const PolygonValues& v)
{
    std::string text = FormatText(
        "\t\t\t<PolygonItem>\r\n\t\t\t\t<ID>%d</ID>\r\n\t\t\t\t<TypeID>%d</TypeID>\r\n\t\t\t\t<ObjectIDList>%s</ObjectIDList>"
        "\r\n\t\t\t\t<ObjectCropCriteria>%s</ObjectCropCriteria>\r\n\t\t\t\t<ObjectCropPercent>%d</ObjectCropPercent>"
        "\r\n\t\t\t\t<ObjectOverlapPercent>%d</ObjectOverlapPercent>\r\n\t\t\t\t<ObjectDwellMsec>%d</ObjectDwellMsec>"
        "\r\n\t\t\t\t<EventTriggerMsec>%d</EventTriggerMsec>\r\n\t\t\t\t<MovingObjectDisregard>%d</MovingObjectDisregard>"
        "\r\n\t\t\t\t<EventTriggerAtLeaving>%d</EventTriggerAtLeaving>\r\n\t\t\t\t<EventTriggerFaceIDList>%s"
        "</EventTriggerFaceIDList>\r\n\t\t\t\t<EventTriggerFaceIDListType>%s</EventTriggerFaceIDListType>\r\n\t\t\t\t"
        "<AnalysisPTZPresetNumber>%d</AnalysisPTZPresetNumber>\r\n\t\t\t\t<AnalysisPTZPresetDelayMsec>%d"
        "</AnalysisPTZPresetDelayMsec>\r\n\t\t\t\t<GroupObjectIDList1>%s</GroupObjectIDList1>\r\n\t\t\t\t"
        "<GroupObjectIDList2>%s</GroupObjectIDList2>\r\n\t\t\t\t<GroupOverlapPercent>%s</GroupOverlapPercent>\r\n\t\t\t\t"
        "<GroupNotIOUObjectIDList1>%s</GroupNotIOUObjectIDList1>\r\n\t\t\t\t<IllegalDumpingType>%s</IllegalDumpingType>"
        "\r\n\t\t\t\t<CrowdObjectCount>%s</CrowdObjectCount>\r\n\t\t\t\t<Step1Value>%.1f</Step1Value>\r\n\t\t\t\t"
        "<Step2Value>%.1f</Step2Value>\r\n\t\t\t\t<Step3Value>%.1f</Step3Value>\r\n\t\t\t\t<Step4Value>%.1f</Step4Value>"
        "\r\n\t\t\t\t<CrowdAreaSize>%.1f</CrowdAreaSize>\r\n\t\t\t\t<EventStep>%d</EventStep>\r\n\t\t\t\t<StepChangeMsec>"
        "%d</StepChangeMsec>\r\n",
        v.id, v.kind.typeID, EscapeXmlText(v.objectIDList).c_str(), v.objectCropCriteria.c_str(), v.objectCropPercent,
        v.objectOverlapPercent, v.objectDwellMsec, v.eventTriggerMsec, v.kind.movingObjectDisregard,
        v.kind.eventTriggerAtLeaving, EscapeXmlText(v.faceIDList).c_str(), v.faceIDListType.c_str(), v.ptzPresetNumber,
        v.ptzPresetDelayMsec, EscapeXmlText(v.groupObjectIDList1).c_str(), EscapeXmlText(v.groupObjectIDList2).c_str(),
        v.groupOverlapPercent.c_str(), EscapeXmlText(v.groupNotIOUObjectIDList1).c_str(), v.illegalDumpingType.c_str(),
        v.crowdObjectCount.c_str(), static_cast<double>(v.steps[0]), static_cast<double>(v.steps[1]),
        static_cast<double>(v.steps[2]), static_cast<double>(v.steps[3]), static_cast<double>(v.crowdAreaSize),
        v.eventStep, v.stepChangeMsec);
    for (const QelPoint& p : v.points) {
        text += FormatText("\t\t\t\t<PointItem>\r\n\t\t\t\t\t<X>%d</X>\r\n\t\t\t\t\t<Y>%d</Y>\r\n\t\t\t\t</PointItem>\r\n", p.x,
                           p.y);
    }
    return text + "\t\t\t</PolygonItem>\r\n";
}

// A water-level gauge: the first and third points are opposite corners of a rectangle; its four corners are
// skewed by the two angles about its centre (x' = x + (y - cy) tan ax, y' = y + (x - cx) tan ay, in single
// precision, truncated toward zero). Fewer than four points are left as they are.
std::vector<QelPoint> SkewWaterLevelPoints(const std::vector<QelPoint>& points, int32_t angleX, int32_t angleY)
{
    if (points.size() < 4) {
        return points;
    }
    const int32_t x0 = points[0].x;
    const int32_t y0 = points[0].y;
    const int32_t x2 = points[2].x;
    const int32_t y2 = points[2].y;
    const int32_t cx = (x0 + x2) / 2;
    const int32_t cy = (y0 + y2) / 2;
    constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
    const float tanX = std::tan(static_cast<float>(angleX) * kDegree);
    const float tanY = std::tan(static_cast<float>(angleY) * kDegree);
    std::vector<QelPoint> out;
    for (const QelPoint& corner : {QelPoint{x0, y0}, QelPoint{x2, y0}, QelPoint{x2, y2}, QelPoint{x0, y2}}) {
        const float x = static_cast<float>(corner.x) + static_cast<float>(corner.y - cy) * tanX;
        const float y = static_cast<float>(corner.y) + static_cast<float>(corner.x - cx) * tanY;
        out.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
    return out;
}

}  // namespace

bool QelTovarinAdapter::SetDevices(IQelConfigSource* store, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string body = "<Camera>\r\n\t<CameraList>\r\n";
    for (const QelDeviceRow& device : store != nullptr ? GetQelDeviceRows(*store, row)
                                                       : std::vector<QelDeviceRow>()) {
        std::optional<QelCameraRow> camera = store->FindCamera(device.deviceID);
        std::optional<QelRecorderRow> recorder = camera ? store->FindCameraRecorder(device.deviceID) : std::nullopt;
        if (!recorder) {
            continue;
        }
        // The server pulls the stream from the recorder: a recorder on this computer is named by the address that
        // faces the analytics server.
        std::string address = recorder->addr;
        if (sock::IsLoopbackName(address)) {
            sock::GetLocalAddressFor(address, row.GetConnectAddress());
        }
        body += FormatText(
            "\t\t<CameraListItem>\r\n\t\t\t<Channel>%d</Channel>\r\n\t\t\t<Enable>%d</Enable>\r\n\t\t\t<Address>%s</Address>"
            "\r\n\t\t\t<ID>%s</ID>\r\n\t\t\t<Password>%s</Password>\r\n\t\t\t<StreamProtocol>%s</StreamProtocol>\r\n\t\t\t"
            "<StreamAddress>%d/stream%d</StreamAddress>\r\n\t\t\t<StreamPort>%d</StreamPort>\r\n\t\t\t<NetworkSize>%s"
            "</NetworkSize>\r\n\t\t\t<ProcessFps>%d</ProcessFps>\r\n\t\t\t<LPREnable>%d</LPREnable>\r\n\t\t\t<FREnable>%d"
            "</FREnable>\r\n\t\t\t<LPRSiteID></LPRSiteID>\r\n\t\t\t<LPRCarLine></LPRCarLine>\r\n\t\t\t<FTPServerNumber>"
            "</FTPServerNumber>\r\n\t\t</CameraListItem>\r\n",
            device.channelNo, device.enable ? 1 : 0, EscapeXmlText(address).c_str(),
            EscapeXmlText(m_members.accessID).c_str(), EscapeXmlText(m_members.accessPassword).c_str(),
            StreamProtocolText(device.protocol), camera->xunChannel, device.streamType != 0 ? 2 : 1,
            StreamPortOf(device.protocol, *recorder), device.analysisNetworkSize == 1 ? "Large" : "Normal",
            device.analysisFps, device.useLPR ? 1 : 0, device.useFR ? 1 : 0);
    }
    body += "\t</CameraList>\r\n</Camera>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetDevices", "/camera/list.cgi?method=set", body,
                             kRequestFailedLine);
}

std::string QelTovarinAdapter::GetChannelROIItem(IQelConfigSource& store, const QelDeviceRow& device,
                                                 bool keepEmpty)
{
    std::string item = FormatText("\t\t<ROIItem>\r\n\t\t\t<Channel>%d</Channel>\r\n", device.channelNo);
    std::optional<QelCameraRow> camera = store.FindCamera(device.deviceID);
    const bool ptz = camera && camera->IsPTZCamera();
    bool written = false;
    for (const QelRegionRow& region : GetRegionsByNumber(store, device.qelDeviceID)) {
        if (!region.enable) {
            continue;
        }
        PolygonValues v;
        v.id = region.roiNumber;
        v.objectDwellMsec = region.dwellTime * 1000;
        v.ptzPresetNumber = ptz ? region.analysisAtPTZPreset : 0;
        v.ptzPresetDelayMsec = region.ptzPresetLatency;
        v.points = store.GetRegionPoints(region.qelROIID);
        if (region.type == 2) {
            // The whole picture: no rule.
            v.kind = {6, 0, 0};
            v.objectCropCriteria = "Whole";
            v.objectOverlapPercent = region.objectOverlapPercent;
            item += PolygonText(v);
            written = true;
            continue;
        }
        std::optional<QelRuleRow> rule = store.FindRule(region.qelIntelligentEventID);
        if (!rule) {
            WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetChannelROIItem"), 1,
                          "ERROR - ROI can't find associated CTBLQelIntelligentEvent with id(%d).\r\n",
                          region.qelROIID);
            continue;
        }
        v.kind = RuleKindOf(rule->type);
        v.objectIDList = rule->classList;
        if (rule->type == 6) {
            const std::string& a = rule->classList;
            const std::string& b = rule->overlapClassList;
            v.objectIDList = a.empty() ? b : b.empty() ? a : a + "," + b;
            v.groupObjectIDList1 = a;
            v.groupObjectIDList2 = b;
            if (rule->classOverlapMethod == 1 || rule->classOverlapMethod == 2) {
                v.groupOverlapPercent =
                    FormatText(rule->classOverlapMethod == 1 ? "GE%d" : "LE%d", rule->classOverlapSize);
            }
            if (rule->optionalClassUseMethod == 2) {
                v.groupNotIOUObjectIDList1 = rule->optionalClassList;
            }
        }
        v.objectCropCriteria = CropCriteriaText(rule->objectCropCriteria);
        v.objectCropPercent = rule->objectCropPercent;
        v.objectOverlapPercent = rule->objectOverlapPercent;
        v.eventTriggerMsec = rule->holdingTime * 1000;
        if (rule->eventType == 2) {
            const std::string& groups = rule->faceGroupList;
            const int32_t firstGroup = groups.empty() ? 0 : std::atoi(groups.c_str());
            if (std::optional<std::string> faces = store.FindFaceGroupList(firstGroup)) {
                v.faceIDList = *faces;
                v.faceIDListType = rule->faceDetectionMethod == 2 ? "Exclude" : "Include";
            }
        }
        if (rule->type == 2) {
            static const char* const kDumping[] = {"Abandon", "Remove", "Both"};
            if (rule->illegalDumpingType >= 0 && rule->illegalDumpingType <= 2) {
                v.illegalDumpingType = kDumping[rule->illegalDumpingType];
            }
        }
        if (rule->type == 7) {
            v.crowdObjectCount = std::to_string(rule->clusterSize);
        }
        if (region.type == 3) {
            if (std::optional<QelCrowdDensityRow> crowd = store.FindCrowdDensity(region.qelROIID)) {
                v.crowdAreaSize = static_cast<float>(crowd->area) / 10.0f;
                v.eventStep = crowd->eventTriggerLevel;
                v.stepChangeMsec = crowd->holdingTime * 1000;
                // Without levels of its own: entries 1-4 of the server table's default levels.
                const std::vector<float> defaults = CTBLQel::GetDefaultDensityLevels();
                for (int i = 0; i < 4; ++i) {
                    v.steps[i] = crowd->densityLevelType == 1 ? static_cast<float>(crowd->densityLevels[i]) / 10.0f
                                                              : defaults[static_cast<size_t>(i) + 1];
                }
            }
        } else if (region.type == 4) {
            if (std::optional<QelWaterLevelRow> water = store.FindWaterLevel(region.qelROIID)) {
                v.eventStep = water->eventTriggerLevel;
                v.stepChangeMsec = water->holdingTime * 1000;
                for (int i = 0; i < 4; ++i) {
                    v.steps[i] = static_cast<float>(water->waterLevels[i]);
                }
                v.points = SkewWaterLevelPoints(v.points, water->skewAngleX, water->skewAngleY);
            }
        }
        item += PolygonText(v);
        written = true;
    }
    if (!written && !keepEmpty) {
        return std::string();
    }
    return item + "\t\t</ROIItem>\r\n";
}

std::string QelTovarinAdapter::ROIBody(const std::string& items)
{
    return "<Analysis>\r\n\t<ROI>\r\n" + items + "\t</ROI>\r\n</Analysis>\r\n";
}

bool QelTovarinAdapter::SetDeviceROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                     int32_t qelDeviceID)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::optional<QelDeviceRow> device = store != nullptr ? store->FindDevice(qelDeviceID) : std::nullopt;
    if (!device) {
        SetQelError(error, kQelErrorNoDevice);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::SetDeviceROI"), 1,
                      "ERROR - [%s] Error raised when find entity for QEL device(%d).\r\n",
                      row.GetDisplayName().c_str(), qelDeviceID);
        return false;
    }
    const std::string body = ROIBody(GetChannelROIItem(*store, *device, true));
    return PostConfiguration(row, error, "QelTovarinAdapter::SetDeviceROI", "/analysis/roi.cgi?method=modify", body,
                             kRequestFailedLine);
}

bool QelTovarinAdapter::SetDeviceAllROI(IQelConfigSource* store, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string items;
    if (store != nullptr) {
        for (const QelDeviceRow& device : GetQelDeviceRows(*store, row)) {
            items += GetChannelROIItem(*store, device, false);
        }
    }
    return PostConfiguration(row, error, "QelTovarinAdapter::SetDeviceAllROI", "/analysis/roi.cgi?method=set",
                             ROIBody(items), kRequestFailedLine);
}
