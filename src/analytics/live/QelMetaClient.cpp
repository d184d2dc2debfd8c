// Metadata stream clients: the pass loop, the parser pool's job and the three kinds' transports.
#include "analytics/live/QelMetaClient.h"

#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelTovarinAdapter.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"
#include "core/DateTime.h"
#include "core/FileLogger.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "net/HttpServerInfo.h"
#include "net/Sock.h"
#include "net/UrlFormatter.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdarg>
#include <cstring>

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kDigestTimeoutS = 2;
constexpr int kFrameReadMs = 3000;
constexpr const char* kMetaPath = "/stream/meta.cgi";
constexpr const char* kPartBoundary = "--1234567890";
// A part larger than any metadata message is refused rather than allocated.
constexpr int64_t kMaxPartBytes = 64 * 1024 * 1024;

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int32_t CodeOf(const std::string& name, const std::map<std::string, int32_t>& table)
{
    auto found = table.find(LowerText(name));
    return found == table.end() ? -1 : found->second;
}

void PoolJob(void* context, void* /*argument*/)
{
    static_cast<CQelMetaClientBase*>(context)->OnMetaRecvCallback();
}

}  // namespace

int32_t XunAIEventKindCode(const std::string& name)
{
    static const std::map<std::string, int32_t> table{{"intrusion", 100009}, {"loitering", 100004}};
    return CodeOf(name, table);
}

int32_t OGQEventKindCode(const std::string& name)
{
    static const std::map<std::string, int32_t> table{
        {"leak", 100001},     {"fire", 100002},  {"invasion", 100003}, {"loitering", 100004},
        {"collapse", 100005}, {"handaction", 100006}, {"shock", 100007}, {"helmet", 100008}};
    return CodeOf(name, table);
}

std::string META_CLIENT_PARM::GetServerText() const
{
    return FormatText("%s %s:%d", nServerKind == 2 ? "OGQ" : "Tovarin", strAddress.c_str(), nPort);
}

// ---- The base

CQelMetaClientBase::CQelMetaClientBase(IQelMetaSink* owner, META_CLIENT_PARM entry)
    : m_owner(owner), m_entry(std::move(entry)), m_serverText(m_entry.GetServerText())
{
}

CQelMetaClientBase::~CQelMetaClientBase()
{
    Shutdown();
}

bool CQelMetaClientBase::Run()
{
    m_receive.reserve(kReceiveBufferSize);
    if (!m_pool.IsRunning()) {
        m_pool.Create(FormatText("QEL_META_PARSERS-ID_%d", m_entry.nServerID), ParserCountFor(m_entry.vecChannels.size()));
    }
    return Start(FormatText("CQelMetaClientBase-%d", m_entry.nServerID), kPriorityNormal);
}

bool CQelMetaClientBase::RequestStop()
{
    Stop();
    return true;
}

void CQelMetaClientBase::Shutdown()
{
    RequestStop();
    if (!Wait(2)) {
        // Every wait in the pass ends on the stop flag, so the thread ends soon; it must not outlive us.
        StopAndJoin();
    }
    m_pool.Destroy(false);
    CScopedLock lock(m_queueLock);
    m_parts.clear();
}

sock::StopTest CQelMetaClientBase::StopTest() const
{
    return [this] { return IsStopRequested(); };
}

void CQelMetaClientBase::PauseUnlessStopped(int seconds)
{
    SleepUnlessStopped(std::chrono::milliseconds(seconds * 1000));
}

void CQelMetaClientBase::FileLine(const char* format, ...)
{
    if (!m_fileLogger) {
        return;
    }
    va_list args;
    va_start(args, format);
    m_fileLogger->WriteV(3, format, args);
    va_end(args);
}

void CQelMetaClientBase::TouchReceive()
{
    m_lastReceive = NowSeconds();
}

void CQelMetaClientBase::OnConnected(const std::string& fileLine)
{
    m_lastReceive = NowSeconds();
    m_lastFlush = m_lastReceive;
    FileLine("%s", fileLine.c_str());
    CScopedLock lock(m_clockLock);
    m_lastClockCheck = SystemTime{};
}

