#include "analytics/live/QelObjectCountSynchronizer.h"

#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelDataInterface.h"
#include "core/DateTime.h"
#include "core/FileLogger.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "analytics/servers/QelTovarinAdapter.h"
#include "net/HttpServerInfo.h"
#include "net/UrlFormatter.h"
#include "data/DBDataStore.h"
#include "data/DataService.h"
#include "tables/client/ClientDataStore.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDatabase.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelObjectCount.h"
#include "tables/devices/TBLCamera.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* kCountTable = "TBL_QelObjectCount";

bool SameHour(const SystemTime& a, const SystemTime& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour;
}

// Days since 1970-01-01 of a calendar date (time of day ignored).
int64_t DayNumber(const SystemTime& t)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = 12;
    return static_cast<int64_t>(timegm(&tm)) / 86400;
}

// A reset is due when the last one lies before the most recent boundary of the line's period: today (daily),
// the latest Monday (Mondays) or the 1st of this month (monthly). A client that was not running on the
// boundary day still resets at its next check.
bool IsResetDue(int32_t mode, const SystemTime& lastReset, const SystemTime& now)
{
    const int64_t last = DayNumber(lastReset);
    const int64_t today = DayNumber(now);
    switch (mode) {
    case CTBLQelLineCross::kResetDaily:
        return last < today;
    case CTBLQelLineCross::kResetMondays: {
        const int64_t weekday = (today + 4) % 7;  // 1970-01-01 was a Thursday; 0 = Sunday
        const int64_t monday = today - (weekday + 6) % 7;
        return last < monday;
    }
    case CTBLQelLineCross::kResetMonthly: {
        SystemTime first = now;
        first.wDay = 1;
        return last < DayNumber(first);
    }
    default:
        return false;
    }
}

}  // namespace

std::string QelCountKey::Text() const
{
    return std::to_string(server) + "|" + std::to_string(qelID) + "|" + std::to_string(channel);
}

CQelObjectCountSynchronizer::CQelObjectCountSynchronizer()
{
    m_lineResetSender = [](IDataStore& store, int32_t qelID, int32_t channel, const std::vector<int32_t>& lines) {
        CQelStoreConfigSource source(store);
        return CQelDataInterface::SetLineCrossReset(source, qelID, channel, lines, nullptr);
    };
}

CQelObjectCountSynchronizer::~CQelObjectCountSynchronizer()
{
    // The checkers read the count table: they go first.
    m_checkers.clear();
    StopAndJoin();
    if (m_logging) {
        if (std::shared_ptr<CFileLogger> file = GetLogFile()) {
            file->WriteInfo("Stop logging.\n");
            file->Close();
        }
    }
    std::lock_guard<std::mutex> lock(m_storeLock);
    m_adapters.clear();
}

void CQelObjectCountSynchronizer::SetLogFile(std::shared_ptr<CFileLogger> file)
{
    std::lock_guard<std::mutex> lock(m_logLock);
    m_logFile = std::move(file);
}

std::shared_ptr<CFileLogger> CQelObjectCountSynchronizer::GetLogFile() const
{
    std::lock_guard<std::mutex> lock(m_logLock);
    return m_logFile;
}

void CQelObjectCountSynchronizer::AddDataStore(int32_t serverNumber, IDataStore* store)
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    m_stores[serverNumber] = store;
}

void CQelObjectCountSynchronizer::SetClocks(Clock local, Clock utc)
{
    m_localClock = std::move(local);
    m_utcClock = std::move(utc);
}

void CQelObjectCountSynchronizer::SetClassCount(const QelCountKey& key, int32_t lineNumber, int32_t qelDeviceID,
                                                int32_t lineCrossID, int32_t classID, int32_t forward,
                                                int32_t backward)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_countLock);
        std::shared_ptr<CTBLQelObjectCount>& record = m_counts[key][lineNumber];
        if (!record) {
            record = std::make_shared<CTBLQelObjectCount>();
            record->SetQelDeviceID(qelDeviceID);
            record->SetQelLineCrossID(lineCrossID);
            record->SetQelLineCrossNumber(lineNumber);
        }
        record->SetClassCount(classID, forward, backward);
    }
    MarkDirty(key);
}

