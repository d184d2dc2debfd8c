#include "analytics/servers/QelTovarinAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "net/HttpResult.h"
#include "net/HttpServerInfo.h"
#include "net/Sock.h"

#include <optional>

namespace {

// Replies of the configuration requests are small XML documents.
constexpr int64_t kMaxReplyBody = 4 * 1024 * 1024;

LogSite AdapterSite(const char* function)
{
    return LogSite{__FILE__, function, __LINE__, nullptr};
}

const char* const kMessageFailedLine = "ERROR - [%s] Error message received from qel. the error is '%s'\r\n";

std::string AdminBody(const std::string& id, const std::string& password)
{
    return "<System>\r\n\t<Admin>\r\n\t\t<ID>" + EscapeXmlText(id) + "</ID>\r\n\t\t<Password>" +
           EscapeXmlText(password) + "</Password>\r\n\t</Admin>\r\n</System>\r\n";
}

}  // namespace

QelAdapterMembers QelAdapterMembers::From(const CTBLQel& row)
{
    QelAdapterMembers m;
    m.name = row.GetNameColumn();
    m.accessID = row.GetAccessUser();
    m.accessPassword = row.GetAccessPassword();
    m.port = static_cast<uint16_t>(row.GetConnectPort());
    m.controlPort = static_cast<uint16_t>(row.GetControlPort());
    m.secure = row.GetUseSecure() != 0;
    return m;
}

QelTovarinAdapter::QelTovarinAdapter(const CTBLQel& row) : m_members(QelAdapterMembers::From(row)) {}

bool QelTovarinAdapter::Check(const std::string& address, int port, int32_t* error)
{
    int socket = sock::Connect(address, port, kCheckTimeoutMs);
    if (socket < 0) {
        SetQelError(error, kQelErrorUnreachable);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::Check"), 1,
                      "ERROR - [%s:%d] Error raised when try connect to qel.\r\n", address.c_str(), port);
        return false;
    }
    sock::Close(socket);
    return true;
}

CHttpServerInfo QelTovarinAdapter::MakeTarget(const CTBLQel& row, const std::string& loginID,
                                              const std::string& password, int port) const
{
    CHttpServerInfo target(row.GetConnectAddress(), static_cast<uint16_t>(port > 0 ? port : m_members.port), loginID,
                           password, GetHttpAuthMode(row.GetAuthType()), m_members.secure ? 1 : 0);
    target.SetMaxBodySize(kMaxReplyBody);
    return target;
}

bool QelTovarinAdapter::PostConfiguration(const CTBLQel& row, int32_t* error, const char* site,
                                          const std::string& path, const std::string& body, const char* failureLine,
                                          CHttpServerInfo* target)
{
    std::optional<CHttpServerInfo> own;
    if (target == nullptr) {
        target = &own.emplace(MakeTarget(row, m_members.accessID, m_members.accessPassword));
    }
    std::string reply;
    const bool sent = target->Post(path, Utf8ToAnsi(body), reply, kRequestTimeoutS);
    if (JudgeReply(sent, reply, error)) {
        return true;
    }
    // Every failure line names the server first; those that quote the reply take it second.
    WriteLogLevel(AdapterSite(site), 1, failureLine, row.GetDisplayName().c_str(), CutForLog(reply).c_str());
    return false;
}

bool QelTovarinAdapter::GetSystemInformation(IQelConfigSource* /*store*/, const CTBLQel& row,
                                             IQelSystemInformation& info, int32_t* error)
{
    SetQelError(error, kQelNoError);
    CHttpServerInfo target = MakeTarget(row, m_members.accessID, m_members.accessPassword);
    std::string reply;
    const std::string display = row.GetDisplayName();
    if (!target.Get("/system/information.cgi?method=get", reply, kRequestTimeoutS)) {
        SetQelError(error, kQelErrorNotDelivered);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetSystemInformation"), 1,
                      "ERROR - Error raised when request message to '%s' qel\r\n", display.c_str());
        return false;
    }
    CHttpResult result(reply);
    if (result.GetCode() != 200 || result.GetBody().empty()) {
        const int code = result.GetCode();
        SetQelError(error, code != 200 && code != 0 ? code : kQelErrorNoInformation);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetSystemInformation"), 1,
                      "ERROR - [%s] Error received from server. the reponse is '%s'\r\n", display.c_str(),
                      CutForLog(reply).c_str());
        return false;
    }
    CXmlCfg document;
    if (!document.ToCfg(result.GetBody())) {
        SetQelError(error, kQelErrorBadXml);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::GetSystemInformation"), 1,
                      "ERROR - [%s] Error raised when deserialize system data.('%s')\r\n", display.c_str(),
                      CutForLog(reply).c_str());
        return false;
    }
    info.ReadFrom(document, std::string());
    return true;
}