bool CQelMetaClientBase::DoJob()
{
    if (!ConnectToServer()) {
        PauseUnlessStopped(5);
        return true;
    }
    Received received;
    if (!ReceiveMeta(received)) {
        CloseConnection();
        PauseUnlessStopped(1);
        return true;
    }
    if (received.hasPart) {
        META_BUFFER part;
        part.text = m_receive;
        part.nType = received.type;
        {
            CScopedLock lock(m_queueLock);
            m_parts.push_back(std::move(part));
        }
        m_pool.AddJob(PoolJob, this, nullptr, 0);
    }
    const int64_t now = NowSeconds();
    const int64_t last = m_lastReceive;
    if (now < last || now - last > m_keepAliveSeconds) {
        CloseConnection();
        PauseUnlessStopped(1);
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientBase::DoJob"), 1,
                      "%s(%s) has expired keep alive time %d seconds. diff=%d\r\n", KindName(), m_serverText.c_str(),
                      m_keepAliveSeconds, static_cast<int>(now - last));
        FileLine("%s(%s) has expired keep alive time %d seconds.. diff=%d\n", KindName(), m_serverText.c_str(),
                 m_keepAliveSeconds, static_cast<int>(now - last));
    }
    if (now < m_lastFlush || now - m_lastFlush > 60) {
        m_lastFlush = now;
        if (m_fileLogger) {
            m_fileLogger->Flush();
        }
    }
    return true;
}

bool CQelMetaClientBase::OnThreadEnd()
{
    CloseConnection();
    if (m_fileLogger) {
        FileLine("Meta Client has disconnected from a server %s:%d\n", m_entry.strAddress.c_str(), m_entry.nPort);
        m_fileLogger->Flush();
    }
    return true;
}

void CQelMetaClientBase::OnMetaRecvCallback()
{
    std::vector<META_BUFFER> parts;
    {
        CScopedLock lock(m_queueLock);
        parts.swap(m_parts);
    }
    for (META_BUFFER& part : parts) {
        if (part.nType == CVARSerializer::kTypeAllCount) {
            HandleCounts(part.text);
            continue;
        }
        std::unique_ptr<CVAR> record;
        if (!MakeQelMetaStream(record, part.text)) {
            WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientBase::OnMetaRecvCallback"), 1,
                          "ERROR - [%s] Error raised when make qel meta stream\r\n", m_serverText.c_str());
            continue;
        }
        if (record && (m_owner == nullptr || !m_owner->PutRecord(std::move(record)))) {
            FileLine("[%s] Error raised when push a meta to queue.\n", m_serverText.c_str());
        }
    }
}

void CQelMetaClientBase::LogReaderFailure()
{
    WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientBase::MakeQelMetaStream"), 1,
                  "ERROR - [%s] Error raised when json deserialize the meta stream\r\n", m_serverText.c_str());
    FileLine("[%s] Error raised when json deserialize the meta stream.\n", m_serverText.c_str());
}

void CQelMetaClientBase::CompleteRecord(std::unique_ptr<CVAR>& record)
{
    if (record->GetChannel() < 0) {
        record.reset();
        return;
    }
    record->m_nSourceQelKey = m_entry.nEntryValue;
    record->m_nQelID = m_entry.nServerID;
    if (!m_fileLogger) {
        return;
    }
    const SystemTime now = GetLocalSystemTime();
    {
        CScopedLock lock(m_clockLock);
        if (m_lastClockCheck.wYear == 0) {
            m_lastClockCheck = now;
            return;
        }
        if (SystemTimeToTime(now) - SystemTimeToTime(m_lastClockCheck) <= 60) {
            return;
        }
        m_lastClockCheck = now;
    }
    const SystemTime recordTime = record->GetTime();
    const int64_t diff = SystemTimeToTime(now) - SystemTimeToTime(recordTime);
    if (diff > 30 || diff < -30) {
        FileLine("[%s] time diff between JOV&QEL is too great. time diff = %d sec. sys=%s, sync date time=%s\n",
                 m_serverText.c_str(), static_cast<int>(diff), GetDateTimeText(now).c_str(),
                 GetDateTimeText(recordTime).c_str());
    }
}

