// The interop server's routes and replies.

#include "eventmonitor/services/InteropServer.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "core/TokenList.h"
#include "core/WindowMessageHub.h"
#include "core/XmlCfg.h"
#include "eventmonitor/services/PeerText.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace interop_detail {

// The name of the notice that every table changed.
constexpr const char* kEveryTable = "All";
// Names one request may list; more are the notice of every table.
constexpr size_t kMaxNamesPerNotice = 32;
// Names whose notices may wait for the windows at once.
constexpr size_t kMaxWaitingNotices = 256;

// A number of a peer's item; 0 when the text is no whole number within [min, max], so that a value past the
// field never wraps onto another event.
int32_t ItemNumber(const CXmlCfg& cfg, int item, const char* field, int64_t min = INT32_MIN,
                   int64_t max = INT32_MAX)
{
    const std::string key = FormatText("$CompletedEvent$$CompletedEventItem%%%d$$%s$", item, field);
    int64_t value = 0;
    return ParseWholeNumber(cfg.GetValue(key), value, min, max) ? static_cast<int32_t>(value) : 0;
}

// The table notices handed to the windows and not yet handled by them, by message: a name waiting is not
// handed on again, and "All" waiting stands for every name. Kept alive by the copies the messages carry.
struct WaitingNotices {
    std::mutex lock;
    std::set<std::pair<uint32_t, std::string>> names;
};

// The text a posted notice carries; when the last window let it go, the name may be handed on again.
struct PostedNotice {
    PostedNotice(std::string text_, std::shared_ptr<WaitingNotices> waiting_, uint32_t message_, std::string key_)
        : text(std::move(text_)), waiting(std::move(waiting_)), message(message_), key(std::move(key_))
    {
    }
    PostedNotice(const PostedNotice&) = delete;
    PostedNotice& operator=(const PostedNotice&) = delete;
    std::string text;
    std::shared_ptr<WaitingNotices> waiting;
    uint32_t message = 0;
    std::string key;
    ~PostedNotice()
    {
        std::lock_guard guard(waiting->lock);
        waiting->names.erase({message, key});
    }
};

std::shared_ptr<WaitingNotices> TheWaitingNotices()
{
    static const std::shared_ptr<WaitingNotices> notices = std::make_shared<WaitingNotices>();
    return notices;
}

bool IsEveryTable(const std::string& name)
{
    return EqualsNoCase(name, kEveryTable);
}

// Each name of the "table" value once, in order, or one message with no name. The messages are posted, so a
// request never waits for the windows (and the server's stop never waits for a window that no longer
// answers); wParam points into the copy the message carries, valid while a window handles it. A name whose
// notice still waits for the windows is not posted again; a request that names every table ("All"), none, or
// more than kMaxNamesPerNotice tables is one notice of every table, which stands for every name while it
// waits; and beyond kMaxWaitingNotices waiting names the next notice is that of every table too.
void PostTableMessages(uint32_t message, const CTokenList& query)
{
    const std::string& tables = query.GetValue("table");
    CStrList items;
    if (!tables.empty()) {
        items.Split(tables, ",");
    }
    std::vector<std::string> names;
    bool everyTable = tables.empty();
    for (const std::string& name : items) {
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
        everyTable = everyTable || IsEveryTable(name);
        names.push_back(name);
    }
    everyTable = everyTable || names.size() > kMaxNamesPerNotice;
    const std::shared_ptr<WaitingNotices> waiting = TheWaitingNotices();
    {
        std::lock_guard guard(waiting->lock);
        if (waiting->names.count({message, kEveryTable}) != 0) {
            return;
        }
        std::vector<std::string> fresh;
        for (const std::string& name : names) {
            if (waiting->names.count({message, name}) == 0) {
                fresh.push_back(name);
            }
        }
        everyTable = everyTable || waiting->names.size() + fresh.size() > kMaxWaitingNotices;
        if (everyTable) {
            // The text of the notice: none when the request named none, as the route always did.
            names.assign(1, tables.empty() ? std::string() : std::string(kEveryTable));
            waiting->names.insert({message, kEveryTable});
        } else {
            names.swap(fresh);
            for (const std::string& name : names) {
                waiting->names.insert({message, name});
            }
        }
    }
    std::shared_ptr<IWindowMessageHub> hub = GetWindowMessageHub();
    for (const std::string& name : names) {
        auto notice =
            std::make_shared<PostedNotice>(name, waiting, message, name.empty() ? std::string(kEveryTable) : name);
        const std::shared_ptr<const std::string> copy(notice, &notice->text);
        hub->PostToAll(message, name.empty() ? 0 : reinterpret_cast<uintptr_t>(copy->c_str()), 0, std::any(copy));
    }
}

}  // namespace interop_detail

