#include "analytics/live/LiveAnalyticsAdapter.h"

#include "analytics/records/VARSerializer.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "net/HttpServerInfo.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// At most this much of a part goes into a log line.
constexpr int kLoggedPart = 256;

}  // namespace

// ---- Receive thread

CLiveVARReceiveThread::~CLiveVARReceiveThread()
{
    Shutdown();
}

bool CLiveVARReceiveThread::Start(CLiveAnalyticsAdapter* owner, int32_t serverKey, const std::string& address,
                                  int port, bool secure, int authType, int faceFlag, int kind,
                                  const AnalyticsCallbacks& callbacks)
{
    m_owner = owner;
    m_serverKey = serverKey;
    m_address = address;
    m_port = port;
    m_secure = secure;
    m_authType = authType;
    m_kind = kind;
    m_body.reserve(kBufferSize);
    m_http.SetMaxBodySize(kMaxPartSize);
    m_name = "CLiveVARReceiveThread-" + std::to_string(serverKey);
    WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::Start"), "id(%d), addr(%s), port(%d), secure(%d), auth(%d)\n",
             serverKey, address.c_str(), port, secure ? 1 : 0, authType);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& device : owner->GetServerDevices(serverKey)) {
            auto manager = std::make_shared<CAnalyticsManager>();
            // A manager without rules still receives and delivers nothing but parses; kept either way.
            manager->Open(0, device->GetKey(), device, faceFlag, kind, callbacks);
            m_channels[device->GetAnalysisChannelNo()] = std::move(manager);
        }
    }
    return CThread::Start(m_name, kPriorityNormal);
}

bool CLiveVARReceiveThread::Shutdown()
{
    // The reads watch the stop flag, so the join is short; nothing below runs while the thread still reads.
    StopAndJoin();
    m_http.Close();
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [channel, manager] : m_channels) {
        manager->Reset();
        manager->Close();
    }
    m_channels.clear();
    std::string().swap(m_body);
    return true;
}

std::shared_ptr<CAnalyticsManager> CLiveVARReceiveThread::GetAnalyticsManager(int32_t channel)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_channels.find(channel);
    return found == m_channels.end() ? nullptr : found->second;
}

bool CLiveVARReceiveThread::IsConnected()
{
    return m_connected.load();
}

std::string CLiveVARReceiveThread::MakeStreamTarget(int kind, const std::vector<int32_t>& channels)
{
    std::string list;
    for (int32_t channel : channels) {
        list += std::to_string(channel) + ",";
    }
    if (!list.empty()) {
        list.pop_back();
    }
    if (kind == CAnalyticsManager::kServerKindXunAI) {
        return "/stream/meta.cgi?channel=" + list;
    }
    return "/stream/meta.cgi?channel=" + list + "&linecross=1&linecross_group=1&crowd=1&waterlevel=1";
}

bool CLiveVARReceiveThread::DoJob()
{
    if (IsStopRequested()) {
        return true;
    }
    if (m_serverKey < 0) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::DoJob"), "server id is NULL\n");
        return true;
    }
    if (m_kind != CAnalyticsManager::kServerKindOwn && m_kind != CAnalyticsManager::kServerKindXunAI) {
        SleepSecond();
        return true;
    }
    if (!RequestStream()) {
        PauseBeforeRetry();
        return true;
    }
    m_connected = true;
    bool hasBody = false;
    while (KeepRunning() && ReceiveData(hasBody) && KeepRunning()) {
        if (m_header.compare(0, std::strlen(kBoundary), kBoundary) == 0) {
            // A part came: the server works, so a later break is asked again at once.
            m_retry.Succeeded();
            m_loggedStatus = 0;
        }
        ProcessReceivedData();
    }
    m_connected = false;
    PauseBeforeRetry();
    return true;
}

void CLiveVARReceiveThread::PauseBeforeRetry()
{
    const int pauseMs = m_retry.Failed();
    if (pauseMs > 0) {
        SleepUnlessStopped(std::chrono::milliseconds(pauseMs));
    }
}