// ---- The own server

CQelMetaClientTovarin::~CQelMetaClientTovarin()
{
    Shutdown();
    CloseConnection();
}

std::string CQelMetaClientTovarin::ChannelField() const
{
    if (m_nChannelList == 0 || m_entry.vecChannels.empty()) {
        return std::string();
    }
    std::string list;
    for (int32_t channel : m_entry.vecChannels) {
        list += (list.empty() ? "" : ",") + std::to_string(channel);
    }
    return "&channel=" + list;
}

std::string CQelMetaClientTovarin::MakeRequestBody() const
{
    CUrlFormatter form;
    form.SetQueryParameter("thumbnail", m_nThumbnail != 0 ? "1" : "0");
    form.SetQueryParameter("thumbnail_interval", std::to_string(m_nThumbnailInterval));
    form.SetQueryParameter("linecross", "1");
    form.SetQueryParameter("linecross_group", "1");
    form.SetQueryParameter("crowd", "1");
    form.SetQueryParameter("waterlevel", "1");
    form.SetQueryParameter("thumbnail_creation_mode", m_entry.nThumbnailMode != 0 ? "2" : "0");
    return form.GetQuery() + ChannelField();
}

void CQelMetaClientTovarin::CloseConnection()
{
    m_http.Close();
}

bool CQelMetaClientTovarin::ConnectToServer()
{
    CSecureSock& conn = m_http.GetConnection();
    if (conn.IsOpen()) {
        return true;
    }
    conn.SetSecure(m_entry.nSecure != 0);
    if (!conn.Connect(m_entry.strAddress, m_entry.nPort, kConnectTimeoutMs)) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ConnectToServer"), 1,
                      "ERROR - [%s] QEL connection failed..\r\n", m_serverText.c_str());
        return false;
    }
    CHttpServerInfo target(m_entry.strAddress, m_entry.nPort, m_entry.strLoginID, m_entry.strPassword,
                           GetHttpAuthMode(m_entry.nAuthType), m_entry.nSecure != 0 ? 1 : 0);
    if (!target.SendPostRequest(conn, kMetaPath, MakeRequestBody(), kDigestTimeoutS)) {
        CloseConnection();
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ConnectToServer"), 1,
                      "ERROR - [%s] Error raised when request meta.cgi\r\n", m_serverText.c_str());
        return false;
    }
    OnConnected(FormatText("Meta Client has connected to a server %s:%d\n", m_entry.strAddress.c_str(), m_entry.nPort));
    return true;
}

bool CQelMetaClientTovarin::ReceiveMeta(Received& received)
{
    std::string head;
    int64_t length = 0;
    if (m_http.RecvHeaderCancellable(head, length, 1, StopTest()) <= 0) {
        // Nothing complete within the second; a closed peer is a failed read, not an empty pass.
        return !sock::IsPeerClosed(m_http.GetConnection().GetSocket());
    }
    CStrList lines;
    if (lines.Split(head, "\r\n") == 0) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ReceiveMeta"), 1,
                      "ERROR - [%s] Invalid http header - 1. (%s)\r\n", m_serverText.c_str(), head.c_str());
        FileLine("[%s] Invalid http header - 1. (%s).\n", m_serverText.c_str(), head.c_str());
        return false;
    }
    int status = 0;
    const int32_t judged = QelTovarinAdapter::JudgeStatusHead(head, status);
    if (judged != kQelNoError) {
        const int which = judged == kQelErrorNotBoundary ? 3 : 2;
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ReceiveMeta"), 1,
                      "ERROR - [%s] Invalid http header - %d. (%s)\r\n", m_serverText.c_str(), which, head.c_str());
        FileLine("[%s] Invalid http header - %d. (%s).\n", m_serverText.c_str(), which, head.c_str());
        return false;
    }
    if (length > 0) {
        if (length > kMaxPartBytes || !m_http.RecvBodyCancellable(m_receive, length, StopTest())) {
            WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ReceiveMeta"), 1,
                          "ERROR - [%s] Error raised when receive response message\r\n", m_serverText.c_str());
            FileLine("[%s] Error raised when receive response message.\n", m_serverText.c_str());
            return false;
        }
        TouchReceive();
    }
    if (status != 200) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::ReceiveMeta"), 1,
                      "ERROR - [%s] Error raised when request message to qel (%d)\r\n", m_serverText.c_str(), status);
        FileLine("[%s] Error raised when request message to qel (%d)\n", m_serverText.c_str(), status);
        return false;
    }
    if (length > 0) {
        received.type = MessageType(m_receive.c_str());
        received.hasPart = IsQueuedType(received.type);
    }
    return true;
}

