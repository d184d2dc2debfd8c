// The interop server's routes and replies.

#include "eventmonitor/services/InteropServer.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "core/TokenList.h"
#include "core/WindowMessageHub.h"
#include "core/XmlCfg.h"
#include "net/UrlFormatter.h"

#include <cstdlib>

namespace interop_detail {

int32_t ItemNumber(const CXmlCfg& cfg, int item, const char* field)
{
    const std::string key = FormatText("$CompletedEvent$$CompletedEventItem%%%d$$%s$", item, field);
    return static_cast<int32_t>(std::strtol(cfg.GetValue(key).c_str(), nullptr, 10));
}

// Each name of the "table" value in order, or one message with no name. The messages are posted, so a request
// never waits for the windows (and the server's stop never waits for a window that no longer answers); wParam
// points into the copy the message carries, valid while a window handles it.
void PostTableMessages(uint32_t message, const CTokenList& query)
{
    const std::string& tables = query.GetValue("table");
    std::shared_ptr<IWindowMessageHub> hub = GetWindowMessageHub();
    if (tables.empty()) {
        hub->PostToAll(message, 0, 0);
        return;
    }
    CStrList names;
    names.Split(tables, ",");
    for (const std::string& name : names) {
        auto copy = std::make_shared<const std::string>(name);
        hub->PostToAll(message, reinterpret_cast<uintptr_t>(copy->c_str()), 0, std::any(copy));
    }
}

}  // namespace interop_detail

CInteropServer::CInteropServer() = default;

CInteropServer::~CInteropServer()
{
    Stop();
}

void CInteropServer::SetCredentialCheck(CredentialCheck check)
{
    CScopedLock guard(m_lock);
    m_check = std::move(check);
}

void CInteropServer::Register(const std::string& category, const std::string& cgi, Handler handler)
{
    CScopedLock guard(m_lock);
    m_routes[category][cgi] = HandlerRecord{0, handler};
}

CInteropServer::HandlerRecord CInteropServer::Find(const std::string& category, const std::string& cgi)
{
    CScopedLock guard(m_lock);
    auto outer = m_routes.find(category);
    if (outer == m_routes.end()) {
        return {};
    }
    auto inner = outer->second.find(cgi);
    return inner == outer->second.end() ? HandlerRecord{} : inner->second;
}

bool CInteropServer::Start(uint16_t port)
{
    m_storeID = m_pendingStoreID;
    Register("system", "database.cgi", &CInteropServer::OnTableChanged);
    Register("system", "frdatabase.cgi", &CInteropServer::OnFRDatabaseChanged);
    Register("system", "upgrade.cgi", &CInteropServer::OnUpgrade);
    Register("event", "completed.cgi", &CInteropServer::OnCompleted);
    std::vector<CCgiMap> routes;
    {
        CScopedLock guard(m_lock);
        for (const auto& [category, cgis] : m_routes) {
            for (const auto& [cgi, record] : cgis) {
                routes.push_back(CCgiMap{category, cgi, &CInteropServer::Dispatch, 0});
            }
        }
    }
    const bool started = m_server.Start(port, routes, this);
    if (!started) {
        WriteLogLevel(ZEM_LOG_SITE("CInteropServer::Start"), 1, "ERROR - The interop server cannot listen on %u\r\n",
                      static_cast<unsigned>(port));
    }
    return started;
}

void CInteropServer::Stop()
{
    {
        CScopedLock guard(m_lock);
        m_routes.clear();
    }
    m_server.Stop();
    m_server.ClearCategories();
    m_storeID = 0;
}

int CInteropServer::Dispatch(int socket, const std::string& peerAddress, uint16_t peerPort, const std::string& header,
                             const std::string& category, const std::string& cgi, const std::string& query,
                             const std::string& body, void* context)
{
    auto* server = static_cast<CInteropServer*>(context);
    const HandlerRecord record = server->Find(category, cgi);
    if (record.handler == nullptr) {
        return 0;
    }
    CInteropRequest request{socket, peerAddress, peerPort, header, category, cgi, query, body};
    CStrList items;
    items.Split(query, "&");
    const CTokenList tokens(items, "=");
    return record.handler(*server, request, tokens);
}

bool CInteropServer::SendXmlResult(int socket, const CCgiResult& result)
{
    const std::string body = result.GetXmlText();
    const std::string declaration =
        body.size() >= 2 && body[1] == '?' ? std::string() : "<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\r\n";
    return CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml; charset=euc-kr",
                                  Utf8ToAnsi(declaration + body));
}

int CInteropServer::OnTableChanged(CInteropServer&, const CInteropRequest& request, const CTokenList& query)
{
    interop_detail::PostTableMessages(UM_TABLE_CHANGED, query);
    SendXmlResult(request.socket, CCgiResult(200));
    return 0;
}

