// The completed-event publisher's passes and its connection checker.

#include "eventmonitor/services/CompletedEventPublisher.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/ColumnValue.h"
#include "eventmonitor/services/CompletedEventCode.h"
#include "eventmonitor/services/InteropServer.h"
#include "net/HttpServerInfo.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/servers/TBLClient.h"

#include <algorithm>
#include <ctime>

namespace publisher_detail {

bool ProbePort(const std::string& address, int port, int timeoutMs)
{
    int socket = sock::Connect(address, port, timeoutMs);
    if (socket < 0) {
        return false;
    }
    sock::Close(socket);
    return true;
}

}  // namespace publisher_detail

// Connection checker -----------------------------------------------------------------------------------------------

void CCompletedEventPublisher::CZemClientConnectionChecker::AddFailedClient(const std::shared_ptr<CTBLClient>& client)
{
    if (!client) {
        return;
    }
    CScopedLock guard(m_lock);
    m_clients.emplace(client->GetClientID(), client);
}

std::vector<int32_t> CCompletedEventPublisher::CZemClientConnectionChecker::GetFailedClientIDs()
{
    CScopedLock guard(m_lock);
    std::vector<int32_t> ids;
    for (const auto& [id, client] : m_clients) {
        ids.push_back(id);
    }
    return ids;
}

bool CCompletedEventPublisher::CZemClientConnectionChecker::DoJob()
{
    std::map<int32_t, std::shared_ptr<CTBLClient>> copy;
    {
        CScopedLock guard(m_lock);
        copy = m_clients;
    }
    if (copy.empty()) {
        SleepUnlessStopped(std::chrono::milliseconds(5000));
        return true;
    }
    for (const auto& [id, client] : copy) {
        if (IsStopRequested()) {
            return true;
        }
        if (publisher_detail::ProbePort(client->GetAddr(), client->GetWebPort(), kProbeTimeoutMs)) {
            WriteLog(ZEM_LOG_SITE("CZemClientConnectionChecker::DoJob"), "INFO - ZEM[%s:%d] answers again\r\n",
                     client->GetAddr().c_str(), client->GetWebPort());
            CScopedLock guard(m_lock);
            m_clients.erase(id);
        }
    }
    SleepUnlessStopped(std::chrono::milliseconds(5000));
    return true;
}

// Publisher --------------------------------------------------------------------------------------------------------

CCompletedEventPublisher::CCompletedEventPublisher() = default;

CCompletedEventPublisher::~CCompletedEventPublisher()
{
    StopAll();
    StopAndJoin();
}

CCompletedEventPublisher& CCompletedEventPublisher::GetInstance()
{
    static CCompletedEventPublisher publisher;
    return publisher;
}

bool CCompletedEventPublisher::Start(const std::string& ownAddress, const std::shared_ptr<CTBLUser>& user)
{
    if (!user) {
        WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::Start"), 1,
                      "ERROR - No logged-in user: completed events are not handed over.\r\n");
        return false;
    }
    {
        CScopedLock guard(m_settingsLock);
        m_ownAddress = ownAddress;
    }
    if (!m_checker.IsRunning()) {
        m_checker.Start("ClientConnectionChecker");
    }
    if (IsRunning()) {
        return true;
    }
    return CThread::Start("CompletedEventPublisher");
}

void CCompletedEventPublisher::SetCodeKey(const std::string& key)
{
    CScopedLock guard(m_settingsLock);
    m_codeKey = key;
}

void CCompletedEventPublisher::StopAll()
{
    m_checker.Stop();
    m_checker.Wait(2);
    Stop();
    Wait(2);
}

void CCompletedEventPublisher::AddCompletedEvents(const std::vector<_EVENT_KEY>& keys)
{
    CScopedLock guard(m_queueLock);
    m_queue.insert(m_queue.end(), keys.begin(), keys.end());
}

bool CCompletedEventPublisher::FindTargets(std::vector<std::shared_ptr<CTBLClient>>& targets)
{
    if (m_store == nullptr) {
        return true;
    }
    std::string own;
    {
        CScopedLock guard(m_settingsLock);
        own = m_ownAddress;
    }
    const SystemTime since = AddSecondsToSystemTime(GetLocalSystemTime(), -CTBLClient::kActiveSeconds);
    const std::string condition =
        FormatText("WHERE access_time > '%s' AND IsOnline = 1 AND addr!=%s AND kind=%d AND IsDeleted=0",
                   FormatSystemTimeText(since, false).c_str(),
                   CColumnValue::QuoteSqlText(own, SqlDialect::SQLite).c_str(), kClientKind);
    EntityMap rows;
    if (!m_store->GetEntityList(CTBLClient::TableName(), condition, rows)) {
        WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::FindTargets"), 1,
                      "ERROR - Error raised when read the clients.\r\n");
        return false;
    }
    for (const auto& [key, row] : rows) {
        if (auto client = std::dynamic_pointer_cast<CTBLClient>(row)) {
            targets.push_back(client);
        }
    }
    return true;
}

