// The own analytics server's status stream: the two status requests and the reader of its replies and parts.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/Log.h"
#include "core/RetryLog.h"
#include "core/TextUtil.h"
#include "net/HttpServerInfo.h"
#include "net/MyHttp.h"
#include "net/UrlFormatter.h"


namespace {

constexpr const char* kStatusPath = "/stream/status.cgi";

// The form fields of a status request, in the order the server reads them.
std::string StatusForm(IQelConfigSource* store, const CTBLQel& row, bool analysis, uint32_t interval,
                       bool polling, bool withChannels)
{
    CUrlFormatter form;
    form.SetQueryParameter("polling", polling ? "1" : "0");
    form.SetQueryParameter("fulltext", analysis ? "0" : "1");
    form.SetQueryParameter("status", analysis ? "0" : "1");
    if (analysis) {
        form.SetQueryParameter("client", "0");
    }
    form.SetQueryParameter("analysis", analysis ? "1" : "0");
    if (!polling) {
        form.SetQueryParameter("interval", std::to_string(interval));
    }
    std::string body = form.GetQuery();
    if (withChannels && store != nullptr) {
        const std::string channels = row.GetChannelList();
        if (!channels.empty()) {
            body += "&channel=" + channels;
        }
    }
    return body;
}

// The status checks of one server share a run of failures: connects, sends and replies alike.
CRetryLog& StatusRetryLog(const std::string& display)
{
    return CRetryLog::For("analytics status " + display);
}

}  // namespace

bool QelTovarinAdapter::RequestStatus(const CTBLQel& row, int32_t* error, const std::string& body,
                                      CMyHttp& connection)
{
    SetQelError(error, kQelNoError);
    CHttpServerInfo target = MakeTarget(row, m_members.accessID, m_members.accessPassword);
    CSecureSock& conn = connection.GetConnection();
    if (!conn.IsOpen()) {
        conn.SetSecure(m_members.secure);
        conn.Connect(target.GetAddress(), target.GetPort(), kCheckTimeoutMs);
    }
    // A server that is away fails every check alike: told once for the run, with the replies' failures.
    const std::string display = row.GetDisplayName();
    CRetryLog& retry = StatusRetryLog(display);
    if (!conn.IsOpen()) {
        SetQelError(error, kQelErrorNotConnected);
        retry.TellFailed(ZEM_LOG_SITE("QelTovarinAdapter::RequestStatus"),
                         "[" + display + "] Error raised when check activity for qel.\r\n");
        return false;
    }
    if (!target.SendPostRequest(conn, kStatusPath, body, kRequestTimeoutS)) {
        conn.Close();
        SetQelError(error, kQelErrorNotDelivered);
        retry.TellFailed(ZEM_LOG_SITE("QelTovarinAdapter::RequestStatus"),
                         "[" + display + "] Error raised when request message to qel\r\n");
        return false;
    }
    return true;
}

bool QelTovarinAdapter::RequestSystemStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                            uint32_t interval, bool polling, bool withChannels, CMyHttp& connection)
{
    return RequestStatus(row, error, StatusForm(store, row, false, interval, polling, withChannels), connection);
}

bool QelTovarinAdapter::RequestAnalysisStatus(IQelConfigSource* store, const CTBLQel& row, int32_t* error,
                                              uint32_t interval, bool polling, bool withChannels,
                                              CMyHttp& connection)
{
    return RequestStatus(row, error, StatusForm(store, row, true, interval, polling, withChannels), connection);
}

int QelTovarinAdapter::ReceiveStatus(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                     int timeoutS, CMyHttp& connection, std::string& buffer,
                                     const sock::StopTest& stop)
{
    const LogSite site = ZEM_LOG_SITE("QelTovarinAdapter::ReceiveStatus");
    const std::string display = row.GetDisplayName();
    // The handler asks again when a status does not come: a warning until the statuses stay away.
    CRetryLog& retry = StatusRetryLog(display);
    int64_t contentLength = 0;
    if (connection.RecvHeaderCancellable(buffer, contentLength, timeoutS + 3, stop) <= 0) {
        SetQelError(error, kQelErrorNoHeader);
        if (stop && stop()) {
            return -1;  // the receiver was stopped: no fault of the server
        }
        retry.TellFailed(site, "[" + display + "] Error raised when receive response message\r\n");
        return -1;
    }
    int status = 0;
    const int32_t headError = JudgeStatusHead(buffer, status);
    if (headError != kQelNoError) {
        SetQelError(error, headError);
        retry.TellFailed(site, "[" + display + "] Invalid http header. (" + CutForLog(buffer) + ")\r\n");
        return -1;
    }
    if (contentLength > 0) {
        // A part longer than any status message is refused rather than allocated.
        // One limit for the whole part too: a byte now and then does not hold the reader.
        if (contentLength > kMaxStatusPart ||
            !connection.RecvBodyWithin(buffer, contentLength, 3000, sock::BodyTimeLimitMs(3000, contentLength),
                                       stop)) {
            SetQelError(error, kQelErrorBody);
            if (stop && stop()) {
                return -1;
            }
            retry.TellFailed(site, "[" + display + "] Error raised when receive response message\r\n");
            return -1;
        }
    }
    // Only a status mends the run: a refusal (a busy or locked server) is one more failure.
    if (status != 200) {
        SetQelError(error, status);
        retry.TellFailed(site, "[" + display + "] Error raised when request message to xun (" + std::to_string(status) +
                                   ")\r\n");
        return -1;
    }
    retry.TellSucceeded(site, "[" + display + "] The status comes again.\r\n");
    return contentLength > 0 ? 1 : 0;
}
