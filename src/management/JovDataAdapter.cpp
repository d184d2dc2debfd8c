#include "management/JovDataAdapter.h"

#include "core/Log.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "local/LocalSystemDatabase.h"
#include "management/JovRequest.h"
#include "net/SecureSock.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct JovSettings {
    std::atomic<int> authMode{CJovDataAdapter::kAuthDigest};
    std::atomic<bool> secure{false};
    std::atomic<bool> allowQueryLoginWithoutTls{false};
    std::mutex lock;  // the members below
    JovTimeouts timeouts;
    CJovDataAdapter::AdapterSource adapterSource;
};

JovSettings& JovGetSettings()
{
    static JovSettings settings;
    return settings;
}

bool JovModePutsLoginInUrl(int mode)
{
    return mode != CJovDataAdapter::kAuthBasic && mode != CJovDataAdapter::kAuthDigest;
}

// "$User$$<name>$" as a number, 0 when missing.
int32_t JovUserValue(const CXmlCfg& xml, const char* name)
{
    return CColumnValue::ParseInt(xml.GetValue(std::string("$User$$") + name + "$"));
}

}  // namespace

// ---------------------------------------------------------------- settings

int CJovDataAdapter::GetAuthMode()
{
    return JovGetSettings().authMode.load();
}

void CJovDataAdapter::SetAuthMode(int mode)
{
    JovGetSettings().authMode.store(mode);
}

bool CJovDataAdapter::GetUseSecure()
{
    return JovGetSettings().secure.load();
}

void CJovDataAdapter::SetUseSecure(bool secure)
{
    JovGetSettings().secure.store(secure);
}

bool CJovDataAdapter::GetAllowQueryLoginWithoutTls()
{
    return JovGetSettings().allowQueryLoginWithoutTls.load();
}

void CJovDataAdapter::SetAllowQueryLoginWithoutTls(bool allow)
{
    JovGetSettings().allowQueryLoginWithoutTls.store(allow);
}

JovTimeouts CJovDataAdapter::GetTimeouts()
{
    JovSettings& settings = JovGetSettings();
    std::lock_guard guard(settings.lock);
    return settings.timeouts;
}

void CJovDataAdapter::SetTimeouts(const JovTimeouts& timeouts)
{
    JovSettings& settings = JovGetSettings();
    std::lock_guard guard(settings.lock);
    settings.timeouts = timeouts;
}

void CJovDataAdapter::SetAdapterSource(AdapterSource source)
{
    JovSettings& settings = JovGetSettings();
    std::lock_guard guard(settings.lock);
    settings.adapterSource = std::move(source);
}

void CJovDataAdapter::ResetSettings()
{
    SetAuthMode(kAuthDigest);
    SetUseSecure(false);
    SetAllowQueryLoginWithoutTls(false);
    SetTimeouts(JovTimeouts());
    SetAdapterSource(nullptr);
}

// ---------------------------------------------------------------- what every request shares

JovCall::JovCall(const char* function_, std::string address_, uint16_t port_, std::string loginId_,
                 std::string password_)
    : function(function_),
      address(std::move(address_)),
      port(port_),
      loginId(std::move(loginId_)),
      password(std::move(password_)),
      authMode(CJovDataAdapter::GetAuthMode()),
      secure(CJovDataAdapter::GetUseSecure()),
      allowQueryLoginWithoutTls(CJovDataAdapter::GetAllowQueryLoginWithoutTls()),
      timeouts(CJovDataAdapter::GetTimeouts())
{
}

CHttpServerInfo JovCall::Target(int mode) const
{
    return CHttpServerInfo(address, port, loginId, password, mode, secure ? 1 : 0);
}

CHttpServerInfo JovCall::PlainTarget() const
{
    return CHttpServerInfo(address, port, std::string(), std::string(), 0, secure ? 1 : 0);
}

LogSite JovCall::Site(const char* file, int line) const
{
    return LogSite{file, function, line, nullptr};
}

bool JovCall::MayUseMode(int mode) const
{
    if (!JovModePutsLoginInUrl(mode) || (loginId.empty() && password.empty()) || allowQueryLoginWithoutTls ||
        (secure && CSecureSock::GetVerifyPeerFor(address))) {
        return true;
    }
    WriteLogLevel(Site(__FILE__, __LINE__), 1,
                  "ERROR - [%s:%d] The login is not sent in the URL over plain HTTP: use TLS or Digest "
                  "authentication, or allow it with Functions|AllowLoginInUrlWithoutTls of buyer.xml.\r\n",
                  address.c_str(), port);
    return false;
}

