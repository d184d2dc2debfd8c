// How events leave: finishing one event or a batch, the double click, the selection for closing, and the two
// pool jobs (time-out checker and event processor) that decide on copies and hand every change to the
// user-interface thread.

#include "eventmonitor/core/EventMonitorEngine.h"

#include "analytics/records/VAR.h"
#include "core/Log.h"
#include "core/WindowMessageHub.h"
#include "data/DataService.h"
#include "local/GlobalLocalInfo.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace {

constexpr int kTextStorageNotReady = 443;
constexpr int kTextNothingToSelect = 317;

// What a job needs of an event, read under the assignment lock.
struct EventCopy {
    EventPtr event;
    int64_t seconds = 0;  // last activity
};

}  // namespace

// Finishing ------------------------------------------------------------------------------------------------------

void CEventMonitorEngine::UpdateByFinishedEvent(const _EVENT_KEY& finishedKey)
{
    const _EVENT_KEY key = finishedKey;
    EventPtr finished;
    {
        CScopedLock hold(m_assignLock);
        auto it = m_assigned.find(key);
        if (it != m_assigned.end()) {
            finished = it->second;
        }
    }
    if (finished) {
        const int channel = finished->m_nChannel.load();
        m_view.StopHighlight(channel);
        m_view.SetPinnedMark(channel, false);
        DeleteAllAssignedEventData(finished);
        EventPtr next = GetRepresentativeEventData(DeviceOf(finished->m_key), true);
        if (next && next->m_nChannel.load() >= 0) {
            next.reset();  // already shown in a cell of its own: it cannot take this one as well
        }
        if (next) {
            WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::UpdateByFinishedEvent"),
                     "INFO - Assigned event data updated.(%s -> %s)\r\n", GetEventKeyText(finished->m_key).c_str(),
                     GetEventKeyText(next->m_key).c_str());
            // The next event of the device may wait in the strip: it leaves it for the cell.
            if (next->m_nThumbnailPos.load() >= 0) {
                TakeFromStrip(next);
                UpdateThumbnailStripFold(true);
            }
            {
                CScopedLock hold(m_assignLock);
                RemoveFromAssigned(finished);
                finished->MoveChannelStateTo(*next);
                m_assigned[next->m_key] = next;
                m_channels[channel] = next;
            }
            if (next->m_bPinned) {
                m_view.SetPinnedMark(channel, true);
            }
            return;
        }
        // The cell is handed on only once it is free; a waiting event taken for a cell still held would be lost.
        if (!DisconnectDevice(key)) {
            return;
        }
        if (m_strip.GetCount() > 0) {
            _EVENT_KEY waitingKey;
            EventPtr waiting;
            if (m_strip.TakeLast(&waitingKey, &waiting)) {
                if (ConnectDevice(waitingKey, waiting) &&
                    (m_settings.m_bHighlightNormalEvent || waiting->m_bAlarm)) {
                    m_view.StartHighlight(waiting->m_nChannel.load(), m_clock->Now());
                }
                UpdateThumbnailStripFold(true);
            }
        }
        return;
    }
    EventPtr waiting;
    if (m_strip.RemoveThumbnail(key, &waiting)) {
        DeleteAllAssignedEventData(waiting);
        if (m_strip.GetCount() == 0) {
            UpdateThumbnailStripFold(true);
        }
    }
}

void CEventMonitorEngine::FinishEventBatch(const std::vector<EventPtr>& events)
{
    {
        CScopedLock hold(m_assignLock);
        for (const EventPtr& event : events) {
            DeleteAllAssignedEventData(event);
        }
    }
    // An event of the batch still in a cell or the strip is finished there too, once the whole batch has left
    // the groups, so that its cell goes to an event that stays.
    for (const EventPtr& event : events) {
        if (event && event->IsShown()) {
            UpdateByFinishedEvent(event->m_key);
        }
    }
}

