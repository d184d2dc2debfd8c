#include "player/VideoReceiverLive.h"

#include "core/Log.h"
#include "data/DataService.h"
#include "net/HttpServerInfo.h"
#include "player/SyncPlayer.h"
#include "recorder/XunDataAdapter.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <algorithm>

LiveEndpoint GetLiveEndpoint(const CTBLXUN& recorder)
{
    LiveEndpoint endpoint;
    endpoint.address = recorder.GetConnectAddress();
    switch (recorder.GetStreamingTypeCode()) {
    case CTBLXUN::kStreamingHttp:
        endpoint.port = static_cast<uint16_t>(recorder.GetConnectWebPort());
        endpoint.transport = VDL_TRANSPORT_HTTP;
        break;
    case CTBLXUN::kStreamingRtsp:
    case CTBLXUN::kStreamingRtp:
        endpoint.port = static_cast<uint16_t>(recorder.GetServicePort());
        endpoint.transport = VDL_TRANSPORT_TCP;
        break;
    case CTBLXUN::kStreamingHttps:
        endpoint.port = static_cast<uint16_t>(recorder.GetServicePort());
        endpoint.transport = VDL_TRANSPORT_TCP;
        endpoint.tls = true;
        break;
    default:
        endpoint.port = 0;
        endpoint.transport = VDL_TRANSPORT_HTTP;
        break;
    }
    return endpoint;
}

CVideoReceiverLive::~CVideoReceiverLive()
{
    // The devices call OnNotify: they go before the maps.
    m_vdl.Close();
}

VDL_DEVICE_INFO CVideoReceiverLive::MakeDeviceDescription(const CTBLCamera& camera, const CTBLXUN& recorder,
                                                          const CTBLQelDevice* device) const
{
    VDL_DEVICE_INFO info;
    if (device != nullptr) {
        CopyVdlText(info.key, device->FormatLogDescription(&camera));
        CopyVdlText(info.name, device->GetCameraName());
    } else {
        CopyVdlText(info.key, camera.GetDeviceDescription());
        CopyVdlText(info.name, camera.GetNameColumn());
    }
    info.type = VDL_DEV_RTSP_CAMERA;
    const LiveEndpoint endpoint = GetLiveEndpoint(recorder);
    CopyVdlText(info.address, endpoint.address);
    info.port = endpoint.port;
    CopyVdlText(info.user, recorder.GetLoginID());
    CopyVdlText(info.password, recorder.GetLoginPassword());
    info.streamCount = 2;
    const int32_t channel = camera.GetCurrentXunChannel();
    for (int i = 0; i < 2; ++i) {
        CopyVdlText(info.streamPath[i], std::to_string(channel) + "/stream" + std::to_string(i + 1));
        info.transport[i] = endpoint.transport;
    }
    info.authRequests = CXunDataAdapter::GetAuthMode() == CHttpServerInfo::kAuthDigest ? 1 : 0;
    info.useTls = endpoint.tls ? 1 : 0;
    return info;
}

std::vector<int> CVideoReceiverLive::GetChannels(int32_t cameraKey) const
{
    CScopedLock lock(m_mapLock);
    auto found = m_channels.find(cameraKey);
    return found != m_channels.end() ? found->second.channels : std::vector<int>();
}

bool CVideoReceiverLive::CheckParameters(const SyncDeviceKey& key, int displayChannel, const char* site) const
{
    if (key.IsValid() && displayChannel >= 0 && displayChannel < GetChannelCount()) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Invalid parameters. (Key: [%s], DispCh: %d\r\n", key.ToString().c_str(),
                  displayChannel);
    return false;
}

std::shared_ptr<CTBLXUN> CVideoReceiverLive::FindRecorder(int32_t no)
{
    IDataStore* store = GetDataStore();
    return store != nullptr ? std::dynamic_pointer_cast<CTBLXUN>(store->GetEntity("TBL_Xun", no)) : nullptr;
}

