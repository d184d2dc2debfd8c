#pragma once
// The rules of the event monitor, free of any window: the queue of arrived events, the events shown in cells,
// the display channels, the thumbnail strip, the event groups of each analytics device, and every rule that
// moves an event between them (arrival, displacement, time-out, closing, finishing, live refresh, filters).
// The client area window drives it and is its view: the engine asks the view to show or release a cell, pulse
// a highlight, fold the strip; the view calls the engine with what the operator and the hub did.
//
// Threads. The engine's own operations run on the user-interface thread, except:
// - OnAnalyticsReceived, UpdateEventActivity: on the analytics side's threads;
// - GetCellEventData, GetEventSummary, GetEventName: on the wall's render thread;
// - the two pool jobs, which only read copies and hand every change to the user-interface thread through the
//   call queue (the private messages 3226 and 3227, and the hub messages 2034 and 2041), waiting for it there.
// Locks: the assignment lock (re-entrant) guards the cells, channels, groups and device count, and the last
// activity of every event; the sequence lock is taken before it when both are needed; the list lock guards the
// close, waiting-close and handled lists; the strip guards itself and is never entered with the assignment lock
// held. No lock is held while the engine calls its view, the hub or the call queue.

#include "app/ClientMessages.h"
#include "core/UiCallQueue.h"
#include "eventmonitor/core/EventClock.h"
#include "eventmonitor/core/EventRecords.h"
#include "eventmonitor/core/ThumbnailStrip.h"

#include "core/Lock.h"
#include "core/SimpleThreadPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLQelDevice;
class CVAR;
class IDataAdapter;
class IDataStore;

// The event monitor's own message numbers beside the client's (app/ClientMessages.h).
inline constexpr uint32_t UM_SHOW_EVENT_PAUSE_FAILED = 3231;  // posted to the client area itself
inline constexpr uint32_t UM_QUERY_EVENT_COUNTS = 1133;      // hub
inline constexpr uint32_t UM_FOLD_EMPTY_STRIP = 1324;        // hub

// What the engine asks of the window around it. User-interface thread only.
class IEventMonitorView {
public:
    virtual ~IEventMonitorView() = default;

    // The wall --------------------------------------------------------------------------------------------------
    // False once the window is gone.
    virtual bool IsWindow() = 0;
    virtual int GetCellCount() = 0;
    // The first inactive display channel and the first free cell of the grid.
    virtual bool GetFreeCell(int* channel, int* cell) = 0;
    // The cell that shows the channel.
    virtual bool GetCellOfChannel(int channel, int* cell) = 0;
    // Shows the device of the event live in the channel placed in the cell: the channel's caption, overlays and
    // player connection. True once the player connected it; false leaves the channel inactive and empty.
    virtual bool ConnectCell(int channel, int cell, const _ASSIGNED_EVENT_DATA& event, const CTBLQelDevice& device) = 0;
    // Takes the device's video out of the channel (inactive, box hidden, overlays cleared, player disconnected);
    // false when the player did not disconnect.
    virtual bool DisconnectCell(int channel, const _EVENT_KEY& key) = 0;
    // The channel emptied for a reset: player disconnected, highlight stopped, pinned mark cleared, layout slot
    // cleared.
    virtual void ClearCell(int channel, const _EVENT_KEY& key) = 0;
    // Opens the square grid of that side.
    virtual void SetGrid(int side) = 0;
    virtual void StartHighlight(int channel, const SystemTime& time) = 0;
    virtual void StopHighlight(int channel) = 0;
    virtual void SetPinnedMark(int channel, bool pinned) = 0;
    // Object overlays of the channel drawn or not.
    virtual void SetObjectOverlay(int channel, bool show) = 0;
    // The device's rule overlays drawn into the channel, or cleared.
    virtual void ShowRuleOverlays(int channel, const CTBLQelDevice& device) = 0;
    virtual void ClearRuleOverlays(int channel) = 0;
    // The channel's selection box.
    virtual bool HasSelectionBox(int channel) = 0;
    virtual bool IsSelectionChecked(int channel) = 0;
    virtual void SetSelectionBox(int channel, bool shown) = 0;
    virtual void SetSelectionChecked(int channel, bool checked) = 0;

    // The strip pane --------------------------------------------------------------------------------------------
    virtual bool IsStripFolded() = 0;
    virtual void ToggleStripFold() = 0;

