#pragma once
// The live receiver: shows a camera, or the camera of an analytics device, on display channels. Each camera
// becomes one RTSP camera device (type 21000) in the receiver's device layer, reached through the camera's
// recording server, added at the first channel that shows it and deleted with the last. The channel list of
// a camera is its reference count; every record of its device goes to each channel of the list.

#include "core/Lock.h"
#include "player/VideoReceiver.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CTBLXUN;

// Port, transport and TLS of a recording server's live RTSP stream, by its streaming type.
struct LiveEndpoint {
    std::string address;
    uint16_t port = 0;
    int32_t transport = VDL_TRANSPORT_HTTP;
    bool tls = false;
};
LiveEndpoint GetLiveEndpoint(const CTBLXUN& recorder);

class CVideoReceiverLive : public CVideoReceiver {
public:
    CVideoReceiverLive() = default;
    ~CVideoReceiverLive() override;

    bool ConnectCamera(const SyncDeviceKey& key, int displayChannel) override;
    bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectCamera(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool OnNotify(uint32_t deviceNumber, VDL_STREAM_DATA* record) override;
    bool OnPlaybackEnded() override { return true; }

    // The description a camera's device is added with (analytics-device variant when `device` is given).
    VDL_DEVICE_INFO MakeDeviceDescription(const CTBLCamera& camera, const CTBLXUN& recorder,
                                          const CTBLQelDevice* device) const;
    // The display channels that show the camera, in connect order.
    std::vector<int> GetChannels(int32_t cameraKey) const;

    // Sees every command sent to the device layer (code, device key) before it is sent; for tests.
    using CommandObserver = std::function<void(int32_t code, const std::string& key)>;
    void SetCommandObserver(CommandObserver observer) { m_observer = std::move(observer); }

private:
    // A camera's channels and the device key its device was added under (closed and deleted under the same key,
    // whichever variant removes the last channel).
    struct ChannelList {
        std::vector<int> channels;
        std::string token;
    };
    bool CheckParameters(const SyncDeviceKey& key, int displayChannel, const char* site) const;
    bool Connect(const SyncDeviceKey& key, int displayChannel, const std::shared_ptr<CTBLCamera>& camera,
                 const std::shared_ptr<CTBLQelDevice>& device, const char* site);
    // `device`: the analytics device the channel showed (none for a camera): without a channel list its stream is
    // closed by its own description text, made with the camera when the map still has it.
    bool Disconnect(int32_t cameraKey, int displayChannel, const std::string& keyText, const char* site,
                    std::shared_ptr<CTBLQelDevice> device = nullptr);
    bool AddDevice(const CTBLCamera& camera, const CTBLQelDevice* device, std::string& token);
    bool DeleteDevice(const CTBLCamera* camera, int32_t xunNo, const std::string& token);
    bool Command(VDL_COMMAND_DATA& command);
    // Opens or closes (code) the live video of a device; name and site say which in the error and the log.
    bool VDLLiveVid(const std::string& token, int32_t deviceNumber, int32_t code, const char* name, const char* site);
    std::shared_ptr<CTBLXUN> FindRecorder(int32_t no);

    mutable CLock m_mapLock;
    std::map<int32_t, ChannelList> m_channels;
    std::map<int32_t, std::shared_ptr<CTBLCamera>> m_cameras;
    std::map<int32_t, std::shared_ptr<CTBLQelDevice>> m_devices;
    CLock m_recorderLock;
    std::map<int32_t, std::shared_ptr<CTBLXUN>> m_recorders;
    CommandObserver m_observer;
};