bool CVideoReceiverLive::Command(VDL_COMMAND_DATA& command)
{
    CScopedLock lock(m_receiverLock);
    if (!m_vdlOpen.load()) {
        return false;
    }
    if (m_observer) {
        m_observer(command.code, command.key);
    }
    return m_vdl.Command(&command) != 0;
}

bool CVideoReceiverLive::AddDevice(const CTBLCamera& camera, const CTBLQelDevice* device, std::string& token)
{
    const int32_t xunNo = camera.GetXunNo();
    std::shared_ptr<CTBLXUN> recorder = FindRecorder(xunNo);
    if (!recorder) {
        WriteLog(ZEM_LOG_SITE("CVideoReceiverLive::AddDevice"), "ERROR - xun is null! (dev id = %d | name = %s)\n",
                 device != nullptr ? device->GetQelDeviceID() : camera.GetNo(), camera.GetNameColumn().c_str());
        return false;
    }
    {
        CScopedLock lock(m_recorderLock);
        m_recorders[xunNo] = recorder;
    }
    VDL_DEVICE_INFO info = MakeDeviceDescription(camera, *recorder, device);
    token = info.key;
    VDL_COMMAND_DATA command = VdlCommandRecord(info.key, VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
    if (Command(command)) {
        return true;
    }
    SetError("CVideoReceiverLive::VDLAddDev", __LINE__, "VDL_CMD_GLB_ADD_DEV is failed");
    if (device != nullptr) {
        WriteLog(ZEM_LOG_SITE("CVideoReceiverLive::VDLAddDev"),
                 "m_vdl.Command(VDL_CMD_GLB_ADD_DEV) is failed (qel_dev_id = %d / xun_id = %d)\n",
                 device->GetQelDeviceID(), xunNo);
    } else {
        WriteLog(ZEM_LOG_SITE("CVideoReceiverLive::VDLAddDev"),
                 "m_vdl.Command(VDL_CMD_GLB_ADD_DEV) is failed (camera_id = %d / xun_id = %d)\n", camera.GetNo(), xunNo);
    }
    return false;
}

bool CVideoReceiverLive::DeleteDevice(const CTBLCamera* camera, int32_t xunNo, const std::string& token)
{
    {
        CScopedLock lock(m_recorderLock);
        if (m_recorders.find(xunNo) == m_recorders.end()) {
            WriteLog(ZEM_LOG_SITE("CVideoReceiverLive::DeleteDevice"), "ERROR - xun is null! (dev id = %d | name = %s)\n",
                     camera != nullptr ? camera->GetNo() : -1,
                     camera != nullptr ? camera->GetNameColumn().c_str() : "");
            return false;
        }
    }
    VDL_COMMAND_DATA command = VdlCommandRecord(token, VDL_CMD_GLB_DEL_DEV);
    if (!Command(command)) {
        SetError("CVideoReceiverLive::VDLDeleteDev", __LINE__, "VDL_CMD_GLB_DEL_DEV is failed");
        WriteLog(ZEM_LOG_SITE("CVideoReceiverLive::VDLDeleteDev"),
                 "m_vdl.Command(VDL_CMD_GLB_DEL_DEV) is failed (camera_id = %d / xun_id = %d)\n",
                 camera != nullptr ? camera->GetNo() : -1, xunNo);
    }
    return true;
}

bool CVideoReceiverLive::VDLLiveVid(const std::string& token, int32_t deviceNumber, int32_t code, const char* name,
                                    const char* site)
{
    if (token.empty()) {
        return false;
    }
    VDL_COMMAND_DATA command = VdlCommandRecord(token, code, deviceNumber, 0, 0);
    if (Command(command)) {
        return true;
    }
    SetError(site, __LINE__, std::string(name) + " is failed");
    WriteLog(ZEM_LOG_SITE(site), "m_vdl.Command(%s) is failed (token_string = %s)\n", name, token.c_str());
    return false;
}

bool CVideoReceiverLive::Connect(const SyncDeviceKey& key, int displayChannel, const std::shared_ptr<CTBLCamera>& camera,
                                 const std::shared_ptr<CTBLQelDevice>& device, const char* site)
{
    const std::string keyText = key.ToString();
    const int32_t cameraKey = camera->GetNo();
    CScopedLock lock(m_mapLock);
    auto found = m_channels.find(cameraKey);
    if (found == m_channels.end()) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "INFO - New device added. (Key: %s, DispCh: %d)\r\n", keyText.c_str(),
                      displayChannel);
        std::string token;
        if (!AddDevice(*camera, device.get(), token)) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Error raised when add device to VDL. (Key: %s)\r\n", keyText.c_str());
            return false;
        }
        if (!VDLLiveVid(token, cameraKey, VDL_CMD_LIVE_OPEN_VID, "VDL_CMD_LIVE_OPEN_VID",
                        "CVideoReceiverLive::VDLLiveOpenVid")) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Error raised when open video stream. (Key: %s)\r\n", keyText.c_str());
            // Not left half-connected: the next connect adds the device again.
            DeleteDevice(camera.get(), camera->GetXunNo(), token);
            return false;
        }
        m_channels[cameraKey] = ChannelList{{displayChannel}, token};
        m_cameras[cameraKey] = camera;
        if (device) {
            m_devices[key.second] = device;
        }
    } else {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "INFO - Find added device. (Key: %s, DispCh: %d)\r\n", keyText.c_str(),
                      displayChannel);
        std::vector<int>& channels = found->second.channels;
        if (std::find(channels.begin(), channels.end(), displayChannel) != channels.end()) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "Error - Find same display channel. (Key: [%s], DispCh: %d)\r\n",
                          keyText.c_str(), displayChannel);
            return true;
        }
        channels.push_back(displayChannel);
        if (device && m_devices.find(key.second) == m_devices.end()) {
            m_devices[key.second] = device;
        }
        m_cameras.emplace(cameraKey, camera);
    }
    if (device) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "INFO - Device Connected. (Key: %s, DispCH: %d, Ref: %d)\r\n", keyText.c_str(),
                      displayChannel, static_cast<int>(m_channels[cameraKey].channels.size()));
    }
    return true;
}

