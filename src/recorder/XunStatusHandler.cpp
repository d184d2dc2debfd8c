#include "recorder/XunStatusHandler.h"

#include "core/Log.h"
#include "core/SimpleThreadPool.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "data/SystemSettingManager.h"
#include "net/HttpResult.h"
#include "net/SecureSock.h"
#include "recorder/XunDataAdapter.h"
#include "recorder/XunEventStream.h"
#include "recorder/XunStatusParser.h"
#include "recorder/XunStorageStatus.h"
#include "recorder/XunSysteminformation.h"
#include "tables/servers/TBLXUN.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>
#include <vector>

CXunStatusHandler::CXunStatusHandler() = default;

CXunStatusHandler::~CXunStatusHandler()
{
    Stop();
}

void CXunStatusHandler::RegisterDataStore(IDataStore* store)
{
    if (store == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> state(m_stateLock);
    m_stores[store->GetStoreID()] = store;
    m_settings.erase(store->GetStoreID());
}

void CXunStatusHandler::UnregisterDataStore(int32_t storeKey)
{
    std::lock_guard<std::mutex> state(m_stateLock);
    m_stores.erase(storeKey);
    m_settings.erase(storeKey);
}

void CXunStatusHandler::Start()
{
    std::lock_guard<std::mutex> handler(m_handlerLock);
    StopLocked();
    m_running = true;

    std::map<int32_t, IDataStore*> stores;
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        stores = m_stores;
        m_keys.clear();
        m_handlerKeys.clear();
    }
    // Handler keys in store and recorder order, so that the recorders of one store get consecutive keys.
    std::vector<std::pair<int32_t, XUN_STATUS_KEY>> noted;
    for (const auto& [storeKey, store] : stores) {
        for (const auto& [no, row] : store->GetEntityList(CTBLXUN::TableName())) {
            if (dynamic_cast<CTBLXUN*>(row.get()) != nullptr) {
                noted.emplace_back(m_ids.CreateID("XUN_EVENT_HANDLER", false), XUN_STATUS_KEY{storeKey, no});
            }
        }
    }

    for (const auto& [handlerKey, key] : noted) {
        int interval = m_defaultInterval;
        if (m_useStoreSettings) {
            CSystemSettingManager* settings = nullptr;
            {
                std::lock_guard<std::mutex> state(m_stateLock);
                std::unique_ptr<CSystemSettingManager>& made = m_settings[key.storeKey];
                if (!made) {
                    made = std::make_unique<CSystemSettingManager>(stores[key.storeKey]);
                }
                settings = made.get();
            }
            if (!settings->GetEnableSystemStatus()) {
                continue;
            }
            interval = settings->GetSystemStatusInterval(m_defaultInterval);
        }
        if (interval < 1) {
            WriteLogLevel(ZEM_LOG_SITE("CXunStatusHandler::Start"), 1,
                          "ERROR - Status interval %d of xun (%d/%d) refused; 1 second is asked instead.\r\n",
                          interval, key.storeKey, key.xunNo);
            interval = 1;
        }
        auto pool = std::make_unique<CSimpleThreadPool>();
        if (pool->Create(FormatText("XUN_STATUS_HANDLER_%d_%d_%d", key.storeKey, key.xunNo, m_streamKind), 1) != 1) {
            WriteLogLevel(ZEM_LOG_SITE("CXunStatusHandler::Start"), 1,
                          "ERROR - No status worker for xun (%d/%d).\r\n", key.storeKey, key.xunNo);
            continue;
        }
        std::lock_guard<std::mutex> state(m_stateLock);
        m_keys[handlerKey] = key;
        m_handlerKeys[key] = handlerKey;
        XUN_STATUS_INFO& info = m_infos[handlerKey];
        info.key = key;
        info.interval = interval;
        info.receiveTimeout = m_receiveTimeout;
        CSimpleThreadPool& registered = *(m_pools[handlerKey] = std::move(pool));
        registered.AddJob(&CXunStatusHandler::RunCheck, this, reinterpret_cast<void*>(static_cast<intptr_t>(handlerKey)),
                          0);
    }
}

void CXunStatusHandler::Stop()
{
    std::lock_guard<std::mutex> handler(m_handlerLock);
    StopLocked();
}