int32_t CQelMetaClientTovarin::MessageType(const char* text) const
{
    return CVARSerializer::GetMessageType(text);
}

bool CQelMetaClientTovarin::IsQueuedType(int32_t type) const
{
    return type == CVARSerializer::kTypeAnalytics || type == CVARSerializer::kTypeAllCount;
}

bool CQelMetaClientTovarin::MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text)
{
    record = std::make_unique<CVAR>();
    if (!CVARSerializer::Deserialize(text.data(), static_cast<int32_t>(text.size()), *record)) {
        record.reset();
        LogReaderFailure();
        return false;
    }
    CompleteRecord(record);
    return true;
}

bool CQelMetaClientTovarin::GetAllObjectCount(META_COUNT_MAP& counts, const std::string& text)
{
    VARAllCountMap reading;
    if (!CVARSerializer::DeserializeAllCount(text.c_str(), reading)) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::GetAllObjectCount"), 1,
                      "ERROR - [%s] Error raised when json deserialize the all object count meta stream\r\n",
                      m_serverText.c_str());
        FileLine("[%s] Error raised when json deserialize the meta stream.\n", m_serverText.c_str());
        return false;
    }
    for (auto& [channel, lines] : reading) {
        counts[META_COUNT_KEY(m_entry.nEntryValue, m_entry.nServerID, channel)] = std::move(lines);
    }
    return true;
}

void CQelMetaClientTovarin::HandleCounts(const std::string& text)
{
    auto counts = std::make_unique<META_COUNT_MAP>();
    if (!GetAllObjectCount(*counts, text)) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::OnMetaRecvCallback"), 1,
                      "ERROR - [%s] Error raised when make qel all object count meta stream\r\n", m_serverText.c_str());
        return;
    }
    if (counts->empty()) {
        return;
    }
    if (m_owner == nullptr || !m_owner->PutCounts(std::move(counts))) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientTovarin::OnMetaRecvCallback"), 1,
                      "ERROR - [%s] Error raised when push all count infomration. \r\n", m_serverText.c_str());
        FileLine("[%s] Error raised when push all count infomration.\n", m_serverText.c_str());
    }
}

// ---- XunAI

CQelMetaClientXunAI::~CQelMetaClientXunAI()
{
    Shutdown();
    CloseConnection();
}

std::string CQelMetaClientXunAI::MakeRequestBody() const
{
    CUrlFormatter form;
    form.SetQueryParameter("thumbnail", m_nThumbnail != 0 ? "1" : "0");
    return form.GetQuery() + ChannelField();
}

int32_t CQelMetaClientXunAI::MessageType(const char* text) const
{
    return CVARSerializerXunAI::GetMessageType(text);
}

bool CQelMetaClientXunAI::MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text)
{
    record = std::make_unique<CVAR>();
    std::vector<std::string> names;
    if (!CVARSerializerXunAI::Deserialize(text.data(), static_cast<int32_t>(text.size()), *record, names)) {
        record.reset();
        LogReaderFailure();
        return false;
    }
    if (record->GetChannel() < 0) {
        record.reset();
        return true;
    }
    std::vector<VAREvent>& events = record->Events();
    for (size_t i = 0; i < events.size() && i < names.size(); ++i) {
        events[i].m_nEventKind = XunAIEventKindCode(names[i]);
    }
    CompleteRecord(record);
    return true;
}

// ---- OGQ

CQelMetaClientOGQ::~CQelMetaClientOGQ()
{
    Shutdown();
    CloseConnection();
}

