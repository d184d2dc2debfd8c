#include "app/ClientServices.h"

#include "app/StoredOverlaySearcher.h"
#include "core/Log.h"
#include "management/GlobalDBInfo.h"
#include "player/SyncPlayerPB.h"
#include "tables/analytics/TBLQel.h"
#include "tables/client/ClientDataStore.h"

CClientServices::CClientServices() : m_metaStorage(std::make_unique<CQelMetaStorageManager>()) {}

CClientServices::~CClientServices()
{
    Stop();
}

void CClientServices::PrepareLoad(CGlobalDBInfo& info)
{
    m_info = &info;
    info.SetQelMetaStorage(m_metaStorage.get());
}

void CClientServices::Start(CClientDataStore& store, const CLocalDatabase& mainDatabase)
{
    // Every playback player made from now on searches the stored overlays of the analytics databases.
    CQelMetaStorageManager* storage = m_metaStorage.get();
    CSyncPlayerPB::SetSearcherFactory([storage] { return std::make_unique<CStoredOverlaySearcher>(storage); });
    m_overlaySearch = true;

    m_eventLog.AddDataStore(&store);
    if (!m_eventLog.Start()) {
        WriteLogLevel(ZEM_LOG_SITE("CClientServices::Start"), 1, "ERROR - The event-log writer did not start.\r\n");
    }

    m_failover.SetDatabase(mainDatabase);
    m_failoverStarted = m_failover.Start();

    // The own analytics servers' status streams, one watch per server.
    m_qelSource = std::make_unique<CQelStoreConfigSource>(store);
    m_qelStatus.AddDataStore(*m_qelSource);
    for (const auto& [key, entity] : store.GetEntityList("TBL_Qel")) {
        const auto server = std::dynamic_pointer_cast<CTBLQel>(entity);
        if (!server || server->GetServerKind() != CTBLQel::kKindTovarin) {
            continue;
        }
        const std::string name = "qel-" + std::to_string(key);
        m_qelStatus.RegisterServer(name, m_qelSource->GetSourceID(), key, kStatusInterval);
        m_qelStatus.Start(name);
    }
}

void CClientServices::Stop()
{
    m_qelStatus.Stop();
    if (m_failoverStarted) {
        m_failover.Stop();
        m_failoverStarted = false;
    }
    // What is still queued is written before the writer stops.
    m_eventLog.Stop();
    if (m_overlaySearch) {
        CSyncPlayerPB::SetSearcherFactory(nullptr);
        m_overlaySearch = false;
    }
    if (m_info != nullptr) {
        m_info->SetQelMetaStorage(nullptr);
        m_info = nullptr;
    }
    // Its day-index thread ends with it; a fresh one stands in until the program ends.
    if (m_metaStorage->IsOpened()) {
        m_metaStorage = std::make_unique<CQelMetaStorageManager>();
    }
}
