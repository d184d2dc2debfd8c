// Arrival of events and their cells: the queue pass, the choice of a cell, displacement, the grid and the strip.

#include "eventmonitor/core/EventMonitorEngine.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/WindowMessageHub.h"
#include "data/DataService.h"
#include "local/GlobalLocalInfo.h"
#include "tables/analytics/TBLQelDevice.h"

#include <algorithm>
#include <chrono>

int CEventMonitorEngine::OnNewEvent(const VAREventMessage* message)
{
    if (message == nullptr || !m_view.IsWindow()) {
        return -1;
    }
    PushEvent(*message);
    m_view.PostProcessQueuedEvents();
    GetWindowMessageHub()->SendToAll(UM_TODAY_EVENTS_CHANGED, 0, 0);
    return 0;
}

void CEventMonitorEngine::UpdateByNewEvent()
{
    // A pass gives the user-interface thread back after its time slice; the rest follows in the next pass, in
    // the same order.
    const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPassSliceMs);
    while (GetEventCount() > 0) {
        if (std::chrono::steady_clock::now() >= sliceEnd) {
            m_view.PostProcessQueuedEvents();
            return;
        }
        const VAREventMessage message = PopEvent();
        if (!IsValidEventKey(message.m_key) || !message.m_pVAR || message.m_pVAR->GetChannel() < 0) {
            // A broken message is dropped; those behind it are still processed now.
            ++m_counters.m_nInvalid;
            continue;
        }
        const EventDeviceKey device = DeviceOf(message.m_key);
        if (const EventPtr same = FindGroupEvent(message.m_key)) {
            // The same event again (one detection, one number): it only renews the event there is.
            SetLastActivity(*same, m_clock->Now());
            ++m_counters.m_nAbsorbed;
            continue;
        }
        const EventPtr existing = GetRepresentativeEventData(device, false);
        const bool alarmMessage = IsAlarmEvent(message);

        // The device's event may be in neither a cell nor the strip: handed to the detail monitor (it stays in its
        // groups until it is finished there), or let go there for another. Its device then has no place on the wall,
        // and its next event must bring it back, as an event of a device without one would.
        if (existing && !alarmMessage && existing->IsShown()) {
            // A normal event of a device that has an event only renews that event.
            const SystemTime now = m_clock->Now();
            SetLastActivity(*existing, now);
            const int channel = existing->m_nChannel.load();
            if (channel >= 0 && m_settings.m_bHighlightNormalEvent) {
                m_view.StartHighlight(channel, now);
            }
            ++m_counters.m_nAbsorbed;
            continue;
        }

        if (existing && existing->m_nChannel.load() >= 0) {
            const EventPtr made = CreateAssignedEventData(message);
            if (existing->m_bAlarm && made->m_nPriority >= existing->m_nPriority) {
                // Not more important than the shown alarm: it joins its device's groups.
                bool joined = false;
                {
                    CScopedLock hold(m_assignLock);
                    if (m_deviceEntryCount <= kJoinDeviceLimit) {
                        AddAssignedEventData(made);
                        joined = true;
                    }
                }
                (void)joined;
                m_view.StartHighlight(existing->m_nChannel.load(), GetLastActivity(*made));
            } else {
                WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::UpdateByNewEvent"),
                         "INFO - Assigned event data updated.(%s -> %s)\r\n", GetEventKeyText(existing->m_key).c_str(),
                         GetEventKeyText(made->m_key).c_str());
                const SystemTime now = m_clock->Now();
                {
                    CScopedLock hold(m_assignLock);
                    RemoveFromAssigned(existing);
                    existing->MoveChannelStateTo(*made);
                    existing->ResetChannelState();
                    m_assigned[made->m_key] = made;
                    m_channels[made->m_nChannel.load()] = made;
                    AddAssignedEventData(made);
                    made->m_stLastActivity = now;
                }
                m_view.StartHighlight(made->m_nChannel.load(), now);
            }
            m_view.PlayAlarmSound();
            continue;
        }

        // No event of the device, or its representative waits without a cell (in the strip, or nowhere).
        int channel = -1;
        int cell = -1;
        if (AcquireCell(nullptr, &channel, &cell) != 1 && m_settings.m_bAutoCloseExpiredEvent &&
            m_strip.GetCount() < 1 && IsShownEvent(message.m_nEventID)) {
            if (const EventPtr expired = FindExpiredNormalEvent()) {
                const int freed = expired->m_nChannel.load();
                if (DisconnectDevice(expired->m_key)) {
                    m_view.StopHighlight(freed);
                    m_view.SetPinnedMark(freed, false);
                    DeleteAllAssignedEventData(expired);
                } else {
                    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::UpdateByNewEvent"), "Disconnect camera failed!\n");
                }
            }
        }
        const EventPtr made = CreateAssignedEventData(message);
        if (made->m_bAlarm) {
            m_view.PlayAlarmSound();
        }
        if (!IsShownEvent(message.m_nEventID)) {
            AddAssignedEventData(made);
            continue;
        }
        const EventPtr shown = existing ? existing : made;
        auto connectShown = [&] {
            if (ConnectDevice(shown->m_key, shown) &&
                (m_settings.m_bHighlightNormalEvent || shown->m_bAlarm)) {
                m_view.StartHighlight(shown->m_nChannel.load(), GetLastActivity(*shown));
            }
            AddAssignedEventData(made);
        };
        // The channel found goes to the event ConnectDevice shows, not to N: when that is the waiting event, N
        // itself is in no cell and must not carry a channel.
        const int found = AcquireCell(made, &channel, &cell);
        if (found == 1) {
            if (existing) {
                TakeFromStrip(existing);
                UpdateThumbnailStripFold(false);
            }
            connectShown();
            continue;
        }
        if (found == 2) {
            EventPtr displaced = GetCellEventData(channel);
            if (displaced) {
                if (!DisconnectDevice(displaced->m_key)) {
                    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::UpdateByNewEvent"), "Disconnect camera failed!\n");
                }
                m_view.StopHighlight(channel);
                m_view.SetPinnedMark(channel, false);
                displaced->ResetChannelState();
                AddToStripBack(displaced);
                if (existing) {
                    TakeFromStrip(existing);
                }
                UpdateThumbnailStripFold(false);
                connectShown();
                continue;
            }
        }
        // An event the strip refuses (its record names no camera) still joins its groups, where the time-out and
        // the operator's commands find it. A representative that waits nowhere waits in the strip's front.
        const EventPtr waiter = !existing ? made : !existing->IsShown() ? existing : nullptr;
        const bool waiting = waiter && m_strip.AddThumbnail(waiter, true);
        AddAssignedEventData(made);
        if (waiting) {
            UpdateThumbnailStripFold(false);
        }
    }
}

