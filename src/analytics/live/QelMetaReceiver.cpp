// The metadata receiver and recorder threads.
#include "analytics/live/QelMetaReceiver.h"

#include "core/FileLogger.h"
#include "core/Log.h"

#include <cstdarg>

namespace {

void FreeRecord(void* item, void* /*user*/)
{
    std::unique_ptr<CVAR> owned(static_cast<CVAR*>(item));
}

void FreeCounts(void* item, void* /*user*/)
{
    std::unique_ptr<META_COUNT_MAP> owned(static_cast<META_COUNT_MAP*>(item));
}

// Puts an owned item into a queue; the queue owns it when it takes it.
template <class Item>
bool PutOwned(CQueue& queue, std::unique_ptr<Item> item)
{
    if (!item || !queue.Put(item.get())) {
        return false;
    }
    item.release();
    return true;
}

}  // namespace

// ---- The receiver

CQelMetaReceiver::CQelMetaReceiver()
{
    m_records.SetLimit(kDefaultQueueLimit);
    m_records.SetFreeCallback(FreeRecord, nullptr);
    m_counts.SetLimit(kDefaultQueueLimit);
    m_counts.SetFreeCallback(FreeCounts, nullptr);
}

CQelMetaReceiver::~CQelMetaReceiver()
{
    Close();
    // Without entries Close leaves the thread running; it must not outlive the queues.
    Stop();
    m_records.Put(nullptr);
    StopAndJoin();
    m_records.Close();
    std::lock_guard<std::mutex> lock(m_countLock);
    m_counts.Close();
}

bool CQelMetaReceiver::AddServer(META_CLIENT_PARM entry, const ClientSetup& setup)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int32_t key = entry.nServerID;
    if (m_clients.count(key) != 0) {
        return false;
    }
    std::shared_ptr<CQelMetaClientBase> client = CreateQelMetaClient(this, entry);
    if (!client) {
        WriteLogLevel(ZEM_LOG_SITE("CQelMetaReceiver::AddServer"), 1,
                      "ERROR - [%s] Unknown analytics server kind %d\r\n", entry.GetServerText().c_str(),
                      entry.nServerKind);
        return false;
    }
    if (m_fileLogger) {
        client->SetFileLogger(m_fileLogger);
    }
    if (setup) {
        setup(*client);
    }
    if (!client->Run()) {
        return false;
    }
    m_entries.push_back(std::move(entry));
    m_clients[key] = std::move(client);
    return true;
}

bool CQelMetaReceiver::Run()
{
    return Start("CQelMetaReceiver", kPriorityNormal);
}

bool CQelMetaReceiver::PutRecord(std::unique_ptr<CVAR> record)
{
    return PutOwned(m_records, std::move(record));
}

bool CQelMetaReceiver::PutCounts(std::unique_ptr<META_COUNT_MAP> counts)
{
    std::lock_guard<std::mutex> lock(m_countLock);
    if (!PutOwned(m_counts, std::move(counts))) {
        return false;
    }
    // The thread may be waiting for a record; an empty item wakes it for the counts.
    m_records.Put(nullptr);
    return true;
}

bool CQelMetaReceiver::DoJob()
{
    std::unique_ptr<META_COUNT_MAP> counts;
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        counts.reset(static_cast<META_COUNT_MAP*>(m_counts.Get(false, 0)));
    }
    if (counts) {
        if (m_countCallback) {
            m_countCallback(counts);
        }
        return true;
    }
    std::unique_ptr<CVAR> record(static_cast<CVAR*>(m_records.Get(true, 1000)));
    if (record && m_recordCallback) {
        m_recordCallback(record);
    }
    return true;
}

bool CQelMetaReceiver::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_entries.empty()) {
            return true;
        }
        // All first, so that they wind down together.
        for (auto& [key, client] : m_clients) {
            client->RequestStop();
        }
        for (auto& [key, client] : m_clients) {
            client->Shutdown();
        }
        m_clients.clear();
        m_entries.clear();
        Stop();
        m_records.Put(nullptr);
        if (!Wait(2)) {
            StopAndJoin();
        }
        m_records.Close();
    }
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        m_counts.Close();
    }
    if (m_fileLogger) {
        m_fileLogger->WriteInfo("Exit logging.\n");
    }
    return true;
}

// ---- The recorder

CQelMetaRecorder::CQelMetaRecorder(std::shared_ptr<IQelMetaRecordWriter> writer, std::vector<int32_t> recorderIDs,
                                   int workers)
    : m_writer(std::move(writer)), m_freeIDs(recorderIDs.begin(), recorderIDs.end()), m_workers(workers)
{
    m_records.SetFreeCallback(FreeRecord, nullptr);
}

CQelMetaRecorder::~CQelMetaRecorder()
{
    Close();
}