    // Other ------------------------------------------------------------------------------------------------------
    // Posts UM_PROCESS_QUEUED_EVENTS to the window.
    virtual void PostProcessQueuedEvents() = 0;
    // The alarm sound, when the settings ask for it.
    virtual void PlayAlarmSound() = 0;
    // The client's message box with the numbered text.
    virtual void ShowMessage(int textNumber) = 0;
    // Whether the analytics metadata storage has loaded its recorded days.
    virtual bool IsMetadataStorageReady() = 0;
    // The live player takes a record for the channels that show its device; false when none took it.
    virtual bool PushAnalytics(const std::shared_ptr<CVAR>& record) = 0;
    // A record for an open pop-up live video dialog (any analytics thread).
    virtual void ForwardAnalytics(const std::shared_ptr<CVAR>& record) = 0;
    // A line for the debug log of a double click.
    virtual std::string GetCameraName(const _EVENT_KEY& key) = 0;
};

// The settings the engine takes over (any thread may read them).
struct EventMonitorSettings {
    std::atomic<int32_t> m_nFinishedEventDuration{3600};  // seconds
    std::atomic<bool> m_bDisconnectFinishedEvent{false};
    std::atomic<bool> m_bAlarmBatchProcess{false};
    std::atomic<bool> m_bAutoCloseExpiredEvent{false};
    std::atomic<bool> m_bHighlightNormalEvent{false};
    std::atomic<int32_t> m_nEventTimeoutSeconds{5};
    std::atomic<int32_t> m_nCrowdManagementType{0};
};

// What happened to the events so far (tests and benches).
struct EventMonitorCounters {
    std::atomic<uint64_t> m_nQueued{0};     // messages queued
    std::atomic<uint64_t> m_nRefused{0};    // messages refused by a full queue
    std::atomic<uint64_t> m_nInvalid{0};    // messages dropped as invalid
    std::atomic<uint64_t> m_nAbsorbed{0};   // normal events that only renewed their device's representative
    std::atomic<uint64_t> m_nMade{0};       // event records made
    std::atomic<uint64_t> m_nDeleted{0};    // event records removed from the groups
};

class CEventMonitorEngine {
public:
    static constexpr size_t kQueueBound = 1000000;
    static constexpr int32_t kJoinDeviceLimit = 50000;
    static constexpr int kJobDelayMs = 1000;
    // The longest a pass over the queued events keeps the user-interface thread.
    static constexpr int kPassSliceMs = 10;
    // While closes wait for the analytics database, it is asked again at this pace.
    static constexpr int kAnalyticsRetryMs = 1000;

    // The store the analytics devices and their rules are read from; the clock the rules read (none: local time).
    CEventMonitorEngine(IEventMonitorView& view, IDataStore* store, std::shared_ptr<IEventClock> clock = nullptr);
    ~CEventMonitorEngine();
    CEventMonitorEngine(const CEventMonitorEngine&) = delete;
    CEventMonitorEngine& operator=(const CEventMonitorEngine&) = delete;

    EventMonitorSettings& Settings() { return m_settings; }
    const EventMonitorCounters& Counters() const { return m_counters; }
    CThumbnailStrip& Strip() { return m_strip; }
    CUiCallQueue& CallQueue() { return m_calls; }
    IEventClock& Clock() { return *m_clock; }
    IDataStore* GetDataStore() const { return m_store; }
    // The hand-over of closed and handled events to the completed-event publisher (none: nowhere).
    void SetCompletedEventSink(std::function<void(const std::vector<_EVENT_KEY>&)> sink);
    // The analytics database connection that the operator's closes wait for (the client area hands the
    // program's one; none: closes do not wait). Asked on the event processor's thread.
    using AnalyticsAdapterSource = std::function<std::shared_ptr<IDataAdapter>()>;
    void SetAnalyticsAdapterSource(AnalyticsAdapterSource source);
    // Closed events waiting for the analytics database to be reached.
    size_t GetWaitingCloseCount() const;

    // The operator folded the strip himself: waiting events do not unfold it.
    void SetUserFolded(bool folded) { m_userFolded = folded; }
    bool IsUserFolded() const { return m_userFolded.load(); }

    // The two pools ----------------------------------------------------------------------------------------------
    // Starts "EVENT_PROCESSOR_WORKER" and "EVENT_TIMEOUT_CHECKER" with their jobs.
    bool StartJobs();
    // Releases jobs waiting for the user-interface thread and waits for both pools (user-interface thread).
    void StopJobs();

    // Event queue ------------------------------------------------------------------------------------------------
    bool PushEvent(const VAREventMessage& message);
    VAREventMessage PopEvent();
    size_t GetEventCount() const;
    void ClearEvents();

