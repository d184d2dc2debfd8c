#pragma once
// The video receivers: each binds to one player and owns a device layer of its own, so the devices of one
// player are never shared with another. The device layer calls NotifyCallback on a device's thread; records
// reach the player only while it is open.

#include "core/Lock.h"
#include "device/VDL.h"
#include "player/PlayerRecord.h"

#include <atomic>
#include <memory>

class CSyncPlayer;
class CTBLCamera;
class CTBLQelDevice;
class IDataStore;

class CVideoReceiver : public CSyncModuleBase {
public:
    CVideoReceiver();
    virtual ~CVideoReceiver();
    CVideoReceiver(const CVideoReceiver&) = delete;
    CVideoReceiver& operator=(const CVideoReceiver&) = delete;

    virtual bool ConnectCamera(const SyncDeviceKey& key, int displayChannel) = 0;
    virtual bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) = 0;
    virtual bool DisconnectCamera(const SyncDeviceKey& key, int displayChannel) = 0;
    virtual bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) = 0;
    // A record of a device (type 1 or 7); true when at least one display channel took it.
    virtual bool OnNotify(uint32_t deviceNumber, VDL_STREAM_DATA* record) = 0;
    virtual bool OnPlaybackEnded() = 0;

    // Binds the player and opens the device layer; sets the player's open flag.
    bool Open(CSyncPlayer* player);
    // Clears the player's open flag and deletes every device of the device layer.
    void Close();
    static int32_t NotifyCallback(VDL_STREAM_DATA* record, void* receiver);

    std::shared_ptr<CTBLQelDevice> GetQelDevice(const SyncDeviceKey& key) const;
    std::shared_ptr<CTBLCamera> GetCamera(const SyncDeviceKey& key) const;

protected:
    bool OpenVDL();
    int GetPlayerKind() const;
    bool IsPlayerOpen() const;
    int GetChannelCount() const;
    IDataStore* GetDataStore() const;
    CSyncPlayer* GetPlayer() const { return m_player.load(); }

    CLock m_receiverLock;  // around every command to the device layer
    CVDL m_vdl;
    std::atomic<bool> m_vdlOpen{false};

private:
    std::atomic<CSyncPlayer*> m_player{nullptr};
};

// Kind 0 a live receiver, kind 1 a playback receiver; any other kind none.
std::unique_ptr<CVideoReceiver> CreateVideoReceiver(int kind);
