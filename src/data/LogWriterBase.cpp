#include "data/LogWriterBase.h"

#include "core/Log.h"
#include "data/DataService.h"
#include "entity/DBEntity.h"

#include <chrono>

CLogWriterBase::CLogWriterBase(std::string name) : m_name(std::move(name))
{
}

CLogWriterBase::~CLogWriterBase()
{
    // The derived writer has stopped already (it writes the rows); here the pool only goes.
    m_pool.Destroy(false);
}

void CLogWriterBase::AddDataStore(IDataStore* store)
{
    if (store == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_stores[store->GetStoreID()] = store;
}

IDataStore* CLogWriterBase::FindStore(int32_t storeNumber) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_stores.find(storeNumber);
    return it == m_stores.end() ? nullptr : it->second;
}

std::map<int32_t, IDataStore*> CLogWriterBase::GetStores() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stores;
}

bool CLogWriterBase::IsStarted() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started;
}

size_t CLogWriterBase::GetQueuedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
}

int32_t CLogWriterBase::GetConnectionNumber(int32_t storeNumber) const
{
    std::lock_guard<std::mutex> hold(m_connectionLock);
    auto it = m_connections.find(storeNumber);
    return it == m_connections.end() ? 0 : it->second;
}

bool CLogWriterBase::Start()
{
    if (IsStarted()) {
        return true;
    }
    OnStarting();
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        m_connections.clear();
    }
    if (!m_pool.IsRunning() && m_pool.Create(m_name, 1) == 0) {
        WriteLogLevel(ZEM_LOG_SITE("CLogWriterBase::Start"), 1, "ERROR - Can't start the '%s' worker.\r\n",
                      m_name.c_str());
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_started = true;
    m_stepPending = false;
    if (!m_queue.empty()) {
        RequestStepLocked();
    }
    return true;
}

bool CLogWriterBase::Queue(std::vector<EntityPtr> rows)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_started) {
        return false;
    }
    for (EntityPtr& row : rows) {
        m_queue.push_back(std::move(row));
    }
    RequestStepLocked();
    return true;
}

void CLogWriterBase::RequestStepLocked()
{
    // One step takes the whole queue, so one pending step serves every row queued before it starts.
    if (m_stepPending) {
        return;
    }
    m_stepPending = m_pool.AddJob(&CLogWriterBase::WriteJob, this, nullptr, 0) != 0;
}

void CLogWriterBase::WriteJob(void* context, void* /*argument*/)
{
    static_cast<CLogWriterBase*>(context)->OnWriteCore();
}

void CLogWriterBase::OnWriteCore()
{
    std::vector<EntityPtr> rows;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        rows.swap(m_queue);
        m_stepPending = false;
        m_writing = true;
    }
    for (const EntityPtr& row : rows) {
        const int32_t storeNumber = row->GetStoreNumber();
        IDataStore* store = FindStore(storeNumber);
        if (store == nullptr) {
            WriteLogLevel(ZEM_LOG_SITE("CLogWriterBase::OnWriteCore"), 1,
                          "ERROR - A '%s' row names the data store %d, which is not registered.\r\n",
                          row->GetTableName().c_str(), storeNumber);
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(m_connectionLock);
            int32_t& connection = m_connections[storeNumber];
            if (connection == 0) {
                connection = store->GetConnectionID();
            }
        }
        WriteRow(*store, *row);
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_writing = false;
    }
    m_idle.notify_all();
}

bool CLogWriterBase::WaitIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_idle.wait_until(hold, deadline, [this] { return !m_writing && m_queue.empty(); });
}

void CLogWriterBase::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_started = false;  // nothing is queued from now on
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStopWaitSeconds);
    // The worker writes what it was asked to; a queue it cannot reach (no worker) is written below.
    bool stepAsked = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        stepAsked = m_stepPending || m_writing;
    }
    if (stepAsked) {
        WaitIdle(deadline);
    }
    m_pool.Destroy(true);
    bool writing = false;
    size_t left = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        writing = m_writing;
        left = m_queue.size();
    }
    if (left > 0 && !writing) {
        OnWriteCore();
    } else if (left > 0) {
        // A step still blocked in the database after every wait: its rows and these are given up.
        std::lock_guard<std::mutex> hold(m_lock);
        WriteLogLevel(ZEM_LOG_SITE("CLogWriterBase::Stop"), 1,
                      "ERROR - %zu rows of '%s' were not written: the database did not answer.\r\n", m_queue.size(),
                      m_name.c_str());
        m_queue.clear();
    }
    std::map<int32_t, int32_t> connections;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        connections.swap(m_connections);
    }
    for (const auto& [storeNumber, connection] : connections) {
        IDataStore* store = FindStore(storeNumber);
        if (store != nullptr && connection > 0) {
            store->Close(connection);
        }
    }
}