bool CLiveVARReceiveThread::RequestStream()
{
    std::vector<int32_t> channels;
    for (const auto& device : m_owner->GetServerDevices(m_serverKey)) {
        channels.push_back(device->GetAnalysisChannelNo());
    }
    if (channels.empty()) {
        return false;
    }
    const std::string target = MakeStreamTarget(m_kind, channels);
    WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::RequestStream"), "Request meta - [ %d ] %s, Secure (%d)\n",
             m_serverKey, target.c_str() + target.find('=') + 1, m_secure ? 1 : 0);
    m_http.Close();
    m_carry.Clear();
    if (!m_http.Connect(m_address, m_port, kConnectTimeoutMs / 1000, m_secure)) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::RequestStream"), "QEL 'No. %d' connect failed\n", m_serverKey);
        return false;
    }
    if (IsStopRequested()) {
        return false;
    }
    // Basic for AuthType 2, Digest for 3; otherwise (and always for XunAI) the login goes in the query, as
    // the servers require.
    int mode = CHttpServerInfo::kAuthQuery;
    if (m_kind != CAnalyticsManager::kServerKindXunAI) {
        mode = m_authType == 2 ? CHttpServerInfo::kAuthBasic
               : m_authType == 3 ? CHttpServerInfo::kAuthDigest
                                 : CHttpServerInfo::kAuthQuery;
    }
    CHttpServerInfo server(m_address, static_cast<uint16_t>(m_port), m_owner->m_loginID, m_owner->m_password, mode,
                           m_secure ? 1 : 0);
    if (server.SendGetRequest(m_http.GetConnection(), target, kConnectTimeoutMs / 1000) == 0) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::RequestStream"), "QEL 'No. %d' send request failed\n",
                 m_serverKey);
        return false;
    }
    return true;
}

int CLiveVARReceiveThread::ReadHead(int timeoutMs, int64_t& length)
{
    length = 0;
    const sock::StopTest stop = [this] { return IsStopRequested(); };
    const int end = m_carry.ReadHead(m_http.GetConnection(), m_header, sock::CDeadline(timeoutMs), stop);
    if (end == CCarryOver::kHeadTooLong) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReadHead"), "ERROR - Header longer than %d bytes\n",
                 sock::kMaxPeekHeader);
        return -1;
    }
    if (end <= 0) {
        return end;
    }
    const int64_t value = CSimpleHttpParser(m_header).GetContentLength();
    if (value == -2) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReadHead"), "ERROR - Bad Content-Length\n");
        return -1;
    }
    length = std::max<int64_t>(value, 0);
    return end;
}

bool CLiveVARReceiveThread::ReceiveData(bool& hasBody)
{
    const sock::StopTest stop = [this] { return IsStopRequested(); };
    int64_t length = 0;
    bool got = false;
    for (int attempt = 0; attempt < kHeaderTries && !got; ++attempt) {
        if (IsStopRequested()) {
            return false;
        }
        const int result = ReadHead(kHeaderTimeoutS * 1000, length);
        got = result > 0;
        if (result < 0 || (!got && sock::IsPeerClosed(m_http.GetConnection().GetSocket()))) {
            break;  // closed by the server or unreadable: every further read fails at once
        }
    }
    if (!got) {
        if (!IsStopRequested()) {
            WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReceiveData"), "ERROR - error raised when receive header\n");
        }
        return false;
    }
    const int status = ReadPartHead(m_header, length);
    if (status < 0) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReceiveData"), "ERROR - Invalid http header (%.*s)\n",
                 kLoggedPart, m_header.c_str());
        return false;
    }
    hasBody = length >= 1;
    if (hasBody) {
        // What was read past the head comes first; the connection gives the rest.
        const size_t have = m_carry.TakeBody(m_body, static_cast<size_t>(std::min<int64_t>(length, kMaxPartSize)));
        std::string rest;
        if (length > kMaxPartSize ||
            (static_cast<int64_t>(have) < length &&
             !m_http.RecvBodyWithin(rest, length - static_cast<int64_t>(have), kPartIdleMs,
                                    sock::BodyTimeLimitMs(kPartIdleMs, length), stop))) {
            WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReceiveData"), "ERROR - recv body failed(%.*s)\n",
                     kLoggedPart, m_header.c_str());
            return false;
        }
        m_body += rest;
    } else {
        m_body = m_header;
    }
    if (status != 200) {
        // A refusal repeats at every reconnect: logged when it changes.
        if (status != m_loggedStatus) {
            WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ReceiveData"), "ERROR - error code received (%d)\n", status);
            m_loggedStatus = status;
        }
        return false;
    }
    return true;
}