void CEventMonitorEngine::TakeFromStrip(const EventPtr& event)
{
    if (m_strip.RemoveThumbnail(event->m_key, nullptr)) {
        event->m_nThumbnailPos = -1;
    }
}

EventPtr CEventMonitorEngine::FindGroupEvent(const _EVENT_KEY& key) const
{
    CScopedLock hold(m_assignLock);
    auto device = m_groups.find(DeviceOf(key));
    if (device == m_groups.end()) {
        return nullptr;
    }
    for (const auto& [group, events] : device->second) {
        for (const auto& [sequence, event] : events) {
            if (CompareEventKeys(event->m_key, key) == 0) {
                return event;
            }
        }
    }
    return nullptr;
}

void CEventMonitorEngine::RemoveFromAssigned(const EventPtr& event)
{
    CScopedLock hold(m_assignLock);
    auto it = m_assigned.find(event->m_key);
    if (it != m_assigned.end() && it->second == event) {
        m_assigned.erase(it);
    }
    auto channel = m_channels.find(event->m_nChannel.load());
    if (channel != m_channels.end() && channel->second == event) {
        m_channels.erase(channel);
    }
}

int CEventMonitorEngine::AcquireCell(const EventPtr& event, int* channel, int* cell)
{
    if (!m_view.IsWindow()) {
        return 0;
    }
    const int cells = m_view.GetCellCount();
    int freeChannel = -1;
    int freeCell = -1;
    if (m_view.GetFreeCell(&freeChannel, &freeCell) && freeChannel >= 0 && freeChannel < cells) {
        *channel = freeChannel;
        *cell = freeCell;
        return 1;
    }
    if (!event || !event->m_bAlarm) {
        return 0;  // a normal event never displaces another
    }
    std::vector<std::pair<int, EventPtr>> occupied;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [number, held] : m_channels) {
            if (number >= 0 && number < cells) {
                occupied.emplace_back(number, held);
            }
        }
    }
    int32_t p = event->m_nPriority;
    int chosen = -1;
    int chosenCell = -1;
    for (const auto& [number, held] : occupied) {
        if (held->m_bPinned) {
            continue;
        }
        int where = -1;
        if (!held->m_bAlarm) {
            if (m_view.GetCellOfChannel(number, &where)) {
                chosen = number;
                chosenCell = where;
                break;
            }
            continue;
        }
        int32_t priority = 0;
        bool alarm = false;
        // The rule's priority as configured now.
        if (!ReadRule(held->m_nROIID, held->m_nLineCrossID, &priority, &alarm)) {
            continue;
        }
        if (p < priority) {
            p = priority;
            if (m_view.GetCellOfChannel(number, &where)) {
                chosen = number;
                chosenCell = where;
            }
        }
    }
    if (chosen >= 0 && chosen < cells) {
        *channel = chosen;
        *cell = chosenCell;
        return 2;
    }
    return 0;
}

