#include "recorder/XunDataAdapter.h"

#include "core/Log.h"
#include "core/RetryLog.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "data/DataService.h"
#include "net/HttpResult.h"
#include "net/HttpServerInfo.h"
#include "net/UrlFormatter.h"
#include "recorder/XunStatusParser.h"
#include "recorder/XunSysteminformation.h"
#include "tables/servers/TBLXUN.h"

#include <algorithm>
#include <memory>

namespace {

std::atomic<bool> g_xunSecureSession{false};
std::atomic<int> g_xunAuthMode{CHttpServerInfo::kAuthQuery};

// Replies are logged as the recorder sent them, cut to a sensible length.
std::string XunLogText(const std::string& text)
{
    constexpr size_t kMaxLogged = 1024;
    return text.size() <= kMaxLogged ? text : text.substr(0, kMaxLogged) + "...";
}

bool XunQueryLogin()
{
    const int mode = g_xunAuthMode.load();
    return mode != CHttpServerInfo::kAuthBasic && mode != CHttpServerInfo::kAuthDigest;
}

// TLS for a recorder that is not on this computer when the switch is on; a recorder on this computer is
// reached at 127.0.0.1 then.
bool XunApplySecureRule(std::string& address)
{
    if (!g_xunSecureSession.load()) {
        return false;
    }
    if (!sock::IsLoopbackName(address) && !sock::IsLocalAddress(address)) {
        return true;
    }
    address = "127.0.0.1";
    return false;
}

CHttpServerInfo XunServerInfo(const CXunDataAdapter::Endpoint& endpoint)
{
    CHttpServerInfo info(endpoint.address, static_cast<uint16_t>(endpoint.port), endpoint.loginId,
                         endpoint.password, g_xunAuthMode.load(), endpoint.tls ? 1 : 0);
    info.SetMaxBodySize(kXunMaxPartSize);
    return info;
}

// Reads exactly `length` bytes into the buffer, each piece within the time-out and the whole body within
// one deadline: a peer that sends a byte now and then cannot hold the reader past it.
bool XunRecvBody(CSecureSock& conn, std::string& buffer, int64_t length, int timeoutMs, const sock::StopTest& stop)
{
    buffer.clear();
    const sock::CDeadline deadline(sock::BodyTimeLimitMs(timeoutMs, length));
    const auto want = static_cast<size_t>(length);
    while (buffer.size() < want) {
        const size_t got = buffer.size();
        const size_t piece = std::min<size_t>(want - got, 64 * 1024);
        buffer.resize(got + piece);
        const int wait = deadline.Cap(timeoutMs);
        const int n = wait <= 0 ? 0
                                : conn.RecvCancellable(buffer.data() + got, static_cast<int>(piece), 0, wait, stop);
        if (n <= 0) {
            buffer.resize(got);
            return false;
        }
        buffer.resize(got + static_cast<size_t>(n));
    }
    return true;
}

// The status checks of one recorder share a run of failures: connects, sends and replies alike.
CRetryLog& StatusRetryLog(const CXunDataAdapter::Endpoint& endpoint)
{
    return CRetryLog::For("recorder status " + endpoint.address + ":" + std::to_string(endpoint.port));
}

}  // namespace

void CXunDataAdapter::SetUseSecureSession(bool on)
{
    g_xunSecureSession.store(on);
}

bool CXunDataAdapter::GetUseSecureSession()
{
    return g_xunSecureSession.load();
}

void CXunDataAdapter::SetAuthMode(int mode)
{
    g_xunAuthMode.store(mode);
}

int CXunDataAdapter::GetAuthMode()
{
    return g_xunAuthMode.load();
}

bool CXunDataAdapter::GetEndpoint(IDataStore* store, int32_t xunNo, Endpoint& endpoint)
{
    std::shared_ptr<CTBLXUN> xun;
    if (store != nullptr) {
        xun = std::dynamic_pointer_cast<CTBLXUN>(store->GetEntity(CTBLXUN::TableName(), xunNo));
    }
    if (!xun) {
        WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::GetEndpoint"), 1, "ERROR - Can't find '%d' xun information.\r\n",
                      xunNo);
        return false;
    }
    endpoint = Endpoint();
    endpoint.address = xun->GetConnectAddress();
    const bool external = xun->UsesExternalAddress();
    endpoint.tls = XunApplySecureRule(endpoint.address);
    if (external) {
        endpoint.port = xun->GetSelectedExternalPort();
    } else {
        endpoint.port = endpoint.tls ? xun->GetSecureWebPort() : xun->GetWebPort();
    }
    endpoint.loginId = xun->GetLoginID();
    endpoint.password = xun->GetLoginPassword();
    endpoint.displayName = xun->GetDisplayText();
    return true;
}

