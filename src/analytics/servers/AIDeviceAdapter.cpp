#include "analytics/servers/AIDeviceAdapter.h"

#include "analytics/servers/QelService.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "core/TokenList.h"
#include "net/MyHttp.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <chrono>
#include <map>
#include <thread>

namespace {

constexpr int32_t kCameraDetectedEvent = 100009;
constexpr const char* kIntrusion = "Intrusion";
constexpr const char* kLoitering = "Loitering";

// The name=value items of a region's Detail1 ("Events=3,8&Classes=Person&LoitTime=30").
CTokenList ReadDetail(const std::string& detail)
{
    CStrList items;
    items.Split(detail, "&");
    return CTokenList(items, "=");
}

std::string Quoted(const std::string& text)
{
    return "\"" + EscapeJsonText(text) + "\"";
}

// The rules the camera's own detection regions join, by name ("Intrusion" before "Loitering"), each with its
// regions in ROINumber order.
std::map<std::string, std::vector<const QelRegionRow*>> GroupRules(const std::vector<QelRegionRow>& regions)
{
    std::map<std::string, std::vector<const QelRegionRow*>> rules;
    for (const QelRegionRow& region : regions) {
        if (region.type == 2 || region.qelIntelligentEventID != kCameraDetectedEvent) {
            continue;
        }
        CTokenList detail = ReadDetail(region.detail1);
        if (!detail.Exists("Events")) {
            rules[kIntrusion].push_back(&region);
            rules[kLoitering].push_back(&region);
            continue;
        }
        CStrList events;
        events.Split(detail.GetValue("Events"), ",");
        bool intrusion = false;
        bool loitering = false;
        for (const std::string& code : events) {
            intrusion = intrusion || std::atoi(code.c_str()) == 8;
            loitering = loitering || std::atoi(code.c_str()) == 3;
        }
        if (intrusion) {
            rules[kIntrusion].push_back(&region);
        }
        if (loitering) {
            rules[kLoitering].push_back(&region);
        }
    }
    return rules;
}

// A point coordinate as a fraction of the picture size; 0 for a zero coordinate or picture size.
double Fraction(int32_t value, int32_t base)
{
    return value == 0 || base == 0 ? 0.0 : static_cast<double>(value) / static_cast<double>(base);
}

}  // namespace

int CSKTFocusDevice::GetModelKind(const std::string& vendor, const std::string& model)
{
    if (!EqualsNoCase(vendor, "SK telecom")) {
        return 0;
    }
    if (EqualsNoCase(model, "FIC-BM2A1-G") || EqualsNoCase(model, "FIC-DM2A1-W")) {
        return 1;
    }
    if (EqualsNoCase(model, "IPC-BM2A1-G") || EqualsNoCase(model, "IPC-DM2A1-W")) {
        return 2;
    }
    return 0;
}

std::vector<int32_t> CSKTFocusDevice::GetClassIDs(const std::string& vendor, const std::string& model,
                                                  const std::vector<std::string>& classNames)
{
    std::vector<int32_t> ids;
    if (GetModelKind(vendor, model) == 0) {
        return ids;
    }
    for (const std::string& name : classNames) {
        if (EqualsNoCase(name, "Person")) {
            ids.push_back(2002);
        } else if (EqualsNoCase(name, "Vehicle")) {
            ids.push_back(2003);
        } else if (EqualsNoCase(name, "Bike")) {
            ids.push_back(2004);
        }
    }
    return ids;
}

std::vector<int32_t> CSKTFocusDevice::GetEventTypes()
{
    return {kCameraDetectedEvent};
}

