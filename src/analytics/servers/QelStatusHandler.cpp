#include "analytics/servers/QelStatusHandler.h"

#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelDataInterface.h"
#include "core/Log.h"
#include "core/SimpleThreadPool.h"
#include "core/TextUtil.h"
#include "entity/XmlSerializer.h"
#include "net/HttpResult.h"
#include "net/MyHttp.h"

#include <algorithm>
#include <vector>

CQelStatusHandler::CQelStatusHandler() = default;

CQelStatusHandler::~CQelStatusHandler()
{
    Stop();
}

void CQelStatusHandler::AddDataStore(IQelConfigSource& source)
{
    std::lock_guard hold(m_lock);
    m_stores[source.GetSourceID()] = &source;
}

void CQelStatusHandler::RegisterServer(const std::string& key, int32_t sourceID, int32_t qelID, int32_t statusInterval)
{
    std::lock_guard hold(m_lock);
    Registration& entry = m_registry[key];
    entry.key = key;
    entry.server = {sourceID, qelID};
    m_states[key].StatusInterval = statusInterval;
}

bool CQelStatusHandler::Start(const std::string& key)
{
    std::lock_guard hold(m_lock);
    auto entry = m_registry.find(key);
    if (entry == m_registry.end()) {
        return false;
    }
    std::unique_ptr<CSimpleThreadPool>& pool = m_pools[key];
    if (!pool) {
        pool = std::make_unique<CSimpleThreadPool>();
        if (pool->Create("QelStatus", 1) == 0) {
            m_pools.erase(key);
            return false;
        }
    }
    m_running = true;
    return pool->AddJob(&CQelStatusHandler::OnStatusCheckJob, this, &entry->second.key, 0) != 0;
}

void CQelStatusHandler::Stop()
{
    m_running = false;
    // The pools wait for their running check, which takes the lock: they are destroyed outside it.
    std::map<std::string, std::unique_ptr<CSimpleThreadPool>> pools;
    {
        std::lock_guard hold(m_lock);
        pools.swap(m_pools);
    }
    for (auto& [key, pool] : pools) {
        pool->Destroy(false);
    }
    std::lock_guard hold(m_lock);
    for (auto& [key, state] : m_states) {
        std::string().swap(state.ReceiveBuffer);
    }
}

void CQelStatusHandler::RequestReconnect(const std::string& key)
{
    std::lock_guard hold(m_lock);
    auto state = m_states.find(key);
    if (state != m_states.end()) {
        state->second.ReconnectRequested = true;
    }
}

std::shared_ptr<CQelStatusStream> CQelStatusHandler::GetLatestStatus(const std::string& key) const
{
    std::lock_guard hold(m_lock);
    auto state = m_states.find(key);
    if (state == m_states.end() || !state->second.LatestStatus) {
        return nullptr;
    }
    return std::make_shared<CQelStatusStream>(*state->second.LatestStatus);
}

void CQelStatusHandler::OnStatusCheckJob(void* handler, void* key)
{
    static_cast<CQelStatusHandler*>(handler)->OnStatusCheck(*static_cast<const std::string*>(key));
}

void CQelStatusHandler::QueueNextCheck(const std::string& key)
{
    if (!m_running) {
        return;
    }
    std::lock_guard hold(m_lock);
    auto pool = m_pools.find(key);
    auto entry = m_registry.find(key);
    if (pool != m_pools.end() && entry != m_registry.end()) {
        pool->second->AddJob(&CQelStatusHandler::OnStatusCheckJob, this, &entry->second.key,
                             static_cast<uint32_t>(std::max(CheckPeriod.load(), 0)));
    }
}

void CQelStatusHandler::PublishStatus(const char* topic, const std::pair<int32_t, int32_t>* server,
                                const CQelStatusStream* record)
{
    IMessagePublisher::Publish(topic, reinterpret_cast<uintptr_t>(server), reinterpret_cast<uintptr_t>(record));
}