void CEventMonitorEngine::DisplayDblClicked(int channel)
{
    if (!m_view.IsMetadataStorageReady()) {
        m_view.ShowMessage(kTextStorageNotReady);
        return;
    }
    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayDblClicked"), "ch : %d\n", channel);
    if (channel < 0) {
        return;
    }
    const EventPtr event = GetCellEventData(channel);
    if (!event) {
        return;
    }
    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayDblClicked"), "disp_ch = %d | event_key = %s | name = %s\n",
             event->m_nChannel.load(), GetEventKeyText(event->m_key).c_str(), m_view.GetCameraName(event->m_key).c_str());
    _OPEN_EVENT_DATA open;
    open.m_nChannel = event->m_nChannel.load();
    open.m_nEventID = event->m_nEventID;
    open.m_nLevel = event->m_nLevel;
    open.m_nClassID = event->m_nClassID;
    open.m_nBroadcastCount = event->m_nBroadcastCount.load();
    open.m_key = event->m_key;
    int accepted = 0;
    GetWindowMessageHub()->SendToAll(UM_EVENT_CHOSEN, reinterpret_cast<uintptr_t>(&open),
                                     reinterpret_cast<intptr_t>(&accepted));
    if (accepted != 1) {
        return;
    }
    m_view.StopHighlight(channel);
    m_view.SetPinnedMark(channel, false);
    DisconnectDevice(event->m_key);
    event->ResetChannelState();
    _EVENT_KEY waitingKey;
    EventPtr waiting;
    if (m_strip.TakeLast(&waitingKey, &waiting)) {
        const bool connected = ConnectDevice(waitingKey, waiting);
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayDblClicked"),
                 "[%s] Connected result(%d), qel_dev_key(%s)\n", "CEventMonitorClientAreaBase::DisplayDblClicked",
                 connected ? 1 : 0, GetEventKeyText(waitingKey).c_str());
        if (connected && (m_settings.m_bHighlightNormalEvent || waiting->m_bAlarm)) {
            m_view.StartHighlight(waiting->m_nChannel.load(), m_clock->Now());
        }
        UpdateThumbnailStripFold(true);
    }
}

// Selection for closing ------------------------------------------------------------------------------------------

int CEventMonitorEngine::OnSelectEventsToClose(const EventSelectionRequest* request, int* nothing)
{
    const bool batch = m_settings.m_bAlarmBatchProcess;
    std::vector<EventPtr> selectable;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [key, event] : m_assigned) {
            if (!event->m_bPinned && (!event->m_bAlarm || batch)) {
                selectable.push_back(event);
            }
        }
    }
    const int mode = request != nullptr ? request->m_nMode : 0;
    for (const EventPtr& event : selectable) {
        const int channel = event->m_nChannel.load();
        m_view.SetSelectionBox(channel, true);
        switch (mode) {
        case 0:
            m_view.SetSelectionChecked(channel, !event->m_bAlarm);
            break;
        case 1:
            m_view.SetSelectionChecked(channel, false);
            break;
        case 2: {
            if (!IsValidEventKey(event->m_key)) {
                break;
            }
            const auto device = FindDevice(event->m_key.m_nQelDeviceID);
            const auto camera = device ? device->GetCamera() : nullptr;
            if (!camera || m_store == nullptr) {
                break;
            }
            bool member = false;
            for (int32_t number : request->m_vecCameraGroups) {
                auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(m_store->GetEntity("TBL_Camera_Group", number));
                if (group && group->ContainsCamera(camera->GetNo())) {
                    member = true;
                    break;
                }
            }
            m_view.SetSelectionChecked(channel, member);
            break;
        }
        case 3: {
            const auto& ids = request->m_vecEventIDs;
            m_view.SetSelectionChecked(channel, std::find(ids.begin(), ids.end(), event->m_nEventID) != ids.end());
            break;
        }
        default:
            break;
        }
    }
    if (!selectable.empty()) {
        m_selecting = true;
        return 0;
    }
    m_view.ShowMessage(kTextNothingToSelect);
    if (nothing != nullptr) {
        *nothing = 1;
    }
    return 0;
}

int CEventMonitorEngine::OnCloseSelectedEvents()
{
    const bool batch = m_settings.m_bAlarmBatchProcess;
    std::vector<EventPtr> candidates;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [key, event] : m_assigned) {
            if (!event->m_bAlarm || batch) {
                candidates.push_back(event);
            }
        }
    }
    std::vector<EventPtr> kept;
    for (const EventPtr& event : candidates) {
        const int channel = event->m_nChannel.load();
        if (m_view.HasSelectionBox(channel)) {
            m_view.SetSelectionBox(channel, false);
            if (m_view.IsSelectionChecked(channel)) {
                kept.push_back(event);
            }
        }
    }
    m_selecting = false;
    {
        std::lock_guard guard(m_listLock);
        m_closeList.insert(m_closeList.end(), kept.begin(), kept.end());
    }
    m_listChanged.notify_all();
    return 0;
}