std::string CSKTFocusDevice::MakeRuleBody(const std::vector<QelRegionRow>& regions)
{
    std::string ignore;
    for (const QelRegionRow& region : regions) {
        if (region.type == 2) {
            ignore += (ignore.empty() ? "\"" : ",\"") + std::to_string(region.roiNumber) + "\"";
        }
    }
    std::string body = FormatText("{\r\n\t\"commonIgnore\": {\r\n\t\t\"regionIdRefs\": [],\r\n\t\t\"maxDetectionObjectSize\": "
                                  "\"%.5f,%.5f\",\r\n\t\t\"minDetectionObjectSize\": \"%.5f,%.5f\",\r\n\t\t"
                                  "\"detectionLevel\": \"%d\"\r\n\t},\r\n\t\"rules\": [\r\n",
                                  1.0, 1.0, 0.001, 0.001, 5);
    int index = 0;
    for (const auto& [name, members] : GroupRules(regions)) {
        ++index;
        body += (index > 1 ? ",\r\n" : "") +
                FormatText("\t\t{\r\n\t\t\t\"index\": \"%d\",\r\n\t\t\t\"name\": \"%s\",\r\n\t\t\t\"type\": \"%s\",\r\n\t\t\t"
                           "\"ignoreRegionIdRefs\": [%s],\r\n\t\t\t\"rois\": [\r\n",
                           index, name.c_str(), name.c_str(), ignore.c_str());
        bool first = true;
        for (const QelRegionRow* region : members) {
            CTokenList detail = ReadDetail(region->detail1);
            const std::string& loiter = detail.GetValue("LoitTime");
            CStrList classes;
            classes.Split(detail.GetValue("Classes"), ",");
            std::string targets;
            for (const std::string& cls : classes) {
                targets += (targets.empty() ? "" : ", ") + Quoted(cls);
            }
            body += (first ? "" : ",\r\n") +
                    FormatText("\t\t\t\t{\r\n\t\t\t\t\t\"enable\": \"true\",\r\n\t\t\t\t\t\"notiTo\": \"Customer\",\r\n\t\t\t\t\t"
                               "\"regionIdRef\": \"%d\",\r\n\t\t\t\t\t\"sensitivity\": \"%d\",\r\n\t\t\t\t\t"
                               "\"maxDetectionObjectSize\": \"%.5f,%.5f\",\r\n\t\t\t\t\t\"minDetectionObjectSize\": "
                               "\"%.5f,%.5f\",\r\n\t\t\t\t\t\"loiteringDetectionTime\": \"%d\",\r\n\t\t\t\t\t"
                               "\"targetClasses\": [%s]\r\n\t\t\t\t}",
                               region->roiNumber, region->sensitivity, 1.0, 1.0, 0.001, 0.001,
                               detail.Exists("LoitTime") ? std::atoi(loiter.c_str()) : 60, targets.c_str());
            first = false;
        }
        body += "\r\n\t\t\t]\r\n\t\t}";
    }
    return body + (index > 0 ? "\r\n" : "") + "\t]\r\n}";
}

std::string CSKTFocusDevice::MakeRegionBody(IQelConfigSource& store, const std::vector<QelRegionRow>& regions)
{
    std::string body = "{\r\n\t\"regions\": [\r\n";
    bool firstRegion = true;
    for (const QelRegionRow& region : regions) {
        body += (firstRegion ? "" : ",\r\n") +
                FormatText("\t\t{\r\n\t\t\t\"id\": \"%d\",\r\n\t\t\t\"name\": %s,\r\n\t\t\t\"type\": \"Polygon\",\r\n"
                           "\t\t\t\"points\": [\r\n",
                           region.roiNumber, Quoted(region.name).c_str());
        bool firstPoint = true;
        for (const QelPoint& point : store.GetRegionPoints(region.qelROIID)) {
            body += (firstPoint ? "" : ",\r\n") + FormatText("\t\t\t\t\"%.5f,%.5f\"", Fraction(point.x, region.baseWidth),
                                                            Fraction(point.y, region.baseHeight));
            firstPoint = false;
        }
        body += "\r\n\t\t\t]\r\n\t\t}";
        firstRegion = false;
    }
    return body + (firstRegion ? "" : "\r\n") + "\t]\r\n}";
}

