#pragma once
// The playback receiver: plays recorded video of cameras (or of the cameras of analytics devices) from their
// recording servers. Each recording server becomes one playback device (type 1103, key "<store>-<recorder>")
// in the receiver's device layer, added and opened for playback with its first camera and closed and deleted
// with its last; each camera's recorded video is bound to one display channel. The player's preview, play and
// clear requests travel to the device as command texts; the receiver remembers when the last frame played.

#include "core/Lock.h"
#include "core/SystemTime.h"
#include "player/VideoReceiver.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CSyncPlayerPB;
class CTBLXUN;

class CVideoReceiverPB : public CVideoReceiver {
public:
    static constexpr int kPreviewAttempts = 5;

    CVideoReceiverPB() = default;
    ~CVideoReceiverPB() override;

    bool ConnectCamera(const SyncDeviceKey& key, int displayChannel) override;
    bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectCamera(const SyncDeviceKey& key, int displayChannel) override;
    bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) override;
    bool OnNotify(uint32_t deviceNumber, VDL_STREAM_DATA* record) override;
    // The recorder has nothing more to play: the stored overlays are dropped and the player is told, behind the
    // pictures received before.
    bool OnPlaybackEnded() override;

    // Shows the recorded frame of `time` (the analytics device's camera); false when none was delivered.
    bool Preview(const SyncDeviceKey& key, const SystemTime& time);
    // Plays from `start`; an all-zero end plays without end.
    bool Play(const SyncDeviceKey& key, const SystemTime& start, const SystemTime& end);
    // True when the recorder answers at most one playback request still (count: how many it answers).
    bool IsPlaybackIdle(const SyncDeviceKey& key, int& count);
    // The number of the recorder's answer to the last play request sent for the key (the frames of that answer
    // carry it, see GetAnswerNo); 0 when the recorder does not number its answers.
    uint32_t GetLastAnswerNumber(const SyncDeviceKey& key);
    // Drops the pending requests of every opened recorder.
    bool VDLClear();

    // The time of the last frame received while playing (year 0: none).
    SystemTime GetLastFrameTime() const;
    void ClearLastFrameTime();

    // "<store>-<recorder>" of a camera's or a recorder's playback device.
    static std::string GetPlaybackKey(const CTBLCamera& camera);
    static std::string GetPlaybackKey(const CTBLXUN& recorder);
    // "start_date=YYYYMMDD&start_time=hhmmss&time_index=1&frame_index=0&refresh=<r>", "&end_date=..&end_time=.."
    // appended for a set end.
    static std::string MakeTimeText(const SystemTime& start, bool refresh, const SystemTime* end = nullptr);
    VDL_DEVICE_INFO MakeDeviceDescription(const CTBLXUN& recorder) const;

    // The device type the recorders' playback devices are added as (another type serves a stand-in device).
    void SetDeviceType(int32_t type) { m_deviceType = type; }
    int GetOpenedCameraCount() const;
    bool IsCameraOpened(int32_t cameraKey) const;

private:
    CSyncPlayerPB* GetPBPlayer() const;
    bool Command(VDL_COMMAND_DATA& command);
    bool Connect(const std::shared_ptr<CTBLCamera>& camera, const std::shared_ptr<CTBLQelDevice>& device,
                 int32_t deviceKey, int displayChannel);
    bool Disconnect(const std::shared_ptr<CTBLCamera>& camera, int32_t deviceKey);
    bool VDLAddDev(const CTBLXUN& recorder, int32_t code);
    bool VDLPBOpen(const CTBLCamera& camera);
    bool VDLPBClose(const CTBLCamera& camera);
    bool VDLPBOpenVid(const CTBLCamera& camera, int displayChannel);
    bool VDLPBCloseVid(const CTBLCamera& camera);
    bool VDLPBPreview(const CTBLCamera& camera, const SystemTime& time);
    bool VDLPBPlay(const CTBLCamera& camera, const SystemTime& start, const SystemTime& end);
    // The camera of an analytics device this receiver opened.
    std::shared_ptr<CTBLCamera> CameraOfDevice(const SyncDeviceKey& key) const;

    using RecorderId = std::pair<int32_t, int32_t>;  // (store number, recorder number)
    static RecorderId RecorderOf(const CTBLCamera& camera);
    bool IsRecorderOpened(const RecorderId& id) const;
    void AddOpenedCamera(const std::shared_ptr<CTBLCamera>& camera, const std::shared_ptr<CTBLQelDevice>& device,
                         int32_t deviceKey);
    void RemoveOpenedCamera(const CTBLCamera& camera, int32_t deviceKey);
    std::vector<std::string> GetRecorderKeys() const;

    mutable CLock m_mapLock;
    std::map<RecorderId, std::vector<int32_t>> m_opened;
    std::map<int32_t, std::shared_ptr<CTBLQelDevice>> m_devices;
    std::map<int32_t, std::shared_ptr<CTBLCamera>> m_cameras;
    mutable CLock m_recorderLock;
    std::map<int32_t, std::shared_ptr<CTBLXUN>> m_recorders;
    mutable std::mutex m_timeLock;
    SystemTime m_lastFrameTime;
    int32_t m_deviceType = VDL_DEV_XUN_PB;
};