void CEventMonitorEngine::CloseEvent(const EventPtr& event)
{
    if (!event) {
        return;
    }
    {
        std::lock_guard guard(m_listLock);
        m_closeList.push_back(event);
    }
    m_listChanged.notify_all();
}

// Pool jobs ------------------------------------------------------------------------------------------------------

bool CEventMonitorEngine::StartJobs()
{
    m_stopping = false;
    m_calls.Start();
    if (!m_processorPool.Create("EVENT_PROCESSOR_WORKER", 1) || !m_timeoutPool.Create("EVENT_TIMEOUT_CHECKER", 1)) {
        return false;
    }
    m_processorPool.AddJob(ProcessorJob, this, nullptr, 0);
    m_timeoutPool.AddJob(TimeoutCheckerJob, this, nullptr, 0);
    return true;
}

void CEventMonitorEngine::StopJobs()
{
    m_stopping = true;
    {
        std::lock_guard guard(m_listLock);  // a job between its check and its wait sees the flag
    }
    m_listChanged.notify_all();
    m_calls.Stop();
    m_processorPool.Destroy(false);
    m_timeoutPool.Destroy(false);
}

void CEventMonitorEngine::QueueJob(CSimpleThreadPool& pool, PoolJobFunction job)
{
    if (!IsStopping() && pool.IsRunning()) {
        pool.AddJob(job, this, nullptr, kJobDelayMs);
    }
}

void CEventMonitorEngine::TimeoutCheckerJob(void* context, void*)
{
    auto* self = static_cast<CEventMonitorEngine*>(context);
    self->CheckFinishedEvents();
    self->CheckAutoCloseEvents();
    self->QueueJob(self->m_timeoutPool, TimeoutCheckerJob);
}

void CEventMonitorEngine::ProcessorJob(void* context, void*)
{
    auto* self = static_cast<CEventMonitorEngine*>(context);
    while (!self->IsStopping() && self->m_processorPool.IsRunning()) {
        if (!self->ProcessEventLists()) {
            std::unique_lock hold(self->m_listLock);
            self->m_listChanged.wait_for(hold, std::chrono::milliseconds(10), [self] {
                return self->IsStopping() || !self->m_closeList.empty() || !self->m_handledList.empty();
            });
        }
    }
    self->QueueJob(self->m_processorPool, ProcessorJob);
}

bool CEventMonitorEngine::SendFinish(const _EVENT_KEY& key)
{
    return m_calls.Send([this, key] { UpdateByFinishedEvent(key); });
}

bool CEventMonitorEngine::SendFinishBatch(const std::vector<EventPtr>& events)
{
    return m_calls.Send([this, &events] { FinishEventBatch(events); });
}

bool CEventMonitorEngine::SendEventFinishedHub(const _EVENT_KEY& key)
{
    _EVENT_KEY copy = key;
    return m_calls.Send(
        [&copy] { GetWindowMessageHub()->SendToAll(UM_EVENT_FINISHED, reinterpret_cast<uintptr_t>(&copy), 0); });
}

bool CEventMonitorEngine::QueryCurrentEventKey(_EVENT_KEY* key)
{
    *key = _EVENT_KEY();
    return m_calls.Send(
        [key] { GetWindowMessageHub()->SendToAll(UM_QUERY_CURRENT_EVENT_KEY, reinterpret_cast<uintptr_t>(key), 0); });
}

void CEventMonitorEngine::HandOver(const std::vector<_EVENT_KEY>& keys)
{
    if (keys.empty() || !CGlobalLocalInfo::GetInstance().Values()->AppSettings.FinishSameEventByOtherUsers) {
        return;
    }
    std::function<void(const std::vector<_EVENT_KEY>&)> sink;
    {
        std::lock_guard guard(m_sinkLock);
        sink = m_sink;
    }
    if (sink) {
        sink(keys);
    }
}

