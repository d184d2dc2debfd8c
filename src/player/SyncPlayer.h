#pragma once
// The synchronised player: puts the video of its connected devices into the display channels of one video
// wall. Per display channel it owns a synchronisation thread and a decoder front; for the whole player one
// video receiver, which drives a device layer of its own and hands every record to PushStream. Decoded
// frames go to the channel's thread, which releases them paced through OnSyncOutput into the wall.
//
// Settings are filled by the owner before Open; Open, Close, connect and disconnect run on the owner's
// thread, PushStream on device threads, OnSyncOutput on the synchronisation threads.

#include "core/SystemTime.h"
#include "display/VideoDecoder.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerRecord.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSyncThread;
struct PlaybackControl;
class CVideoReceiver;
class CTBLQelDevice;
class IDataStore;

// Limits object overlays to a time window (an event under review).
struct OverlayWindow {
    bool active = false;
    SystemTime start;
    SystemTime end;
};

class CSyncPlayer : public CSyncModuleBase {
public:
    static constexpr int kLive = 0;
    static constexpr int kPlayback = 1;
    static constexpr int kMaxOverlayChannel = 99;

    using TimeCallback = void (*)(const SystemTime& time, void* context);
    using FrameCallback = void (*)(const VDL_STREAM_DATA& record, void* context);

    CSyncPlayer(int kind, int channelCount);
    virtual ~CSyncPlayer();
    CSyncPlayer(const CSyncPlayer&) = delete;
    CSyncPlayer& operator=(const CSyncPlayer&) = delete;

    virtual bool Open();
    virtual bool Close();
    virtual bool ConnectDevice(const SyncDeviceKey& key, int displayChannel) = 0;
    virtual bool DisconnectDevice(const SyncDeviceKey& key, int displayChannel) = 0;
    // The receiver's entry for every record of a connected device; the record stays the caller's.
    virtual bool PushStream(VDL_STREAM_DATA* record) = 0;
    virtual void SetOpen(bool open) { m_open = open; }
    virtual bool IsOpen() const { return m_open.load(); }
    // Whether the player's window is the one shown (its owner switches it); Close clears it.
    virtual void SetActive(bool active) { m_active = active; }
    virtual bool IsActive() const { return m_active.load(); }
    virtual bool IsClassSelected(int32_t /*classId*/) { return false; }
    virtual bool OnPlayEnd() { return true; }
    virtual bool IsInPlayRange(const SystemTime& /*time*/) { return true; }
    // The play state a playback player shares with its threads; none for a live player.
    virtual PlaybackControl* GetPlaybackControl() { return nullptr; }

    // The stream name a record is decoded under: its device name when at least as long as its key, else the key.
    static std::string StreamName(const VDL_STREAM_DATA& record);
    // Decodes a video record on the channel's decoder; true with a picture that belongs to the caller.
    bool Decode(int displayChannel, VDL_STREAM_DATA* record, StreamDataPtr& out);
    // Offers the record to its channel's thread with 10 tries; false: the caller still owns it.
    bool PushToChannel(VDL_STREAM_DATA* record);
    // The output callback of every synchronisation thread (user = the player).
    static bool OnSyncOutput(VDL_STREAM_DATA* record, int64_t value1, int64_t value2, void* user);
    bool Output(VDL_STREAM_DATA* record, int64_t value1, int64_t value2);
    // The analytics overlay of a kind-12 record.
    bool DrawAnalytics(VDL_STREAM_DATA* record);
    void ResetDecoders();
    void CloseDecoders();
    std::shared_ptr<CTBLQelDevice> GetQelDevice(int32_t deviceNumber) const;

    // Settings ---------------------------------------------------------------------------------------------
    void SetDisplay(IPlayerDisplay* display)
    {
        if (display != nullptr) {
            m_display_area = display;
        }
    }
    IPlayerDisplay* GetDisplay() const { return m_display_area; }
    void SetDataStore(IDataStore* store) { m_dataStore = store; }
    void SetFaceDataStore(IDataStore* store) { m_frDataStore = store; }
    IDataStore* GetDataStore() const { return m_dataStore; }
    IDataStore* GetFaceDataStore() const { return m_frDataStore; }
    void SetTimeCallback(TimeCallback callback, void* context);
    void SetFrameCallback(FrameCallback callback, void* context);
    void SetOverlayWindow(const OverlayWindow& window);
    OverlayWindow GetOverlayWindow() const;
    void SetDoSync(bool on) { m_doSync = on; }
    bool GetDoSync() const { return m_doSync.load(); }
    void SetDecoderName(const std::string& name) { m_decoderName = name; }
    void SetShowConfidence(bool on) { m_showConfidence = on; }
    bool GetShowConfidence() const { return m_showConfidence.load(); }
    void SetShowTrackID(bool on) { m_showTrackID = on; }
    bool GetShowTrackID() const { return m_showTrackID.load(); }
    void SetDisplayVAObjectColor(bool on) { m_displayObjectColour = on; }
    bool GetDisplayVAObjectColor() const { return m_displayObjectColour.load(); }

    int GetKind() const { return m_kind; }
    int GetChannelCount() const { return m_channelCount; }
    CSyncThread* GetSyncThread(int channel) const;
    CVideoReceiver* GetReceiver() const { return m_receiver.get(); }
    bool HasDecoders() const { return !m_decoders.empty(); }

protected:
    bool OpenVideoReceiver();
    bool OpenDecoder();
    // Stops the device layer and the channel threads, which call into the player: a derived player calls it
    // from its destructor, before its own part is gone.
    void StopCallers();

public:
    // Pictures the wall took (read by the benches and tests).
    uint64_t GetShownFrames() const { return m_shown.load(); }

private:
    std::vector<std::unique_ptr<CSyncThread>> m_threads;
    std::unique_ptr<CVideoReceiver> m_receiver;
    std::vector<std::unique_ptr<CVideoDecoder>> m_decoders;
    const int m_kind;
    const int m_channelCount;
    TimeCallback m_timeCallback = nullptr;
    void* m_timeContext = nullptr;
    FrameCallback m_frameCallback = nullptr;
    void* m_frameContext = nullptr;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_restart{true};
    IPlayerDisplay* m_display_area = nullptr;
    IDataStore* m_dataStore = nullptr;
    IDataStore* m_frDataStore = nullptr;
    std::atomic<bool> m_doSync{true};
    std::string m_decoderName;
    std::atomic<bool> m_showConfidence{true};
    std::atomic<bool> m_showTrackID{true};
    std::atomic<bool> m_displayObjectColour{false};
    mutable std::mutex m_windowLock;
    OverlayWindow m_overlayWindow;
    std::atomic<uint64_t> m_shown{0};
};
