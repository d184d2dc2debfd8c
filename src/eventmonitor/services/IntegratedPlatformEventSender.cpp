// The integrated platform's event sender and incident interface.

#include "eventmonitor/services/IntegratedPlatformEventSender.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/JsonSerializer.h"
#include "eventmonitor/services/PeerText.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "net/HttpResult.h"
#include "net/HttpServerInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/client/ClientDataStore.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform_detail {

// The incident interface's state: set once at start-up, read by the user-interface thread.
struct IncidentState {
    std::mutex lock;
    bool initialized = false;
    std::string address;
    int32_t port = 0;
    std::string certificate;
    std::string lastResult;
};

IncidentState& Incident()
{
    static IncidentState state;
    return state;
}

void SetLastResult(const std::string& text)
{
    std::lock_guard guard(Incident().lock);
    Incident().lastResult = text;
}

std::string DigitsOf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '-' && c != ':' && c != ' ') {
            out += c;
        }
    }
    return out;
}

const char* YesNo(bool value)
{
    return value ? "Y" : "N";
}

// The access certificate number as it goes into a query.
std::string CertificateText()
{
    std::lock_guard guard(Incident().lock);
    return UrlEncodeText(Incident().certificate);
}

std::string NowText()
{
    const SystemTime now = GetLocalSystemTime();
    return FormatText("%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace platform_detail

CIntegratedPlatformEventSender::~CIntegratedPlatformEventSender()
{
    StopAndJoin();
}

CIntegratedPlatformEventSender& CIntegratedPlatformEventSender::GetInstance()
{
    static CIntegratedPlatformEventSender sender;
    return sender;
}

bool CIntegratedPlatformEventSender::Start(const CTBLCamera& platform)
{
    {
        CScopedLock guard(m_lock);
        m_platform = platform;
    }
    if (IsRunning()) {
        return true;
    }
    return CThread::Start("IntegratedPlatformEventSender");
}

void CIntegratedPlatformEventSender::AddEvent(const std::shared_ptr<const CVAR>& record,
                                              const CTBLQelEventActionHistory& action)
{
    CScopedLock guard(m_lock);
    m_queue.emplace_back(record, action);
}

bool CIntegratedPlatformEventSender::DoJob()
{
    std::vector<PendingEvent> events;
    CTBLCamera platform;
    {
        CScopedLock guard(m_lock);
        events.swap(m_queue);
        platform = m_platform;
    }
    if (events.empty()) {
        SleepUnlessStopped(std::chrono::milliseconds(100));
        return true;
    }
    for (const PendingEvent& event : events) {
        if (EqualsNoCase(platform.GetVendor(), "tesmal")) {
            SendEventByTesmalIP(platform, event);
        }
        if (IsStopRequested()) {
            break;
        }
    }
    return true;
}

std::pair<int32_t, int32_t> CIntegratedPlatformEventSender::ScalePoint(int32_t x, int32_t y, int32_t baseWidth,
                                                                       int32_t baseHeight, int32_t imageWidth,
                                                                       int32_t imageHeight)
{
    if ((baseWidth == imageWidth && baseHeight == imageHeight) || baseWidth <= 0 || baseHeight <= 0) {
        return {x, y};
    }
    return {static_cast<int32_t>(std::floor(static_cast<double>(x) * imageWidth / baseWidth + 0.5)),
            static_cast<int32_t>(std::floor(static_cast<double>(y) * imageHeight / baseHeight + 0.5))};
}

std::string CIntegratedPlatformEventSender::BuildTesmalEventJson(const TesmalEventValues& v)
{
    using platform_detail::YesNo;
    Json::Value body(Json::objectValue);
    // Every value travels as a text, numbers included: the platform reads them so.
    body["eqpmn_id"] = std::to_string(v.cameraNo);
    body["type_cd"] = std::to_string(v.eventID);
    body["occur_time"] = v.occurTime;
    body["send_time"] = v.sendTime;
    body["event_yn"] = YesNo(v.isRightEvent);
    body["tp_yn"] = YesNo(v.alarmResult);
    body["sa_bc_cnt"] = std::to_string(v.autoBroadcastCount);
    body["sa_bc_cp_yn"] = YesNo(v.autoBroadcastDone && !(v.manualBroadcasted && v.manualBroadcastDone));
    body["m_bc_yn"] = YesNo(v.manualBroadcasted);
    body["m_bc_cp_yn"] = YesNo(v.manualBroadcastDone);
    body["user_id"] = v.userID;
    body["etc"] = v.description;
    body["img_data"] = v.image;
    body["img_width"] = std::to_string(v.imageWidth);
    body["img_height"] = std::to_string(v.imageHeight);
    Json::Value areas(Json::arrayValue);
    for (const auto& polygon : v.areas) {
        Json::Value points(Json::arrayValue);
        for (const auto& [x, y] : polygon) {
            Json::Value point(Json::objectValue);
            point["x"] = std::to_string(x);
            point["y"] = std::to_string(y);
            points.append(point);
        }
        areas.append(points);
    }
    body["area"] = areas;
    Json::Value objects(Json::arrayValue);
    for (const TesmalEventValues::Object& o : v.objects) {
        Json::Value object(Json::objectValue);
        object["class_id"] = std::to_string(o.classID);
        object["x"] = std::to_string(o.x);
        object["y"] = std::to_string(o.y);
        object["w"] = std::to_string(o.w);
        object["h"] = std::to_string(o.h);
        objects.append(object);
    }
    body["object"] = objects;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "\t";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, body) + "\r\n";
}

bool CIntegratedPlatformEventSender::ComposeValues(const PendingEvent& event, TesmalEventValues& v)
{
    const CVAR& record = *event.first;
    const CTBLQelEventActionHistory& action = event.second;
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    const std::shared_ptr<CTBLQelDevice> device = info.GetQelInfo().GetQelDevice(record.m_nQelDeviceID);
    const std::shared_ptr<CTBLUser> user = CDBStore::GetInstance().GetClientDataStore().GetCurrentUser();
    if (!device || !user) {
        return false;
    }
    v.cameraNo = record.m_nCameraID;
    v.eventID = action.GetQelIntelligentEventID();
    v.occurTime = platform_detail::DigitsOf(action.GetDateTimeDetected());
    std::string now;
    FormatDateTime(now, true, true, GetLocalSystemTime(), kDateOrderSystem);
    v.sendTime = platform_detail::DigitsOf(now);
    v.isRightEvent = action.GetIsRightEvent() != 0;
    v.alarmResult = action.GetAlarmResult() != 0;
    v.autoBroadcastCount = action.GetAutoBroadcastCount();
    v.autoBroadcastDone = action.GetAutoBroadcastResult() != 0;
    v.manualBroadcasted = action.GetManualBroadcasted() != 0;
    v.manualBroadcastDone = action.GetManualBroadcastResult() != 0;
    v.userID = user->GetId();
    v.description = action.GetDescription();
    v.image = record.GetImage();
    v.imageWidth = record.GetWidth();
    v.imageHeight = record.GetHeight();
    CGlobalQelInfo::ROIList regions;
    info.GetQelInfo().GetROIsOfDevice(record.m_nQelDeviceID, regions);
    std::sort(regions.begin(), regions.end(),
              [](const auto& a, const auto& b) { return a->GetROINumber() < b->GetROINumber(); });
    for (const auto& region : regions) {
        if (!region || region->GetType() == 2) {
            continue;
        }
        std::vector<RegionPoint> points;
        region->GetPolygonPoints(points);
        std::vector<std::pair<int32_t, int32_t>> polygon;
        for (const RegionPoint& p : points) {
            polygon.push_back(ScalePoint(p.x, p.y, region->GetBaseWidth(), region->GetBaseHeight(), v.imageWidth,
                                         v.imageHeight));
        }
        if (!polygon.empty()) {
            polygon.push_back(polygon.front());
        }
        v.areas.push_back(std::move(polygon));
    }
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    const CQelClassesManager& classes = CQelClassesManager::GetInstance();
    for (const VARObject& object : objects) {
        if (object.m_vecClasses.empty()) {
            continue;
        }
        const int32_t classID = object.m_vecClasses[0].m_nClassID;
        // Listed when the catalogue knows the class and a region the object is in has a rule for it.
        const std::vector<int32_t> numbers(object.m_vecRegions.begin(), object.m_vecRegions.end());
        bool inRuleRegion = false;
        device->IsClassInROIs(numbers, classID, inRuleRegion);
        if (!classes.IsClassID(classID) || !inRuleRegion) {
            continue;
        }
        const RECT& box = object.m_rcBox;
        v.objects.push_back({classID, box.left, box.top, box.right - box.left, box.bottom - box.top});
    }
    return true;
}

bool CIntegratedPlatformEventSender::SendEventByTesmalIP(const CTBLCamera& platform, const PendingEvent& event)
{
    if (event.second.GetAlarmKind() != 2 || !event.first) {
        return false;
    }
    TesmalEventValues values;
    if (!ComposeValues(event, values)) {
        return false;
    }
    return PostTesmalEvent(platform, values);
}

bool CIntegratedPlatformEventSender::PostTesmalEvent(const CTBLCamera& platform, const TesmalEventValues& values)
{
    const std::string address = platform.GetAddr();
    const int port = platform.GetWebPort();
    CHttpServerInfo target(address, static_cast<uint16_t>(port), platform.GetId(), platform.GetPlainPassword(),
                           CHttpServerInfo::kAuthBasic, 0);
    std::string reply;
    if (!target.PostPlatformEvent(BuildTesmalEventJson(values), reply)) {
        WriteLogLevel(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"), 1,
                      "ERROR - [%s:%d] Error raised when request message\r\n", address.c_str(), port);
        return false;
    }
    const size_t split = reply.find("\r\n\r\n");
    const std::string content = split == std::string::npos ? reply : reply.substr(split + 4);
    // Only the platform's own answer counts: a redirection or an error page is no answer, whatever its body.
    const int status = CHttpResult(reply).GetHttpStatus();
    if (status < 200 || status > 299) {
        WriteLogLevel(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"), 1,
                      "ERROR - [%s:%d] The platform answered %d. content = %s\r\n", address.c_str(), port, status,
                      PeerTextForLog(content).c_str());
        return false;
    }
    Json::Value root;
    if (!CJsonSerializer::ReadTree(content, root, "CIntegratedPlatformEventSender::SendEventByTesmalIP",
                                   "the platform's answer") ||
        !root.isObject()) {
        WriteLogLevel(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"), 1,
                      "ERROR - [%s:%d] Json parsing failed. content = %s\r\n", address.c_str(), port,
                      PeerTextForLog(content).c_str());
        return false;
    }
    if (!root.isMember("result_cd")) {
        WriteLogLevel(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"), 1,
                      "ERROR - [%s:%d] The response field does not exist. content = %s\r\n", address.c_str(), port,
                      PeerTextForLog(content).c_str());
        return false;
    }
    // Read without throwing: an exception here would end the sender's thread and leave its queue to grow. A value
    // that is no whole number within int is an error like any other code but 0, never a wrapped or cut 0.
    int64_t value = 0;
    if (!CJsonSerializer::ReadWholeNumber(root["result_cd"], value, INT32_MIN, INT32_MAX) || value != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"), 1,
                      "ERROR - [%s:%d] The response result value contains an error. content = %s\r\n",
                      address.c_str(), port, PeerTextForLog(content).c_str());
        return false;
    }
    WriteLog(ZEM_LOG_SITE("CIntegratedPlatformEventSender::SendEventByTesmalIP"),
             "INFO - [%s:%d] The event was successfully sent. DeviceID = %d, EventID = %d, DateTimeDetected=%s\r\n",
             address.c_str(), port, values.cameraNo, values.eventID, values.occurTime.c_str());
    return true;
}

