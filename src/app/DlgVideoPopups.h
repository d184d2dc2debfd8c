#pragma once
// The pop-up video dialogs: resizable windows, opened maximised, that show video outside the monitors.
// CDlgLiveVideo shows the camera of one analytics event live, alone (mode 0), with the other cameras of its site
// or of the same map position (mode 1), or with the cameras of its "gis_casting_net" list (mode 2).
// CDlgPBVideo plays one recorded span of an event's camera. Both show the video on a video wall of their own,
// fed by the live or the playback player. Whoever opens a live dialog hands it the live analytics records it
// receives while it is open (OnAnalyticsReceived, any thread).
//
// With the program's "GISInterlock" setting, a click on a cell of the live dialog asks the map program to show
// that cell's camera (hub UM_GIS_SELECT_CAMERA, 1045).

#include "analytics/records/VAREventMessage.h"
#include "app/DlgBaseForZem.h"
#include "core/MessagePublisher.h"
#include "player/PlayerRecord.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CD3Display;
class CLiveWallDisplay;
class CSyncPlayerLive;
class CSyncPlayerPB;
class CTBLCamera;
class CTBLQelDevice;
class CVAR;
class IDataStore;
class IQelMetaStorage;

// The video wall of a pop-up with its players' display. It tells its owner which camera a click chose
// ("MSG_DISP_FOCUSED_CELL_CHANGED" with "CameraName=..&CameraID=..").
class CPopupVideoView : public QWidget, public IMessagePublisher {
public:
    static constexpr const char* kFocusTopic = "MSG_DISP_FOCUSED_CELL_CHANGED";

    CPopupVideoView();
    ~CPopupVideoView() override;

    // The wall of `channels` cells (the square grid that holds them, or the named fixed layout).
    bool Create(QWidget* parent, int controlId, int channels, const std::string& layoutName);
    // Puts the camera in the next free cell under its name; the channel, or -1.
    int AddCamera(const CTBLCamera& camera);
    CD3Display& Wall() { return *m_wall; }
    CLiveWallDisplay& Display() { return *m_display; }
    // The cameras on the wall, channel by channel.
    const std::vector<int32_t>& GetCameras() const { return m_cameras; }
    // Recomputes the cells after a resize.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void OnWallPress(uint32_t code, int channel, int cell, int position, const std::string& source,
                            const void* point, void* user);

    CD3Display* m_wall;  // a child
    std::unique_ptr<CLiveWallDisplay> m_display;
    std::vector<int32_t> m_cameras;
};

class CDlgLiveVideo : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kPanelId = 87601;
    static constexpr int kModeDevice = 0;
    static constexpr int kModeSite = 1;
    static constexpr int kModeCastingNet = 2;
    static constexpr int kMaxCameras = 16;

    // The cameras and devices come from the store (none: the program's main store).
    explicit CDlgLiveVideo(IDataStore* store = nullptr, QWidget* parent = nullptr);
    ~CDlgLiveVideo() override;

    void SetTitle(const std::string& title) { m_title = title; }
    void SetLayoutName(const std::string& name) { m_layoutName = name; }
    void SetEventKey(const _EVENT_KEY& key) { m_key = key; }
    void SetMode(int mode) { m_mode = mode; }
    void SetIntelligentEventKey(int32_t key) { m_eventKey = key; }

    // While open: a live analytics record for the wall (any thread); dropped with a fixed layout.
    void OnAnalyticsReceived(const std::shared_ptr<CVAR>& record);

    bool OnInitDialog() override;
    void Reposition();
    // The cameras the mode shows, the event's camera first (the keys), from the store.
    std::vector<int32_t> CollectCameras() const;
    CPopupVideoView& View() { return m_view; }
    CSyncPlayerLive* Player() const { return m_player.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void OnViewMessage(const PublishedMessage& message);
    IDataStore& Store() const;
    void ClosePlayer();

    IDataStore* m_store;
    CPopupVideoView m_view;
    std::mutex m_playerLock;  // the analytics threads push under it; the player goes under it
    std::unique_ptr<CSyncPlayerLive> m_player;
    _EVENT_KEY m_key;
    std::string m_layoutName;
    std::string m_title;
    int m_mode = kModeDevice;
    int32_t m_eventKey = 0;
    bool m_opened = false;
};

// The recorded span to play: the event's analytics device and the times.
struct PopupPlayRequest {
    SyncDeviceKey device;  // (store id, analytics-device id)
    SystemTime from{};
    SystemTime to{};
    SystemTime eventTime{};
};

class CDlgPBVideo : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kPanelId = 87601;
    static constexpr int kCaptionText = 7;

    explicit CDlgPBVideo(IDataStore* store = nullptr, QWidget* parent = nullptr);
    ~CDlgPBVideo() override;

    void SetPlayRequest(const PopupPlayRequest& request) { m_request = request; }
    // The stored analytics the player overlays (none: video only).
    void SetMetaStorage(IQelMetaStorage* storage) { m_storage = storage; }

    bool OnInitDialog() override;
    // Closing by any means stops and closes the playback first.
    void OnCancel() override;
    void Reposition();
    CPopupVideoView& View() { return m_view; }
    CSyncPlayerPB* Player() const { return m_player.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IDataStore* m_store;
    IQelMetaStorage* m_storage = nullptr;
    CPopupVideoView m_view;
    std::unique_ptr<CSyncPlayerPB> m_player;
    PopupPlayRequest m_request;
};