bool CVideoReceiverLive::ConnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    const char* site = "CVideoReceiverLive::ConnectDevice";
    if (!CheckParameters(key, displayChannel, site)) {
        return false;
    }
    std::shared_ptr<CTBLCamera> camera = GetCamera(key);
    if (!camera) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Can't find camera. (Key: %s)\r\n", key.ToString().c_str());
        return false;
    }
    return Connect(key, displayChannel, camera, nullptr, site);
}

bool CVideoReceiverLive::ConnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    const char* site = "CVideoReceiverLive::ConnectDevice";
    if (!CheckParameters(key, displayChannel, site)) {
        return false;
    }
    std::shared_ptr<CTBLQelDevice> device = GetQelDevice(key);
    if (!device) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Can't find qel device. (Key: %s)\r\n", key.ToString().c_str());
        return false;
    }
    std::shared_ptr<CTBLCamera> camera = device->GetCamera();
    if (!camera) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Can't get device instance. (Key: %s)\r\n", key.ToString().c_str());
        return false;
    }
    return Connect(key, displayChannel, camera, device, site);
}

bool CVideoReceiverLive::Disconnect(int32_t cameraKey, int displayChannel, const std::string& keyText, const char* site,
                                    std::shared_ptr<CTBLQelDevice> device)
{
    std::shared_ptr<CTBLCamera> camera;
    std::string token;
    {
        CScopedLock lock(m_mapLock);
        auto cameraEntry = m_cameras.find(cameraKey);
        if (cameraEntry != m_cameras.end()) {
            camera = cameraEntry->second;
        }
        auto found = m_channels.find(cameraKey);
        if (found == m_channels.end()) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Can't find added device channel. (Key: %s).\r\n", keyText.c_str());
            if (device) {
                token = device->FormatLogDescription(camera.get());
            } else if (camera) {
                token = camera->GetDeviceDescription();
            } else {
                return false;
            }
        } else {
            std::vector<int>& channels = found->second.channels;
            auto channel = std::find(channels.begin(), channels.end(), displayChannel);
            if (channel != channels.end()) {
                channels.erase(channel);
            }
            if (!channels.empty()) {
                return true;
            }
            token = found->second.token;
            m_channels.erase(found);
            m_cameras.erase(cameraKey);
            for (auto device = m_devices.begin(); device != m_devices.end();) {
                device = device->second->GetDeviceID() == cameraKey ? m_devices.erase(device) : std::next(device);
            }
        }
    }
    const int32_t xunNo = camera ? camera->GetXunNo() : -1;
    if (!VDLLiveVid(token, cameraKey, VDL_CMD_LIVE_CLOSE_VID, "VDL_CMD_LIVE_CLOSE_VID",
                    "CVideoReceiverLive::VDLLiveCloseVid")) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Error raised when close video stream. (Key: %s)\r\n", keyText.c_str());
        // The maps no longer name the camera: its device goes too, so a later connect can add it again.
        DeleteDevice(camera.get(), xunNo, token);
        return false;
    }
    return DeleteDevice(camera.get(), xunNo, token);
}

