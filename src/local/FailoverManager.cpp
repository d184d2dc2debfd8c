#include "local/FailoverManager.h"

#include "core/Log.h"
#include "data/DBDataStore.h"
#include "tables/TableEntity.h"
#include "tables/client/ClientDataStore.h"
#include "tables/servers/TBLFailoverHistory.h"

#include <algorithm>
#include <memory>

CFailoverManager::CFailoverManager() : m_clock(&GetCurrentUnixTime)
{
}

CFailoverManager::~CFailoverManager()
{
    Stop();
}

void CFailoverManager::SetDatabase(const CLocalDatabase& entry)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_database = entry;
}

void CFailoverManager::SetCallback(NotifyCallback callback, void* user)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_callback = callback;
    m_callbackUser = user;
}

void CFailoverManager::SetClock(std::function<int64_t()> now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_clock = now ? std::move(now) : std::function<int64_t()>(&GetCurrentUnixTime);
}

bool CFailoverManager::Start()
{
    if (m_pool.IsRunning()) {
        return true;
    }
    if (m_pool.Create("FailoverManager", 1) == 0) {
        return false;
    }
    return m_pool.AddJob(&CFailoverManager::CheckJob, this, nullptr, 0) != 0;
}

void CFailoverManager::Stop()
{
    m_pool.Destroy(true);
}

void CFailoverManager::CheckJob(void* context, void* argument)
{
    auto* manager = static_cast<CFailoverManager*>(context);
    manager->OnCheckDataValidation();
    if (manager->m_pool.IsRunning()) {
        manager->m_pool.AddJob(&CFailoverManager::CheckJob, manager, argument, kCheckIntervalMs);
    }
}

void CFailoverManager::OnCheckDataValidation()
{
    WriteLogLevel(ZEM_LOG_SITE("CFailoverManager::OnCheckDataValidation"), 1,
                  "INFO - Check data validation started.\r\n");
    std::unique_ptr<CLocalDatabase> entry;
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        entry = std::make_unique<CLocalDatabase>(m_database);
        clock = m_clock;
    }
    CDBDataStore service(entry->GetDBKind());
    if (!service.Open(entry->GetAddress(), entry->GetPort(), entry->GetDatabaseName(), entry->GetLoginID(),
                      entry->GetPlainPassword()) ||
        !service.IsOpen(0)) {
        service.GetConnectionManager().CloseConnection(0);
        WriteLogLevel(ZEM_LOG_SITE("CFailoverManager::OnCheckDataValidation"), 1,
                      "ERROR - Error raised when connect to database.\r\n");
        return;
    }
    std::vector<int32_t> xunKeys;
    {
        CClientDataStore store;
        store.SetDataService(&service);
        const int64_t now = clock();
        // A copy: the deletes below leave the walk alone.
        const EntityMap histories = store.GetEntityList(CTBLFailoverHistory::TableName());
        for (const auto& [key, row] : histories) {
            auto history = std::dynamic_pointer_cast<CTBLFailoverHistory>(row);
            if (!history) {
                continue;
            }
            const int64_t added = history->GetAddedTime();
            if (added > now || now - added < kGraceSeconds || history->GetFailover()) {
                continue;
            }
            WriteLogLevel(ZEM_LOG_SITE("CFailoverManager::OnCheckDataValidation"), 1,
                          "INFO - The history item for failover is invalid.(%d)\r\n", key);
            // Its connection rows go with it (the table's relation). A history the database kept is not reported.
            if (!store.DeleteEntityEx(*history, false, kNoTransaction)) {
                continue;
            }
            const int32_t xunKey = history->GetTargetXunID();
            if (std::find(xunKeys.begin(), xunKeys.end(), xunKey) == xunKeys.end()) {
                xunKeys.push_back(xunKey);
            }
        }
    }
    service.GetConnectionManager().CloseConnection(0);
    if (!xunKeys.empty()) {
        Notify(xunKeys);
    }
}

void CFailoverManager::Notify(const std::vector<int32_t>& xunKeys)
{
    NotifyCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        callback = m_callback;
        user = m_callbackUser;
    }
    if (callback != nullptr && m_holdCounter.load() <= 0) {
        callback(kCodeHistoriesRemoved, xunKeys, 0, user);
    }
}