CInteropServer::CInteropServer() = default;

CInteropServer::~CInteropServer()
{
    Stop();
}

void CInteropServer::SetCodeKey(const std::string& key)
{
    CScopedLock guard(m_lock);
    m_codeKey = key;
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

bool CInteropServer::CheckCode(const CInteropRequest& request, const CTokenList& query)
{
    const auto heldAt = CAddressBackoff::Clock::now();
    // An address still held after a failure is not heard: no check, no log line.
    if (m_refusals.IsHeld(request.peerAddress, heldAt)) {
        SendXmlResult(request.socket, CCgiResult(503));
        return false;
    }
    std::string key;
    {
        CScopedLock guard(m_lock);
        key = m_codeKey;
    }
    if (key.empty()) {
        CCompletedEventCode::InstallationKey(key);
    }
    const std::string code = LowerText(query.GetValue("code"));
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t time = 0;
    const CCompletedEventCode::Verdict verdict =
        CCompletedEventCode::Judge(key, query.GetValue("time"), code, request.body, now, time);
    std::string reason = "no valid message code";
    if (verdict == CCompletedEventCode::Verdict::Valid) {
        // Taken once: the same code again, from this address or another, is a replay.
        const CAcceptedCodes::Result taken = m_accepted.Accept(time, code, request.peerAddress, now);
        if (taken == CAcceptedCodes::Result::Taken) {
            m_refusals.Succeeded(request.peerAddress);
            return true;
        }
        if (taken != CAcceptedCodes::Result::TakenBefore) {
            // A valid code that cannot be remembered now: busy, not a failure of the sender's, so no back-off;
            // the sender keeps its keys and sends them again.
            WriteLogLevel(ZEM_PEER_LOG_SITE("CInteropServer::OnCompleted", request.peerAddress.c_str()), 1,
                          "ERROR - Busy: %s from %s not taken now: %s; answered 503, no back-off.\r\n",
                          request.cgi.c_str(), PeerTextForLog(request.peerAddress).c_str(),
                          taken == CAcceptedCodes::Result::Full
                              ? "the table of taken message codes is full"
                              : "its address holds its whole share of the taken message codes");
            SendXmlResult(request.socket, CCgiResult(503));
            return false;
        }
        reason = "its message code was taken before";
    } else if (verdict == CCompletedEventCode::Verdict::OutOfWindow) {
        // A valid code from a clock that is off: the log says so, for whoever sets the clocks right.
        reason = FormatText("its time stamp is %lld s %s this client's clock (at most %lld s allowed)",
                            static_cast<long long>(time > now ? time - now : now - time),
                            time > now ? "ahead of" : "behind", static_cast<long long>(CCompletedEventCode::kWindowS));
    }
    const int holdMs = m_refusals.Failed(request.peerAddress, heldAt);
    WriteLogLevel(ZEM_PEER_LOG_SITE("CInteropServer::OnCompleted", request.peerAddress.c_str()), 1,
                  "ERROR - Refused %s from %s: %s; not heard for %d ms.\r\n", request.cgi.c_str(),
                  PeerTextForLog(request.peerAddress).c_str(), reason.c_str(), holdMs);
    SendXmlResult(request.socket, CCgiResult(401));
    return false;
}

int CInteropServer::OnCompleted(CInteropServer& server, const CInteropRequest& request, const CTokenList& query)
{
    // Another client's request closes events on this operator's screen: only a client of the installation may
    // ask, proven by its message code.
    if (!server.CheckCode(request, query)) {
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
                      "ERROR - Error raised when load xml from '%s'.\r\n", PeerTextForLog(request.body).c_str());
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
        time.wMilliseconds = static_cast<uint16_t>(interop_detail::ItemNumber(cfg, item, "Miliseconds", 0, 999));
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
