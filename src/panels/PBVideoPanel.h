#pragma once
// The playback panel: recorded video of one analytics device's camera around an event, in channel 0 of a video
// wall of its own, with the playback bar under it. The owner hands it a request (time window, event time,
// device, stored-analytics search); the panel opens it, then plays, pauses, steps, seeks, changes speed and
// direction as the bar asks, and can pause by itself at a chosen frame.
//
// The player's frame callbacks run on the player's thread: they only store times and post to the
// user-interface thread, where the pause and capture of a stop position happen.

#include "analytics/records/VAREventMessage.h"
#include "core/MessagePublisher.h"
#include "panels/PanelBase.h"
#include "panels/PanelPlayerSettings.h"
#include "player/PlayStore.h"
#include "ui/windows/UiThreadRunner.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDlgPBVideo;
class CLayoutOutputArea;
class CTBLQelDevice;
class CPBBottom;
class IDataStore;
class IPlayerDisplay;
class IQelMetaStorage;

// This computer's player settings, given to the player before it opens (the objects' class colours are live
// video's only).
using PBPlayerSettings = PanelPlayerSettings;

// What the panel asks of the playback player (the real one, or a test's).
class IPBPanelPlayer {
public:
    using FrameTimeFn = void (*)(const SystemTime& time, uint16_t syncPoint, void* context);
    using PlayResultFn = void (*)(bool played, void* context);

    virtual ~IPBPanelPlayer() = default;
    virtual bool Open(IPlayerDisplay* display, IDataStore* store) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool ConnectDevice(const SyncDeviceKey& key, int channel) = 0;
    virtual bool DisconnectDevice(const SyncDeviceKey& key, int channel) = 0;
    virtual void SetRequest(const PB_PLAY_PARM& request, bool eventWindow) = 0;
    virtual bool Play(const SystemTime& time, int direction, int speed, bool restart) = 0;
    virtual bool Preview(const SystemTime& time) = 0;
    virtual void StepOrPause(int direction, const SystemTime& time) = 0;
    virtual void ClearBuffers() = 0;
    virtual void SetPlayState(int state) = 0;
    virtual int GetPlayState() const = 0;
    virtual void SetDirection(int direction) = 0;
    virtual int GetDirection() const = 0;
    virtual void SetSpeed(int speed) = 0;
    // Called for every frame about to be drawn, on the player's thread.
    virtual void SetFrameCallback(FrameTimeFn callback, void* context) = 0;
    // A player that answers Play before the recorder has (true: queued) tells the recorder's answer of each such
    // Play later, in order, on a thread of its own.
    virtual void SetPlayResultCallback(PlayResultFn /*callback*/, void* /*context*/) {}
    // The stored analytics record of one event looked up before playing; a player without stored analytics
    // is done at once.
    virtual void RequestEventMeta(int32_t /*qelDeviceID*/, const SystemTime& /*detected*/, int32_t /*syncPoint*/) {}
    virtual bool IsEventMetaDone() const { return true; }
    // The player's active flag (set while its window is the one shown).
    virtual void SetActive(bool) {}
    virtual bool IsActive() const { return false; }
    virtual void ApplySettings(const PBPlayerSettings&) {}
};

// The playback player of the engine behind that interface.
std::unique_ptr<IPBPanelPlayer> MakeSyncPlayerPB(IQelMetaStorage* storage);

class CPBVideoPanel : public CPanelBase, public IMessagePublisher {
public:
    static constexpr int kAreaId = 23002;
    static constexpr int kStatePlaying = 1;
    static constexpr int kStatePaused = 3;
    static constexpr int kStatePreview = 4;
    static constexpr int kSpeedClassBoundary = 4;
    static constexpr uint32_t kFill = 0x585858;
    static constexpr int kTitleBand = 25;  // the video area's top when the title is shown
    static constexpr uint32_t kWallOptions = 0x2 | 0x4;  // the wall's cell name and time texts

