// The own analytics server's file analysis requests and the binary water-level exchange.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "net/HttpServerInfo.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWaterLevelSendMs = 2000;
constexpr int kWaterLevelHeaderS = 5;
constexpr int kWaterLevelReadMs = 5000;

// A value of the document; the default when the element is missing or empty.
int32_t ValueOr(const CXmlCfg& document, const char* key, int32_t fallback)
{
    const std::string& text = document.GetValue(key);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

void AppendU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

int32_t ReadI32(const char* in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    return static_cast<int32_t>(value);
}

double ReadDouble(const char* in)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= uint64_t(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

bool QelTovarinAdapter::FileAnalysisRequest(const CTBLQel& row, int32_t* error, const char* site,
                                            const std::string& path, const std::string* body, const char* cgiName,
                                            CXmlCfg& document)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    const std::string display = row.GetDisplayName();
    CHttpServerInfo target = MakeTarget(row, m_members.accessID, m_members.accessPassword);
    std::string reply;
    const bool sent = body != nullptr ? target.Post(path, Utf8ToAnsi(*body), reply, kRequestTimeoutS)
                                      : target.Get(path, reply, kRequestTimeoutS);
    if (!sent) {
        SetQelError(error, kQelErrorNotDelivered);
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1,
                      body != nullptr ? "ERROR - Error raised when request message to '%s' qel\r\n" : kRequestFailedLine,
                      display.c_str());
        return false;
    }
    CSimpleHttpParser parser(reply);
    if (parser.GetStatusCode() != 200) {
        // No reply at all counts as an undelivered request.
        SetQelError(error, parser.GetStatusCode() != 0 ? parser.GetStatusCode() : kQelErrorNotDelivered);
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1,
                      "ERROR - [%s] Error raised when request '%s'. response code = %d\r\n", display.c_str(), cgiName,
                      parser.GetStatusCode());
        return false;
    }
    if (!document.ToCfg(parser.GetBody())) {
        SetQelError(error, kQelErrorBadXml);
        WriteLogLevel(LogSite{__FILE__, site, __LINE__, nullptr}, 1,
                      "ERROR - [%s] Error raised when parsing response data. content = %s\r\n", display.c_str(),
                      CutForLog(parser.GetBody()).c_str());
        return false;
    }
    return true;
}

bool QelTovarinAdapter::GetFileAnalysisCapabilities(IQelConfigSource* /*store*/, const CTBLQel& row,
                                                    FILE_ANALYSIS_CAPABILITY& capability, int32_t* error)
{
    CXmlCfg document;
    if (!FileAnalysisRequest(row, error, "QelTovarinAdapter::GetFileAnalysisCapabilities",
                             "/file/analysis_capability.cgi?method=get", nullptr, "file/analysis_capability.cgi",
                             document)) {
        return false;
    }
    capability.available = ValueOr(document, "$File$$AnalysisCapability$$Available$", 0);
    capability.ftpPort = ValueOr(document, "$File$$AnalysisCapability$$FTPPort$", 21);
    capability.concurrentAnalysisCount = ValueOr(document, "$File$$AnalysisCapability$$ConcurrentAnalysisCount$", 1);
    return true;
}

bool QelTovarinAdapter::SetFileAnalysisStart(IQelConfigSource* /*store*/, const CTBLQel& row,
                                             std::string sourcePath, int32_t* processID, int32_t* error)
{
    const std::string body = "<File>\r\n\t<AnalysisStart>\r\n\t\t<SourcePath>" + EscapeXmlText(sourcePath) +
                             "</SourcePath>\r\n\t</AnalysisStart>\r\n</File>\r\n";
    CXmlCfg document;
    if (!FileAnalysisRequest(row, error, "QelTovarinAdapter::SetFileAnalysisStart",
                             "/file/analysis_start.cgi?method=set", &body, "file/analysis_start.cgi", document)) {
        return false;
    }
    // The process ID, or minus the server's result code when it could not start one.
    int32_t pid = -1;
    if (document.Exists("$File$$AnalysisStart$$PID$")) {
        pid = ValueOr(document, "$File$$AnalysisStart$$PID$", 0);
    } else if (document.Exists("$Result$$Code$")) {
        pid = -ValueOr(document, "$Result$$Code$", 1);
    }
    if (processID != nullptr) {
        *processID = pid;
    }
    return true;
}

