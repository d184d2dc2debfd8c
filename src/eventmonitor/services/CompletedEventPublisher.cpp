// The completed-event publisher's passes and its connection checker.

#include "eventmonitor/services/CompletedEventPublisher.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/ColumnValue.h"
#include "eventmonitor/services/InteropServer.h"
#include "net/HttpServerInfo.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/servers/TBLClient.h"

#include <algorithm>
#include <set>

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

// The HTTP status of a reply's first line, 0 when it has none.
int ReplyStatus(const std::string& reply)
{
    const size_t blank = reply.find(' ');
    return blank == std::string::npos ? 0 : std::atoi(reply.c_str() + blank + 1);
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
        CScopedLock guard(m_loginLock);
        m_ownAddress = ownAddress;
        m_loginID = user->GetId();
        m_password = user->GetPlainPassword();
    }
    if (!m_checker.IsRunning()) {
        m_checker.Start("ClientConnectionChecker");
    }
    if (IsRunning()) {
        return true;
    }
    return CThread::Start("CompletedEventPublisher");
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

std::vector<std::shared_ptr<CTBLClient>> CCompletedEventPublisher::FindTargets()
{
    std::vector<std::shared_ptr<CTBLClient>> targets;
    if (m_store == nullptr) {
        return targets;
    }
    std::string own;
    {
        CScopedLock guard(m_loginLock);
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
        return targets;
    }
    for (const auto& [key, row] : rows) {
        if (auto client = std::dynamic_pointer_cast<CTBLClient>(row)) {
            targets.push_back(client);
        }
    }
    return targets;
}

bool CCompletedEventPublisher::SendTo(const std::shared_ptr<CTBLClient>& client, const std::string& message)
{
    std::string login;
    std::string password;
    {
        CScopedLock guard(m_loginLock);
        login = m_loginID;
        password = m_password;
    }
    const std::string address = client->GetAddr();
    const int port = client->GetWebPort();
    CHttpServerInfo target(address, static_cast<uint16_t>(port), login, password, CHttpServerInfo::kAuthQuery, 0);
    std::string reply;
    const bool whole = target.Post("/event/completed.cgi?method=set", message, reply, kRequestTimeoutS);
    if (whole || !reply.empty()) {
        const int code = publisher_detail::ReplyStatus(reply);
        if (code == 200) {
            return true;
        }
        WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::SendTo"), 1,
                      "ERROR - Response code error on event completion request. code=%d, ZEM[%s:%d]\r\n", code,
                      address.c_str(), port);
        return false;
    }
    if (!publisher_detail::ProbePort(address, port, kProbeTimeoutMs)) {
        m_checker.AddFailedClient(client);
    }
    WriteLogLevel(ZEM_LOG_SITE("CCompletedEventPublisher::SendTo"), 1,
                  "ERROR - Error raised when request an event compleated message to ZEM[%s:%d]\r\n", address.c_str(),
                  port);
    return false;
}

bool CCompletedEventPublisher::DoJob()
{
    std::vector<_EVENT_KEY> keys;
    {
        CScopedLock guard(m_queueLock);
        keys.swap(m_queue);
    }
    const auto now = std::chrono::steady_clock::now();
    const bool retryDue = !m_missed.empty() && now - m_lastRetry >= std::chrono::milliseconds(kRetryIntervalMs);
    if (keys.empty() && !retryDue) {
        SleepUnlessStopped(std::chrono::milliseconds(100));
        return true;
    }
    m_lastRetry = now;
    const std::vector<int32_t> failedIDs = m_checker.GetFailedClientIDs();
    const std::set<int32_t> unreachable(failedIDs.begin(), failedIDs.end());
    std::map<int32_t, std::vector<_EVENT_KEY>> missed;
    for (const std::shared_ptr<CTBLClient>& client : FindTargets()) {
        const int32_t id = client->GetClientID();
        std::vector<_EVENT_KEY> batch;
        if (auto kept = m_missed.find(id); kept != m_missed.end()) {
            batch = std::move(kept->second);
        }
        batch.insert(batch.end(), keys.begin(), keys.end());
        if (batch.empty()) {
            continue;
        }
        if (unreachable.count(id) != 0 || !SendTo(client, CInteropServer::BuildCompletedEventMessage(batch))) {
            if (batch.size() > kMaxKeptPerClient) {
                batch.erase(batch.begin(), batch.end() - static_cast<std::ptrdiff_t>(kMaxKeptPerClient));
            }
            missed[id] = std::move(batch);
        }
        if (IsStopRequested()) {
            break;
        }
    }
    // Clients no longer online drop what they missed.
    m_missed = std::move(missed);
    return true;
}