// Incident interface -----------------------------------------------------------------------------------------------

void CIntegratedPlatformEventSender::SetDefaults(const std::string& address, int32_t port,
                                                 const std::string& certificate)
{
    platform_detail::IncidentState& state = platform_detail::Incident();
    std::lock_guard guard(state.lock);
    state.address = address;
    state.port = port;
    state.certificate = certificate;
    state.initialized = true;
}

void CIntegratedPlatformEventSender::ResetDefaults()
{
    platform_detail::IncidentState& state = platform_detail::Incident();
    std::lock_guard guard(state.lock);
    state.initialized = false;
    state.address.clear();
    state.certificate.clear();
    state.port = 0;
    state.lastResult.clear();
}

std::string CIntegratedPlatformEventSender::GetLastResult()
{
    std::lock_guard guard(platform_detail::Incident().lock);
    return platform_detail::Incident().lastResult;
}

bool CIntegratedPlatformEventSender::PostIncident(const std::string& path)
{
    std::string address;
    int32_t port = 0;
    {
        platform_detail::IncidentState& state = platform_detail::Incident();
        std::lock_guard guard(state.lock);
        if (!state.initialized) {
            state.lastResult = "Not initialized";
            return false;
        }
        address = state.address;
        port = state.port;
    }
    CHttpServerInfo target(address, static_cast<uint16_t>(port), std::string(), std::string(),
                           CHttpServerInfo::kAuthQuery, 0);
    std::string reply;
    if (!target.Post(path, std::string(), reply, kTimeoutS)) {
        platform_detail::SetLastResult("Post failed");
        return false;
    }
    return ReadIncidentReply(reply);
}