    // The player (none: the engine's, made at Create) and the store the devices are looked up in (none: the
    // program's main store).
    explicit CPBVideoPanel(std::unique_ptr<IPBPanelPlayer> player = nullptr, IDataStore* store = nullptr);
    ~CPBVideoPanel() override;

    bool Create(QWidget* parent, int controlId) override;
    // Opens the request in channel 0 and starts it, at the event time when asked, else at the start.
    bool OpenPlayback(const PB_PLAY_PARM& request, bool startAtEvent);
    bool ClosePlayback();
    void ClosePlayer();
    // The window around an event: from `before` seconds ahead of its detection to `after` seconds past it.
    static PB_PLAY_PARM InitPlaybackRequest(const _EVENT_KEY& key, int before, int after,
                                            const META_SEARCH_PARM& search);
    // Opens that window (at its start) for a valid key.
    bool OpenEventPlayback(const _EVENT_KEY& key, int before, int after, const META_SEARCH_PARM& search);
    void Play();
    void PlayFrom(int offset, int direction, int speed);
    void Pause(bool clearBuffers);
    void Step(int direction);
    void SetDirection(bool forward);
    void SetSpeed(int speed);
    void SeekTo(int position);
    // Pauses (and with the flag publishes a capture) at the first frame at or after the stamp
    // "YYYYMMDDhhmmssmmm_<sync point>".
    void SetStopPosition(const std::string& stamp, bool capture);
    void Capture();
    void EnableEventPlayback() { m_eventPlayback = true; }
    // With apply now: channel 0's regions and lines drawn again for the current device, or cleared.
    void SetShowAnalyticsInfo(bool show, bool applyNow = false);
    // With apply now: channel 0's objects shown or hidden at once.
    void SetShowObjects(bool show, bool applyNow = false);
    // The device's regions and lines over the channel (only while analytics information is shown); recorded
    // video shows every region, whatever the camera's PTZ preset.
    void DrawAnalyticsRegions(int channel, const CTBLQelDevice& device);
    void SetShowTitle(bool show) { m_showTitle = show; }
    void SetButtonVisible(int index, bool visible);
    bool IsPlaying() const;
    // The export of the current request's camera and range: nothing without a request or when the logged-in
    // user has no row (logged); without the user's permission kind 8, text 365; else the export hook opens the
    // export dialog (set where the program links the dialog). False when nothing was opened.
    static constexpr int kDownloadPermission = 8;
    bool DownloadVideo();
    std::function<void(const std::string& text)> m_showMessage;
    // The camera number and the local range "from", "to" of the export.
    using DownloadHook = std::function<void(QWidget* owner, int32_t cameraNo, const SystemTime& from,
                                            const SystemTime& to)>;
    static DownloadHook& DownloadVideoHook();
    // The current playback paused here and played again in the pop-up playback dialog, whose captures are named
    // after this panel's event rule.
    void ShowPopup();
    // Seam (tests): the modal run of the pop-up with its request.
    std::function<void(const PB_PLAY_PARM& request)> m_runPopup;

    // A request made of its parts, opened at the event time; false for a negative key number.
    bool OpenPlaybackAt(const SyncDeviceKey& key, const SystemTime& from, const SystemTime& to,
                        const SystemTime& eventTime, const META_SEARCH_PARM& search);
    // The next OpenPlayback first has the player look up the stored analytics record of this event and starts
    // playing once it is loaded (checked every 100 ms). Disarmed by ClosePlayback.
    void SetEventMetaKey(const _EVENT_KEY& key);
    bool IsWaitingForEventMeta() const { return m_eventMetaTimer.isActive(); }
    // The intelligent event whose name the caption and GetDeviceName show.
    void SetIntelligentEventID(int32_t id);
    int32_t GetIntelligentEventID() const { return m_intelligentEventId; }
    // That event's name, or text 314 when it has no row.
    std::string GetDeviceName() const;
    // The pause of the owners' pause key: the player goes inactive, the play state is remembered and playing
    // pauses.
    void TogglePauseByShortcut();
    // The player active again; with the flag, plays again when the remembered state was playing.
    void Resume(bool play);
    int GetRememberedPlayState() const { return m_rememberedPlayState; }
    // The picture of channel 0 into a file the operator chooses (dialog), or into the capture folder under the
    // event's name.
    bool Snapshot(bool dialog);
    // The wall's digital zoom on or off.
    void ShowDigitalZoom(bool on);
    // A risk situation at the current request's camera reported to the incident platform; without a request,
    // text 333.
    bool ReportRisk();
    // Seam (tests): the report itself (default: the output area's report to the incident platform).
    std::function<bool(int32_t qelDeviceID)> m_reportRisk;