JovSent JovSend(const JovCall& call, CHttpServerInfo& target, const std::string& path, const std::string* body,
                int timeoutS, bool withPeriod, CHttpResult& result)
{
    std::string reply;
    const bool connected = body != nullptr ? target.Post(path, *body, reply, timeoutS)
                                           : target.Get(path, reply, timeoutS);
    if (!connected) {
        WriteLogLevel(call.Site(__FILE__, __LINE__), 1,
                      withPeriod ? "ERROR - [%s:%d] Error raised when request message.\r\n"
                                 : "ERROR - [%s:%d] Error raised when request message\r\n",
                      call.address.c_str(), call.port);
        return JovSent::NoConnection;
    }
    // The body is taken from the reply, not copied (replies run to tens of MiB).
    result.Parse(std::move(reply));
    // A reply cut short of its Content-Length (the peer stopped or the time-out came) is no reply.
    if (result.GetHttpStatus() != 0 && static_cast<int64_t>(result.GetBody().size()) < result.GetBodyLength()) {
        JovLogError(call, "Error raised when receive response message");
        return JovSent::Incomplete;
    }
    return JovSent::Replied;
}

void JovLogStatus(const JovCall& call, int status)
{
    WriteLogLevel(call.Site(__FILE__, __LINE__), 1,
                  "ERROR - [%s:%d] Error raised when request message. the error code is %d\r\n", call.address.c_str(),
                  call.port, status);
}

void JovLogError(const JovCall& call, const char* what)
{
    WriteLogLevel(call.Site(__FILE__, __LINE__), 1, "ERROR - [%s:%d] %s\r\n", call.address.c_str(), call.port, what);
}

std::string JovSessionKeyQuery(const std::string& sessionKey)
{
    return sessionKey.empty() ? std::string() : "&sessionkey=" + UrlEncodeText(sessionKey);
}

// ---------------------------------------------------------------- login and database information

namespace {

// The server refused the Digest exchange: the request may go once more with the login in the query, where
// that is allowed, and never without a line in the log.
bool JovFallBackToQuery(const JovCall& call)
{
    if (!call.MayUseMode(CJovDataAdapter::kAuthQuery)) {
        return false;
    }
    WriteLog(call.Site(__FILE__, __LINE__),
             "INFO - [%s:%d] The server refused Digest authentication; the login goes in the URL.\r\n",
             call.address.c_str(), call.port);
    return true;
}

}  // namespace

std::string CJovDataAdapter::BuildMacAddressList(const std::vector<NetworkAdapterInfo>& adapters)
{
    const std::string indent = "\t\t";
    std::string list = indent + "<MacAddressList>\r\n";
    list += FormatText("%s\t<EncType>%d</EncType>\r\n", indent.c_str(), 1);
    for (const NetworkAdapterInfo& adapter : adapters) {
        std::string item = AriaEncryptString(adapter.mac, kCipherFormBase64, kCipherKeyInstallation);
        if (item.empty()) {
            WriteLogLevel(ZEM_LOG_SITE("CJovDataAdapter::BuildMacAddressList"), 1,
                          "ERROR - The MAC address of '%s' could not be enciphered; it is left out.\r\n",
                          adapter.name.c_str());
            continue;
        }
        list += FormatText("%s\t<MacAddressItem>%s</MacAddressItem>\r\n", indent.c_str(), item.c_str());
    }
    list += indent + "</MacAddressList>\r\n";
    return list;
}

std::vector<NetworkAdapterInfo> CJovDataAdapter::GetNetworkAdapters()
{
    AdapterSource source;
    {
        JovSettings& settings = JovGetSettings();
        std::lock_guard guard(settings.lock);
        source = settings.adapterSource;
    }
    return source ? source() : CUtil::GetMacAddressList();
}

std::string CJovDataAdapter::BuildMacAddressList()
{
    return BuildMacAddressList(GetNetworkAdapters());
}

std::string CJovDataAdapter::BuildLoginBody()
{
    return "<LoginInfo>\r\n\t<TwoFAInfo>\r\n" + BuildMacAddressList() + "\t</TwoFAInfo>\r\n</LoginInfo>";
}

CLoginResult CJovDataAdapter::Login(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& extraQuery)
{
    JovCall call("CJovDataAdapter::Login", address, port, loginId, password);
    const std::string path = "/system/login.cgi?method=get" + (extraQuery.empty() ? "" : "&" + extraQuery);
    CLoginResult result;
    int mode = call.authMode;
    for (;;) {
        if (!call.MayUseMode(mode)) {
            result.ResultCode = kLoginNotSentInsecure;
            return result;
        }
        const std::string body = BuildLoginBody();
        CHttpServerInfo target = call.Target(mode);
        CHttpResult reply;
        if (JovSend(call, target, path, &body, call.timeouts.loginS, true, reply) != JovSent::Replied) {
            result.ResultCode = kLoginUnreachable;
            return result;
        }
        result.HttpStatus = reply.GetHttpStatus();
        if (reply.GetHttpStatus() == 200) {
            SetAuthMode(mode);
            result.Success = 1;
            result.ResultCode = 0;
            return result;
        }
        int32_t status = 0;
        if (!JovReadLoginRefusal(reply.GetBody(), status, result)) {
            JovLogError(call, "Error raised when parsing response data.");
            // The status still says whether the server refused (a 401, 403) or could not serve the login now.
            result.ResultCode = IsJovUnanswered(JovReplyStatus(reply)) ? kLoginUnreachable : kLoginRefused;
            return result;
        }
        if (status == 2 && mode == kAuthDigest) {
            if (!JovFallBackToQuery(call)) {
                result.ResultCode = kLoginNotSentInsecure;
                return result;
            }
            mode = kAuthQuery;
            continue;
        }
        return result;
    }
}