void CXunStatusHandler::StopLocked()
{
    m_running = false;
    {
        // Ends the receives that wait on these sockets; each check closes its own.
        std::lock_guard<std::mutex> connections(m_connectionLock);
        for (const auto& entry : m_connections) {
            ::shutdown(entry.second, SHUT_RDWR);
        }
        m_connections.clear();
    }
    std::map<int32_t, std::unique_ptr<CSimpleThreadPool>> pools;
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        pools.swap(m_pools);
    }
    for (auto& entry : pools) {
        entry.second->Destroy(false);
    }
    pools.clear();
    std::lock_guard<std::mutex> state(m_stateLock);
    m_infos.clear();
}

void CXunStatusHandler::RunCheck(void* context, void* argument)
{
    static_cast<CXunStatusHandler*>(context)->OnStatusCheck(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)));
}

void CXunStatusHandler::QueueCheck(int32_t handlerKey, uint32_t delayMs)
{
    std::lock_guard<std::mutex> state(m_stateLock);
    auto pool = m_pools.find(handlerKey);
    if (m_running && pool != m_pools.end()) {
        pool->second->AddJob(&CXunStatusHandler::RunCheck, this,
                             reinterpret_cast<void*>(static_cast<intptr_t>(handlerKey)), delayMs);
    }
}

void CXunStatusHandler::OnStatusCheck(int32_t handlerKey)
{
    XUN_STATUS_KEY key;
    IDataStore* store = nullptr;
    std::string buffer;
    int interval = 0;
    int receiveTimeout = 0;
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        auto info = m_infos.find(handlerKey);
        if (info == m_infos.end()) {
            return;  // no longer watched
        }
        info->second.restart = false;
        key = info->second.key;
        auto found = m_stores.find(key.storeKey);
        if (found == m_stores.end()) {
            return;
        }
        store = found->second;
        buffer = std::move(info->second.buffer);
        interval = info->second.interval;
        receiveTimeout = info->second.receiveTimeout;
    }
    if (!std::dynamic_pointer_cast<CTBLXUN>(store->GetEntity(CTBLXUN::TableName(), key.xunNo))) {
        QueueCheck(handlerKey, m_retryDelayMs);
        return;
    }

    CSecureSock conn;
    bool sent = false;
    if (m_running) {
        switch (m_streamKind) {
        case CXunDataAdapter::kStreamStorage:
            sent = CXunDataAdapter::RequestStorageStatus(store, key.xunNo, conn);
            break;
        case CXunDataAdapter::kStreamEvent:
            sent = CXunDataAdapter::RequestEventStatus(store, key.xunNo, interval, m_polling, conn);
            break;
        default:
            sent = CXunDataAdapter::RequestSystemStatus(store, key.xunNo, interval, m_polling, conn);
            break;
        }
    }
    if (sent) {
        std::lock_guard<std::mutex> connections(m_connectionLock);
        if (m_running) {
            m_connections[handlerKey] = conn.GetSocket();
        } else {
            sent = false;
        }
    } else if (m_running) {
        PublishStatus(kMsgConnectFailed, key);
    }

    if (sent) {
        ReceiveReports(handlerKey, key, store, conn, buffer, interval, receiveTimeout);
        std::lock_guard<std::mutex> connections(m_connectionLock);
        m_connections.erase(handlerKey);
    }
    conn.Close();
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        auto info = m_infos.find(handlerKey);
        if (info != m_infos.end() && m_running) {
            info->second.buffer = std::move(buffer);
        }
    }
    QueueCheck(handlerKey, m_retryDelayMs);
}

void CXunStatusHandler::ReceiveReports(int32_t handlerKey, const XUN_STATUS_KEY& key, IDataStore* store,
                                       CSecureSock& conn, std::string& buffer, int interval, int receiveTimeout)
{
    bool connected = false;
    while (m_running) {
        {
            std::lock_guard<std::mutex> state(m_stateLock);
            auto info = m_infos.find(handlerKey);
            if (info == m_infos.end() || std::exchange(info->second.restart, false)) {
                break;
            }
        }
        const int received =
            CXunDataAdapter::ReceiveStatus(store, key.xunNo, interval, receiveTimeout, conn, buffer, m_running);
        if (!m_running) {
            break;
        }
        if (received < 0) {
            if (CHttpResult(buffer).AsksForPasswordSetup()) {
                PublishStatus(kMsgNeedToSynchronize, key);
            }
            PublishStatus(kMsgConnectFailed, key);
            break;
        }
        if (received == 1) {
            if (!connected) {
                connected = true;
                PublishStatus(kMsgConnected, key);
                if (m_streamKind == CXunDataAdapter::kStreamSystem && m_running) {
                    RefreshSystemInformation(key, store);
                }
            }
            if (!TakeReport(handlerKey, key, buffer)) {
                break;
            }
        }
        if (m_polling) {
            break;
        }
    }
}