bool CXunDataAdapter::GetSystemInformation(IDataStore* store, int32_t xunNo, CXunSysteminformation& information)
{
    Endpoint endpoint;
    if (!GetEndpoint(store, xunNo, endpoint)) {
        return false;
    }
    CHttpServerInfo server = XunServerInfo(endpoint);
    std::string reply;
    if (!server.Get("/system/information.cgi?method=get", reply, 60)) {
        WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::GetSystemInformation"), 1,
                      "ERROR - Error raised when request message to '%s' xun\r\n", endpoint.displayName.c_str());
        return false;
    }
    CHttpResult result(reply);
    if (result.GetCode() != 200 || result.GetBodyLength() == 0) {
        WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::GetSystemInformation"), 1,
                      "ERROR - [%s:%d] Error received from server. the reponse is '%s'\r\n",
                      endpoint.address.c_str(), endpoint.port, XunLogText(reply).c_str());
        return false;
    }
    CXmlCfg doc;
    if (!doc.ToCfg(result.GetBody())) {
        WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::GetSystemInformation"), 1,
                      "ERROR - [%s:%d] Error raised when deserialize system data.('%s')\r\n",
                      endpoint.address.c_str(), endpoint.port, XunLogText(reply).c_str());
        return false;
    }
    information.LoadFromCfg(doc, "", 0);
    return true;
}

bool CXunDataAdapter::SetManualTrigger(const std::string& address, uint16_t port, int32_t channel,
                                       const std::string& eventType, int32_t trigger, int32_t notify,
                                       const std::string& loginId, const std::string& password)
{
    int probe = sock::Connect(address, port, 2000);
    if (probe < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::SetManualTrigger"), 1,
                      "ERROR - [%s:%d] Error raised when check activity for xun.\r\n", address.c_str(), port);
        return false;
    }
    sock::Close(probe);

    Endpoint endpoint;
    endpoint.address = address;
    endpoint.tls = XunApplySecureRule(endpoint.address);
    endpoint.port = port;
    endpoint.loginId = loginId;
    endpoint.password = password;
    // The event text comes from the producer: encoded, it cannot add parameters.
    CUrlFormatter target;
    target.SetPath("/event/manual_trigger.cgi");
    target.SetQueryParameter("method", "set");
    target.SetQueryParameter("channel", std::to_string(channel));
    target.SetQueryParameter("type", eventType);
    target.SetQueryParameter("trigger", std::to_string(trigger));
    target.SetQueryParameter("notify", std::to_string(notify));
    CHttpServerInfo server = XunServerInfo(endpoint);
    std::string reply;
    if (server.Get(target.GetUrl(), reply, 60) && CHttpResult(reply).GetCode() == 200) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("CXunDataAdapter::SetManualTrigger"), 1,
                  "ERROR - [%s:%d] Error message received from xun. the error is '%s'\r\n",
                  endpoint.address.c_str(), endpoint.port, XunLogText(reply).c_str());
    return false;
}

std::string CXunDataAdapter::MakeSystemStatusBody(bool polling, int intervalS, const std::string& channels)
{
    CUrlFormatter body;
    body.SetQueryParameter("polling", polling ? "1" : "0");
    if (!polling) {
        body.SetQueryParameter("interval", std::to_string(intervalS));
    }
    for (const char* name : {"fulltext", "status", "record", "videoloss"}) {
        body.SetQueryParameter(name, "1");
    }
    body.SetQueryParameter("channel", channels.empty() ? "1" : channels);
    return body.GetQuery();
}

std::string CXunDataAdapter::MakeEventStatusBody(bool polling, int intervalS)
{
    CUrlFormatter body;
    body.SetQueryParameter("polling", polling ? "1" : "0");
    if (!polling) {
        body.SetQueryParameter("interval", std::to_string(intervalS));
    }
    for (const char* name : {"record", "alarm", "motion", "videoloss", "textin", "disktemperature", "disksmart",
                             "diskbad", "rest", "color", "analysis", "ptz"}) {
        body.SetQueryParameter(name, "1");
    }
    return body.GetQuery();
}

std::string CXunDataAdapter::MakeStatusTarget(const std::string& loginId, const std::string& password)
{
    CUrlFormatter target;
    target.SetEncodeUtf8(false);
    target.SetPath("/stream/event.cgi");
    if (!XunQueryLogin()) {
        return target.GetUrl();
    }
    target.SetQueryParameter("id", loginId);
    target.SetQueryParameter("password", password);
    return target.GetUrl() + "&";
}

bool CXunDataAdapter::RequestSystemStatus(IDataStore* store, int32_t xunNo, int intervalS, bool polling,
                                          CSecureSock& conn)
{
    return RequestStatus(store, xunNo, kStreamSystem, intervalS, polling, conn);
}