bool CQelObjectCountSynchronizer::DoJob()
{
    SleepUnlessStopped(std::chrono::milliseconds(1000));
    if (KeepRunning()) {
        Tick();
    }
    return true;
}

void CQelObjectCountSynchronizer::Tick()
{
    if (m_counting) {
        std::map<QelCountKey, int> dirty;
        {
            std::lock_guard<std::mutex> lock(m_dirtyLock);
            dirty.swap(m_dirty);
        }
        if (!dirty.empty()) {
            SaveObjectCount(dirty);
        }
        if (m_saveAll.exchange(false)) {
            SaveObjectCount();
        }
        AutoResetCounting();
    }
    if (m_logging) {
        const SystemTime now = m_utcClock ? m_utcClock() : GetUtcSystemTime();
        if (m_lastDump.wYear == 0) {
            m_lastDump = now;
        }
        if (!SameHour(now, m_lastDump)) {
            LogObjectCount();
            m_lastDump = now;
        }
    }
}

bool CQelObjectCountSynchronizer::OnThreadEnd()
{
    if (m_counting) {
        SaveObjectCount();
    }
    std::lock_guard<std::mutex> lock(m_storeLock);
    m_adapters.clear();
    return true;
}

IDataAdapter* CQelObjectCountSynchronizer::AdapterOf(int32_t serverNumber)
{
    std::unique_lock<std::mutex> lock(m_storeLock);
    const auto store = m_stores.find(serverNumber);
    if (store == m_stores.end() || !store->second) {
        return nullptr;
    }
    if (const auto open = m_adapters.find(serverNumber); open != m_adapters.end()) {
        return open->second.get();
    }
    const EntityMap rows = store->second->GetEntityList("TBL_QelDatabase");
    lock.unlock();
    const auto row = rows.empty() ? nullptr : std::dynamic_pointer_cast<CTBLQelDatabase>(rows.begin()->second);
    if (!row) {
        return nullptr;
    }
    DataAdapterPtr adapter = CreateDataAdapter("");
    if (!adapter || !adapter->Open(row->GetAddress(), row->GetPort(), row->GetDBName(), row->GetLoginID(),
                                   row->GetPlainPassword())) {
        ReleaseDataAdapter(adapter);
        WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::SaveObjectCount"),
                 "ERROR raised when connect to QEL database [%s:%d].\r\n", row->GetAddress().c_str(), row->GetPort());
        return nullptr;
    }
    lock.lock();
    DataAdapterPtr& slot = m_adapters[serverNumber];
    slot = std::move(adapter);
    return slot.get();
}

void CQelObjectCountSynchronizer::ReleaseAdapter(int32_t serverNumber)
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    if (auto open = m_adapters.find(serverNumber); open != m_adapters.end()) {
        ReleaseDataAdapter(open->second);
        m_adapters.erase(open);
    }
}