bool CLiveVARReceiveThread::ProcessReceivedData()
{
    const char* text = m_body.c_str();
    const int32_t type = CVARSerializer::GetMessageType(text);
    if (type == CVARSerializer::kTypeKeepAlive) {
        return false;
    }
    int32_t channel = 0;
    if (type != CVARSerializer::kTypeAnalytics || !FindChannel(text, channel)) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ProcessReceivedData"), "[QelID:%d]failed to get channel! :%.*s\n",
                 m_serverKey, kLoggedPart, text);
        return false;
    }
    std::shared_ptr<CAnalyticsManager> manager = GetAnalyticsManager(channel);
    if (!manager) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ProcessReceivedData"),
                 "[QelID:%d]failed to find analytics manager! :%.*s\n", m_serverKey, kLoggedPart, text);
        return false;
    }
    char* copy = static_cast<char*>(std::malloc(m_body.size() + 1));
    if (!copy) {
        WriteLog(ZEM_LOG_SITE("CLiveVARReceiveThread::ProcessReceivedData"), "Alloc failed\n");
        return false;
    }
    std::memcpy(copy, m_body.c_str(), m_body.size() + 1);
    // A job only for a text that was queued: a dropped text must not leave a job waiting on an empty queue.
    if (!manager->Push(copy)) {
        return false;
    }
    m_queued.fetch_add(1, std::memory_order_relaxed);
    // The channel travels in the argument itself: a job the pool drops at its end must leave nothing behind.
    m_owner->Pool().AddJob(ParseMetaJob, this, reinterpret_cast<void*>(static_cast<intptr_t>(channel)), 0);
    return true;
}

void CLiveVARReceiveThread::ParseMetaJob(void* context, void* argument)
{
    const auto channel = static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
    auto* thread = static_cast<CLiveVARReceiveThread*>(context);
    std::shared_ptr<CAnalyticsManager> manager = thread->GetAnalyticsManager(channel);
    if (manager && !thread->IsStopRequested()) {
        manager->ProcessOne();
    }
}

// ---- Adapter

CLiveAnalyticsAdapter::~CLiveAnalyticsAdapter()
{
    Stop();
}

void CLiveAnalyticsAdapter::SetLogin(std::string id, std::string password)
{
    m_loginID = std::move(id);
    m_password = std::move(password);
}

bool CLiveAnalyticsAdapter::Open(IDataStore& store)
{
    std::map<int32_t, ServerEntry> servers = ReadServers(store);
    std::lock_guard<std::mutex> lock(m_lock);
    m_servers = std::move(servers);
    return true;
}

std::string CLiveAnalyticsAdapter::DescribeConfiguration(IDataStore& store)
{
    std::string description;
    for (const auto& [key, entry] : ReadServers(store)) {
        description += FormatText("server %d %s:%d secure %d auth %d kind %d face %d\n", key, entry.address.c_str(),
                                  entry.port, entry.secure ? 1 : 0, entry.authType, entry.kind, entry.faceFlag);
        for (const auto& device : entry.devices) {
            description += FormatText("channel %d ", device->GetAnalysisChannelNo()) +
                           CAnalyticsManager::DescribeDevice(*device);
        }
    }
    return description;
}

