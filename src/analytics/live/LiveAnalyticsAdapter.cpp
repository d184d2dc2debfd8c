#include "analytics/live/LiveAnalyticsAdapter.h"

#include "analytics/records/VARSerializer.h"
#include "core/Log.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "net/HttpServerInfo.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// At most this much of a part goes into a log line.
constexpr int kLoggedPart = 256;

}  // namespace

using CLiveVARReceiveThread = CLiveAnalyticsAdapter::CLiveVARReceiveThread;

// ---- Receive thread

CLiveVARReceiveThread::~CLiveVARReceiveThread()
{
    Stop();
}

bool CLiveVARReceiveThread::Start(CLiveAnalyticsAdapter* owner, int32_t serverKey, const std::string& address,
                                  int port, bool secure, int authType, int faceFlag, int kind,
                                  const AnalyticsCallbacks& callbacks)
{
    std::lock_guard<std::mutex> run(m_runLock);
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

void CLiveVARReceiveThread::Stop()
{
    std::lock_guard<std::mutex> run(m_runLock);
    CThread::Stop();
    // The reads watch the stop flag, so the wait is short; nothing below runs while the thread still reads
    // (the connection is the thread's own until it has ended).
    if (!Wait(2)) {
        // Not StopAndJoin: it stops through this very Stop. Logged once a minute while it does not end.
        while (!Wait(60)) {
        }
    }
    m_http.Close();
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [channel, manager] : m_channels) {
        manager->Reset();
        manager->Close();
    }
    m_channels.clear();
    std::string().swap(m_body);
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
    bool requested = false;
    if (m_kind == CAnalyticsManager::kServerKindOwn) {
        requested = RequestStreamMetaCgi_TovarinQel();
    } else if (m_kind == CAnalyticsManager::kServerKindXunAI) {
        requested = RequestStreamMetaCgi_XunAIServer();
    } else {
        SleepSecond();
        return true;
    }
    if (!requested) {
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

bool CLiveVARReceiveThread::RequestStreamMetaCgi_TovarinQel()
{
    return RequestStreamMetaCgi("CLiveVARReceiveThread::RequestStreamMetaCgi_TovarinQel");
}

bool CLiveVARReceiveThread::RequestStreamMetaCgi_XunAIServer()
{
    return RequestStreamMetaCgi("CLiveVARReceiveThread::RequestStreamMetaCgi_XunAIServer");
}

bool CLiveVARReceiveThread::RequestStreamMetaCgi(const char* site)
{
    std::vector<int32_t> channels;
    for (const auto& device : m_owner->GetServerDevices(m_serverKey)) {
        channels.push_back(device->GetAnalysisChannelNo());
    }
    if (channels.empty()) {
        return false;
    }
    const std::string target = MakeStreamTarget(m_kind, channels);
    const size_t listStart = target.find('=') + 1;
    const std::string list = target.substr(listStart, target.find('&', listStart) - listStart);
    const LogSite logSite{__FILE__, site, __LINE__, nullptr};
    WriteLog(logSite, "Request meta - [ %d ] %s, Secure (%d)\n", m_serverKey, list.c_str(), m_secure ? 1 : 0);
    m_http.Close();
    m_carry.Clear();
    if (!m_http.Connect(m_address, m_port, kConnectTimeoutMs / 1000, m_secure)) {
        WriteLog(logSite, "QEL 'No. %d' connect failed\n", m_serverKey);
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
    const auto [loginID, password] = m_owner->GetLogin();
    CHttpServerInfo server(m_address, static_cast<uint16_t>(m_port), loginID, password, mode,
                           m_secure ? 1 : 0);
    if (server.SendGetRequest(m_http.GetConnection(), target, kConnectTimeoutMs / 1000) == 0) {
        WriteLog(logSite, "QEL 'No. %d' send request failed\n", m_serverKey);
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
    if (std::shared_ptr<CSimpleThreadPool> pool = m_owner->Pool()) {
        pool->AddJob(ParseMetaJob, this, reinterpret_cast<void*>(static_cast<intptr_t>(channel)), 0);
    }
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

CLiveAnalyticsAdapter::CLiveAnalyticsAdapter() : m_retryFirstMs(CLiveVARReceiveThread::kRetryFirstMs)
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    m_loginID = values->ConnectionInfo.UserLoginID;
    m_password = values->ConnectionInfo.UserPW.empty() ? std::string() : AriaDecryptString(values->ConnectionInfo.UserPW);
    Close();
}

CLiveAnalyticsAdapter::~CLiveAnalyticsAdapter()
{
    Stop();
    Close();
}

void CLiveAnalyticsAdapter::SetCallbacks(const AnalyticsCallbacks& callbacks)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_callbacks = callbacks;
}

bool CLiveAnalyticsAdapter::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_callbacks.context == nullptr || m_callbacks.receivedCallback == nullptr) {
            WriteLog(ZEM_LOG_SITE("CLiveAnalyticsAdapter::Open"), "no analytics received callback\n");
            return false;
        }
    }
    std::map<int32_t, ServerEntry> servers = ReadServers();
    std::lock_guard<std::mutex> lock(m_lock);
    m_servers = std::move(servers);
    return true;
}