bool QelTovarinAdapter::AddAdmin(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    const std::string body = AdminBody(m_members.accessID, m_members.accessPassword);
    // No login yet: the server accepts its first administrator unauthenticated.
    CHttpServerInfo target(row.GetConnectAddress(), m_members.port, std::string(), std::string(), 0,
                           m_members.secure ? 1 : 0);
    target.SetMaxBodySize(kMaxReplyBody);
    std::string reply;
    const bool sent = target.Post("/system/admin.cgi?method=add", Utf8ToAnsi(body), reply, kRequestTimeoutS);
    if (JudgeReply(sent, reply, error)) {
        return true;
    }
    // The request is logged with its login and password hidden.
    WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::AddAdmin"), 1,
                  "ERROR - [%s] Error message received from qel. request xml is '%s'\r\n\r\nthe error is '%s'\r\n",
                  row.GetDisplayName().c_str(), AdminBody("***", "***").c_str(),
                  CutForLog(sent ? reply : std::string()).c_str());
    return false;
}

bool QelTovarinAdapter::DeleteAdmin(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                    const std::string& adminID, const std::string& adminPassword)
{
    return DeleteAdmin(row, error, adminID, adminPassword);
}

bool QelTovarinAdapter::DeleteAdmin(const CTBLQel& row, int32_t* error, const std::string& adminID,
                                    const std::string& adminPassword)
{
    SetQelError(error, kQelNoError);
    int socket = sock::Connect(row.GetConnectAddress(), m_members.port, kCheckTimeoutMs);
    if (socket < 0) {
        SetQelError(error, kQelErrorUnreachable);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::DeleteAdmin"), 1,
                      "ERROR - [%s] Error raised when try connect to qel.\r\n", row.GetDisplayName().c_str());
        return false;
    }
    sock::Close(socket);
    CHttpServerInfo target = MakeTarget(row, adminID, adminPassword);
    return PostConfiguration(row, error, "QelTovarinAdapter::DeleteAdmin", "/system/admin.cgi?method=delete",
                             std::string(), kMessageFailedLine, &target);
}

bool QelTovarinAdapter::SetAdmin(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                 const std::string& currentID, const std::string& currentPassword,
                                 const std::string& newID, const std::string& newPassword)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    CHttpServerInfo target = MakeTarget(row, currentID, currentPassword);
    return PostConfiguration(row, error, "QelTovarinAdapter::SetAdmin", "/system/admin.cgi?method=modify",
                             AdminBody(newID, newPassword), kMessageFailedLine, &target);
}

bool QelTovarinAdapter::SetUsers(IQelConfigSource* store, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string body = "<System>\r\n\t<User>\r\n";
    if (store != nullptr) {
        for (const QelUserRow& user : store->GetUsers()) {
            body += "\t\t<UserItem>\r\n\t\t\t<ID>" + EscapeXmlText(user.id) + "</ID>\r\n\t\t\t<Password>" +
                    EscapeXmlText(user.plainPassword) + "</Password>\r\n\t\t\t<Setup>" + std::to_string(user.setup) +
                    "</Setup>\r\n\t\t\t<Meta>1</Meta>\r\n\t\t</UserItem>\r\n";
        }
    }
    body += "\t</User>\r\n</System>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetUsers", "/system/user.cgi?method=set", body,
                             kMessageFailedLine);
}

bool QelTovarinAdapter::SetNetworkPorts(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                        uint16_t port)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), port, error)) {
        return false;
    }
    const std::string body = FormatText("<Network>\r\n\t<Port>\r\n\t\t<HTTP>%d</HTTP>\r\n\t\t<HTTPS>%d</HTTPS>\r\n\t</Port>"
                                        "\r\n</Network>\r\n",
                                        row.GetWebPort(), row.GetSecureWebPort());
    CHttpServerInfo target = MakeTarget(row, m_members.accessID, m_members.accessPassword, port);
    return PostConfiguration(row, error, "QelTovarinAdapter::SetNetworkPorts", "/network/port.cgi?method=set", body,
                             "ERROR - Error raised when request message to '%s' qel\r\n", &target);
}

bool QelTovarinAdapter::SetManagementServer(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                            const std::string& address, int32_t port)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    const std::string body = "<Manage>\r\n\t<Agent>\r\n\t\t<Enable>1</Enable>\r\n\t\t<Address>" + EscapeXmlText(address) +
                             "</Address>\r\n\t\t<Port>" + std::to_string(port) +
                             "</Port>\r\n\t</Agent>\r\n</Manage>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetManagementServer", "/manage/agent.cgi?method=set",
                             body, "ERROR - [%s] Error raised while apply record period to xun. the error is '%s'\r\n");
}

bool QelTovarinAdapter::PauseEvent(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t channel,
                                   int32_t timeout, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    CHttpServerInfo target = MakeTarget(row, m_members.accessID, m_members.accessPassword);
    std::string reply;
    const bool sent =
        target.Get(FormatText("/event/stop.cgi?method=get&channel=%d&timeout=%d", channel, timeout), reply,
                   kRequestTimeoutS);
    if (JudgeReply(sent, reply, error)) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::PauseEvent"), 1,
                  kRequestFailedLine, row.GetDisplayName().c_str());
    return false;
}