bool CSKTFocusDevice::SetDeviceROI(IQelConfigSource* store, int32_t* error, int32_t qelDeviceID)
{
    if (store == nullptr || qelDeviceID <= 0) {
        SetQelError(error, kQelErrorArguments);
        return false;
    }
    std::optional<QelDeviceRow> device = store->FindDevice(qelDeviceID);
    if (!device) {
        SetQelError(error, kQelErrorNoDeviceRow);
        WriteLogLevel(ZEM_LOG_SITE("CSKTFocusDevice::SetDeviceROI"), 1, "ERROR - Not found CTBLQelDevice by [%d]\r\n",
                      qelDeviceID);
        return false;
    }
    std::optional<QelCameraRow> camera = store->FindCamera(device->deviceID);
    if (!camera) {
        SetQelError(error, kQelErrorNoDeviceRow);
        WriteLogLevel(ZEM_LOG_SITE("CSKTFocusDevice::SetDeviceROI"), 1,
                      "ERROR - Not found CTBLCamera for Qel Device [%d]\r\n", qelDeviceID);
        return false;
    }
    const std::vector<QelRegionRow> regions = GetRegionsByNumber(*store, qelDeviceID);
    struct Step {
        const char* uri;
        std::string body;
        const char* failure;
    };
    const Step steps[] = {
        {"/api/event/smart/gconfig",
         FormatText("{\r\n\t\"EventSmartGConfig\": {\r\n\t\t\"thumbnailSize\": \"%dx%d\"\r\n\t}\r\n}", 256, 256),
         "ERROR - Request gconfig failed. [%s]\r\n"},
        {"/api/event/ai/rule", MakeRuleBody(regions), "ERROR - Request ai/rule failed. [%s]\r\n"},
        {"/api/event/ai/region", MakeRegionBody(*store, regions), "ERROR - Request ai/region failed. [%s]\r\n"},
        {"/api/event/smart/mode", FormatText("{\r\n\t\"EventSmartMode\": {\r\n\t\t\"mode\": \"%s\"\r\n\t}\r\n}", "basic"),
         "ERROR - Request smart/mode failed. [%s]\r\n"},
    };
    // A failed request stops here: the earlier ones stay applied on the camera.
    for (const Step& step : steps) {
        if (!SendPut(*camera, step.uri, step.body)) {
            WriteLogLevel(ZEM_LOG_SITE("CSKTFocusDevice::SetDeviceROI"), 1, step.failure, camera->name.c_str());
            return false;
        }
    }
    return true;
}

bool CSKTFocusDevice::SendPut(const QelCameraRow& camera, const std::string& uri, const std::string& body)
{
    if (uri.find_first_of("\r\n") != std::string::npos || camera.addr.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    CSecureSock conn(false);
    if (!conn.Connect(camera.addr, camera.webPort, kConnectTimeoutMs)) {
        WriteLogLevel(ZEM_LOG_SITE("CSKTFocusDevice::SendPut"), 1, "ERROR - Connect to AI Device [%s:%d] failed...\r\n",
                      camera.addr.c_str(), camera.webPort);
        return false;
    }
    std::string authorization;
    for (bool retried = false;; retried = true) {
        // The camera counts the blank line that follows the body.
        const std::string request = "PUT " + uri + " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: " + camera.addr +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size() + 4) + "\r\nConnection: Keep-Alive\r\n" + authorization +
                                    "\r\n" + body + "\r\n\r\n";
        const int length = static_cast<int>(request.size());
        if (conn.SendAll(request.data(), length, kConnectTimeoutMs) != length) {
            conn.Close();
            return false;
        }
        std::string header;
        if (conn.RecvHeader(header, 2) <= 0) {
            WriteLogLevel(ZEM_LOG_SITE("CSKTFocusDevice::SendPut"), 1, "RecvHeader Failed! - uri : %s\r\n", uri.c_str());
            conn.Close();
            return false;
        }
        HttpDigestState digest;
        if (!retried && CMyHttp::CheckDigestAuth(header, digest)) {
            authorization = CMyHttp::MakeDigestAuthorization(digest, "PUT", camera.id, camera.plainPassword, uri);
            conn.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (authorization.empty() || !conn.Connect(camera.addr, camera.webPort, kConnectTimeoutMs)) {
                return false;
            }
            continue;
        }
        conn.Close();
        return CSimpleHttpParser(header).GetStatusCode() == 200;
    }
}

std::shared_ptr<IAIDeviceAdapter> CreateAIDeviceAdapter(const std::string& vendor, const std::string& model)
{
    if (CSKTFocusDevice::GetModelKind(vendor, model) == 0) {
        return nullptr;
    }
    return std::make_shared<CSKTFocusDevice>();
}