void CEventMonitorEngine::CheckFinishedEvents()
{
    if (!m_settings.m_bDisconnectFinishedEvent) {
        return;
    }
    const int64_t now = NowSeconds();
    const int64_t duration = m_settings.m_nFinishedEventDuration;
    auto finishedAt = [&](int64_t t) { return now >= t && now - t > duration; };

    // 1. Events in cells, oldest activity first.
    std::vector<EventCopy> cells;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [key, event] : m_assigned) {
            const int64_t t = CalendarSeconds(event->m_stLastActivity);
            if (finishedAt(t)) {
                cells.push_back({event, t});
            }
        }
    }
    std::stable_sort(cells.begin(), cells.end(), [](const EventCopy& a, const EventCopy& b) { return a.seconds < b.seconds; });
    for (const EventCopy& copy : cells) {
        if (!SendFinish(copy.event->m_key) || (copy.event->m_bAlarm && !SendEventFinishedHub(copy.event->m_key))) {
            return;
        }
    }

    // 2. Events in the strip, in arrival order.
    std::vector<EventPtr> waiting = m_strip.GetEvents();
    std::vector<EventPtr> waitingFinished;
    {
        CScopedLock hold(m_assignLock);
        for (const EventPtr& event : waiting) {
            if (finishedAt(CalendarSeconds(event->m_stLastActivity))) {
                waitingFinished.push_back(event);
            }
        }
    }
    std::sort(waitingFinished.begin(), waitingFinished.end(),
              [](const EventPtr& a, const EventPtr& b) { return a->m_nSequence < b->m_nSequence; });
    for (const EventPtr& event : waitingFinished) {
        if (!SendFinish(event->m_key) || (event->m_bAlarm && !SendEventFinishedHub(event->m_key))) {
            return;
        }
    }

    // 3. The pending events of the groups, as one batch.
    if (GetShownEvents().empty()) {
        return;
    }
    std::vector<EventPtr> pending;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [device, groups] : m_groups) {
            for (const auto& [group, events] : groups) {
                for (const auto& [sequence, event] : events) {
                    if (finishedAt(CalendarSeconds(event->m_stLastActivity))) {
                        pending.push_back(event);
                    }
                }
            }
        }
    }
    if (pending.empty() || !SendFinishBatch(pending)) {
        return;
    }
    for (const EventPtr& event : pending) {
        if (event->m_bAlarm && !SendEventFinishedHub(event->m_key)) {
            return;
        }
    }
}

void CEventMonitorEngine::CheckAutoCloseEvents()
{
    const int64_t now = NowSeconds();
    std::vector<EventPtr> events = GetGroupEvents();
    for (const EventPtr& event : events) {
        if (IsStopping()) {
            return;
        }
        auto rule = m_store != nullptr ? std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(
                                             m_store->GetEntity("TBL_QelIntelligentEvent", event->m_nEventID))
                                       : nullptr;
        const int64_t closeAfter = rule ? rule->GetAutoCloseTime() : 0;
        if (closeAfter == 0) {
            continue;
        }
        // A raise time ahead of the clock (a server whose clock runs ahead, or ours set back) would keep the
        // event fresh for as long as the difference: it is closed now instead.
        const int64_t raised = CalendarSeconds(event->m_key.m_stCreated);
        if (now >= raised && raised + closeAfter >= now) {
            continue;
        }
        _EVENT_KEY working;
        if (!QueryCurrentEventKey(&working)) {
            return;
        }
        if (IsValidEventKey(working) && IsSameEventKey(working, event->m_key)) {
            continue;  // the operator works on it
        }
        const bool sent = event->IsShown() ? SendFinish(event->m_key) : SendFinishBatch({event});
        if (!sent || (event->m_bAlarm && !SendEventFinishedHub(event->m_key))) {
            return;
        }
    }
}

std::vector<EventPtr> CEventMonitorEngine::CollectDeviceEvents(const EventDeviceKey& device, int32_t eventID) const
{
    std::vector<EventPtr> collected;
    CScopedLock hold(m_assignLock);
    auto entry = m_groups.find(device);
    if (entry == m_groups.end()) {
        return collected;
    }
    for (const auto& [group, events] : entry->second) {
        if (eventID >= 0 && group.m_nEventID != eventID) {
            continue;
        }
        for (const auto& [sequence, event] : events) {
            collected.push_back(event);
        }
    }
    return collected;
}