bool CQelObjectCountSynchronizer::SaveRecord(IDataAdapter& adapter, const QelCountKey& key, int32_t lineNumber,
                                             const std::shared_ptr<CTBLQelObjectCount>& record,
                                             const std::string& timeText)
{
    CTBLQelObjectCount copy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_countLock);
        copy = *record;
    }
    copy.SetDateTimeUpdated(timeText);
    copy.MakeCountTexts();
    // The texts are quoted by the database's own rules, though today they hold digits, '|' and ',' only.
    char values[512];
    std::snprintf(values, sizeof values, "QelDeviceID=%d, QelLineCrossID=%d, QelLineCrossNumber=%d, ",
                  copy.GetQelDeviceID(), copy.GetQelLineCrossID(), copy.GetQelLineCrossNumber());
    if (copy.GetQelObjectCountID() > 0) {
        const std::string statement =
            std::string("UPDATE ") + kCountTable + " SET " + values +
            "DateTimeUpdated=" + adapter.QuoteLiteral(copy.GetDateTimeUpdated()) +
            ", TotalForwardCount=" + std::to_string(copy.GetTotalForwardCount()) +
            ", TotalBackwardCount=" + std::to_string(copy.GetTotalBackwardCount()) +
            ", ForwardObjectCountPerClass=" + adapter.QuoteLiteral(copy.GetForwardObjectCountPerClass()) +
            ", BackwardObjectCountPerClass=" + adapter.QuoteLiteral(copy.GetBackwardObjectCountPerClass()) +
            " WHERE QelObjectCountID=" + std::to_string(copy.GetQelObjectCountID());
        if (!adapter.Execute(statement)) {
            WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::SaveObjectCount"),
                     "ERROR - UpdateEntity() for Object Counting failed.\r\n");
            return false;
        }
        return true;
    }
    const std::string statement =
        std::string("INSERT INTO ") + kCountTable +
        " (`QelDeviceID`, `QelLineCrossID`, `QelLineCrossNumber`, `DateTimeUpdated`, `TotalForwardCount`, "
        "`TotalBackwardCount`, `ForwardObjectCountPerClass`, `BackwardObjectCountPerClass`) VALUES(" +
        std::to_string(copy.GetQelDeviceID()) + ", " + std::to_string(copy.GetQelLineCrossID()) + ", " +
        std::to_string(copy.GetQelLineCrossNumber()) + ", " + adapter.QuoteLiteral(copy.GetDateTimeUpdated()) +
        ", " + std::to_string(copy.GetTotalForwardCount()) + ", " + std::to_string(copy.GetTotalBackwardCount()) +
        ", " + adapter.QuoteLiteral(copy.GetForwardObjectCountPerClass()) + ", " +
        adapter.QuoteLiteral(copy.GetBackwardObjectCountPerClass()) + ")";
    if (!adapter.Execute(statement)) {
        WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::SaveObjectCount"),
                 "ERROR - AddEntity() for Object Counting failed.\r\n");
        return false;
    }
    const int64_t id = adapter.GetLastInsertID();
    std::lock_guard<std::recursive_mutex> lock(m_countLock);
    const auto line = m_counts.find(key);
    if (line != m_counts.end()) {
        if (auto live = line->second.find(lineNumber); live != line->second.end()) {
            live->second->SetQelObjectCountID(static_cast<int32_t>(id));
        }
    }
    return true;
}

int CQelObjectCountSynchronizer::SaveObjectCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_countLock);
    if (m_counts.empty()) {
        return 1;
    }
    const SystemTime now = m_utcClock ? m_utcClock() : GetUtcSystemTime();
    const std::string timeText = FormatSystemTimeText(now, false);
    const QelCountTable copy = m_counts;
    for (const auto& [key, lines] : copy) {
        IDataAdapter* adapter = AdapterOf(key.server);
        if (!adapter) {
            continue;
        }
        for (const auto& [number, record] : lines) {
            if (!SaveRecord(*adapter, key, number, record, timeText)) {
                MarkDirty(key);  // a failed write is tried again at the next tick
                if (record->GetQelObjectCountID() <= 0) {
                    // The connection may be broken: connect again at the next save, and stop writing this
                    // key through the released adapter.
                    ReleaseAdapter(key.server);
                    break;
                }
            }
        }
    }
    return 1;
}

int CQelObjectCountSynchronizer::SaveObjectCount(const std::map<QelCountKey, int>& keys)
{
    std::lock_guard<std::recursive_mutex> lock(m_countLock);
    if (m_counts.empty()) {
        return 1;
    }
    const SystemTime now = m_utcClock ? m_utcClock() : GetUtcSystemTime();
    const std::string timeText = FormatSystemTimeText(now, false);
    for (const auto& [key, flag] : keys) {
        const auto found = m_counts.find(key);
        if (found == m_counts.end()) {
            continue;
        }
        const QelLineCounts lines = found->second;
        for (const auto& [number, record] : lines) {
            IDataAdapter* adapter = AdapterOf(key.server);
            if (!adapter || !SaveRecord(*adapter, key, number, record, timeText)) {
                MarkDirty(key);  // not lost: written again at the next tick
            }
        }
    }
    return 1;
}

