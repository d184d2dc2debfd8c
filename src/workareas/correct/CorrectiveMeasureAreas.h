#pragma once
// The detail monitor's corrective-measure work areas. Both show the event's camera live, its recording and the
// alarm information panel in their upper three fifths and a list below: the input area lists the live alarm
// events waiting for a measure, the search area the measures a search of the action history found.

#include "analytics/records/VAREventMessage.h"
#include "analytics/search/QelMetaSearcherEventActionHistory.h"
#include "app/DetailMonitor.h"
#include "panels/EventActionRecorder.h"
#include "panels/EventListPanels.h"
#include "ui/windows/UiThreadRunner.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CAlarmInfoPanel;
class CTBLQelDevice;
class CTBLQelEventActionHistory;
class CTBLQelIntelligentEvent;
class QMenu;
class CLiveVideoPanel;
class CPBVideoPanel;
class CVAR;
class ILivePanelPlayer;
class IPBPanelPlayer;
class IQelMetaStorage;
struct PublishedMessage;

// What the areas are made of; the program's players and store when left empty (tests give their own).
struct CorrectiveMeasureParts {
    std::unique_ptr<ILivePanelPlayer> livePlayer;
    std::unique_ptr<IPBPanelPlayer> playbackPlayer;
    IDataStore* store = nullptr;
};

class CCorrectiveMeasureAreaBase : public CDetailMonitorClientAreaBase {
public:
    static constexpr int kLivePanelId = 40001;
    static constexpr int kPlaybackPanelId = 40002;
    static constexpr int kAlarmPanelId = 40003;

    explicit CCorrectiveMeasureAreaBase(CorrectiveMeasureParts parts);
    ~CCorrectiveMeasureAreaBase() override;

    // The three panels; false (with the thread's last error) at the first that cannot be made.
    bool CreateContents() override;
    // On an analytics thread: the record reaches the live panel on the user-interface thread.
    void OnAnalyticsRecord(const std::shared_ptr<CVAR>& record) override;
    void Activate() override;
    void Deactivate() override;

    CLiveVideoPanel& LivePanel() { return *m_live; }
    CPBVideoPanel& PlaybackPanel() { return *m_playback; }
    CAlarmInfoPanel& AlarmPanel() { return *m_alarm; }
    int GetRememberedPlayState() const { return m_rememberedState; }

    // What the alarm panel's save button stores: its values as the recorder takes them.
    static EventActionInput MakeActionInput(const CAlarmInfoPanel& panel);
    CEventActionRecorder& Recorder() { return *m_recorder; }

    // Saves the playback picture when its capture button is pressed; the program's snapshot folder by default.
    std::function<void(CPBVideoPanel& panel)> m_saveSnapshot;

    // The context menu of a display (live or playback) at the cursor: the overlay switches (and, where the area
    // offers it, the pause of the event source); nothing for a negative channel.
    static constexpr int kShowObjectsCommand = 1;
    static constexpr int kShowROICommand = 2;
    static constexpr int kFirstPauseCommand = 10000;
    void ShowDisplayMenu(int channel, bool live);
    // The menu is filled; the answer is the chosen command (0: none). By default it runs at the cursor.
    std::function<int(QMenu& menu)> m_runMenu;

    // The classes the playback's overlay searches for an event of the device: a built-in kind's (above 100000)
    // from the device's regions that name it, else the kind's default for the server type; a rule's own
    // classes; without a rule, those of every rule of the device's regions.
    static std::vector<int32_t> EventClasses(int32_t eventID, const CTBLQelDevice& device,
                                             const std::shared_ptr<CTBLQelIntelligentEvent>& rule);

protected:
    bool event(QEvent* event) override;
    // The event's camera live, with the detail-live display settings.
    void ShowLive(const _EVENT_KEY& key);
    // The playback of the event: the detail-play display settings, the window around its detection (for a valid
    // key) with the stored analytics of the camera's classes, and its rule, whose name the caption shows.
    void ShowPlayback(const _EVENT_KEY& key, int32_t eventID, int32_t cameraKey, const std::vector<int32_t>& classes);
    // Disconnects the live cells, then ends the playback (the area is going).
    void CloseVideo();
    // The three panels over three fifths of the height, the list below.
    void PlacePanels(QWidget& list);
    // Rows of the store the panels read (the program's configuration by default).
    std::shared_ptr<CTBLQelDevice> FindQelDevice(int32_t deviceID) const;
    std::shared_ptr<CTBLQelIntelligentEvent> FindIntelligentEvent(int32_t eventID) const;
    // A right press on either picture opens the display menu.
    void SubscribeDisplayMenus();