std::string CLiveAnalyticsAdapter::DescribeConfiguration()
{
    std::string description;
    for (const auto& [key, entry] : ReadServers()) {
        description += FormatText("server %d %s:%d secure %d auth %d kind %d face %d\n", key, entry.address.c_str(),
                                  entry.port, entry.secure ? 1 : 0, entry.authType, entry.kind, entry.faceFlag);
        for (const auto& device : entry.devices) {
            description += FormatText("channel %d ", device->GetAnalysisChannelNo()) +
                           CAnalyticsManager::DescribeDevice(*device);
        }
    }
    return description;
}

std::map<int32_t, CLiveAnalyticsAdapter::ServerEntry> CLiveAnalyticsAdapter::ReadServers()
{
    CGlobalDBInfo& configuration = CGlobalDBInfo::GetInstance();
    std::map<int32_t, ServerEntry> servers;
    std::set<int32_t> cameraKeys;
    for (const auto& camera : configuration.GetCameraInfo().GetCameraList()) {
        cameraKeys.insert(camera->GetKey());
    }
    CGlobalQelInfo::QelList qels;
    configuration.GetQelInfo().GetQelList(qels);
    for (const auto& server : qels) {
        if (!server || server->GetIsDeleted() || server->GetType() == 2) {
            continue;
        }
        const int32_t key = server->GetKey();
        ServerEntry entry;
        entry.serverKey = key;
        entry.kind = server->GetType();
        if (entry.kind == CAnalyticsManager::kServerKindXunAI) {
            // The recording server's own analysis: reached at the recorder, with the login in the query.
            const std::shared_ptr<CTBLXUN> recorder = server->GetXun();
            if (!recorder) {
                continue;
            }
            entry.address = recorder->GetConnectAddress();
            entry.port = recorder->GetConnectWebPort();
            entry.secure = false;
            entry.authType = 1;
            entry.faceFlag = 0;
        } else {
            entry.address = server->GetConnectAddress();
            if (server->GetUseExternalAddress() != 0 && CTBLQel::IsExternalAddressMode()) {
                entry.secure = false;
                entry.port = server->GetExternalPort();
            } else {
                entry.secure = server->GetUseSecure() != 0;
                entry.port = entry.secure ? server->GetSecureWebPort() : server->GetWebPort();
            }
            entry.authType = server->GetAuthType();
            entry.faceFlag = server->GetUseFR() ? 1 : 0;
        }
        CGlobalQelInfo::QelDeviceList devices;
        configuration.GetQelInfo().GetQelDevicesOfServer(key, devices);
        for (auto& device : devices) {
            if (device && !device->GetIsDeleted() && device->GetEnable() &&
                cameraKeys.count(device->GetDeviceID()) != 0) {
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
    std::map<int32_t, ServerEntry> servers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        servers.swap(m_servers);
        ++m_generation;
    }
    // The threads go outside the lock: a stopping thread waits for its own end, and it asks the map.
    servers.clear();
}

bool CLiveAnalyticsAdapter::Start()
{
    struct Launch {
        ServerEntry entry;  // a copy: the map may change while the threads start
        bool made = false;
    };
    std::vector<Launch> launches;
    AnalyticsCallbacks callbacks;
    uint64_t generation = 0;
    std::shared_ptr<CSimpleThreadPool> previous;  // an earlier Start's, when no Stop came between
    {
        std::lock_guard<std::mutex> lock(m_lock);
        generation = m_generation;
        callbacks = m_callbacks;
        // The setting when it gives at least 1, else two per server; 0 (no servers) lets the pool take its own
        // default.
        const int setting = CGlobalLocalInfo::GetInstance().Values()->AppSettings.MetaParserCount;
        const int parsers = setting >= 1 ? setting : 2 * static_cast<int>(m_servers.size());
        previous = std::move(m_pool);
        m_pool = std::make_shared<CSimpleThreadPool>();
        m_pool->Create("QEL_META_PARSER", parsers);
        WriteLog(ZEM_LOG_SITE("CLiveAnalyticsAdapter::Start"), "INFO - Meta Parsers (%d) created\r\n", parsers);
        for (auto& [key, entry] : m_servers) {
            if (entry.devices.empty()) {
                continue;
            }
            Launch launch{entry, false};
            if (!launch.entry.thread) {
                launch.entry.thread = std::make_shared<CLiveVARReceiveThread>();
                launch.made = true;
            }
            launches.push_back(std::move(launch));
        }
    }
    // Outside the lock, as in Stop: the old pool's jobs end before the threads they use restart.
    if (previous) {
        previous->Destroy(true);
    }
    // Outside the lock: Start asks GetServerDevices, and a running thread's stop waits for its end.
    for (Launch& launch : launches) {
        const ServerEntry& entry = launch.entry;
        if (!launch.made) {
            entry.thread->Stop();
        }
        entry.thread->SetRetryFirstMs(m_retryFirstMs);
        entry.thread->Start(this, entry.serverKey, entry.address, entry.port, entry.secure, entry.authType,
                            entry.faceFlag, entry.kind, callbacks);
    }
    std::vector<std::shared_ptr<CLiveVARReceiveThread>> late;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Launch& launch : launches) {
            const auto found = m_servers.find(launch.entry.serverKey);
            if (generation != m_generation || found == m_servers.end()) {
                // Stopped or closed meanwhile: what started here stops again.
                late.push_back(std::move(launch.entry.thread));
            } else if (launch.made) {
                found->second.thread = std::move(launch.entry.thread);
            }
        }
    }
    for (auto& thread : late) {
        thread->Stop();
    }
    return true;
}