    // The hub messages of the bar.
    void OnSpeedChanged(int speed) { SetSpeed(speed); }
    void OnSliderMoved(int position);
    void OnSliderPressed(int position);
    void OnSliderReleased(int position);

    int GetPlayState() const { return m_playState; }
    int GetDirection() const { return m_direction; }
    int GetSpeedIndex() const { return m_speed; }
    bool IsSeekNeeded() const { return m_seekNeeded; }
    bool IsDragging() const { return m_dragging; }
    const PB_PLAY_PARM& GetCurrentRequest() const { return m_current; }
    PB_PLAY_PARM& PendingRequest() { return m_pending; }
    CPBBottom& Bottom() { return *m_bottom; }
    CLayoutOutputArea* Area() const { return m_area; }
    IPBPanelPlayer& Player() { return *m_player; }

    // A stamp of a frame time and sync point; compared as (time, sync point) numbers, not as text.
    static std::string MakeStopStamp(const SystemTime& time, int syncPoint);
    static bool ParseStopStamp(const std::string& stamp, SystemTime& time, int& syncPoint);

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;
    bool event(QEvent* event) override;

private:
    static void OnFrame(const SystemTime& time, uint16_t syncPoint, void* context);
    static void OnPlayResult(bool played, void* context);
    // The analytics records the player left on the wall's channels are drawn no more.
    void ResetAnalyticsOverlays();
    // The recorder's answer to a play: a refusal of the last one leaves the panel paused.
    void OnPlayAnswered(bool played);
    static void OnBottomMessage(const PublishedMessage& message);
    void OnStopReached(bool capture);
    void OnEventMetaTimer();
    SystemTime TimeAt(int seconds) const;
    IDataStore& Store() const;

    std::unique_ptr<IPBPanelPlayer> m_player;
    IDataStore* m_store;
    CLayoutOutputArea* m_area = nullptr;  // a child
    CPBBottom* m_bottom = nullptr;        // a child
    PB_PLAY_PARM m_current;
    PB_PLAY_PARM m_pending;
    int m_playState = kStatePaused;
    int m_direction = 1;
    int m_speed = 2;
    bool m_seekNeeded = false;
    int m_playsUnanswered = 0;  // plays whose recorder's answer the player tells later
    bool m_dragging = false;
    int m_dragState = kStatePaused;
    int m_dragDirection = 1;
    int m_dragSpeed = 2;
    int m_startOffset = 0;
    bool m_eventPlayback = false;
    bool m_showTitle = true;
    bool m_showObjects = true;
    bool m_showAnalyticsInfo = false;
    CDlgPBVideo* m_popup = nullptr;  // the pop-up while it runs
    int m_crowdType = 1;  // the installation's crowd-density management type

    // The stop position, read by the player's thread.
    std::mutex m_stopLock;
    bool m_stopArmed = false;
    SystemTime m_stopTime{};
    int m_stopSync = 0;
    bool m_stopCapture = false;

    // The event whose stored record is looked up before the next open plays, and the wait for it.
    bool m_eventMetaArmed = false;
    _EVENT_KEY m_eventMetaKey;
    QTimer m_eventMetaTimer;
    int32_t m_intelligentEventId = 0;
    int m_rememberedPlayState = kStatePaused;
    // The way back from the player's threads: their calls run here while the panel is there.
    COffUiWork m_back;
    const COffUiWork::CWayBack m_wayBack = m_back.WayBack();
};