    // A save press started the recorder on the event; the base does nothing.
    virtual void OnSaveStarted(const _EVENT_KEY& /*key*/) {}
    // The operator's measure was stored ("MESSAGE_EVENT_ACTION_COMPLETED"), with what was saved: the panels may
    // show another event by now. The base does nothing.
    virtual void OnActionStored(const EventActionInput& /*saved*/) {}
    // The display menu's sub-menu pausing the event source, and its command.
    virtual bool HasEventPauseMenu() const { return false; }
    virtual void PauseEvents(int /*minutes*/) {}
public:
    // A new recorder of the services (tests give their own database); a stored measure also reaches
    // OnActionStored.
    void SetRecorderServices(CEventActionRecorder::Services services);

private:
    static void OnPlaybackPanelNotice(const PublishedMessage& message);
    static void OnLiveDisplayNotice(const PublishedMessage& message);
    static void OnPlaybackDisplayNotice(const PublishedMessage& message);
    void OnDisplayMouse(const PublishedMessage& message, bool live);

    std::unique_ptr<CLiveVideoPanel> m_live;
    std::unique_ptr<CPBVideoPanel> m_playback;
    std::unique_ptr<CAlarmInfoPanel> m_alarm;
    std::unique_ptr<CEventActionRecorder> m_recorder;
    int m_rememberedState;
    bool m_created = false;
    IDataStore* m_store;

protected:
    // The way back from the analytics and search threads: their calls run here while the area is there.
    COffUiWork m_back;
    const COffUiWork::CWayBack m_wayBack = m_back.WayBack();
};

// A found action on a row of the result list.
struct CActionResultRecord : CEventListRecord {
    ACTION_HISTORY_RESULT m_result;
};

class CSearchCorrectiveMeasureArea : public CCorrectiveMeasureAreaBase {
public:
    static constexpr int kResultListId = 41001;
    static constexpr int kTitleText = 18;
    static constexpr int kCollectTimer = 7005;
    static constexpr int kProgressTimer = 7006;
    static constexpr int kSearchingText = 252;
    static constexpr int kFinishedText = 253;

    // Without a storage the program's metadata storage is searched.
    explicit CSearchCorrectiveMeasureArea(CorrectiveMeasureParts parts = {}, IQelMetaStorage* storage = nullptr);
    ~CSearchCorrectiveMeasureArea() override;

    bool CreateContents() override;
    void LayoutChildren() override;

    // 1247: abandons the running search, empties the list and queues a search of the panel's conditions.
    void OnSearch();
    // 1249: replays a found action; -1 for none or an unknown device.
    intptr_t OnResultSelected(const ACTION_HISTORY_RESULT* result);
    // The stored measure was corrected: the row of the saved event shows it; false when that row is gone.
    bool OnActionCompleted(const EventActionInput& saved);
    // The fourteen column texts of a result.
    EventRowTexts MakeRowTexts(const ACTION_HISTORY_RESULT& result);
    // The search request of the panel's conditions (without devices and classes).
    static META_SEARCH_PARM MakeRequest(const EventActionSearchConditions& conditions, bool useEventStatus);
    // The cameras of the conditions' analytics devices in the program's configuration, each device once.
    static std::vector<SEARCH_DEVICE> DevicesOf(const EventActionSearchConditions& conditions);

    // The cameras searched for the conditions' analytics devices; the program's configuration by default.
    std::function<std::vector<SEARCH_DEVICE>(const EventActionSearchConditions& conditions)> m_devicesOf;

    CEventActionSearchResultListPanel& ResultList() { return *m_list; }
    CQelMetaSearcherEventActionHistory& Searcher() { return m_searcher; }
    bool AreTimersRunning() const { return m_collect.isActive() || m_progress.isActive(); }

protected:
    bool event(QEvent* event) override;
    void OnActionStored(const EventActionInput& saved) override { OnActionCompleted(saved); }

private:
    void OnCollect();
    // The title's progress: searching (text 252) or finished (text 253).
    void UpdateProgress();
    void StopSearch();
    // Queues the waiting search once the searcher is idle.
    void StartPendingSearch();

    std::unique_ptr<CEventActionSearchResultListPanel> m_list;
    // The search asked for while the previous one still ends.
    std::optional<META_SEARCH_PARM> m_pendingSearch;
    CQelMetaSearcherEventActionHistory m_searcher;
    IQelMetaStorage* m_storage;
    QTimer m_collect;
    QTimer m_progress;
    bool m_useEventStatus;
};

