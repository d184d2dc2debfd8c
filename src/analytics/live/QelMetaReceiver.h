#pragma once
// The owner of the metadata stream clients: one client per analytics server, two queues the clients' parser
// pools fill (records, line-cross counts), and a thread that hands them one at a time to two callbacks,
// counts first. And the recorder: a thread that batches records for a pool of workers that write them.

#include "analytics/live/QelMetaClient.h"
#include "core/Queue.h"

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

class CFileLogger;

class CQelMetaReceiver : public CThread, public IQelMetaSink {
public:
    // A callback may take what it is given (move it out) and then answers non-zero; whatever is left in the
    // pointer afterwards is destroyed.
    using RecordCallback = std::function<int(std::unique_ptr<CVAR>& record)>;
    using CountCallback = std::function<int(std::unique_ptr<META_COUNT_MAP>& counts)>;
    // Adjusts a client before it runs (thumbnail, channel list, keep-alive, file logger).
    using ClientSetup = std::function<void(CQelMetaClientBase& client)>;

    static constexpr uint32_t kDefaultQueueLimit = 10000;

    CQelMetaReceiver();
    ~CQelMetaReceiver() override;

    void SetRecordCallback(RecordCallback callback) { m_recordCallback = std::move(callback); }
    void SetCountCallback(CountCallback callback) { m_countCallback = std::move(callback); }
    void SetFileLogger(std::shared_ptr<CFileLogger> logger) { m_fileLogger = std::move(logger); }

    // Keeps the entry and starts a client of its kind, keyed by the entry's server ID. False for an unknown
    // kind, a server ID already served, or a client that does not start.
    bool AddServer(META_CLIENT_PARM entry, const ClientSetup& setup = nullptr);
    // Starts the receiver's own thread.
    bool Run();
    // Stops every client and the thread and empties both queues; nothing without entries.
    bool Close();

    // IQelMetaSink: from the clients' parser pools.
    bool PutRecord(std::unique_ptr<CVAR> record) override;
    bool PutCounts(std::unique_ptr<META_COUNT_MAP> counts) override;

protected:
    bool DoJob() override;

private:
    std::mutex m_lock;  // entries and clients
    CQueue m_records;
    std::vector<META_CLIENT_PARM> m_entries;
    std::map<int32_t, std::shared_ptr<CQelMetaClientBase>> m_clients;
    RecordCallback m_recordCallback;
    std::mutex m_countLock;
    CQueue m_counts;
    CountCallback m_countCallback;
    std::shared_ptr<CFileLogger> m_fileLogger;
};

// One batch of records for a worker, written under a recorder ID (0: none).
struct META_RECORDER_PARM {
    int32_t nMetaRecorderID = 0;
    std::vector<std::unique_ptr<CVAR>> vVAR;
};

// Writes one batch through the database adapter of its recorder ID.
class IQelMetaRecordWriter {
public:
    virtual ~IQelMetaRecordWriter() = default;
    virtual void Write(META_RECORDER_PARM& batch) = 0;
};

class CQelMetaRecorder : public CThread {
public:
    // `writer` may be absent: the records of each batch are then only destroyed.
    CQelMetaRecorder(std::shared_ptr<IQelMetaRecordWriter> writer, std::vector<int32_t> recorderIDs, int workers);
    ~CQelMetaRecorder() override;

    void SetFileLogger(std::shared_ptr<CFileLogger> logger) { m_fileLogger = std::move(logger); }
    // The pause that ends each pass (1 s); tests shorten it.
    void SetPassPause(std::chrono::milliseconds pause) { m_passPause = pause; }

    bool Run();
    bool Close();
    // From any thread; false when the queue refuses the record.
    bool PutRecord(std::unique_ptr<CVAR> record);

    // Under the ID list's lock: the first free ID (0 when none) / back to the front.
    int32_t TakeRecorderID();
    void ReturnRecorderID(int32_t id);
    bool IsBusyState() const { return m_busy.load(); }
    int GetWorkerCount() const { return m_pool.GetWorkerCount(); }

    // The load rule: enter above n*3/4 busy workers, leave below n/2.
    static bool NextBusyState(bool busyNow, int busyWorkers, int workers);

protected:
    bool DoJob() override;

private:
    static void WorkerJob(void* context, void* argument);
    void DropBatch(std::unique_ptr<META_RECORDER_PARM> batch);
    void FileLine(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    std::mutex m_runningGuard;
    bool m_running = false;
    CQueue m_records;
    std::shared_ptr<IQelMetaRecordWriter> m_writer;
    std::mutex m_idLock;
    std::list<int32_t> m_freeIDs;
    CSimpleThreadPool m_pool;
    int m_workers;
    std::atomic<bool> m_busy{false};
    std::shared_ptr<CFileLogger> m_fileLogger;
    std::chrono::milliseconds m_passPause{1000};
};