bool CIntegratedPlatformEventSender::ReadIncidentReply(const std::string& reply)
{
    // The texts quote the reply for the operator's message: cut, and without control characters.
    const size_t split = reply.find("\r\n\r\n");
    if (split == std::string::npos) {
        platform_detail::SetLastResult("Unknown message : " + PeerTextForLog(reply));
        return false;
    }
    const std::string body = reply.substr(split + 4);
    // A redirection or an error page is not the platform's answer, whatever its body says.
    const int status = CHttpResult(reply).GetHttpStatus();
    if (status < 200 || status > 299) {
        platform_detail::SetLastResult("Unknown message : " + PeerTextForLog(reply.substr(0, reply.find("\r\n"))));
        return false;
    }
    Json::Value root;
    if (!CJsonSerializer::ReadTree(body, root, "CIntegratedPlatformEventSender::ReadIncidentReply",
                                   "the platform's answer") ||
        !root.isObject()) {
        platform_detail::SetLastResult("Parse json failed : " + PeerTextForLog(body));
        return false;
    }
    // Read through a const view: a member absent there reads as null, not added.
    const Json::Value& code = std::as_const(root)["RESULT_CD"];
    const Json::Value& message = std::as_const(root)["RESULT_MSSAGE"];
    if (!code.isString() || !message.isString()) {
        platform_detail::SetLastResult("Unknown format : " + PeerTextForLog(body));
        return false;
    }
    // A code past int is malformed, not a wrapped 1.
    int64_t value = 0;
    if (!ParseWholeNumber(code.asString(), value, INT32_MIN, INT32_MAX)) {
        platform_detail::SetLastResult("Unknown format : " + PeerTextForLog(body));
        return false;
    }
    platform_detail::SetLastResult(PeerTextForLog(message.asString()));
    return value == 1;
}

bool CIntegratedPlatformEventSender::SendRiskSituation(int32_t deviceID)
{
    return PostIncident(FormatText("/api/ext/v1/incdnt/risksittnSttemnt?EXTRLACCES_CRTFCNO=%s&DEVICE_ID=%d"
                                   "&OCCRRNC_DT=%s",
                                   platform_detail::CertificateText().c_str(), deviceID,
                                   platform_detail::NowText().c_str()));
}

bool CIntegratedPlatformEventSender::SendAnnouncement(int32_t deviceID, int32_t clip)
{
    return PostIncident(FormatText("/api/ext/v1/incdnt/annncSend?EXTRLACCES_CRTFCNO=%s&DEVICE_ID=%d&AUDIO_NO=%02d"
                                   "&OCCRRNC_DT=%s",
                                   platform_detail::CertificateText().c_str(), deviceID, clip,
                                   platform_detail::NowText().c_str()));
}