void CQelObjectCountSynchronizer::AutoResetCounting()
{
    if (!m_counting) {
        return;
    }
    const SystemTime now = m_localClock ? m_localClock() : GetLocalSystemTime();
    if (SameHour(now, m_lastResetCheck)) {
        return;
    }
    if (m_lastResetCheck.wYear != 0 && !m_resetCheckRequest) {
        return;
    }
    m_lastResetCheck = now;
    m_resetCheckRequest = false;

    std::map<int32_t, IDataStore*> stores;
    {
        std::lock_guard<std::mutex> lock(m_storeLock);
        stores = m_stores;
    }
    for (const auto& [number, store] : stores) {
        // The lines are read and written through a store of the check's own on the same database, so that
        // their resets go in one transaction.
        auto* service = store != nullptr ? dynamic_cast<CDBDataStore*>(store->GetDataService()) : nullptr;
        const DBConnectionPtr connection = service != nullptr ? service->GetConnection(0) : nullptr;
        if (!connection) {
            continue;
        }
        CDBDataStore source(connection->GetDBKind());
        source.Open(connection->GetAddress(), connection->GetPort(), connection->GetDatabaseName(),
                    connection->GetLoginID(), connection->GetPassword());
        CClientDataStore own;
        own.SetStoreID(store->GetStoreID());
        own.SetLabel(store->GetLabel());
        own.SetDataService(&source);
        const int32_t server = store->GetStoreID() % 100;
        int32_t transaction = 0;
        bool commit = true;
        for (const auto& [deviceKey, entity] : own.GetEntityList("TBL_QelDevice")) {
            const auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
            if (!device) {
                continue;
            }
            const QelCountKey key{server, device->GetQelID(), device->GetChannelNo()};
            std::vector<int32_t> resetLines;
            for (const auto& [lineKey, line] : device->GetCountingLineCrosses()) {
                SystemTime last{};
                if (!line->GetDateTimeResetExLocal(last)) {
                    WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::AutoResetCounting"),
                             "ERROR - CTBLQelLineCross::GetDateTimeResetExLocal() failed.. DateTimeReset = %s\r\n",
                             line->GetDateTimeReset().c_str());
                    continue;
                }
                if (!IsResetDue(line->GetAutoCountingResetMode(), last, now)) {
                    continue;
                }
                if (transaction == 0 && (transaction = own.BeginTransaction()) == 0) {
                    WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::AutoResetCounting"),
                             "ERROR - BeginTransaction() failed..\r\n");
                    continue;
                }
                CTBLQelLineCross changed(*line);
                changed.SetDateTimeResetEx(m_utcClock ? m_utcClock() : GetUtcSystemTime());
                if (!own.UpdateEntity(changed, transaction)) {
                    WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::AutoResetCounting"),
                             "ERROR - UpdateEntity() for (QelDeviceID = %d, LineCrossID=%d, Number=%d) failed..\r\n",
                             device->GetKey(), lineKey, line->GetNumber());
                    commit = false;
                    continue;
                }
                resetLines.push_back(line->GetNumber());
                ResetLineCount(key, line->GetNumber());
            }
            if (transaction != 0 && !resetLines.empty() && m_lineResetSender &&
                !m_lineResetSender(own, device->GetQelID(), device->GetChannelNo(), resetLines)) {
                WriteLog(ZEM_LOG_SITE("CQelObjectCountSynchronizer::AutoResetCounting"),
                         "CQelDataInterface::SetLineCrossReset() for vc=%s", key.Text().c_str());
            }
        }
        if (transaction != 0) {
            if (commit) {
                own.CommitTransaction(transaction);
            } else {
                own.RollbackTransaction(transaction);
            }
        }
        own.SetDataService(nullptr);
        source.Close();
    }
}

void CQelObjectCountSynchronizer::ResetLineCount(QelCountKey key, int32_t lineNumber)
{
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_countLock);
        for (auto& [candidate, lines] : m_counts) {
            if (candidate.server % 100 == key.server % 100 && candidate.qelID == key.qelID &&
                candidate.channel == key.channel) {
                key.server = candidate.server;
                if (auto record = lines.find(lineNumber); record != lines.end()) {
                    record->second->ResetCounts();
                    found = true;
                }
                break;
            }
        }
    }
    if (found) {
        MarkDirty(key);
    }
}

