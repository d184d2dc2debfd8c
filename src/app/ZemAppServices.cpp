// The services start-up starts once the configuration is loaded, and this client's announcement to the
// installation: its row in the clients table, the upgrade check, the user log, the recorders' outside addresses.

#include "ui/windows/UiThreadRunner.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "local/LocalFile.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/client/UserLogWriter.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLClient.h"
#include "tables/servers/TBLXUN.h"

#include <unistd.h>

namespace {

bool GetSystemSetting(const char* key)
{
    const std::shared_ptr<CSystemSettingManager> settings = CGlobalDBInfo::GetInstance().GetSystemSettingManager();
    return settings && settings->GetBool(2, key, false);
}

}  // namespace

bool CZemApp::StartInteropServer(int32_t port)
{
    const auto& start = GetZemAppHooks().startInteropServer;
    if (!start) {
        return true;
    }
    if (start(port)) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("CZemApp::StartInteropServer"), 1,
                  "ERROR - The interop server cannot listen on port %d: set InteropServerPort in "
                  "Setting/AppSettings.xml to a free port.\r\n",
                  port);
    return false;
}

void CZemApp::StartIntegratedPlatformSender()
{
    std::shared_ptr<CTBLCamera> platform;
    for (const auto& camera : CGlobalDBInfo::GetInstance().GetCameraInfo().GetCameraList()) {
        if (camera && EqualsNoCase(camera->GetDeviceType(), "Integrated Platform")) {
            platform = camera;
            break;
        }
    }
    if (!platform) {
        return;
    }
    const ZemAppHooks& hooks = GetZemAppHooks();
    if (EqualsNoCase(platform->GetVendor(), "tesmal")) {
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
            v.IntegratedPlatformMode = 1;
            if (v.BuyerFlagA) {
                v.IntegratedPlatformExtras = true;
            }
        });
        if (hooks.setIncidentDefaults) {
            hooks.setIncidentDefaults(platform->GetAddr(), platform->GetWebPort(), platform->GetId());
        }
    }
    if (hooks.startIntegratedPlatformSender) {
        hooks.startIntegratedPlatformSender(*platform);
    }
}

void CZemApp::LoadBroadcastDevices()
{
    const ZemAppHooks& hooks = GetZemAppHooks();
    for (const auto& device : CGlobalDBInfo::GetInstance().GetCameraInfo().GetNonCameraDeviceList()) {
        if (device && EqualsNoCase(device->GetDeviceType(), "IP Emergency Bell") && hooks.addBroadcastDevice) {
            hooks.addBroadcastDevice(device);
        }
    }
    if (hooks.setBroadcastApi) {
        hooks.setBroadcastApi(GetSystemSetting("ZEMUseITPFBroadcastAPI"));
    }
}

void CZemApp::LoadEventStatusOptions()
{
    const bool eventStatus = GetSystemSetting("ZEMUseEventStatus");
    const bool audioStatus = GetSystemSetting("ZEMUseAudioBroadcastStatus");
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.UseEventStatus = eventStatus;
        if (eventStatus) {
            v.AlarmPanelExtras = false;
        }
        if (!v.UseAudioBroadcastStatus) {
            v.UseAudioBroadcastStatus = audioStatus;
        }
    });
}

std::string CZemApp::GetOwnAddress()
{
    if (m_ownAddress.empty()) {
        std::string address;
        if (sock::GetLocalAddressFor(address, m_login.serverAddress)) {
            m_ownAddress = address;
            CGlobalLocalInfo::GetInstance().Update([&address](LocalInfoValues& v) { v.LocalAddress = address; });
        }
    }
    return m_ownAddress.empty() ? std::string("127.0.0.1") : m_ownAddress;
}

bool CZemApp::RegisterOwnClient(const std::string& version)
{
    const int32_t port = CGlobalLocalInfo::GetInstance().Values()->AppSettings.InteropServerPort;
    const std::string address = m_ownAddress.empty() ? std::string("127.0.0.1") : m_ownAddress;
    m_clientRegistered =
        CDBStore::GetInstance().GetClientDataStore().UpdateOwnClient(address, port, kClientKind, version);
    return m_clientRegistered;
}

void CZemApp::StartUpgrade(const std::string& version)
{
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    m_upgrader = std::make_unique<CUpgrade>();
    m_upgrader->Subscribe(&CZemApp::OnUpgradeQuery, this, 0);
    m_upgrader->SetDataStore(&store);
    if (const std::shared_ptr<CTBLUser> user = store.GetCurrentUser()) {
        m_upgrader->SetUser(*user);
    }
    m_upgrader->SetPlainPassword(m_commandLine.GetPassword());
    m_upgrader->SetApplicationKind(kClientKind);
    m_upgrader->SetVersion(version);
    m_upgrader->SetTitle(CGlobalLocalInfo::GetInstance().Values()->ProductName + " " +
                         CMultiLang::GetInstance().GetText(380));
    CUpgrade* upgrader = m_upgrader.get();
    RunOffUiThread([upgrader] { upgrader->Upgrade(); });
}