int CInteropServer::OnFRDatabaseChanged(CInteropServer&, const CInteropRequest& request, const CTokenList& query)
{
    interop_detail::PostTableMessages(UM_FR_DATABASE_UPDATED, query);
    SendXmlResult(request.socket, CCgiResult(200));
    return 0;
}

int CInteropServer::OnUpgrade(CInteropServer&, const CInteropRequest& request, const CTokenList&)
{
    SendXmlResult(request.socket, CCgiResult(200));
    return 0;
}

bool CInteropServer::CheckCredentials(const CTokenList& query)
{
    CredentialCheck check;
    {
        CScopedLock guard(m_lock);
        check = m_check;
    }
    if (!check) {
        return true;
    }
    const std::string& id = query.GetValue("id");
    return !id.empty() && check(UrlDecodeText(id, true), UrlDecodeText(query.GetValue("password"), true));
}

int CInteropServer::OnCompleted(CInteropServer& server, const CInteropRequest& request, const CTokenList& query)
{
    // Another client's request closes events on this operator's screen: only an installation's user may ask.
    if (!server.CheckCredentials(query)) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CInteropServer::OnCompleted", request.peerAddress.c_str()), 1,
                      "ERROR - Refused %s from %s: no valid login.\r\n", request.cgi.c_str(),
                      request.peerAddress.c_str());
        SendXmlResult(request.socket, CCgiResult(401));
        return 0;
    }
    if (request.body.empty()) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CInteropServer::OnCompleted", request.peerAddress.c_str()), 1,
                      "ERROR - No contents for %s.\r\n", request.cgi.c_str());
        SendXmlResult(request.socket, CCgiResult(400));
        return 0;
    }
    std::vector<_EVENT_KEY> keys;
    if (!ParseCompletedEvents(request.body, server.m_storeID.load(), GetLocalSystemTime(), keys)) {
        WriteLogLevel(ZEM_PEER_LOG_SITE("CInteropServer::OnCompleted", request.peerAddress.c_str()), 1,
                      "ERROR - Error raised when load xml from '%s'.\r\n", request.body.c_str());
        SendXmlResult(request.socket, CCgiResult(400));
        return 0;
    }
    // The sender never waits for this client's windows: the reply goes first.
    SendXmlResult(request.socket, CCgiResult(200));
    if (!keys.empty()) {
        auto copy = std::make_shared<const std::vector<_EVENT_KEY>>(std::move(keys));
        GetWindowMessageHub()->PostToAll(UM_EVENTS_COMPLETED_REMOTELY, reinterpret_cast<uintptr_t>(copy.get()), 0,
                                         std::any(copy));
    }
    return 0;
}

bool CInteropServer::ParseCompletedEvents(const std::string& body, int32_t storeID, const SystemTime& received,
                                          std::vector<_EVENT_KEY>& keys)
{
    CXmlCfg cfg;
    if (!cfg.ToCfg(body, {"CompletedEventItem"})) {
        return false;
    }
    const int count = cfg.GetItemCount("$CompletedEvent$$CompletedEventItem$");
    for (int item = 1; item <= count; ++item) {
        _EVENT_KEY key;
        key.m_nDBIndex = storeID;
        key.m_nQelDeviceID = interop_detail::ItemNumber(cfg, item, "QelDeviceID");
        const std::string detected =
            cfg.GetValue(FormatText("$CompletedEvent$$CompletedEventItem%%%d$$DateTimeDetected$", item));
        const size_t blank = detected.find(' ');
        SystemTime time{};
        if (blank != std::string::npos) {
            ParseDateTime(time, std::string_view(detected).substr(0, blank),
                          std::string_view(detected).substr(blank + 1), kDateOrderSystem);
        } else {
            ParseDateTime(time, std::string_view(detected), std::nullopt, kDateOrderSystem);
        }
        time.wMilliseconds = static_cast<uint16_t>(interop_detail::ItemNumber(cfg, item, "Miliseconds"));
        key.m_stDetected = time;
        key.m_stCreated = received;
        key.m_nNumber = interop_detail::ItemNumber(cfg, item, "DupNo");
        keys.push_back(key);
    }
    return true;
}

std::string CInteropServer::BuildCompletedEventMessage(const std::vector<_EVENT_KEY>& keys)
{
    std::string message = "<CompletedEvent>\r\n";
    for (const _EVENT_KEY& key : keys) {
        std::string detected;
        FormatDateTime(detected, true, true, key.m_stDetected, kDateOrderSystem);
        message += FormatText("\t<CompletedEventItem>\r\n\t\t<QelDeviceID>%d</QelDeviceID>\r\n"
                              "\t\t<DateTimeDetected>%s</DateTimeDetected>\r\n\t\t<Miliseconds>%d</Miliseconds>\r\n"
                              "\t\t<DupNo>%d</DupNo>\r\n\t</CompletedEventItem>\r\n",
                              key.m_nQelDeviceID, detected.c_str(), key.m_stDetected.wMilliseconds, key.m_nNumber);
    }
    return message + "</CompletedEvent>\r\n";
}