std::map<int32_t, CLiveAnalyticsAdapter::ServerEntry> CLiveAnalyticsAdapter::ReadServers(IDataStore& store)
{
    std::map<int32_t, ServerEntry> servers;
    for (const auto& [key, entity] : store.GetEntityList("TBL_Qel")) {
        const auto server = std::dynamic_pointer_cast<CTBLQel>(entity);
        if (!server || server->GetIsDeleted() || server->GetType() == 2) {
            continue;
        }
        ServerEntry entry;
        entry.serverKey = key;
        entry.address = server->GetConnectAddress();
        entry.port = server->GetConnectPort();
        entry.secure = server->GetUseSecure();
        entry.authType = server->GetAuthType();
        entry.kind = server->GetType();
        entry.faceFlag = entry.kind == CAnalyticsManager::kServerKindXunAI ? 0 : (server->GetUseFR() ? 1 : 0);
        for (const auto& [deviceKey, row] : server->GetQelDevices()) {
            if (auto device = std::dynamic_pointer_cast<CTBLQelDevice>(row)) {
                entry.cameraKeys.push_back(device->GetDeviceID());
                entry.devices.push_back(std::move(device));
            }
        }
        servers.emplace(key, std::move(entry));
    }
    return servers;
}

void CLiveAnalyticsAdapter::Close()
{
    Stop();
    std::lock_guard<std::mutex> lock(m_lock);
    m_servers.clear();
}

bool CLiveAnalyticsAdapter::Start()
{
    std::vector<ServerEntry*> started;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int parsers = m_parserCount > 0 ? m_parserCount : 2 * static_cast<int>(m_servers.size());
        if (parsers > 0 && m_pool.GetWorkerCount() == 0 && m_pool.Create("QEL_META_PARSER", parsers) == 1) {
            WriteLog(ZEM_LOG_SITE("CLiveAnalyticsAdapter::Start"), "INFO - Meta Parsers (%d) created\n", parsers);
        }
        for (auto& [key, entry] : m_servers) {
            if (!entry.devices.empty() && !entry.thread) {
                started.push_back(&entry);
            }
        }
    }
    // Outside the lock: Start asks GetServerDevices.
    for (ServerEntry* entry : started) {
        auto thread = std::make_shared<CLiveVARReceiveThread>();
        thread->SetRetryFirstMs(m_retryFirstMs);
        thread->Start(this, entry->serverKey, entry->address, entry->port, entry->secure, entry->authType,
                      entry->faceFlag, entry->kind, m_callbacks);
        std::lock_guard<std::mutex> lock(m_lock);
        entry->thread = std::move(thread);
    }
    return true;
}

void CLiveAnalyticsAdapter::Stop()
{
    // The pool first (pumping the user interface while it waits, so that a job inside a synchronous send to
    // a window can finish), so that no job starts on a stopped thread.
    m_pool.Destroy(true);
    std::vector<std::shared_ptr<CLiveVARReceiveThread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& [key, entry] : m_servers) {
            if (entry.thread) {
                threads.push_back(std::move(entry.thread));
            }
        }
    }
    for (auto& thread : threads) {
        thread->Shutdown();
    }
}

bool CLiveAnalyticsAdapter::IsServerConnected(int32_t serverKey)
{
    std::shared_ptr<CLiveVARReceiveThread> thread = GetReceiveThread(serverKey);
    return thread && thread->IsConnected();
}

std::vector<std::shared_ptr<CTBLQelDevice>> CLiveAnalyticsAdapter::GetServerDevices(int32_t serverKey)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_servers.find(serverKey);
    return found == m_servers.end() ? std::vector<std::shared_ptr<CTBLQelDevice>>{} : found->second.devices;
}

std::shared_ptr<CLiveVARReceiveThread> CLiveAnalyticsAdapter::GetReceiveThread(int32_t serverKey)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_servers.find(serverKey);
    return found == m_servers.end() ? nullptr : found->second.thread;
}