// A pending live event on a row of the input list: the area's own copy of what the analytics worker sent.
struct CLiveEventRecord : CEventListRecord {
    VAREventMessage m_event;
};

// The pending events between the analytics worker's send and the list: first in, first out, bounded; what a
// full list refuses is counted.
class CPendingEventList {
public:
    static constexpr size_t kLimit = 1000000;

    explicit CPendingEventList(size_t limit = kLimit) : m_limit(limit) {}
    // False (counted) when full.
    bool Push(std::unique_ptr<VAREventMessage> record);
    std::unique_ptr<VAREventMessage> Pop();
    size_t Count() const;
    void Clear();
    uint64_t GetDropped() const;

private:
    mutable std::mutex m_lock;
    std::deque<std::unique_ptr<VAREventMessage>> m_records;
    size_t m_limit;
    uint64_t m_dropped = 0;
};

class CInputCorrectiveMeasureArea : public CCorrectiveMeasureAreaBase {
public:
    static constexpr int kEventListId = 33301;
    static constexpr int kTitleText = 275;
    static constexpr int kStorageNotReadyText = 443;

    explicit CInputCorrectiveMeasureArea(CorrectiveMeasureParts parts = {});
    ~CInputCorrectiveMeasureArea() override;

    bool CreateContents() override;
    void LayoutChildren() override;

    // 2029: alarm events of regions and lines only; 2030: every start-up event. A copy is queued and 3225
    // posted; -1 for an unknown region or line.
    intptr_t OnNewEvent(const VAREventMessage* record, bool startup);
    // 3225: the queued events become rows, up to the first with an invalid key.
    void DrainPending();
    // Shows one event in the three panels; false (panels cleared) for an unknown device or camera.
    bool ShowEvent(const _EVENT_KEY& key, int32_t eventID, int32_t level, int32_t objectID, int count);
    void ClearEvent();
    // 3226: the event was handled (its measure stored, or ended by the event monitor while shown): its row goes,
    // it is announced and handed on, and the panels are cleared when it is the one shown. Nothing for an event
    // already finished or completed elsewhere.
    void OnFinishEvent(const _EVENT_KEY& key);
    // 2034: another window ended an event.
    void OnEventEnded(const _EVENT_KEY& key);
    // 2039: events other clients completed.
    void OnEventsCompleted(const std::vector<_EVENT_KEY>& keys);
    // 2040: the stored action of a listed event goes to the integrated platform with the event's record.
    void OnSendEventToIntegratedPlatform(const _EVENT_KEY* key, const CTBLQelEventActionHistory* action);
    // The list caption of an event: its name with the level and crowd suffixes of its rule's kind.
    std::string BuildEventCaption(int32_t eventID, const VAREventMessage& record);

    // Pauses the analytics server's events of a channel; false with the server's code. The program's server
    // by default (called off the user-interface thread).
    std::function<bool(int32_t qelID, int32_t channel, int32_t minutes, int32_t* code)> m_pauseEvents;
    // A message box titled with the product name.
    std::function<void(const std::string& text)> m_showMessage;
    // Where 2040 queues the copies; the program's integrated-platform sender by default.
    std::function<void(const std::shared_ptr<const CVAR>& record, const CTBLQelEventActionHistory& action)>
        m_queueForPlatform;

    const _EVENT_KEY& GetCurrentKey() const { return m_current; }
    CLiveEventListPanel& EventList() { return *m_list; }
    CPendingEventList& Pending() { return m_pending; }

    // The keys handed to the completed-event publisher ("FinishSameEventByOtherUsers"); none: not passed on.
    std::function<void(const std::vector<_EVENT_KEY>& keys)> m_publishCompleted;
    // Whether the analytics storage has loaded its day index; the program's by default.
    std::function<bool()> m_storageReady;

protected:
    bool event(QEvent* event) override;
    void OnSaveStarted(const _EVENT_KEY& key) override;
    void OnActionStored(const EventActionInput& saved) override;
    bool HasEventPauseMenu() const override { return true; }
    void PauseEvents(int minutes) override;

private:
    void AddEventRow(std::unique_ptr<VAREventMessage> record);
    // Posts 3226 for the event.
    void PostFinish(const _EVENT_KEY& key);

    std::unique_ptr<CLiveEventListPanel> m_list;
    _EVENT_KEY m_current;
    CPendingEventList m_pending;
    // The event whose save runs, until it is finished here or elsewhere: its measure is stored even when another
    // event is shown by the time the save returns.
    std::optional<_EVENT_KEY> m_saving;
};