EventPtr CEventMonitorEngine::FindExpiredNormalEvent()
{
    const int64_t now = NowSeconds();
    const int64_t timeout = m_settings.m_nEventTimeoutSeconds;
    EventPtr oldest;
    int64_t oldestTime = 0;
    CScopedLock hold(m_assignLock);
    for (const auto& [key, event] : m_assigned) {
        if (event->m_bAlarm || event->m_bPinned) {
            continue;
        }
        const int64_t t = CalendarSeconds(event->m_stLastActivity);
        if (now - t > timeout && (!oldest || t < oldestTime)) {
            oldest = event;
            oldestTime = t;
        }
    }
    return oldest;
}

bool CEventMonitorEngine::ConnectDevice(const _EVENT_KEY& key, const EventPtr& event)
{
    if (!IsValidEventKey(key) || !event) {
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::ConnectDevice"), "%s1\n",
                 "CEventMonitorClientAreaBase::ConnectDevice");
        return false;
    }
    const std::shared_ptr<CTBLQelDevice> device = FindDevice(key.m_nQelDeviceID);
    if (!device || event->m_nChannel.load() >= 0) {
        return false;  // no device, or the event has a cell already
    }
    int channel = -1;
    int cell = -1;
    const int found = AcquireCell(event, &channel, &cell);
    if (found != 1) {
        WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::ConnectDevice"), 1,
                      "ERROR -  Can't connect device. (Key: %s / Check : %d)", GetDeviceKeyText(key).c_str(), found);
        return false;
    }
    if (!m_view.ConnectCell(channel, cell, *event, *device)) {
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::ConnectDevice"), "Sync player live : Connect device failed\n");
        return false;
    }
    CScopedLock hold(m_assignLock);
    event->m_nChannel = channel;
    m_assigned[key] = event;
    m_channels[channel] = event;
    return true;
}

bool CEventMonitorEngine::DisconnectDevice(const _EVENT_KEY& key)
{
    if (!IsValidEventKey(key)) {
        WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisconnectDevice"), 1,
                      "ERROR - Can't disconnect. the event key is invalid.(EventKey: %s)\r\n",
                      GetEventKeyText(key).c_str());
        return false;
    }
    if (!FindDevice(key.m_nQelDeviceID)) {
        // The row went with a configuration change; the cell is freed all the same, or it would stay taken for
        // good.
        WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisconnectDevice"), 1,
                      "ERROR - Can't find qel device(%d)\r\n", key.m_nQelDeviceID);
    }
    int channel = -1;
    {
        CScopedLock hold(m_assignLock);
        auto it = m_assigned.find(key);
        if (it == m_assigned.end()) {
            WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisconnectDevice"), 1,
                          "ERROR - Can't find assigned camera. (EventKey: %s)\r\n", GetEventKeyText(key).c_str());
            return false;
        }
        const EventPtr event = it->second;
        channel = event->m_nChannel.exchange(-1);
        m_assigned.erase(it);
        auto held = m_channels.find(channel);
        if (held != m_channels.end() && held->second == event) {
            m_channels.erase(held);
        }
    }
    if (!m_view.DisconnectCell(channel, key)) {
        WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisconnectDevice"), 1,
                      "ERROR - Error raised when disconnect device. (DeviceKey: %s, Disp Channel: %d)\r\n",
                      GetDeviceKeyText(key).c_str(), channel);
    }
    return true;
}