void CXunStatusHandler::RefreshSystemInformation(const XUN_STATUS_KEY& key, IDataStore* store)
{
    auto information = std::make_shared<CXunSysteminformation>();
    const bool read = CXunDataAdapter::GetSystemInformation(store, key.xunNo, *information);
    std::lock_guard<std::mutex> state(m_stateLock);
    if (read) {
        m_systemInformation[key] = std::move(information);
    } else {
        m_systemInformation.erase(key);
    }
}

template <class Record>
bool CXunStatusHandler::KeepAndPublish(int32_t handlerKey, const XUN_STATUS_KEY& key, const std::string& body,
                                       std::shared_ptr<Record> XUN_STATUS_INFO::*last)
{
    Record fresh;
    std::string error;
    if (!ReadXunDocument(body, fresh, error)) {
        WriteLogLevel(ZEM_LOG_SITE("CXunStatusHandler::OnStatusCheck"), 1,
                      "ERROR - Error raised when deserialize system data of xun (%d/%d). %s\r\n", key.storeKey,
                      key.xunNo, error.c_str());
        return false;
    }
    std::shared_ptr<CXunSysteminformation> information;
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        auto info = m_infos.find(handlerKey);
        if (info != m_infos.end()) {
            std::shared_ptr<Record>& kept = info->second.*last;
            if (!kept) {
                kept = std::make_shared<Record>();
            }
            *kept = fresh;
        }
        if (m_streamKind == CXunDataAdapter::kStreamSystem) {
            auto found = m_systemInformation.find(key);
            if (found != m_systemInformation.end()) {
                information = found->second;
            }
        }
    }
    PublishStatus(kMsgStatusReceived, key, &fresh, information.get());
    return true;
}

bool CXunStatusHandler::TakeReport(int32_t handlerKey, const XUN_STATUS_KEY& key, const std::string& body)
{
    if (m_streamKind == CXunDataAdapter::kStreamStorage) {
        return KeepAndPublish(handlerKey, key, body, &XUN_STATUS_INFO::lastStorage);
    }
    return KeepAndPublish(handlerKey, key, body, &XUN_STATUS_INFO::lastEvent);
}

void CXunStatusHandler::PublishStatus(const char* topic, const XUN_STATUS_KEY& key, const void* record,
                                const CXunSysteminformation* information)
{
    IMessagePublisher::Publish(topic, reinterpret_cast<uintptr_t>(&key), reinterpret_cast<uintptr_t>(record),
                               static_cast<uint64_t>(reinterpret_cast<uintptr_t>(information)));
}

std::shared_ptr<CXunEventStream> CXunStatusHandler::GetLastEventStream(int32_t storeKey, int32_t xunNo)
{
    std::lock_guard<std::mutex> state(m_stateLock);
    const XUN_STATUS_INFO* info = FindInfo(XUN_STATUS_KEY{storeKey, xunNo});
    return info != nullptr && info->lastEvent ? std::make_shared<CXunEventStream>(*info->lastEvent) : nullptr;
}

std::shared_ptr<CXunStorageStatuses> CXunStatusHandler::GetLastStorageStatus(int32_t storeKey, int32_t xunNo)
{
    std::lock_guard<std::mutex> state(m_stateLock);
    const XUN_STATUS_INFO* info = FindInfo(XUN_STATUS_KEY{storeKey, xunNo});
    return info != nullptr && info->lastStorage ? std::make_shared<CXunStorageStatuses>(*info->lastStorage)
                                                 : nullptr;
}

std::shared_ptr<CXunSysteminformation> CXunStatusHandler::GetSystemInformation(int32_t storeKey, int32_t xunNo)
{
    std::lock_guard<std::mutex> state(m_stateLock);
    auto found = m_systemInformation.find(XUN_STATUS_KEY{storeKey, xunNo});
    return found != m_systemInformation.end() ? std::make_shared<CXunSysteminformation>(*found->second) : nullptr;
}

const CXunStatusHandler::XUN_STATUS_INFO* CXunStatusHandler::FindInfo(const XUN_STATUS_KEY& key) const
{
    auto handlerKey = m_handlerKeys.find(key);
    if (handlerKey == m_handlerKeys.end()) {
        return nullptr;
    }
    auto info = m_infos.find(handlerKey->second);
    return info != m_infos.end() ? &info->second : nullptr;
}