bool JovReadLoginRefusal(const std::string& body, int32_t& status, CLoginResult& result)
{
    CXmlCfg xml;
    if (!xml.ToCfg(body)) {
        return false;
    }
    status = JovUserValue(xml, "Status");
    static const int32_t kCodes[] = {0, -100, kLoginRefused, -101, -102, -103, -104, -106, -105, -107};
    if (status >= 1 && status <= 9) {
        result.ResultCode = kCodes[status];
        return true;
    }
    result.ResultCode = kLoginRefused;
    result.UseAuthFailPolicy = JovUserValue(xml, "UseAuthFailPolicy");
    result.RemainTryCount = JovUserValue(xml, "RemainTryCount");
    result.UseDailyAuthFailPolicy = JovUserValue(xml, "UseDailyAuthFailPolicy");
    result.RemainDailyTryCount = JovUserValue(xml, "RemainDailyTryCount");
    return true;
}

bool IsJovUnanswered(int status)
{
    return status == kJovNoReply || status == 408 || status == 429 || status >= 500;
}

int JovReplyStatus(const CHttpResult& reply)
{
    return reply.GetHttpStatus() > 0 ? reply.GetHttpStatus() : kJovNoReply;
}

void JovReport(int* out, int status)
{
    if (out != nullptr) {
        *out = status;
    }
}

bool CJovDataAdapter::GetSupportHashPassword(const std::string& address, uint16_t port)
{
    return GetSupportHashPassword(address, port, nullptr);
}

bool CJovDataAdapter::GetSupportHashPassword(const std::string& address, uint16_t port, int* status)
{
    JovCall call("CJovDataAdapter::GetSupportHashPassword", address, port, std::string(), std::string());
    CHttpServerInfo target = call.PlainTarget();
    CHttpResult reply;
    JovReport(status, kJovNoReply);
    if (JovSend(call, target, "/system/support.cgi?function=hashpassword", nullptr, call.timeouts.loginS, true,
                reply) != JovSent::Replied) {
        return false;
    }
    JovReport(status, JovReplyStatus(reply));
    if (reply.GetCode() != 200) {
        JovLogStatus(call, reply.GetCode());
        return false;
    }
    return true;
}

std::vector<CLocalDatabase> CJovDataAdapter::GetDatabaseInformations(const std::string& address, uint16_t port,
                                                                     const std::string& loginId,
                                                                     const std::string& password)
{
    return GetDatabaseInformations(address, port, loginId, password, nullptr);
}

std::vector<CLocalDatabase> CJovDataAdapter::GetDatabaseInformations(const std::string& address, uint16_t port,
                                                                     const std::string& loginId,
                                                                     const std::string& password, int* answer)
{
    JovCall call("CJovDataAdapter::GetDatabaseInformations", address, port, loginId, password);
    const std::string path = FormatText("/system/databaseinfo.cgi?version=%g&method=get", 1.2);
    int mode = call.authMode;
    for (;;) {
        if (!call.MayUseMode(mode)) {
            JovReport(answer, kJovNotSent);
            return {};
        }
        CHttpServerInfo target = call.Target(mode);
        CHttpResult reply;
        JovReport(answer, kJovNoReply);
        if (JovSend(call, target, path, nullptr, call.timeouts.loginS, true, reply) != JovSent::Replied) {
            return {};
        }
        JovReport(answer, JovReplyStatus(reply));
        const int status = reply.GetHttpStatus();
        if (status == 400 && mode == kAuthDigest) {
            if (!JovFallBackToQuery(call)) {
                return {};
            }
            mode = kAuthQuery;
            continue;
        }
        if (status != 200) {
            JovLogStatus(call, status);
            return {};
        }
        SetAuthMode(mode);
        std::vector<CLocalDatabase> entries;
        if (!JovReadDatabaseList(reply.GetBody(), entries)) {
            JovLogError(call, "Error raised when parsing response data.");
        }
        return entries;
    }
}

bool JovReadDatabaseList(const std::string& body, std::vector<CLocalDatabase>& entries)
{
    CXmlCfg xml;
    if (!xml.ToCfg(body, {"Database"})) {
        return false;
    }
    const CLocalSystemDatabase list(xml, std::string());
    // Before 1.2 the passwords come in clear: they are kept enciphered like the others.
    const bool plainPasswords = list.GetVersion() < CLocalSystemDatabase::kDefaultVersion;
    for (int i = 0; i < list.GetEntryCount(); ++i) {
        CLocalDatabase entry = list.GetEntry(i);
        if (plainPasswords) {
            entry.SetPassword(AriaEncryptString(entry.GetPassword(), kCipherFormBase64, kCipherKeyInstallation));
            entry.SetPasswordKind(CLocalDatabase::kPasswordCipher);
        }
        entries.push_back(std::move(entry));
    }
    return true;
}