int CCompletedEventPublisher::SendTo(const std::shared_ptr<CTBLClient>& client, const std::string& message)
{
    std::string key;
    {
        CScopedLock guard(m_settingsLock);
        key = m_codeKey;
    }
    if (key.empty() && !CCompletedEventCode::InstallationKey(key)) {
        return 0;
    }
    // No login: the message code proves the sender.
    CHttpServerInfo target(client->GetAddr(), static_cast<uint16_t>(client->GetWebPort()), std::string(),
                           std::string(), CHttpServerInfo::kAuthQuery, 0);
    const std::string path =
        CCompletedEventCode::Target(key, static_cast<int64_t>(std::time(nullptr)), message);
    std::string reply;
    // Only a whole reply tells a status: a cut one may have lost what made it a refusal.
    if (!target.Post(path, message, reply, kRequestTimeoutS)) {
        return 0;
    }
    const int code = CSimpleHttpParser(reply).GetStatusCode();
    return code > 0 ? code : -1;
}

void CCompletedEventPublisher::Deliver(const std::shared_ptr<CTBLClient>& client, ClientState& state,
                                       std::chrono::steady_clock::time_point now)
{
    int code = 200;
    size_t sent = 0;
    while (sent < state.kept.size() && !IsStopRequested()) {
        const size_t count = std::min(kMaxKeysPerMessage, state.kept.size() - sent);
        const std::vector<_EVENT_KEY> batch(state.kept.begin() + static_cast<std::ptrdiff_t>(sent),
                                            state.kept.begin() + static_cast<std::ptrdiff_t>(sent + count));
        code = SendTo(client, CInteropServer::BuildCompletedEventMessage(batch));
        if (code != 200) {
            break;
        }
        sent += count;
    }
    state.kept.erase(state.kept.begin(), state.kept.begin() + static_cast<std::ptrdiff_t>(sent));
    const std::string address = client->GetAddr();
    const int port = client->GetWebPort();
    if (code == 200) {
        if (state.logged != 200) {
            WriteLog(ZEM_LOG_SITE("CCompletedEventPublisher::SendTo"),
                     "INFO - ZEM[%s:%d] takes completed events again.\r\n", address.c_str(), port);
        }
        state.logged = 200;
        state.retry.Succeeded();
        state.due = now;
        return;
    }
    bool checkerTakesIt = false;
    if (code == 0 && !publisher_detail::ProbePort(address, port, kProbeTimeoutMs)) {
        // Its port does not answer: the checker probes it until it does, and then it is tried at once.
        m_checker.AddFailedClient(client);
        checkerTakesIt = true;
    }
    state.due = checkerTakesIt ? now
                               : std::chrono::steady_clock::now() + std::chrono::milliseconds(state.retry.Failed());
    if (code == state.logged) {
        return;
    }
    state.logged = code;
    if (code == 0) {
        WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::SendTo"), 1,
                      "ERROR - Error raised when request an event compleated message to ZEM[%s:%d]\r\n",
                      address.c_str(), port);
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::SendTo"), 1,
                      "ERROR - Response code error on event completion request. code=%d, ZEM[%s:%d]\r\n", code,
                      address.c_str(), port);
    }
}

bool CCompletedEventPublisher::DoJob()
{
    std::vector<_EVENT_KEY> keys;
    {
        CScopedLock guard(m_queueLock);
        keys.swap(m_queue);
    }
    const auto now = std::chrono::steady_clock::now();
    const std::vector<int32_t> failedIDs = m_checker.GetFailedClientIDs();
    const std::set<int32_t> unreachable(failedIDs.begin(), failedIDs.end());
    if (keys.empty()) {
        // Kept keys alone make a pass when a client is due, or when it is time to see who is still online.
        bool due = false;
        bool kept = false;
        for (const auto& [id, state] : m_clients) {
            kept = kept || !state.kept.empty();
            due = due || (!state.kept.empty() && state.due <= now && unreachable.count(id) == 0);
        }
        const auto sinceRead = now - m_lastRead;
        const bool recheck = kept && sinceRead >= std::chrono::milliseconds(kRecheckMs);
        const bool mayRead = !m_readFailed || sinceRead >= std::chrono::milliseconds(kFirstRetryMs);
        if (!recheck && !(due && mayRead)) {
            SleepUnlessStopped(std::chrono::milliseconds(100));
            return true;
        }
    }
    m_lastRead = now;
    std::vector<std::shared_ptr<CTBLClient>> targets;
    m_readFailed = !FindTargets(targets);
    if (m_readFailed) {
        // This pass's keys are lost; what is kept waits for the next reading.
        return true;
    }
    std::map<int32_t, ClientState> next;
    for (const std::shared_ptr<CTBLClient>& client : targets) {
        const int32_t id = client->GetClientID();
        ClientState state;
        if (auto known = m_clients.find(id); known != m_clients.end()) {
            state = std::move(known->second);
        }
        state.kept.insert(state.kept.end(), keys.begin(), keys.end());
        if (state.kept.size() > kMaxKeptPerClient) {
            state.kept.erase(state.kept.begin(),
                             state.kept.end() - static_cast<std::ptrdiff_t>(kMaxKeptPerClient));
        }
        if (!state.kept.empty() && state.due <= now && unreachable.count(id) == 0 && !IsStopRequested()) {
            Deliver(client, state, now);
        }
        next.emplace(id, std::move(state));
    }
    // Clients no longer online drop what was kept for them.
    m_clients = std::move(next);
    return true;
}