void CEventMonitorEngine::DisconnectAllDevices()
{
    std::map<_EVENT_KEY, EventPtr, EventKeyLess> copy;
    {
        CScopedLock hold(m_assignLock);
        copy.swap(m_assigned);
        m_channels.clear();
    }
    for (const auto& [key, event] : copy) {
        const int channel = event->m_nChannel.load();
        event->ResetChannelState();
        m_view.ClearCell(channel, key);
    }
}

void CEventMonitorEngine::ResetEventMonitor()
{
    DisconnectAllDevices();
    m_strip.RemoveAll();
    if (!m_view.IsStripFolded()) {
        m_view.ToggleStripFold();
    }
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [device, groups] : m_groups) {
            for (const auto& [group, events] : groups) {
                m_counters.m_nDeleted += events.size();
            }
        }
        m_groups.clear();
        m_deviceEntryCount = 0;
    }
    ClearEvents();
}

int CEventMonitorEngine::GetLayoutCells(int kind, int* rows, int* cols)
{
    if (kind < 0 || kind > 2) {
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::GetLayoutCells"), "Unhandled layout! - %d\n", kind);
        *rows = *cols = 0;
        return 0;
    }
    *rows = *cols = kind + 2;
    return *rows * *cols;
}

int CEventMonitorEngine::CalcLayoutCells(int kind)
{
    if (kind == m_layoutKind) {
        return 1;
    }
    int rows = 0;
    int cols = 0;
    const int newCount = GetLayoutCells(kind, &rows, &cols);
    if (newCount == 0) {
        return 1;  // an unknown kind keeps the grid there is
    }
    int oldRows = 0;
    int oldCols = 0;
    const int oldCount = GetLayoutCells(m_layoutKind, &oldRows, &oldCols);
    m_layoutKind = kind;
    if (newCount < oldCount) {
        for (int channel = newCount; channel < oldCount; ++channel) {
            const EventPtr event = GetCellEventData(channel);
            if (!event) {
                continue;
            }
            DisconnectDevice(event->m_key);
            m_view.StopHighlight(channel);
            m_view.SetPinnedMark(channel, false);
            event->ResetChannelState();
            AddToStripBack(event);
        }
        if (m_strip.GetCount() > 0) {
            UpdateThumbnailStripFold(false);
        }
    }
    CGlobalLocalInfo::GetInstance().Update([kind](LocalInfoValues& values) { values.AppSettings.LastLayoutIndex = kind; });
    m_view.SetGrid(rows);
    if (newCount > oldCount) {
        for (int n = newCount - oldCount - 1; n >= 0; --n) {
            _EVENT_KEY key;
            EventPtr event;
            if (m_strip.TakeAt(static_cast<size_t>(n), &key, &event)) {
                ConnectDevice(key, event);
            }
        }
        if (m_strip.GetCount() == 0) {
            UpdateThumbnailStripFold(true);
        }
    }
    return 1;
}

void CEventMonitorEngine::AddToStripBack(const EventPtr& event)
{
    m_strip.AddThumbnail(event, false);
}

void CEventMonitorEngine::UpdateThumbnailStripFold(bool toEmpty)
{
    const size_t items = m_strip.GetItemCount();
    if (toEmpty && items == 0) {
        if (!m_view.IsStripFolded()) {
            m_view.ToggleStripFold();
        }
        GetWindowMessageHub()->PostToAll(UM_THUMBNAIL_STRIP_SHOWN, 0, 0);
    } else if (!toEmpty && items > 0) {
        const bool userFolded = m_userFolded.load();
        if (m_view.IsStripFolded() && !userFolded) {
            m_view.ToggleStripFold();
        }
        GetWindowMessageHub()->PostToAll(UM_THUMBNAIL_STRIP_SHOWN, 1, userFolded ? 1 : 0);
    }
}