bool CVideoReceiverLive::DisconnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    const char* site = "CVideoReceiverLive::DisconnectDevice";
    if (!CheckParameters(key, displayChannel, site)) {
        return false;
    }
    {
        CScopedLock lock(m_mapLock);
        if (m_cameras.find(key.second) == m_cameras.end()) {
            return false;
        }
    }
    return Disconnect(key.second, displayChannel, key.ToString(), site);
}

bool CVideoReceiverLive::DisconnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    const char* site = "CVideoReceiverLive::DisconnectDevice";
    if (!CheckParameters(key, displayChannel, site)) {
        return false;
    }
    int32_t cameraKey = -1;
    std::shared_ptr<CTBLQelDevice> analytics;
    {
        CScopedLock lock(m_mapLock);
        auto device = m_devices.find(key.second);
        if (device == m_devices.end()) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Can't find device. (Key: %s)\r\n", key.ToString().c_str());
            return false;
        }
        analytics = device->second;
        cameraKey = device->second->GetDeviceID();
        auto list = m_channels.find(cameraKey);
        if (list != m_channels.end()) {
            const std::vector<int>& channels = list->second.channels;
            const size_t remaining = channels.size() -
                                     (std::find(channels.begin(), channels.end(), displayChannel) != channels.end());
            WriteLogLevel(ZEM_LOG_SITE(site), 1, "INFO - Device Disconnected. (Key: %s, DispCH: %d, Ref: %d)\r\n",
                          key.ToString().c_str(), displayChannel, static_cast<int>(remaining));
        }
    }
    return Disconnect(cameraKey, displayChannel, key.ToString(), site, std::move(analytics));
}

bool CVideoReceiverLive::OnNotify(uint32_t deviceNumber, VDL_STREAM_DATA* record)
{
    std::vector<int> channels;
    {
        CScopedLock lock(m_mapLock);
        auto found = m_channels.find(static_cast<int32_t>(deviceNumber));
        if (found == m_channels.end() || found->second.channels.empty()) {
            return false;
        }
        channels = found->second.channels;
    }
    CSyncPlayer* player = GetPlayer();
    if (player == nullptr) {
        return false;
    }
    for (int channel : channels) {
        record->channel = static_cast<uint32_t>(channel);
        player->PushStream(record);
    }
    return true;
}
