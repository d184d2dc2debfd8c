// The services' entries in the application hooks.

#include "eventmonitor/services/EventMonitorServices.h"

#include "app/AppHooks.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "eventmonitor/services/InteropServer.h"
#include "management/DBStore.h"
#include "tables/client/ClientDataStore.h"

namespace services_detail {

CInteropServer& Interop()
{
    static CInteropServer server;
    return server;
}

}  // namespace services_detail

void InstallEventMonitorServices()
{
    ZemAppHooks& hooks = GetZemAppHooks();
    hooks.startInteropServer = [](int32_t port) {
        CInteropServer& server = services_detail::Interop();
        server.SetDataStoreID(CDBStore::GetInstance().GetClientDataStore().GetStoreID());
        return port > 0 && port < 65536 && server.Start(static_cast<uint16_t>(port));
    };
    hooks.stopInteropServer = [] { services_detail::Interop().Stop(); };
    hooks.startCompletedEventPublisher = [](const std::string& ownAddress) {
        CCompletedEventPublisher& publisher = CCompletedEventPublisher::GetInstance();
        CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
        publisher.SetDataService(&store);
        publisher.Start(ownAddress, store.GetCurrentUser());
    };
    hooks.stopCompletedEventPublisher = [] { CCompletedEventPublisher::GetInstance().StopAll(); };
    hooks.setIncidentDefaults = [](const std::string& address, int32_t port, const std::string& certificate) {
        CIntegratedPlatformEventSender::SetDefaults(address, port, certificate);
    };
    hooks.startIntegratedPlatformSender = [](const CTBLCamera& platform) {
        CIntegratedPlatformEventSender::GetInstance().Start(platform);
    };
    hooks.stopIntegratedPlatformSender = [] {
        CIntegratedPlatformEventSender& sender = CIntegratedPlatformEventSender::GetInstance();
        sender.Stop();
        sender.Wait(2);
    };
    hooks.addBroadcastDevice = [](const std::shared_ptr<CTBLCamera>& device) {
        if (device) {
            // The terminal keys are read from the main client store, where the device rows come from.
            CAutoBroadcastManager& manager = CAutoBroadcastManager::GetInstance();
            manager.SetAssociationStore(&CDBStore::GetInstance().GetClientDataStore());
            manager.AddDevice(*device);
        }
    };
    hooks.setBroadcastApi = [](bool use) { CAutoBroadcastManager::GetInstance().SetUseIncidentApi(use); };
}