void CZemApp::OnUpgradeQuery(const PublishedMessage& message)
{
    // Called on the upgrade worker: the main window's id as the user-interface thread published it, never the
    // windows themselves (they may be going while the worker asks).
    const auto* app = static_cast<const CZemApp*>(message.context);
    const uint64_t window = app != nullptr ? app->m_mainWindowId.load() : 0;
    if (message.topic == CUpgrade::kMsgQueryReadyDownload) {
        // The installer waits until the program shows its main window.
        if (window == 0 && message.first != 0) {
            *reinterpret_cast<int32_t*>(message.first) = 1;
        }
    } else if (message.topic == CUpgrade::kMsgQueryOwnerWindow) {
        if (window != 0 && message.first != 0) {
            *reinterpret_cast<uint64_t*>(message.first) = window;
        }
    } else if (message.topic == CUpgrade::kMsgQueryResource && message.second != 0) {
        const int textID = message.first == 1 ? 381 : message.first == 2 ? 383 : message.first == 3 ? 382 : 0;
        if (textID != 0) {
            *reinterpret_cast<std::string*>(message.second) = CMultiLang::GetInstance().GetText(textID);
        }
    }
}

void CZemApp::StartUserLogWriter()
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    CUserLogWriterEx& writer = CUserLogWriterEx::GetInstance();
    writer.AddDataStore(&store, values->LoginUserNo);
    CTBLClient pattern;
    pattern.SetNameColumn(values->ConnectionInfo.UserLoginID);
    pattern.SetAddr(GetOwnAddress());
    pattern.SetWebPort(values->AppSettings.InteropServerPort);
    pattern.SetKind(kClientKind);
    writer.SetClientInfo(store.GetStoreID(), pattern);
    if (!writer.IsStarted()) {
        writer.Start();
    }
    writer.WriteEx2(kUserLogStart, 0, 0);
    writer.WriteEx2(kUserLogLogin, 0, 0);
}

int32_t CZemApp::ProbeRecorder(const CTBLXUN& recorder, int32_t storeID)
{
    const int32_t key = recorder.GetNo();
    CTBLXUN::SetSelectedAddressIndex(storeID, key, recorder.GetDefaultAddressIndex());
    for (int32_t index = 0; index < 4; ++index) {
        const std::string address = recorder.GetExternalAddressAt(index);
        const int32_t port = recorder.GetExternalPortAt(index) & 0xFFFF;
        if (address.empty() || port == 0) {
            continue;
        }
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::ProbeRecorderAddresses"), 2,
                      "INFO - Try to check XUN conection [index='%d', address=%s, port=%d]\r\n", index,
                      address.c_str(), port);
        const int socket = sock::Connect(address, port, 2000);
        if (socket >= 0) {
            close(socket);
            CTBLXUN::SetSelectedAddressIndex(storeID, key, index);
            WriteLog(ZEM_LOG_SITE("CZemApp::ProbeRecorderAddresses"),
                     "INFO - XUN external address information [index='%d', address=%s, port=%d]\r\n", index,
                     address.c_str(), port);
            return index;
        }
        WriteLog(ZEM_LOG_SITE("CZemApp::ProbeRecorderAddresses"),
                 "INFO - failed to connect XUN conection [index='%d', address=%s, port=%d]\r\n", index,
                 address.c_str(), port);
    }
    return recorder.GetDefaultAddressIndex();
}

void CZemApp::ProbeRecorderAddresses()
{
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    for (const auto& [key, entity] : store.GetEntityList("TBL_Xun")) {
        const auto recorder = std::dynamic_pointer_cast<CTBLXUN>(entity);
        if (recorder && recorder->GetUseExternalAddress() != 0) {
            ProbeRecorder(*recorder, store.GetStoreID());
        }
    }
}

bool CZemApp::WriteCameraInfoFile(const std::string& path)
{
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    CGlobalQelInfo::QelDeviceList devices;
    info.GetQelInfo().GetQelDeviceList(devices);
    std::string text;
    for (const auto& device : devices) {
        const std::shared_ptr<CTBLCamera> camera = device ? info.GetCameraInfo().GetCamera(device->GetDeviceID()) : nullptr;
        if (camera) {
            text += FormatText("db:%d \t\t id:%d \t\t camera_name:%s\n", camera->GetStoreNumber(), camera->GetKey(),
                               camera->GetNameColumn().c_str());
        }
    }
    // Replaced whole: it is rewritten at every start, so a crash half way must not leave a cut list, nor a link
    // planted at its name get another file written.
    return WriteLocalFile(path, text);
}