void CQelMetaRecorder::FileLine(int level, const char* format, ...)
{
    if (!m_fileLogger) {
        return;
    }
    va_list args;
    va_start(args, format);
    m_fileLogger->WriteV(level, format, args);
    va_end(args);
}

bool CQelMetaRecorder::Run()
{
    std::lock_guard<std::mutex> guard(m_runningGuard);
    if (m_running) {
        return true;
    }
    m_pool.Create("QEL_META_RECORDERS", m_workers);
    m_running = Start("CQelMetaRecorder", kPriorityNormal);
    return m_running;
}

bool CQelMetaRecorder::Close()
{
    std::lock_guard<std::mutex> guard(m_runningGuard);
    if (!m_running) {
        return true;
    }
    m_running = false;
    Stop();
    m_records.Put(nullptr);
    if (!Wait(3)) {
        StopAndJoin();
    }
    m_records.Close();
    m_pool.Destroy(false);
    FileLine(3, "Close logging.\n");
    return true;
}

bool CQelMetaRecorder::PutRecord(std::unique_ptr<CVAR> record)
{
    return PutOwned(m_records, std::move(record));
}

int32_t CQelMetaRecorder::TakeRecorderID()
{
    std::lock_guard<std::mutex> lock(m_idLock);
    if (m_freeIDs.empty()) {
        return 0;
    }
    const int32_t id = m_freeIDs.front();
    m_freeIDs.pop_front();
    return id;
}

void CQelMetaRecorder::ReturnRecorderID(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_idLock);
    m_freeIDs.push_front(id);
}

bool CQelMetaRecorder::NextBusyState(bool busyNow, int busyWorkers, int workers)
{
    return busyNow ? busyWorkers >= workers / 2 : busyWorkers > workers * 3 / 4;
}

void CQelMetaRecorder::DropBatch(std::unique_ptr<META_RECORDER_PARM> batch)
{
    if (batch->nMetaRecorderID != 0) {
        ReturnRecorderID(batch->nMetaRecorderID);
    }
}

void CQelMetaRecorder::WorkerJob(void* context, void* argument)
{
    auto* self = static_cast<CQelMetaRecorder*>(context);
    std::unique_ptr<META_RECORDER_PARM> batch(static_cast<META_RECORDER_PARM*>(argument));
    if (self->m_writer) {
        self->m_writer->Write(*batch);
    }
    self->ReturnRecorderID(batch->nMetaRecorderID);
}

bool CQelMetaRecorder::DoJob()
{
    const int workers = m_pool.GetWorkerCount();
    int busy = 0;
    for (int i = 0; i < workers; ++i) {
        busy += m_pool.IsWorkerBusy(i) ? 1 : 0;
    }
    const bool wasBusy = m_busy.load();
    const bool nowBusy = NextBusyState(wasBusy, busy, workers);
    if (wasBusy && !nowBusy) {
        m_busy = false;
        FileLine(3, "workers status changed to normal. sessions %d/%d\n", busy, workers / 2);
    } else if (!wasBusy && nowBusy) {
        // Only entering the busy state ends the pass; a pass already busy goes on to batch as usual.
        m_busy = true;
        FileLine(3, "workers status changed to busy. sessions %d/%d\n", busy, workers * 3 / 4);
        SleepUnlessStopped(m_passPause);
        return true;
    }
    // Empty items only wake the thread.
    while (m_records.GetCount() > 0 && m_records.Peek() == nullptr) {
        m_records.Get(false, 0);
    }
    if (m_records.GetCount() == 0) {
        SleepUnlessStopped(m_passPause);
        return true;
    }
    auto batch = std::make_unique<META_RECORDER_PARM>();
    batch->nMetaRecorderID = TakeRecorderID();
    if (batch->nMetaRecorderID != 0) {
        while (m_records.GetCount() > 0) {
            std::unique_ptr<CVAR> record(static_cast<CVAR*>(m_records.Get(false, 0)));
            if (record) {
                batch->vVAR.push_back(std::move(record));
            }
        }
    }
    if (batch->nMetaRecorderID == 0) {
        FileLine(1, "META_RECORDER_PARM.nMetaRecorderID is error.\n");
        DropBatch(std::move(batch));
    } else if (batch->vVAR.empty()) {
        FileLine(1, "META_RECORDER_PARM.vVAR.size() is error.\n");
        DropBatch(std::move(batch));
    } else {
        META_RECORDER_PARM* raw = batch.get();
        if (m_pool.AddJob(WorkerJob, this, raw, 0) != 0) {
            batch.release();
        } else {
            FileLine(1, "QueueUserWorkItem error returned.\n");
            DropBatch(std::move(batch));
        }
    }
    SleepUnlessStopped(m_passPause);
    return true;
}