bool QelTovarinAdapter::GetFileAnalysisStatus(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t processID,
                                              FILE_ANALYSIS_STATUS& status, int32_t* error)
{
    CXmlCfg document;
    if (!FileAnalysisRequest(row, error, "QelTovarinAdapter::GetFileAnalysisStatus",
                             FormatText("/file/analysis_status.cgi?method=get&pid=%d", processID), nullptr,
                             "file/analysis_status.cgi", document)) {
        return false;
    }
    status.processID = ValueOr(document, "$File$$AnalysisStatus$$PID$", 0);
    status.progress = ValueOr(document, "$File$$AnalysisStatus$$Progress$", 0);
    status.exitCode = ValueOr(document, "$File$$AnalysisStatus$$ExitCode$", 0);
    status.sourcePath = document.GetValue("$File$$AnalysisStatus$$SourcePath$");
    return true;
}

bool QelTovarinAdapter::GetWaterLevelMask(IQelConfigSource* /*store*/, const CTBLQel& row,
                                          WATER_LEVEL_MASK_PARM& mask, const sock::StopTest& stop, int32_t* error)
{
    SetQelError(error, kQelNoError);
    const std::string address = row.GetConnectAddress();
    const int port = m_members.port;
    CSecureSock conn(m_members.secure);
    if (!conn.Connect(address, port, kCheckTimeoutMs)) {
        SetQelError(error, kQelErrorNotConnected);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1, "ERROR - Can't connect to QEL [%s:%d]\r\n",
                      address.c_str(), port);
        return false;
    }
    std::string body;
    AppendU32(body, mask.hasRegion ? 3 : 1);
    AppendU32(body, static_cast<uint32_t>(mask.inputBytes.size()));
    AppendU32(body, static_cast<uint32_t>(mask.inputValue1));
    AppendU32(body, static_cast<uint32_t>(mask.inputValue2));
    body += mask.inputBytes;
    if (mask.hasRegion) {
        AppendU32(body, 32);
        for (int32_t value : mask.region) {
            AppendU32(body, static_cast<uint32_t>(value));
        }
    }
    // The server takes its login in the query for this request; the values are percent-encoded.
    const std::string header = "POST /api/waterlevel.cgi?id=" + UrlEncodeText(m_members.accessID) +
                               "&password=" + UrlEncodeText(m_members.accessPassword) +
                               "&method=get HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: " + address +
                               "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
    const int headerLength = static_cast<int>(header.size());
    const int bodyLength = static_cast<int>(body.size());
    if (address.find_first_of("\r\n") != std::string::npos ||
        conn.SendAll(header.data(), headerLength, kWaterLevelSendMs) != headerLength) {
        conn.Close();
        SetQelError(error, kQelErrorNotDelivered);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - To request WaterLevel.cgi for QEL[%s:%d] failed.\r\n", address.c_str(), port);
        return false;
    }
    if (conn.SendAll(body.data(), bodyLength, kWaterLevelSendMs) != bodyLength) {
        conn.Close();
        SetQelError(error, kQelErrorNotDelivered);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - Sending conntents of WaterLevel.cgi for QEL[%s:%d] failed.\r\n", address.c_str(), port);
        return false;
    }
    std::string replyHead;
    if (conn.RecvHeader(replyHead, kWaterLevelHeaderS, stop) <= 0) {
        conn.Close();
        SetQelError(error, kQelErrorNoHeader);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - Receiving a header for WaterLevel.cgi failed.\r\n");
        return false;
    }
    const int status = CSimpleHttpParser(replyHead).GetStatusCode();
    if (status != 200) {
        conn.Close();
        SetQelError(error, status != 0 ? status : kQelErrorNoHeader);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - [%s] Error raised when request 'api/waterlevel.cgi'. response code = %d\r\n",
                      row.GetDisplayName().c_str(), status);
        return false;
    }
    char head[16];
    if (conn.sslRecvAll2(head, 16, 0, kWaterLevelReadMs, stop) != 16) {
        conn.Close();
        SetQelError(error, kQelErrorBody);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - Receiving a response(1) for WaterLevel.cgi failed.\r\n");
        return false;
    }
    // The mask length comes from the peer: a negative or oversized one is refused before anything is allocated.
    int32_t length = 0;
    int32_t following = 0;
    std::string data;
    const bool fits = ReadWaterLevelHeader(head, mask.hasRegion, length, following);
    if (fits) {
        data.resize(static_cast<size_t>(following));
    }
    if (!fits || conn.sslRecvAll2(data.data(), following, 0, kWaterLevelReadMs, stop) != following) {
        conn.Close();
        SetQelError(error, kQelErrorBody);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetWaterLevelMask"), 1,
                      "ERROR - Receiving a response(2) for WaterLevel.cgi failed.\r\n");
        return false;
    }
    conn.Close();
    mask.maskValue1 = ReadI32(head + 8);
    mask.maskValue2 = ReadI32(head + 12);
    mask.maskLength = length;
    mask.level = mask.hasRegion ? ReadDouble(data.data() + length) : 0.0;
    data.resize(static_cast<size_t>(length));
    mask.mask = std::move(data);
    return true;
}
