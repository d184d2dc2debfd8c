#pragma once
// The event monitor's client area: the cells of the layout output area with the live video of each event's
// analytics device, beside the thumbnail strip of waiting events behind a foldable splitter. It owns the live
// player and the rules (CEventMonitorEngine), whose view it is: the engine decides, the area shows - cells,
// overlays and captions, highlights, the strip, the cell menu - and turns hub messages, mouse clicks and the
// live analytics records into calls of the engine.

#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/clientarea/ThumbnailPanel.h"
#include "eventmonitor/core/EventMonitorEngine.h"
#include "player/PlayerRecord.h"
#include "ui/windows/FoldableSplitter.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CGuiCallQueue;
class CSyncPlayerLive;
class CTBLQelDevice;
class IDirect3D;
class QMenu;

class CEventMonitorClientAreaBase : public QWidget, public IEventMonitorView {
public:
    static constexpr int kAreaId = 21002;
    static constexpr int kOutputAreaId = 20001;
    static constexpr int kStripWidth = 247;
    static constexpr int kStreamStateTimerMs = 1000;
    // Font keys of the caption styles 1-4 (red, orange, yellow, white) in the wall's font table.
    static constexpr int kCaptionStyleKey = 200;

    // The configuration store (none: the program's main store) and the clock of the rules (none: local time).
    explicit CEventMonitorClientAreaBase(IDataStore* store = nullptr, std::shared_ptr<IEventClock> clock = nullptr);
    ~CEventMonitorClientAreaBase() override;

    bool Create(QWidget* parent);
    int CalcLayoutCells(int kind) { return m_engine->CalcLayoutCells(kind); }
    void StartPlayer();
    void SetTextStyles();
    // The cell rectangle of a display channel in the wall's client coordinates; empty when in no cell.
    QRect GetChannelCellRect(int channel);
    void LoadIntelligentEvents();
    void ResetEventMonitor();

    CEventMonitorEngine& Engine() { return *m_engine; }
    CLayoutOutputArea& OutputArea() { return m_outputArea; }
    CThumbnailPanel& StripPane() { return *m_strip; }
    CFoldableSplitter& Splitter() { return m_splitter; }
    CSyncPlayerLive* Player() { return m_player.get(); }
    bool IsSelecting() const { return m_engine->IsSelecting(); }
    bool GetDigitalZoom() const { return m_digitalZoom; }

    // The live analytics callback (analytics threads): 1 when the player took the record, else -1.
    int OnAnalyticsReceived(const std::shared_ptr<CVAR>& record) { return m_engine->OnAnalyticsReceived(record); }
    // The dialog live analytics records are forwarded to while a pop-up live video is open (none: nowhere).
    void SetPopupForward(std::function<void(const std::shared_ptr<CVAR>&)> forward);
    // The operator's cell menu; the test replaces the menu's run with a choice of its own.
    void SetMenuChooser(std::function<int(QMenu&)> chooser) { m_menuChooser = std::move(chooser); }
    void DisplayRDown(int channel);
    void BuildCellMenu(const EventPtr& event, QMenu& menu);
    // The captions of a cell's event, drawn by the wall's render pass.
    void DrawCellCaptions(IDirect3D& d3, int channel);
    static std::string GetLevelText(int eventType, int level);
    // The region and line overlays of the device in the channel (its camera's home preset applies).
    void SetupRuleOverlays(int channel, const CTBLQelDevice& device, bool fromViewRoi);

    // IEventMonitorView --------------------------------------------------------------------------------------------
    bool IsWindow() override;
    int GetCellCount() override;
    bool GetFreeCell(int* channel, int* cell) override;
    bool GetCellOfChannel(int channel, int* cell) override;
    bool ConnectCell(int channel, int cell, const _ASSIGNED_EVENT_DATA& event, const CTBLQelDevice& device) override;
    bool DisconnectCell(int channel, const _EVENT_KEY& key) override;
    void ClearCell(int channel, const _EVENT_KEY& key) override;
    void SetGrid(int side) override;
    void StartHighlight(int channel, const SystemTime& time) override;
    void StopHighlight(int channel) override;
    void SetPinnedMark(int channel, bool pinned) override;
    void SetObjectOverlay(int channel, bool show) override;
    void ShowRuleOverlays(int channel, const CTBLQelDevice& device) override;
    void ClearRuleOverlays(int channel) override;
    bool HasSelectionBox(int channel) override;
    bool IsSelectionChecked(int channel) override;
    void SetSelectionBox(int channel, bool shown) override;
    void SetSelectionChecked(int channel, bool checked) override;
    bool IsStripFolded() override;
    void ToggleStripFold() override;
    void PostProcessQueuedEvents() override;
    void PlayAlarmSound() override;
    void ShowMessage(int textNumber) override;
    bool IsMetadataStorageReady() override;
    bool PushAnalytics(const std::shared_ptr<CVAR>& record) override;
    void ForwardAnalytics(const std::shared_ptr<CVAR>& record) override;
    std::string GetCameraName(const _EVENT_KEY& key) override;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The derived area's layout of the children.
    virtual void LayoutChildren() {}
    // Posts a private message (3225-3229, 3231) to this window.
    void PostPrivate(uint32_t message, uintptr_t wParam);
    // Hub and private messages; the result for a send.
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    static void OnDisplayEvent(uint32_t code, int channel, int cell, int position, const std::string& source,
                               const void* point, void* user);
    static void OnLayoutNotify(int channel, int cell, int position, const std::string& source, uint32_t code,
                               int64_t a, int64_t b, void* user);
    void RunCellCommand(const EventPtr& event, int channel, int command);
    void ShowPopupLive(const EventPtr& event);
    void StopAnalysis(const EventPtr& event);
    void PauseEvents(const EventPtr& event, int minutes);
    void UpdateStreamStates();
    // The first position of the monitor's grid, and whether a position lies in it.
    int GridFirstPosition();
    bool IsGridPosition(int position);
    SyncDeviceKey PlayerKey(const _EVENT_KEY& key) const;
    // The player key a channel was connected with (else the key's own), taken out of the record: the device row
    // may be gone by the time the channel is let go.
    SyncDeviceKey TakeConnectedKey(int channel, const _EVENT_KEY& key);
    void Teardown();

    IDataStore* m_store;
    std::shared_ptr<IEventClock> m_clock;
    std::unique_ptr<CEventMonitorEngine> m_engine;
    std::unique_ptr<CGuiCallQueue> m_gui;
    CLayoutOutputArea m_outputArea;
    std::unique_ptr<CThumbnailPanel> m_strip;
    CFoldableSplitter m_splitter;
    std::unique_ptr<CSyncPlayerLive> m_player;
    std::map<int, SyncDeviceKey> m_connectedKeys;  // channel -> player key (user-interface thread)
    std::function<int(QMenu&)> m_menuChooser;
    std::mutex m_popupLock;
    std::function<void(const std::shared_ptr<CVAR>&)> m_popupForward;
    std::atomic<bool> m_processPending{false};
    bool m_digitalZoom = false;
    bool m_created = false;
    int m_streamTimer = 0;
};

class CEventMonitorClientArea : public CEventMonitorClientAreaBase {
public:
    using CEventMonitorClientAreaBase::CEventMonitorClientAreaBase;

protected:
    void LayoutChildren() override;
};
