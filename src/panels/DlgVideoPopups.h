#pragma once
// The pop-up video dialogs: resizable windows, opened maximised, that show video outside the monitors.
// CDlgLiveVideo holds a live video panel that shows the camera of one analytics event live, alone (mode 0), with
// the other cameras of its site or of the same map position (mode 1), or with the cameras of its
// "gis_casting_net" list (mode 2). CDlgPBVideo holds a playback video panel, with its playback bar, that plays
// one recorded span of an event's camera. Whoever opens a live dialog hands it the live analytics records it
// receives while it is open (OnAnalyticsReceived, any thread).
//
// With the program's "GISInterlock" setting, choosing a cell of the live dialog asks the map program to show that
// cell's camera (hub UM_GIS_SELECT_CAMERA, 1045). A capture in the playback dialog saves the picture into the
// capture folder under the name of the event's rule.
//
// The event monitor's cell command opens the live dialog through the maker InstallVideoPopups installs.

#include "app/DlgBaseForZem.h"
#include "eventmonitor/clientarea/LiveVideoPopup.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "player/PlayStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVAR;
class IDataStore;
struct PublishedMessage;

class CDlgLiveVideo : public CDlgBaseForZem, public ILiveVideoPopup {
    Q_OBJECT
public:
    static constexpr int kPanelId = 87601;
    static constexpr int kModeDevice = 0;
    static constexpr int kModeSite = 1;
    static constexpr int kModeCastingNet = 2;

    // The cameras and devices come from the store (none: the program's main store); the panel's player is the
    // engine's unless one is given.
    explicit CDlgLiveVideo(IDataStore* store = nullptr, QWidget* parent = nullptr,
                           std::unique_ptr<ILivePanelPlayer> player = nullptr);
    ~CDlgLiveVideo() override;

    void SetTitle(const std::string& title) override { m_title = title; }
    void SetLayoutName(const std::string& name) override;
    void SetEventKey(const _EVENT_KEY& key) override { m_key = key; }
    void SetMode(int mode) override { m_mode = mode; }
    // Kept for whoever asks; the dialog does not read it.
    void SetIntelligentEventKey(int32_t key) override { m_eventKey = key; }
    int32_t GetIntelligentEventKey() const { return m_eventKey; }
    int RunModal() override { return exec(); }

    // While open: a live analytics record for the panel (any thread); dropped with a fixed layout.
    void OnAnalyticsReceived(const std::shared_ptr<CVAR>& record) override;

    // A missing analytics device or camera ends the dialog at once.
    bool OnInitDialog() override;
    void Reposition();
    // The cameras the mode shows, the event's camera first (their keys).
    std::vector<int32_t> CollectCameras() const;
    CLiveVideoPanel& Panel() { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void OnPanelMessage(const PublishedMessage& message);
    IDataStore& Store() const;

    IDataStore* m_store;
    CLiveVideoPanel m_panel;
    // The records of the analytics threads reach the panel only between its creation and the dialog's end.
    std::mutex m_recordLock;
    bool m_recordsOpen = false;
    _EVENT_KEY m_key;
    std::string m_layoutName;
    std::string m_title;
    int m_mode = kModeDevice;
    int32_t m_eventKey = 0;
};

class CDlgPBVideo : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kPanelId = 87601;
    static constexpr int kCaptionText = 7;

    // As CDlgLiveVideo: the store (none: the program's main store) and the panel's player (none: the engine's,
    // which draws the stored analytics the request searches).
    explicit CDlgPBVideo(IDataStore* store = nullptr, QWidget* parent = nullptr,
                         std::unique_ptr<IPBPanelPlayer> player = nullptr);
    ~CDlgPBVideo() override;

    // The span the panel opens, with the stored analytics to search; before the dialog runs.
    void SetPlayRequest(PB_PLAY_PARM request) { m_request = std::move(request); }

    // A missing analytics device or camera ends the dialog at once.
    bool OnInitDialog() override;
    // Closing by any means stops and closes the playback first.
    void OnCancel() override;
    void Reposition();
    CPBVideoPanel& Panel() { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void OnPanelMessage(const PublishedMessage& message);

    IDataStore* m_store;
    CPBVideoPanel m_panel;
    PB_PLAY_PARM m_request;
};

// Lets the event monitor's cells open the pop-up live video dialog; the program calls it once at start-up.
void InstallVideoPopups();