bool CEventMonitorEngine::FinishClosedEvents(const std::vector<EventPtr>& taken)
{
    std::vector<_EVENT_KEY> keys;
    const bool batch = m_settings.m_bAlarmBatchProcess;
    for (const EventPtr& closed : taken) {
        if (IsStopping()) {
            return false;
        }
        if (!closed->m_bAlarm) {
            keys.push_back(closed->m_key);
            // The operator's close takes the event out of its cell here as well: the other clients finish it
            // when its key reaches them, and left in place it would stay until its time-out, or for good while
            // finished events are not disconnected - a close that closes nothing.
            if (!SendFinish(closed->m_key)) {
                return false;
            }
            continue;
        }
        if (!batch) {
            continue;
        }
        const std::vector<EventPtr> collected = CollectDeviceEvents(DeviceOf(closed->m_key), -1);
        for (const EventPtr& event : collected) {
            keys.push_back(event->m_key);
        }
        if ((!collected.empty() && !SendFinishBatch(collected)) || !SendFinish(closed->m_key)) {
            return false;
        }
        for (const EventPtr& event : collected) {
            if (event->m_bAlarm && !SendEventFinishedHub(event->m_key)) {
                return false;
            }
        }
    }
    HandOver(keys);
    return true;
}

void CEventMonitorEngine::SetAnalyticsAdapterSource(AnalyticsAdapterSource source)
{
    std::lock_guard guard(m_analyticsLock);
    m_analyticsSource = std::move(source);
}

size_t CEventMonitorEngine::GetWaitingCloseCount() const
{
    std::lock_guard guard(m_listLock);
    return m_closesWaiting.size() + m_closeList.size();
}

bool CEventMonitorEngine::IsAnalyticsDatabaseReached()
{
    AnalyticsAdapterSource source;
    {
        std::lock_guard guard(m_analyticsLock);
        source = m_analyticsSource;
    }
    return !source || source() != nullptr;
}

bool CEventMonitorEngine::ProcessEventLists()
{
    bool worked = false;
    {
        std::lock_guard guard(m_listLock);
        worked = !m_handledList.empty();
    }
    ProcessHandledEvents();
    std::vector<EventPtr> taken;
    {
        std::lock_guard guard(m_listLock);
        for (const EventPtr& event : m_closeList) {
            if (std::find(m_closesWaiting.begin(), m_closesWaiting.end(), event) == m_closesWaiting.end()) {
                m_closesWaiting.push_back(event);
            }
        }
        m_closeList.clear();
        if (m_closesWaiting.empty() || std::chrono::steady_clock::now() < m_nextAnalyticsTry) {
            return worked;
        }
        taken = m_closesWaiting;
    }
    // Without the analytics database the closes wait for it rather than being lost: the operator closed these
    // events once, and the other clients are to hear of it. The database is asked again at a slow pace, as
    // each time may mean a connection attempt; the wait is logged once.
    if (!IsAnalyticsDatabaseReached()) {
        m_nextAnalyticsTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnalyticsRetryMs);
        if (!m_waitLogged) {
            WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::OnEventBatchProcess"), 1,
                          "ERROR - Error raised when get IDataAdapter from 'CGlobalAnalyticDBAdapter'\r\n");
            m_waitLogged = true;
        }
        return worked;
    }
    m_nextAnalyticsTry = {};
    m_waitLogged = false;
    {
        std::lock_guard guard(m_listLock);
        const auto done = m_closesWaiting.begin() + static_cast<std::ptrdiff_t>(taken.size());
        m_closesWaiting.erase(m_closesWaiting.begin(), done);
    }
    FinishClosedEvents(taken);
    return true;
}

void CEventMonitorEngine::ProcessHandledEvents()
{
    std::vector<EventPtr> taken;
    {
        std::lock_guard guard(m_listLock);
        taken.swap(m_handledList);
    }
    if (taken.empty()) {
        return;
    }
    std::vector<_EVENT_KEY> keys;
    for (const EventPtr& handled : taken) {
        if (IsStopping()) {
            return;
        }
        const std::vector<EventPtr> collected = CollectDeviceEvents(DeviceOf(handled->m_key), handled->m_nEventID);
        if (collected.empty()) {
            continue;
        }
        for (const EventPtr& event : collected) {
            keys.push_back(event->m_key);
        }
        if (!SendFinishBatch(collected)) {
            return;
        }
        for (const EventPtr& event : collected) {
            if (!SendFinish(event->m_key)) {
                return;
            }
        }
        for (const EventPtr& event : collected) {
            if (event->m_bAlarm && !SendEventFinishedHub(event->m_key)) {
                return;
            }
        }
    }
    HandOver(keys);
}