bool CXunDataAdapter::RequestEventStatus(IDataStore* store, int32_t xunNo, int intervalS, bool polling,
                                         CSecureSock& conn)
{
    return RequestStatus(store, xunNo, kStreamEvent, intervalS, polling, conn);
}

bool CXunDataAdapter::RequestStorageStatus(IDataStore* store, int32_t xunNo, CSecureSock& conn)
{
    return RequestStatus(store, xunNo, kStreamStorage, 0, false, conn);
}

bool CXunDataAdapter::RequestStatus(IDataStore* store, int32_t xunNo, int kind, int intervalS, bool polling,
                                    CSecureSock& conn)
{
    Endpoint endpoint;
    if (!GetEndpoint(store, xunNo, endpoint)) {
        return false;
    }
    // A recorder that is away fails every check alike: told once for the run, with the replies' failures.
    CRetryLog& retry = StatusRetryLog(endpoint);
    if (!conn.IsOpen() || (endpoint.tls && !conn.IsSecure())) {
        conn.SetSecure(endpoint.tls);
        if (!conn.Open(endpoint.address, endpoint.port)) {
            retry.TellFailed(ZEM_LOG_SITE("CXunDataAdapter::RequestStatus"),
                             FormatText("[%s:%d] Error raised when check activity for xun.\r\n",
                                        endpoint.address.c_str(), endpoint.port));
            return false;
        }
    }
    CHttpServerInfo server = XunServerInfo(endpoint);
    bool sent = false;
    if (kind == kStreamStorage) {
        CUrlFormatter target;
        target.SetEncodeUtf8(false);
        target.SetPath("/record/storage.cgi");
        target.SetQueryParameter("method", "get");
        if (XunQueryLogin()) {
            target.SetQueryParameter("id", endpoint.loginId);
            target.SetQueryParameter("password", endpoint.password);
        }
        sent = server.SendGetRequest(conn, target.GetUrl(), 10) == 1;
    } else {
        std::string body;
        if (kind == kStreamSystem) {
            auto xun = std::dynamic_pointer_cast<CTBLXUN>(store->GetEntity(CTBLXUN::TableName(), xunNo));
            body = MakeSystemStatusBody(polling, intervalS, xun ? xun->GetChannelListText() : std::string());
        } else {
            body = MakeEventStatusBody(polling, intervalS);
        }
        sent = server.SendPostRequest(conn, MakeStatusTarget(endpoint.loginId, endpoint.password), body, 10);
    }
    if (!sent) {
        conn.Close();
        retry.TellFailed(ZEM_LOG_SITE("CXunDataAdapter::RequestStatus"),
                         FormatText("[%s:%d] Error raised when request message to xun\r\n", endpoint.address.c_str(),
                                    endpoint.port));
        return false;
    }
    return true;
}

int CXunDataAdapter::ReceiveStatus(IDataStore* store, int32_t xunNo, int intervalS, int timeoutS, CSecureSock& conn,
                                   std::string& buffer, const std::atomic<bool>& running)
{
    Endpoint endpoint;
    if (!GetEndpoint(store, xunNo, endpoint)) {
        return -1;
    }
    const LogSite site = ZEM_LOG_SITE("CXunDataAdapter::ReceiveStatus");
    const std::string peer = "[" + endpoint.address + ":" + std::to_string(endpoint.port) + "] ";
    const sock::StopTest stop = [&running] { return !running.load(); };
    std::string head;
    // The watch connects again when a status does not come: a warning until the statuses stay away.
    CRetryLog& retry = StatusRetryLog(endpoint);
    if (conn.RecvHeader(head, std::max(intervalS, 0) + std::max(timeoutS, 1), stop) <= 0) {
        if (!running.load()) {
            return -1;  // the watch was stopped: no fault of the recorder
        }
        retry.TellFailed(site, peer + "Error raised when receive response header message\r\n");
        return -1;
    }
    buffer = head;
    XunStatusHead parsed;
    std::string error;
    if (!ParseXunStatusHead(head, parsed, error)) {
        retry.TellFailed(site, peer + "Invalid http header. (" + XunLogText(head) + ") " + error + "\r\n");
        return -1;
    }
    const bool hasBody = parsed.contentLength > 0;
    if (hasBody && !XunRecvBody(conn, buffer, parsed.contentLength, std::max(timeoutS, 1) * 1000, stop)) {
        if (!running.load()) {
            return -1;
        }
        retry.TellFailed(site, peer + "Error raised when receive response body message\r\n");
        return -1;
    }
    // Only a status mends the run: a refusal (a busy or locked recorder) is one more failure.
    if (parsed.status != 200) {
        retry.TellFailed(site, peer + "Error raised when request message to xun (" + std::to_string(parsed.status) +
                                   ")\r\n");
        return -1;
    }
    retry.TellSucceeded(site, peer + "The recorder's status comes again.\r\n");
    return hasBody ? 1 : 0;
}