void CLiveAnalyticsAdapter::Stop()
{
    std::shared_ptr<CSimpleThreadPool> pool;
    std::vector<std::shared_ptr<CLiveVARReceiveThread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        pool = std::move(m_pool);
        for (auto& [key, entry] : m_servers) {
            if (entry.thread) {
                threads.push_back(entry.thread);
            }
        }
        ++m_generation;
    }
    // The pool first (pumping the user interface while it waits, so that a job inside a synchronous send to
    // a window can finish), so that no job starts on a stopped thread.
    if (pool) {
        pool->Destroy(true);
    }
    for (auto& thread : threads) {
        thread->Stop();
    }
}

int CLiveAnalyticsAdapter::GetServerCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_servers.size());
}

bool CLiveAnalyticsAdapter::IsServerConnected(int32_t serverKey)
{
    std::shared_ptr<CLiveVARReceiveThread> thread = GetReceiveThread(serverKey);
    return thread && thread->IsConnected();
}

std::vector<int32_t> CLiveAnalyticsAdapter::GetConnectedServerIds()
{
    std::vector<std::pair<int32_t, std::shared_ptr<CLiveVARReceiveThread>>> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& [key, entry] : m_servers) {
            if (entry.thread) {
                threads.emplace_back(key, entry.thread);
            }
        }
    }
    std::vector<int32_t> keys;
    for (const auto& [key, thread] : threads) {
        if (thread->IsConnected()) {
            keys.push_back(key);
        }
    }
    return keys;
}

bool CLiveAnalyticsAdapter::AddRecord(std::shared_ptr<CVAR> record)
{
    record.reset();
    return true;
}

int CLiveAnalyticsAdapter::GetParserCount()
{
    std::shared_ptr<CSimpleThreadPool> pool = Pool();
    return pool ? pool->GetWorkerCount() : 0;
}

std::pair<std::string, std::string> CLiveAnalyticsAdapter::GetLogin()
{
    return {m_loginID, m_password};
}

std::shared_ptr<CSimpleThreadPool> CLiveAnalyticsAdapter::Pool()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pool;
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
