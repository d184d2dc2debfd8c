#include "management/TovarinDataAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "entity/TracePoints.h"
#include "entity/XmlSerializer.h"
#include "management/JovDataAdapter.h"
#include "net/HttpServerInfo.h"
#include "net/MyHttp.h"
#include "net/SimpleHttpParser.h"

#include <arpa/inet.h>

namespace {

std::string Enc(const std::string& text)
{
    return UrlEncodeText(text);
}

LogSite AdapterSite(const char* function, int line)
{
    return LogSite{__FILE__, function, line, nullptr};
}

}  // namespace

bool IsLoopbackAddress(const std::string& address)
{
    if (EqualsNoCase(address, "localhost")) {
        return true;
    }
    in_addr v4 {};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6 {};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

int CTovarinDataAdapter::Exchange(const char* function, const std::string& address, uint16_t port,
                                  const std::string& target, bool withPeriod, bool carriesLogin, std::string* reply)
{
    if (carriesLogin && !IsLoopbackAddress(address) && !CJovDataAdapter::GetAllowQueryLoginWithoutTls()) {
        WriteLogLevel(AdapterSite(function, __LINE__), 1,
                      "ERROR - [%s:%d] The login is not sent in the URL over plain HTTP to another computer.\r\n",
                      address.c_str(), port);
        return 0;
    }
    CMyHttp http;
    std::string answer;
    if (!http.Get(address, port, target, answer, m_timeoutS, false)) {
        WriteLogLevel(AdapterSite(function, __LINE__), 1,
                      withPeriod ? "ERROR - [%s:%d] Error raised when request message.\r\n"
                                 : "ERROR - [%s:%d] Error raised when request message\r\n",
                      address.c_str(), port);
        return -1;
    }
    const int status = CSimpleHttpParser(answer).GetStatusCode();
    if (status == 200 && reply != nullptr) {
        *reply = std::move(answer);
    }
    return status;
}

int CTovarinDataAdapter::DoAction(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, const std::string& action,
                                  const std::string& systemKey, std::string* reply)
{
    const std::string target = "/event/action.cgi?id=" + Enc(loginId) + "&password=" + Enc(password) + "&" + action +
                               "&SystemKey=" + Enc(systemKey);
    return Exchange("CTovarinDataAdapter::DoAction", address, port, target, false, true, reply) == 200 ? 1 : 0;
}

int CTovarinDataAdapter::Upgrade(const std::string& address, uint16_t port, int32_t waitSeconds)
{
    return Exchange("CTovarinDataAdapter::Upgrade", address, port,
                    FormatText("/system/upgrade.cgi?WaitSeconds=%d", waitSeconds), true, false, nullptr) == 200
               ? 1
               : 0;
}

int CTovarinDataAdapter::CheckDatabase(const std::string& address, uint16_t port, const std::string& tables,
                                       int32_t client)
{
    return Exchange("CTovarinDataAdapter::CheckDatabase", address, port,
                    "/system/database.cgi?table=" + Enc(tables) + FormatText("&client=%d", client), true, false,
                    nullptr) == 200
               ? 1
               : 0;
}

int CTovarinDataAdapter::CheckFRDatabase(const std::string& address, uint16_t port, const std::string& tables,
                                         int32_t client)
{
    return Exchange("CTovarinDataAdapter::CheckFRDatabase", address, port,
                    "/system/frdatabase.cgi?table=" + Enc(tables) + FormatText("&client=%d", client), true, false,
                    nullptr) == 200
               ? 1
               : 0;
}

int CTovarinDataAdapter::RestartApplication(const std::string& address, uint16_t port, const std::string& loginId,
                                            const std::string& password, int32_t client, int32_t reason)
{
    const std::string target = "/system/restart.cgi?id=" + Enc(loginId) + "&password=" + Enc(password) +
                               FormatText("&client=%d&reason=%d", client, reason);
    return Exchange("CTovarinDataAdapter::RestartApplication", address, port, target, true, true, nullptr) == 200 ? 1
                                                                                                                 : 0;
}

int CTovarinDataAdapter::RestartApplicationEx(const std::string& address, uint16_t port, const std::string& loginId,
                                              const std::string& password, int32_t client, int32_t reason,
                                              const std::string& restartLoginId, const std::string& restartPassword)
{
    const std::string target = "/system/restart.cgi?id=" + Enc(loginId) + "&password=" + Enc(password) +
                               FormatText("&client=%d&reason=%d", client, reason) + "&restartloginid=" +
                               Enc(restartLoginId) + "&restartpassword=" + Enc(restartPassword);
    return Exchange("CTovarinDataAdapter::RestartApplicationEx", address, port, target, true, true, nullptr) == 200
               ? 1
               : 0;
}

int CTovarinDataAdapter::LiveCameras(const std::string& address, uint16_t port, const std::string& loginId,
                                     const std::string& password, const std::string& cameras, int32_t noClear)
{
    const std::string target = "/control/live_cameras.cgi?id=" + Enc(loginId) + "&password=" + Enc(password) +
                               "&cameras=" + Enc(cameras) + FormatText("&noclear=%d", noClear);
    return Exchange("CTovarinDataAdapter::LiveCameras", address, port, target, true, true, nullptr) == 200 ? 1 : 0;
}

int CTovarinDataAdapter::PlaybackCameras(const std::string& address, uint16_t port, const std::string& loginId,
                                         const std::string& password, const std::string& cameras)
{
    const std::string target = "/control/playback_cameras.cgi?id=" + Enc(loginId) + "&password=" + Enc(password) +
                               "&cameras=" + Enc(cameras);
    return Exchange("CTovarinDataAdapter::PlaybackCameras", address, port, target, true, true, nullptr) == 200 ? 1
                                                                                                              : 0;
}

int CTovarinGISDataAdapter::PostRoute(const char* function, const std::string& address, uint16_t port,
                                      const std::string& target, const CTracePoints& points)
{
    const std::string body = UrlEncodeText(CXmlSerializer::ToXml(points, kXmlNoDeclaredEncoding));
    CHttpServerInfo server(address, port, std::string(), std::string(), 0, 0);
    std::string answer;
    if (!server.Post(target, body, answer, m_timeoutS)) {
        WriteLogLevel(AdapterSite(function, __LINE__), 1, "ERROR - [%s:%d] Error raised when request message\r\n",
                      address.c_str(), port);
        return -1;
    }
    const CSimpleHttpParser parser(answer);
    if (parser.GetStatusCode() != 200) {
        return -2;
    }
    int32_t routePathId = 0;
    if (!ReadRoutePathID(parser.GetBody(), routePathId)) {
        WriteLogLevel(AdapterSite(function, __LINE__), 1,
                      "ERROR - [%s:%d] Error raised when parsing response data.\r\n", address.c_str(), port);
        return -3;
    }
    return routePathId;
}

bool ReadRoutePathID(const std::string& body, int32_t& routePathId)
{
    CXmlCfg xml;
    if (!xml.ToCfg(body)) {
        return false;
    }
    const std::string& id = xml.GetValue("$RoutePathID$");
    routePathId = id.empty() ? 0 : CColumnValue::ParseInt(id);
    return true;
}

int CTovarinGISDataAdapter::ShowRoutePath(const std::string& address, uint16_t port, const CTracePoints& points)
{
    return PostRoute("CTovarinGISDataAdapter::ShowRoutePath", address, port, "/map/showroutepath.cgi?show=1", points);
}

int CTovarinGISDataAdapter::AddRoutePath(const std::string& address, uint16_t port, const CTracePoints& points,
                                         uint32_t routePathId)
{
    return PostRoute("CTovarinGISDataAdapter::AddRoutePath", address, port,
                     FormatText("/map/addroutepath.cgi?routepathid=%u", routePathId), points);
}