void CQelStatusHandler::OnStatusCheck(const std::string& key)
{
    const std::pair<int32_t, int32_t>* server = nullptr;
    IQelConfigSource* store = nullptr;
    std::string buffer;
    int32_t interval = 0;
    {
        std::lock_guard hold(m_lock);
        auto entry = m_registry.find(key);
        if (entry != m_registry.end()) {
            server = &entry->second.server;
            ServerStatusState& state = m_states[key];
            // A request made between checks is dropped.
            state.ReconnectRequested = false;
            auto found = m_stores.find(server->first);
            store = found != m_stores.end() ? found->second : nullptr;
            // The buffer is reused from check to check.
            buffer.swap(state.ReceiveBuffer);
            interval = state.StatusInterval;
        }
    }
    std::shared_ptr<CTBLQel> row = store != nullptr ? store->FindServer(server->second) : nullptr;
    if (!row || !row->IsTovarinServer()) {
        QueueNextCheck(key);
        return;
    }
    const int32_t qelID = server->second;
    CMyHttp connection;
    connection.GetConnection().SetSecure(row->GetUseSecure() != 0);
    auto stopping = [this] { return IsStopping(); };
    const int mode = Mode.load();
    bool requested = true;
    if (mode == kModeSystem) {
        requested = CQelDataInterface::RequestSystemStatus(*store, qelID, static_cast<uint32_t>(interval), Polling,
                                                           WithChannels, connection);
    } else if (mode == kModeAnalysis) {
        requested = CQelDataInterface::RequestAnalysisStatus(*store, qelID, static_cast<uint32_t>(interval), Polling,
                                                             WithChannels, connection);
    }
    if (!requested) {
        if (m_running) {
            PublishStatus("MSG_CONNECT_FAILED", server, nullptr);
        }
        connection.Close();
    } else {
        bool finished = false;
        bool connected = false;
        while (m_running && !finished) {
            {
                std::lock_guard hold(m_lock);
                ServerStatusState& state = m_states[key];
                const bool reconnect = state.ReconnectRequested;
                state.ReconnectRequested = false;
                if (reconnect) {
                    connection.Close();
                    break;
                }
            }
            const int result = CQelDataInterface::ReceiveStatus(*store, qelID, interval, connection, buffer, stopping);
            if (!m_running) {
                break;
            }
            if (result == -1) {
                if (CHttpResult(buffer).AsksForPasswordSetup()) {
                    PublishStatus("MSG_NEED_TO_SYNCHRONIZE", server, nullptr);
                }
                finished = true;
                if (m_running) {
                    PublishStatus("MSG_CONNECT_FAILED", server, nullptr);
                }
            } else if (result == 1) {
                if (!connected) {
                    PublishStatus("MSG_CONNECTED", server, nullptr);
                    connected = true;
                }
                if (mode == kModeSystem || mode == kModeAnalysis) {
                    CQelStatusStream record;
                    if (!CXmlSerializer::FromXml(buffer, record)) {
                        WriteLogLevel(ZEM_LOG_SITE("CQelStatusHandler::OnStatusCheck"), 1,
                                      "ERROR - Error raised when deserialize system data of xun (%d/%d).\r\n",
                                      server->first, qelID);
                        finished = true;
                    } else {
                        {
                            std::lock_guard hold(m_lock);
                            std::shared_ptr<CQelStatusStream>& latest = m_states[key].LatestStatus;
                            if (!latest) {
                                latest = std::make_shared<CQelStatusStream>();
                            }
                            *latest = record;
                        }
                        PublishStatus("MSG_STATUS_RECEIVED", server, &record);
                    }
                }
            }
            if (Polling) {
                break;
            }
        }
        connection.Close();
    }
    {
        std::lock_guard hold(m_lock);
        if (!m_running) {
            std::string().swap(buffer);
        }
        m_states[key].ReceiveBuffer.swap(buffer);
    }
    QueueNextCheck(key);
}