    // Records and groups ------------------------------------------------------------------------------------------
    uint64_t GetNextSequence();
    // The counter's value (tests of the wrap at 2^64-1).
    void SetSequence(uint64_t value);
    EventPtr CreateAssignedEventData(const VAREventMessage& message);
    bool IsAlarmEvent(const VAREventMessage& message);
    EventGroupKey MakeEventGroupKey(const VAREventMessage& message);
    void AddAssignedEventData(const EventPtr& event);
    void DeleteAllAssignedEventData(const EventPtr& event);
    EventPtr GetRepresentativeEventData(const EventDeviceKey& device, bool shownOnly);
    std::vector<EventSummaryEntry> GetEventSummary(const EventDeviceKey& device);
    EventPtr FindAssignedEventData(const _EVENT_KEY& key);
    EventPtr GetCellEventData(int channel);
    // The last activity of an event, read and written under the assignment lock.
    SystemTime GetLastActivity(const _ASSIGNED_EVENT_DATA& event) const;
    void SetLastActivity(_ASSIGNED_EVENT_DATA& event, const SystemTime& time);
    int32_t GetDeviceEntryCount() const;
    size_t GetAssignedCount() const;
    // Copies for views and tests.
    std::map<int, EventPtr> GetChannelEvents() const;
    std::vector<EventPtr> GetGroupEvents() const;

    // The intelligent events that may take a cell, and their names ------------------------------------------------
    std::vector<int32_t> GetShownEvents() const;
    void SetShownEvents(std::vector<int32_t> ids);
    bool IsShownEvent(int32_t id) const;
    // Replaces the names (and, when `resetShown`, makes the shown list 0 and every named id).
    void SetEventNames(std::map<int32_t, std::string> names, bool resetShown);
    std::string GetEventName(int32_t id) const;

    // Arrival and cells (user-interface thread) ---------------------------------------------------------------------
    // Hub message 2029: -1 without a message, else 0.
    int OnNewEvent(const VAREventMessage* message);
    // Message 3225.
    void UpdateByNewEvent();
    int AcquireCell(const EventPtr& event, int* channel, int* cell);
    EventPtr FindExpiredNormalEvent();
    bool ConnectDevice(const _EVENT_KEY& key, const EventPtr& event);
    bool DisconnectDevice(const _EVENT_KEY& key);
    void DisconnectAllDevices();
    void ResetEventMonitor();
    // Switches the grid to kind 0 (2x2), 1 (3x3) or 2 (4x4); always 1.
    int CalcLayoutCells(int kind);
    int GetLayoutKind() const { return m_layoutKind; }
    static int GetLayoutCells(int kind, int* rows, int* cols);
    // Folds the strip when it became empty, or unfolds it when it got items, and tells the tool bar.
    void UpdateThumbnailStripFold(bool toEmpty);

    // Finishing (user-interface thread) -----------------------------------------------------------------------------
    // Message 3226.
    void UpdateByFinishedEvent(const _EVENT_KEY& key);
    // Message 3227.
    void FinishEventBatch(const std::vector<EventPtr>& events);
    // Message 3228.
    void DisplayDblClicked(int channel);
    // Hub 1127: 0; sets *nothing to 1 when no cell could be selected.
    int OnSelectEventsToClose(const EventSelectionRequest* request, int* nothing);
    // Hub 1128.
    int OnCloseSelectedEvents();
    bool IsSelecting() const { return m_selecting; }

    // The pool jobs' work (public for the tests, which run them step by step) ----------------------------------------
    void CheckFinishedEvents();
    void CheckAutoCloseEvents();
    // One pass of the event processor: the handled list, then the closed events, once the analytics database is
    // reached. False when there was nothing to do.
    bool ProcessEventLists();
    void ProcessHandledEvents();

    // Live analytics (analytics threads) ------------------------------------------------------------------------------
    int OnAnalyticsReceived(const std::shared_ptr<CVAR>& record);
    void UpdateEventActivity(const CVAR& record);
    void RefreshEventActivity(const EventGroupKey& group);

    // Cell commands and other windows (user-interface thread) ----------------------------------------------------------
    void CloseEvent(const EventPtr& event);
    void TogglePin(const EventPtr& event);
    // Hub 1039: 0 when found, else -1.
    int OnEventBroadcast(const _EVENT_KEY* key);
    // Hub 1246.
    int OnEventCompleted(const _EVENT_KEY* key);
    // Hub 2042.
    int OnEventHandled(const EventHandledRecord* record);
    // Hub 1133.
    int OnQueryEventCounts(int32_t* devices, int32_t* events);
    // Hub 1130 / 1131.
    int OnViewObjects(bool show);
    int OnEventMonitorViewRoi(bool show);

