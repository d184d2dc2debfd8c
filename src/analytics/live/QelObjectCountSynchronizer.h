#pragma once
// Keeps the line-crossing counts of the analytics devices in "TBL_QelObjectCount" of each analytics server's
// database: one count record per counting line in memory, changed records written once a second, the lines'
// automatic reset (daily, Mondays, monthly) applied and told to the server, and an hourly dump to the log.
//
// Locks: the count lock guards the count table and the counts in its records; the store lock guards the store
// and adapter tables and is taken inside the count lock, never the other way round; the dirty lock guards the
// dirty table alone.

#include "analytics/live/QelMetaClient.h"
#include "core/MessagePublisher.h"
#include "core/SystemTime.h"
#include "core/Thread.h"
#include "data/DataAdapter.h"
#include "net/MyHttp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFileLogger;
class CTBLQelDevice;
class CTBLQelObjectCount;
class IDataStore;

// A channel of an analytics server under the number the synchroniser keeps that server's store by.
struct QelCountKey {
    int32_t server = 0;
    int32_t qelID = 0;
    int32_t channel = 0;
    auto operator<=>(const QelCountKey&) const = default;
    std::string Text() const;  // "server|qelID|channel"
};

using QelLineCounts = std::map<int32_t, std::shared_ptr<CTBLQelObjectCount>>;  // by line number
using QelCountTable = std::map<QelCountKey, QelLineCounts>;

class CQelObjectCountSynchronizer : public CThread, public IMessagePublisher {
public:
    // One line whose totals differ between the server and this synchroniser by more than 9.
    struct CountDifference {
        QelCountKey key;
        int32_t lineNumber = 0;
        int32_t clientForward = 0, serverForward = 0;
        int32_t clientBackward = 0, serverBackward = 0;
    };

    // Once per ten-minute slot of the local clock, reads the server's all-count part from its metadata stream
    // (POST, head, first part, close) and logs the lines that differ; the counts here are not changed.
    class CAllCountChecker : public CThread {
    public:
        CAllCountChecker(CQelObjectCountSynchronizer& owner, int32_t serverNumber, META_CLIENT_PARM server);
        ~CAllCountChecker() override;
        // Starts the thread "CQelMetaClient-<QelID>"; the first check comes with the next ten-minute slot.
        bool Run();
        // One check now: the differences found (empty also when the check failed; logged).
        std::vector<CountDifference> Check();
        // "Tovarin <address>:<port>", "OGQ <address>:<port>".
        std::string Label() const { return m_server.GetServerText(); }

    protected:
        bool DoJob() override;
        bool OnThreadEnd() override;

    private:
        bool ConnectToClient();
        // One head and, with a Content-Length, its body; length 0 when no head came.
        bool ReceiveMeta(int64_t& length);
        bool GetAllObjectCount(std::map<QelCountKey, VARLineCountMap>& counts);
        void Close();

        CQelObjectCountSynchronizer& m_owner;
        int32_t m_nServerNumber;
        META_CLIENT_PARM m_server;
        CMyHttp m_http;
        std::string m_buffer;
        SystemTime m_lastCheck{};
    };

    // Tells the analytics server to reset its base counts of lines of a channel (the store is the reset
    // check's own, on the analytics server's configuration database).
    using LineResetSender = std::function<bool(IDataStore& store, int32_t qelID, int32_t channel,
                                               const std::vector<int32_t>& lineNumbers)>;
    using Clock = std::function<SystemTime()>;

    CQelObjectCountSynchronizer();
    // With logging on, writes "Stop logging." to the log file and closes it.
    ~CQelObjectCountSynchronizer() override;

    // The synchroniser's own daily log file (open), for the hourly dump and the checkers' lines; a checker
    // runs only while there is one.
    void SetLogFile(std::shared_ptr<CFileLogger> file);
    std::shared_ptr<CFileLogger> GetLogFile() const;

    // The configuration store of an analytics server (not owned; it must outlive the synchroniser).
    void AddDataStore(int32_t serverNumber, IDataStore* store);
    void SetCounting(bool on) { m_counting = on; }
    void SetLogging(bool on) { m_logging = on; }
    void RequestSaveAll() { m_saveAll = true; }
    void RequestResetCheck() { m_resetCheckRequest = true; }
    // Local and UTC clocks (tests fix them) and the reset message to the server (default: the analytics
    // server's own service).
    void SetClocks(Clock local, Clock utc);
    void SetLineResetSender(LineResetSender sender) { m_lineResetSender = std::move(sender); }

    // Counts enter here: the class's counts on a line of the key, the record made when the line is new.
    void SetClassCount(const QelCountKey& key, int32_t lineNumber, int32_t qelDeviceID, int32_t lineCrossID,
                       int32_t classID, int32_t forward, int32_t backward);

    // One tick without the wait: dirty save, requested full save, reset check, hourly dump.
    void Tick();
    int SaveObjectCount();
    int SaveObjectCount(const std::map<QelCountKey, int>& keys);
    void AutoResetCounting();
    void LogObjectCount();
    void MarkDirty(const QelCountKey& key);
    std::shared_ptr<CTBLQelDevice> FindQelDevice(const QelCountKey& key);
    void CopyCounts(QelCountTable& out) const;
    void ResetLineCount(QelCountKey key, int32_t lineNumber);
    // A checker for an analytics server (replacing one of the same number), started with Run; stopped and
    // released with the synchroniser.
    CAllCountChecker& AddChecker(int32_t serverNumber, const META_CLIENT_PARM& server);
    SystemTime LocalNow() const;

protected:
    bool DoJob() override;
    bool OnThreadEnd() override;

private:
    IDataAdapter* AdapterOf(int32_t serverNumber);
    void ReleaseAdapter(int32_t serverNumber);
    // Writes one record through the adapter; false when the statement failed.
    bool SaveRecord(IDataAdapter& adapter, const QelCountKey& key, int32_t lineNumber,
                    const std::shared_ptr<CTBLQelObjectCount>& record, const std::string& timeText);
    std::string Label(const CTBLQelObjectCount& record, const QelCountKey& key);

    std::atomic<bool> m_counting{false};
    std::atomic<bool> m_saveAll{false};
    std::atomic<bool> m_logging{false};
    std::atomic<bool> m_resetCheckRequest{false};
    SystemTime m_lastDump{};
    SystemTime m_lastResetCheck{};
    Clock m_localClock;
    Clock m_utcClock;
    LineResetSender m_lineResetSender;

    // Re-entered by a save that sets a record's ID while the whole save holds it.
    mutable std::recursive_mutex m_countLock;
    std::mutex m_storeLock;
    std::map<int32_t, IDataStore*> m_stores;
    std::map<int32_t, DataAdapterPtr> m_adapters;  // the synchroniser's thread only
    QelCountTable m_counts;
    std::mutex m_dirtyLock;
    std::map<QelCountKey, int> m_dirty;
    std::map<int32_t, std::unique_ptr<CAllCountChecker>> m_checkers;
    mutable std::mutex m_logLock;
    std::shared_ptr<CFileLogger> m_logFile;
};