void CQelObjectCountSynchronizer::MarkDirty(const QelCountKey& key)
{
    std::lock_guard<std::mutex> lock(m_dirtyLock);
    m_dirty[key] = 1;
}

std::shared_ptr<CTBLQelDevice> CQelObjectCountSynchronizer::FindQelDevice(const QelCountKey& key)
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    const auto store = m_stores.find(key.server);
    if (store == m_stores.end() || !store->second) {
        return nullptr;
    }
    const auto server = std::dynamic_pointer_cast<CTBLQel>(store->second->GetEntity("TBL_Qel", key.qelID));
    return server ? server->FindQelDeviceByChannel(key.channel) : nullptr;
}

void CQelObjectCountSynchronizer::CopyCounts(QelCountTable& out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_countLock);
    out = m_counts;
}

std::string CQelObjectCountSynchronizer::Label(const CTBLQelObjectCount& record, const QelCountKey& key)
{
    const std::shared_ptr<CTBLQelDevice> device = FindQelDevice(key);
    const std::shared_ptr<CTBLCamera> camera = device ? device->GetCamera() : nullptr;
    char label[320];
    if (camera) {
        std::snprintf(label, sizeof label, "%s[%d, %d]", camera->GetName().c_str(), camera->GetNo(),
                      record.GetQelDeviceID());
    } else {
        std::snprintf(label, sizeof label, "QelDeviceID = %d", record.GetQelDeviceID());
    }
    return label;
}

void CQelObjectCountSynchronizer::LogObjectCount()
{
    const std::shared_ptr<CFileLogger> file = GetLogFile();
    QelCountTable copy;
    CopyCounts(copy);
    if (copy.empty() || !file) {
        return;
    }
    file->WriteInfo("**** LogObjectCount ****\n");
    for (const auto& [key, lines] : copy) {
        for (const auto& [number, record] : lines) {
            CTBLQelObjectCount snapshot;
            {
                std::lock_guard<std::recursive_mutex> lock(m_countLock);
                snapshot = *record;
            }
            file->WriteInfo("LogObjectCount - \"%s\", Line Number =%d, FC=%d, BC=%d\n", Label(snapshot, key).c_str(),
                            snapshot.GetQelLineCrossNumber(), snapshot.GetTotalForwardCount(),
                            snapshot.GetTotalBackwardCount());
        }
    }
    file->WriteInfo("************************\n");
}

SystemTime CQelObjectCountSynchronizer::LocalNow() const
{
    return m_localClock ? m_localClock() : GetLocalSystemTime();
}

CQelObjectCountSynchronizer::CAllCountChecker& CQelObjectCountSynchronizer::AddChecker(int32_t serverNumber,
                                                                                      const META_CLIENT_PARM& server)
{
    auto& slot = m_checkers[serverNumber];
    slot.reset();  // an earlier checker of the number stops first
    slot = std::make_unique<CAllCountChecker>(*this, serverNumber, server);
    return *slot;
}

// ---- The all-count checker

namespace {

constexpr int kCheckerConnectTimeoutMs = 2000;
constexpr int kCheckerDigestTimeoutS = 3;
constexpr int64_t kCheckerMaxPartBytes = 16 * 1024 * 1024;
constexpr int32_t kReportedDifference = 9;

}  // namespace

CQelObjectCountSynchronizer::CAllCountChecker::CAllCountChecker(CQelObjectCountSynchronizer& owner,
                                                                int32_t serverNumber, META_CLIENT_PARM server)
    : m_owner(owner), m_nServerNumber(serverNumber), m_server(std::move(server))
{
}

CQelObjectCountSynchronizer::CAllCountChecker::~CAllCountChecker()
{
    StopAndJoin();
    Close();
}

bool CQelObjectCountSynchronizer::CAllCountChecker::Run()
{
    m_lastCheck = m_owner.LocalNow();
    return Start(FormatText("CQelMetaClient-%d", m_server.nServerID), kPriorityNormal);
}

