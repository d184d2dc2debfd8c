#pragma once
// The live player: connects cameras or analytics devices to display channels through the live receiver,
// decodes each frame on the channel's decoder at once (on the device's thread) and offers it to the channel's
// synchronisation thread; hands live analytics records to every channel that shows their source.

#include "player/SyncPlayer.h"

#include <memory>

class CVAR;

class CSyncPlayerLive : public CSyncPlayer {
public:
    explicit CSyncPlayerLive(int channelCount);
    ~CSyncPlayerLive() override;

    bool Open() override;
    bool Close() override;
    // An analytics device (row of "TBL_QelDevice" by the key's second number).
    bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool PushStream(VDL_STREAM_DATA* record) override;
    // A camera (row of "TBL_Camera" by the key's second number).
    virtual bool ConnectCamera(const SyncDeviceKey& key, int displayChannel);
    virtual bool DisconnectCamera(const SyncDeviceKey& key, int displayChannel);
    // Gives every channel that shows the record's source, and whose analytics are shown, a share of it.
    bool PushVAR(std::shared_ptr<CVAR> record);

    // Frames refused by a full channel queue or lost in decoding.
    uint64_t GetLostFrames() const { return m_lost.load(); }

private:
    bool IsComplete() const;
    bool Connect(const SyncDeviceKey& key, int displayChannel, bool camera);

    std::atomic<uint64_t> m_lost{0};
};
