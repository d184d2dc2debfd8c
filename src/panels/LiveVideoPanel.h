#pragma once
// The live panel: analytics devices and cameras live in the cells of a video wall of its own (six channels),
// with five tool buttons under it. It remembers which event key occupies each channel, passes live analytics
// records to its player and publishes the wall's focus changes and mouse actions.

#include "analytics/records/VAREventMessage.h"
#include "core/MessagePublisher.h"
#include "panels/PanelBase.h"
#include "panels/PanelPlayerSettings.h"
#include "player/PlayerRecord.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CDlgLiveVideo;
class CIButton;
class CLayoutOutputArea;
class CTButton;
class CTBLQelDevice;
class CVAR;
class IDataStore;
class IPlayerDisplay;

// What the panel asks of the live player (the engine's, or a test's).
class ILivePanelPlayer {
public:
    virtual ~ILivePanelPlayer() = default;
    virtual bool Open(IPlayerDisplay* display, IDataStore* store) = 0;
    virtual void Close() = 0;
    virtual bool ConnectDevice(const SyncDeviceKey& key, int channel) = 0;
    virtual bool ConnectCamera(const SyncDeviceKey& key, int channel) = 0;
    virtual bool DisconnectDevice(const SyncDeviceKey& key, int channel) = 0;
    virtual bool DisconnectCamera(const SyncDeviceKey& key, int channel) = 0;
    virtual void PushVAR(const std::shared_ptr<CVAR>& record) = 0;
    // The player's active flag (set while its window is the one shown).
    virtual void SetActive(bool) {}
    virtual bool IsActive() const { return false; }
    // This computer's settings, before the player opens.
    virtual void ApplySettings(const PanelPlayerSettings&) {}
};

std::unique_ptr<ILivePanelPlayer> MakeSyncPlayerLive(int channels);

// The operator's broadcast of an event's clip at its analytics device's camera: asks, plays and tells the result
// over the area; true only when the clip was played. The event monitor's broadcast request is installed here at
// start-up; without one a live panel broadcasts nothing.
using LivePanelBroadcast = std::function<bool(CLayoutOutputArea& area, int32_t qelDeviceId, int32_t eventId)>;
void SetLivePanelBroadcast(LivePanelBroadcast broadcast);

// What a tool button's pop-up shows: the live dialog's mode, title, fixed layout, event key and event rule.
struct LivePopupRequest {
    int mode = 0;
    std::string title;
    std::string layout;
    _EVENT_KEY key;
    int32_t eventId = 0;
};

class CLiveVideoPanel : public CPanelBase, public IMessagePublisher {
public:
    static constexpr int kChannels = 6;
    static constexpr int kAreaId = 22006;
    static constexpr int kBroadcast = 22001;
    static constexpr int kOverlay = 22002;
    static constexpr int kPopupCell = 22003;
    static constexpr int kPopupSite = 22004;
    static constexpr int kPopupDevice = 22005;
    static constexpr uint32_t kFill = 0x585858;
    // A disconnection the player keeps refusing is given up after this many tries, so DisconnectAll ends.
    static constexpr int kDisconnectTries = 3;

    struct CellRecord {
        _EVENT_KEY key;
        bool analytics = false;
        SyncDeviceKey player;  // the key the player was given, and is given again to disconnect
    };

    explicit CLiveVideoPanel(std::unique_ptr<ILivePanelPlayer> player = nullptr, IDataStore* store = nullptr);
    ~CLiveVideoPanel() override;

    bool Create(QWidget* parent, int controlId) override;
    bool ConnectDevice(const _EVENT_KEY& key);
    bool ConnectCamera(int32_t dbIndex, int32_t cameraId);
    bool DisconnectCell(int channel);
    void DisconnectAll();
    void OnAnalyticsReceived(const std::shared_ptr<CVAR>& record);
    // With apply now and a recorded channel: the channel's objects shown or hidden at once.
    void SetShowObjects(bool show, bool applyNow = false, int channel = -1);
    // With apply now and a recorded channel: the channel's regions and lines drawn again, or cleared.
    void SetShowAnalyticsInfo(bool show, bool applyNow = false, int channel = -1);
    // The device's regions and lines over the channel (only while analytics information is shown).
    void DrawAnalyticsRegions(int channel, const CTBLQelDevice& device);
    void SetIntelligentEventID(int id) { m_intelligentEvent = id; }
    int GetIntelligentEventID() const { return m_intelligentEvent; }
    void SetFixedLayout(const std::string& name) { m_fixedLayout = name; }
    void HideTitle() { m_showTitle = false; }
    // Index in layout order: 22001, 22002, 22004, 22005, 22003.
    void HideButton(int index);
    // The player, none before Create.
    ILivePanelPlayer* GetPlayer() const { return m_player.get(); }

    // The tool commands 22001 to 22005.
    void OnCommand(int controlId);

    const std::map<int, CellRecord>& Cells() const { return m_cells; }
    CLayoutOutputArea* Area() const { return m_area; }
    CIButton* Button(int controlId) const;

    // Seams (tests): the message box (a numbered text, the product name as caption), the broadcast (none: the
    // process-wide one) and the modal run of a pop-up.
    std::function<void(int text)> m_showMessage;
    std::function<bool(int32_t qelDeviceId, int32_t eventId)> m_broadcast;
    std::function<void(const LivePopupRequest& request)> m_runPopup;

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    void Broadcast();
    void OpenPopup(int controlId);
    void RunPopup(const LivePopupRequest& request);

    static void OnWallEvent(uint32_t code, int channel, int cell, int position, const std::string& source,
                            const void* point, void* user);
    // The wall's notifications: a change of its selection is published as the focused cell.
    static void OnWallNotice(int channel, int cell, int position, const std::string& source, uint32_t code,
                             int64_t a, int64_t b, void* user);
    IDataStore& Store() const;

    std::unique_ptr<ILivePanelPlayer> m_player;
    IDataStore* m_store;
    CLayoutOutputArea* m_area = nullptr;  // a child
    std::array<CIButton*, 5> m_buttons{};  // by control id - 22001
    std::array<bool, 5> m_visible{true, true, true, true, true};
    std::map<int, CellRecord> m_cells;
    std::map<int, int> m_refusals;  // channel -> refused disconnections
    CDlgLiveVideo* m_popup = nullptr;  // the pop-up while it runs
    std::string m_fixedLayout;
    bool m_showTitle = true;
    bool m_showObjects = true;
    bool m_showAnalyticsInfo = true;
    int m_crowdType = 1;  // the installation's crowd-density management type
    int m_intelligentEvent = 0;
};