bool CQelObjectCountSynchronizer::CAllCountChecker::DoJob()
{
    if (!m_owner.GetLogFile()) {
        return false;  // what it finds goes to the owner's log: without one it ends
    }
    const SystemTime now = m_owner.LocalNow();
    const bool sameSlot = now.wYear == m_lastCheck.wYear && now.wMonth == m_lastCheck.wMonth &&
                          now.wDay == m_lastCheck.wDay && now.wHour == m_lastCheck.wHour &&
                          now.wMinute / 10 == m_lastCheck.wMinute / 10;
    if (!sameSlot) {
        m_lastCheck = now;
        Check();
    }
    SleepUnlessStopped(std::chrono::milliseconds(1000));
    return true;
}

bool CQelObjectCountSynchronizer::CAllCountChecker::OnThreadEnd()
{
    Close();
    if (std::shared_ptr<CFileLogger> file = m_owner.GetLogFile()) {
        file->WriteInfo("Meta Client has disconnected from a server %s:%d\n", m_server.strAddress.c_str(),
                        m_server.nPort);
    }
    return true;
}

void CQelObjectCountSynchronizer::CAllCountChecker::Close()
{
    m_http.Close();
}

bool CQelObjectCountSynchronizer::CAllCountChecker::ConnectToClient()
{
    CSecureSock& conn = m_http.GetConnection();
    if (conn.IsOpen()) {
        return true;
    }
    conn.SetSecure(m_server.nSecure != 0);
    if (!conn.Connect(m_server.strAddress, m_server.nPort, kCheckerConnectTimeoutMs)) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ConnectToClient"), 1, "ERROR - [%s] QEL connection failed..\r\n",
                      Label().c_str());
        return false;
    }
    CUrlFormatter form;
    form.SetQueryParameter("thumbnail", "0");
    form.SetQueryParameter("linecross", "1");
    form.SetQueryParameter("linecross_group", "1");
    CHttpServerInfo target(m_server.strAddress, m_server.nPort, m_server.strLoginID, m_server.strPassword,
                           GetHttpAuthMode(m_server.nAuthType), m_server.nSecure != 0 ? 1 : 0);
    if (!target.SendPostRequest(conn, "/stream/meta.cgi", form.GetQuery(), kCheckerDigestTimeoutS)) {
        Close();
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ConnectToClient"), 1,
                      "ERROR - [%s] Error raised when request meta.cgi\r\n", Label().c_str());
        return false;
    }
    return true;
}

bool CQelObjectCountSynchronizer::CAllCountChecker::ReceiveMeta(int64_t& length)
{
    length = 0;
    std::string head;
    // A check asked for outside the thread (no thread runs) is not stopped.
    const sock::StopTest stop = [this] { return IsRunning() && IsStopRequested(); };
    if (m_http.RecvHeaderCancellable(head, length, 3, stop) <= 0) {
        length = 0;
        return true;
    }
    CStrList lines;
    if (lines.Split(head, "\r\n") == 0) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ReceiveMeta"), 1, "ERROR - [%s] Invalid http header - 1. (%s)\r\n",
                      Label().c_str(), head.c_str());
        return false;
    }
    int status = 0;
    const int32_t judged = QelTovarinAdapter::JudgeStatusHead(head, status);
    if (judged != kQelNoError) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ReceiveMeta"), 1, "ERROR - [%s] Invalid http header - %d. (%s)\r\n",
                      Label().c_str(), judged == kQelErrorNotBoundary ? 3 : 2, head.c_str());
        return false;
    }
    if (length > 0 && (length > kCheckerMaxPartBytes || !m_http.RecvBodyCancellable(m_buffer, length, stop))) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ReceiveMeta"), 1,
                      "ERROR - [%s] Error raised when receive response message\r\n", Label().c_str());
        return false;
    }
    if (length <= 0) {
        m_buffer.clear();
    }
    if (status != 200) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::ReceiveMeta"), 1,
                      "ERROR - [%s] Error raised when request message to qel (%d)\r\n", Label().c_str(), status);
        return false;
    }
    return true;
}