bool CQelMetaClientOGQ::ReadFrameHeader(const unsigned char* header, uint32_t& kind, uint32_t& length)
{
    uint32_t words[3];
    std::memcpy(words, header, sizeof words);
    kind = ntohl(words[1]);
    length = ntohl(words[2]);
    return length <= kReceiveBufferSize - kHeaderSize - 1;
}

void CQelMetaClientOGQ::CloseConnection()
{
    m_conn.Close();
}

bool CQelMetaClientOGQ::ConnectToServer()
{
    if (m_conn.IsOpen()) {
        return true;
    }
    m_conn.SetSecure(m_entry.nSecure != 0);
    if (!m_conn.Connect(m_entry.strAddress, m_entry.nPort, kConnectTimeoutMs)) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientOGQ::ConnectToServer"), 1, "ERROR - [%s] QEL connection failed..\r\n",
                      m_serverText.c_str());
        return false;
    }
    OnConnected(FormatText("Meta Client has connected to a server [%s]\n", m_serverText.c_str()));
    return true;
}

bool CQelMetaClientOGQ::ReceiveMeta(Received& received)
{
    if (!m_conn.IsOpen()) {
        return true;
    }
    auto failed = [this] {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientOGQ::ReceiveMeta"), 1,
                      "ERROR - [%s] Error raised when receive response message\r\n", m_serverText.c_str());
        FileLine("[%s] Error raised when receive response message.\n", m_serverText.c_str());
        CloseConnection();
        return false;
    };
    unsigned char header[kHeaderSize] = {};
    const int got = m_conn.RecvEx(header, kHeaderSize, 0, kFrameReadMs, StopTest());
    if (got < 0 || (got > 0 && got < static_cast<int>(kHeaderSize))) {
        return failed();
    }
    if (got == 0) {
        // Nothing within the wait: an open, quiet connection, unless the peer has gone.
        return sock::IsPeerClosed(m_conn.GetSocket()) ? failed() : true;
    }
    uint32_t kind = 0;
    uint32_t length = 0;
    if (!ReadFrameHeader(header, kind, length)) {
        return failed();
    }
    m_receive.resize(length);
    if (length > 0 &&
        m_conn.RecvEx(m_receive.data(), static_cast<int>(length), 0, kFrameReadMs, StopTest()) !=
            static_cast<int>(length)) {
        return failed();
    }
    TouchReceive();
    if (kind == kFrameKindEvent && length > 0) {
        received.hasPart = true;
        received.type = CVARSerializer::kTypeAnalytics;
    }
    return true;
}

bool CQelMetaClientOGQ::MakeQelMetaStream(std::unique_ptr<CVAR>& record, std::string& text)
{
    record = std::make_unique<CVAR>();
    int32_t cameraKey = 0;
    std::string eventName;
    if (!CVARSerializerOGQ::Deserialize(text.c_str(), static_cast<int32_t>(text.size()), *record, &cameraKey,
                                        &eventName)) {
        record.reset();
        LogReaderFailure();
        return false;
    }
    auto found = m_entry.mapCameraKeys.find(cameraKey);
    if (found == m_entry.mapCameraKeys.end()) {
        record.reset();
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaClientOGQ::MakeQelMetaStream"), 1,
                      "INFO - [%s] Not found device channel no with key=%d\r\n", m_serverText.c_str(), cameraKey);
        FileLine("INFO - [%s] Not found device channel no with key=%d\r\n", m_serverText.c_str(), cameraKey);
        return false;
    }
    record->SetChannel(found->second);
    record->m_nEventKindCode = OGQEventKindCode(eventName);
    CompleteRecord(record);
    return true;
}

std::unique_ptr<CQelMetaClientBase> CreateQelMetaClient(IQelMetaSink* owner, META_CLIENT_PARM entry)
{
    switch (entry.nServerKind) {
    case 1:
        return std::make_unique<CQelMetaClientTovarin>(owner, std::move(entry));
    case 2:
        return std::make_unique<CQelMetaClientOGQ>(owner, std::move(entry));
    case 3:
        return std::make_unique<CQelMetaClientXunAI>(owner, std::move(entry));
    default:
        return nullptr;
    }
}