    // Filters (user-interface thread) -----------------------------------------------------------------------------------
    // Hub 1132.
    int OnEventFilterChanged(const std::vector<int32_t>* ids);
    // Hub 1135: camera groups (of the monitoring-group list) of the cameras in cells, ascending.
    int OnQueryEventMonitoringGroups(std::vector<int32_t>* groups);
    // Hub 1136: intelligent events of the events in cells, ascending.
    int OnQueryEventIntelligentEvents(std::vector<int32_t>* ids);

private:
    using EventSequenceMap = std::map<uint64_t, EventPtr>;
    using GroupMap = std::map<EventGroupKey, EventSequenceMap>;
    using DeviceGroupMap = std::map<EventDeviceKey, GroupMap>;

    std::shared_ptr<CTBLQelDevice> FindDevice(int32_t deviceID) const;
    // Priority and alarm flag of the rule of a region or line id; false when the rule is not there.
    bool ReadRule(int32_t roiID, int32_t lineID, int32_t* priority, bool* alarm) const;
    int64_t NowSeconds() const;
    // Places events in free cells (or the strip's front) as the filter does.
    void PlaceRepresentatives();
    void AddToStripBack(const EventPtr& event);
    void ConnectFromStripBack();
    void RemoveFromAssigned(const EventPtr& event);
    // Takes the event out of the strip (its thumbnail position -1).
    void TakeFromStrip(const EventPtr& event);
    // The event of the groups with that key, if any.
    EventPtr FindGroupEvent(const _EVENT_KEY& key) const;
    // The device's events of every group (of one intelligent event when eventID is not negative), in group and
    // arrival order.
    std::vector<EventPtr> CollectDeviceEvents(const EventDeviceKey& device, int32_t eventID) const;

    // Job plumbing: run on the user-interface thread and wait; false once stopping.
    bool SendFinish(const _EVENT_KEY& key);
    bool SendFinishBatch(const std::vector<EventPtr>& events);
    bool SendEventFinishedHub(const _EVENT_KEY& key);
    bool QueryCurrentEventKey(_EVENT_KEY* key);
    void HandOver(const std::vector<_EVENT_KEY>& keys);
    // Whether the analytics database can be reached (always, without a source).
    bool IsAnalyticsDatabaseReached();
    bool FinishClosedEvents(const std::vector<EventPtr>& events);
    static void TimeoutCheckerJob(void* context, void* argument);
    static void ProcessorJob(void* context, void* argument);
    void QueueJob(CSimpleThreadPool& pool, PoolJobFunction job);
    bool IsStopping() const { return m_stopping.load(); }

    IEventMonitorView& m_view;
    IDataStore* m_store;
    std::shared_ptr<IEventClock> m_clock;
    EventMonitorSettings m_settings;
    EventMonitorCounters m_counters;
    CThumbnailStrip m_strip;
    CUiCallQueue m_calls;

    mutable std::mutex m_queueLock;
    std::deque<VAREventMessage> m_queue;

    mutable CLock m_assignLock;
    std::map<_EVENT_KEY, EventPtr, EventKeyLess> m_assigned;
    std::map<int, EventPtr> m_channels;
    DeviceGroupMap m_groups;
    int32_t m_deviceEntryCount = 0;

    std::mutex m_sequenceLock;
    uint64_t m_sequence = 0;

    mutable std::mutex m_listLock;
    std::condition_variable m_listChanged;
    std::vector<EventPtr> m_closeList;
    std::vector<EventPtr> m_handledList;
    // Closed events taken from the close list and not yet worked off (they wait for the analytics database), in
    // the order closed, each once.
    std::vector<EventPtr> m_closesWaiting;
    // The event processor's own: when the analytics database is asked again, and whether the wait was logged.
    std::chrono::steady_clock::time_point m_nextAnalyticsTry{};
    bool m_waitLogged = false;

    std::mutex m_analyticsLock;
    AnalyticsAdapterSource m_analyticsSource;

    mutable std::mutex m_shownLock;
    std::vector<int32_t> m_shownEvents;
    mutable std::mutex m_catalogueLock;
    std::map<int32_t, std::string> m_eventNames;

    std::mutex m_sinkLock;
    std::function<void(const std::vector<_EVENT_KEY>&)> m_sink;

    std::atomic<bool> m_userFolded{false};
    std::atomic<bool> m_selecting{false};
    int m_layoutKind = 0;

    std::atomic<bool> m_stopping{false};
    CSimpleThreadPool m_processorPool;
    CSimpleThreadPool m_timeoutPool;
};