bool CQelObjectCountSynchronizer::CAllCountChecker::GetAllObjectCount(std::map<QelCountKey, VARLineCountMap>& counts)
{
    VARAllCountMap all;
    if (!CVARSerializer::DeserializeAllCount(m_buffer.c_str(), all)) {
        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::GetAllObjectCount"), 1,
                      "ERROR - [%s] Error raised when json deserialize the all object count meta stream\r\n",
                      Label().c_str());
        if (std::shared_ptr<CFileLogger> file = m_owner.GetLogFile()) {
            file->WriteError("[%s] Error raised when json deserialize the all object count meta = %s\n",
                             Label().c_str(), m_buffer.c_str());
        }
        return false;
    }
    for (auto& [channel, lines] : all) {
        counts[QelCountKey{m_nServerNumber, m_server.nServerID, channel}] = std::move(lines);
    }
    return true;
}

std::vector<CQelObjectCountSynchronizer::CountDifference> CQelObjectCountSynchronizer::CAllCountChecker::Check()
{
    std::vector<CountDifference> differences;
    int64_t length = 0;
    if (!ConnectToClient()) {
        Close();
        return differences;
    }
    if (!ReceiveMeta(length) || !ReceiveMeta(length)) {
        Close();
        return differences;
    }
    const std::string label = Label();
    const std::shared_ptr<CFileLogger> file = m_owner.GetLogFile();
    if (file) {
        file->WriteInfo("AllCountChecker[%s] Started.\n", label.c_str());
    }
    std::map<QelCountKey, VARLineCountMap> serverCounts;
    if (length > 0 && CVARSerializer::GetMessageType(m_buffer.c_str()) == CVARSerializer::kTypeAllCount &&
        GetAllObjectCount(serverCounts)) {
        QelCountTable serverRecords;
        for (const auto& [key, lines] : serverCounts) {
            const std::shared_ptr<CTBLQelDevice> device = m_owner.FindQelDevice(key);
            if (!device) {
                WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::DoJob"), 1,
                              "ERROR - Can't find CTBLQelDevice with key[%d|%d|%d]\r\n", key.server, key.qelID,
                              key.channel);
                continue;
            }
            for (const auto& [number, classes] : lines) {
                auto& record = serverRecords[key][number];
                if (!record) {
                    const auto line = device->FindLineCrossByNumber(number);
                    if (!line) {
                        WriteLogLevel(ZEM_LOG_SITE("CAllCountChecker::DoJob"), 1,
                                      "ERROR - Can't find CTBLQelLineCross with LineCrossNumber = %d\r\n", number);
                        serverRecords[key].erase(number);
                        continue;
                    }
                    record = std::make_shared<CTBLQelObjectCount>();
                    record->SetQelDeviceID(device->GetKey());
                    record->SetQelLineCrossID(line->GetKey());
                    record->SetQelLineCrossNumber(number);
                }
                for (const auto& [classID, count] : classes) {
                    record->SetClassCount(classID, count.m_nForward, count.m_nBackward);
                }
            }
        }
        QelCountTable client;
        m_owner.CopyCounts(client);
        for (const auto& [key, lines] : serverRecords) {
            const auto clientLines = client.find(key);
            if (clientLines == client.end()) {
                continue;
            }
            for (const auto& [number, record] : lines) {
                const auto clientRecord = clientLines->second.find(number);
                if (clientRecord == clientLines->second.end()) {
                    continue;
                }
                CountDifference d;
                d.key = key;
                d.lineNumber = number;
                clientRecord->second->GetTotalCounts(d.clientForward, d.clientBackward);
                record->GetTotalCounts(d.serverForward, d.serverBackward);
                const int32_t forward = std::abs(d.serverForward - d.clientForward);
                const int32_t backward = std::abs(d.serverBackward - d.clientBackward);
                if (forward > kReportedDifference || backward > kReportedDifference) {
                    if (file) {
                        file->WriteError(
                            "AllCountChecker - \"%s\", Line Number =%d, FC=(%d, %d, diff=%d), BC=(%d, %d, diff=%d)\n",
                            m_owner.Label(*record, key).c_str(), number, d.clientForward, d.serverForward, forward,
                            d.clientBackward, d.serverBackward, backward);
                    }
                    differences.push_back(d);
                }
            }
        }
    }
    if (file) {
        file->WriteInfo("AllCountChecker[%s] Ended.\n", label.c_str());
    }
    Close();
    return differences;
}
