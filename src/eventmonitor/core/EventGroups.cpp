// The engine's containers: the event queue, the records, the event groups of each device, the shown list and the
// intelligent-event names.

#include "eventmonitor/core/EventMonitorEngine.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"

#include <algorithm>
#include <climits>

CEventMonitorEngine::CEventMonitorEngine(IEventMonitorView& view, IDataStore* store,
                                         std::shared_ptr<IEventClock> clock)
    : m_view(view), m_store(store), m_clock(clock ? std::move(clock) : std::make_shared<CLocalEventClock>())
{
    m_strip.SetDataStore(store);
    m_shownEvents.push_back(0);
}

CEventMonitorEngine::~CEventMonitorEngine()
{
    StopJobs();
}

void CEventMonitorEngine::SetCompletedEventSink(std::function<void(const std::vector<_EVENT_KEY>&)> sink)
{
    std::lock_guard guard(m_sinkLock);
    m_sink = std::move(sink);
}

// Queue ----------------------------------------------------------------------------------------------------------

bool CEventMonitorEngine::PushEvent(const VAREventMessage& message)
{
    std::lock_guard guard(m_queueLock);
    if (m_queue.size() >= kQueueBound) {
        ++m_counters.m_nRefused;
        return false;
    }
    m_queue.push_back(message);
    ++m_counters.m_nQueued;
    return true;
}

VAREventMessage CEventMonitorEngine::PopEvent()
{
    std::lock_guard guard(m_queueLock);
    if (m_queue.empty()) {
        return VAREventMessage();
    }
    VAREventMessage message = std::move(m_queue.front());
    m_queue.pop_front();
    return message;
}

size_t CEventMonitorEngine::GetEventCount() const
{
    std::lock_guard guard(m_queueLock);
    return m_queue.size();
}

void CEventMonitorEngine::ClearEvents()
{
    std::lock_guard guard(m_queueLock);
    m_queue.clear();
}

// Records --------------------------------------------------------------------------------------------------------

uint64_t CEventMonitorEngine::GetNextSequence()
{
    std::lock_guard sequence(m_sequenceLock);
    if (m_sequence == UINT64_MAX) {
        // The counter wraps: every pending event is numbered again from 1 in its present order.
        m_sequence = 0;
        CScopedLock hold(m_assignLock);
        DeviceGroupMap copy;
        copy.swap(m_groups);
        for (auto& [device, groups] : copy) {
            for (auto& [group, events] : groups) {
                for (auto& [old, event] : events) {
                    event->m_nSequence = ++m_sequence;
                    m_groups[device][group][event->m_nSequence] = event;
                }
            }
        }
    }
    return ++m_sequence;
}

void CEventMonitorEngine::SetSequence(uint64_t value)
{
    std::lock_guard sequence(m_sequenceLock);
    m_sequence = value;
}

std::shared_ptr<CTBLQelDevice> CEventMonitorEngine::FindDevice(int32_t deviceID) const
{
    return m_store != nullptr ? std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", deviceID))
                              : nullptr;
}

bool CEventMonitorEngine::ReadRule(int32_t roiID, int32_t lineID, int32_t* priority, bool* alarm) const
{
    if (m_store == nullptr) {
        return false;
    }
    if (roiID > 0) {
        auto roi = std::dynamic_pointer_cast<CTBLQelROI>(m_store->GetEntity("TBL_QelROI", roiID));
        if (!roi) {
            return false;
        }
        *priority = roi->GetPriority();
        *alarm = roi->GetIsAlarm() != 0;
        return true;
    }
    if (lineID > 0) {
        auto line = std::dynamic_pointer_cast<CTBLQelLineCross>(m_store->GetEntity("TBL_QelLineCross", lineID));
        if (!line) {
            return false;
        }
        *priority = line->GetPriority();
        *alarm = line->GetIsAlarm() != 0;
        return true;
    }
    return false;
}

EventPtr CEventMonitorEngine::CreateAssignedEventData(const VAREventMessage& message)
{
    auto event = std::make_shared<_ASSIGNED_EVENT_DATA>();
    event->m_nSequence = GetNextSequence();
    event->m_key = message.m_key;
    event->m_nEventID = message.m_nEventID;
    event->m_nLevel = message.m_nRegionValue;
    event->m_nClassID = message.m_nClassID;
    event->m_nROIID = message.m_nROIKey;
    event->m_nLineCrossID = message.m_nLineCrossKey;
    int32_t priority = 0;
    bool alarm = false;
    if (ReadRule(message.m_nROIKey, message.m_nLineCrossKey, &priority, &alarm)) {
        event->m_nPriority = priority;
        event->m_bAlarm = alarm;
    }
    event->m_pVAR = message.m_pVAR;
    event->m_stLastActivity = m_clock->Now();
    return event;
}

bool CEventMonitorEngine::IsAlarmEvent(const VAREventMessage& message)
{
    if (m_store == nullptr) {
        return false;
    }
    if (message.m_nROIKey >= 1) {
        auto roi = std::dynamic_pointer_cast<CTBLQelROI>(m_store->GetEntity("TBL_QelROI", message.m_nROIKey));
        if (roi && roi->GetIsAlarm() != 0) {
            return true;
        }
    }
    if (message.m_nLineCrossKey > 0) {
        auto line =
            std::dynamic_pointer_cast<CTBLQelLineCross>(m_store->GetEntity("TBL_QelLineCross", message.m_nLineCrossKey));
        if (line) {
            return line->GetIsAlarm() != 0;
        }
    }
    return false;
}

EventGroupKey CEventMonitorEngine::MakeEventGroupKey(const VAREventMessage& message)
{
    _ASSIGNED_EVENT_DATA probe;
    probe.m_key = message.m_key;
    probe.m_nEventID = message.m_nEventID;
    probe.m_nROIID = message.m_nROIKey;
    probe.m_nLineCrossID = message.m_nLineCrossKey;
    probe.m_bAlarm = IsAlarmEvent(message);
    return ::MakeEventGroupKey(probe);
}

void CEventMonitorEngine::AddAssignedEventData(const EventPtr& event)
{
    if (!event) {
        return;
    }
    const EventGroupKey group = ::MakeEventGroupKey(*event);
    CScopedLock hold(m_assignLock);
    auto device = m_groups.find(DeviceOf(event->m_key));
    if (device == m_groups.end()) {
        device = m_groups.emplace(DeviceOf(event->m_key), GroupMap()).first;
        ++m_deviceEntryCount;
    }
    EventPtr& slot = device->second[group][event->m_nSequence];
    if (slot != event) {
        ++m_counters.m_nMade;
        if (slot) {
            ++m_counters.m_nDeleted;
        }
    }
    slot = event;
}

void CEventMonitorEngine::DeleteAllAssignedEventData(const EventPtr& event)
{
    if (!event) {
        return;
    }
    const EventGroupKey group = ::MakeEventGroupKey(*event);
    {
        CScopedLock hold(m_assignLock);
        auto device = m_groups.find(DeviceOf(event->m_key));
        if (device == m_groups.end()) {
            return;
        }
        auto events = device->second.find(group);
        if (events == device->second.end()) {
            return;
        }
        auto entry = events->second.find(event->m_nSequence);
        if (entry == events->second.end() || entry->second != event) {
            return;
        }
        events->second.erase(entry);
        if (events->second.empty()) {
            device->second.erase(events);
        }
        if (device->second.empty()) {
            m_groups.erase(device);
            --m_deviceEntryCount;
        }
        ++m_counters.m_nDeleted;
    }
    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DeleteAllAssignedEventData"),
             "INFO - Delete all asigned container.(%s)\r\n", GetDeviceKeyText(event->m_key).c_str());
}

EventPtr CEventMonitorEngine::GetRepresentativeEventData(const EventDeviceKey& device, bool shownOnly)
{
    const std::vector<int32_t> shown = shownOnly ? GetShownEvents() : std::vector<int32_t>();
    auto isShown = [&](int32_t id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
    CScopedLock hold(m_assignLock);
    auto entry = m_groups.find(device);
    if (entry == m_groups.end()) {
        return nullptr;
    }
    auto better = [](const EventPtr& a, const EventPtr& b) {
        return !b || a->m_nPriority < b->m_nPriority ||
               (a->m_nPriority == b->m_nPriority && a->m_nSequence < b->m_nSequence);
    };
    EventPtr bestAlarm;
    EventPtr bestNormal;
    for (const auto& [group, events] : entry->second) {
        if (shownOnly && !isShown(group.m_nEventID)) {
            continue;
        }
        for (const auto& [sequence, event] : events) {
            EventPtr& best = event->m_bAlarm ? bestAlarm : bestNormal;
            if (better(event, best)) {
                best = event;
            }
        }
    }
    if (bestAlarm) {
        return bestAlarm;
    }
    if (bestNormal) {
        return bestNormal;
    }
    if (shownOnly && !isShown(0)) {
        return nullptr;
    }
    auto normal = entry->second.find(EventGroupKey{device.m_nDBIndex, device.m_nQelDeviceID, 0, 0, 0});
    return normal != entry->second.end() && !normal->second.empty() ? normal->second.begin()->second : nullptr;
}

std::vector<EventSummaryEntry> CEventMonitorEngine::GetEventSummary(const EventDeviceKey& device)
{
    struct Entry {
        uint64_t oldest = 0;
        EventSummaryEntry summary;
    };
    std::map<int32_t, Entry> byEvent;
    {
        CScopedLock hold(m_assignLock);
        auto entry = m_groups.find(device);
        if (entry == m_groups.end()) {
            return {};
        }
        for (const auto& [group, events] : entry->second) {
            if (!group.IsAlarmGroup() || events.empty()) {
                continue;
            }
            const EventPtr& first = events.begin()->second;
            const EventPtr& last = events.rbegin()->second;
            auto [it, made] = byEvent.try_emplace(group.m_nEventID);
            Entry& e = it->second;
            if (made) {
                e.oldest = first->m_nSequence;
                e.summary = {group.m_nEventID, last->m_nLevel, static_cast<int32_t>(events.size()), first->m_nPriority};
            } else {
                e.summary.m_nCount += static_cast<int32_t>(events.size());
                if (first->m_nSequence < e.oldest) {
                    e.oldest = first->m_nSequence;
                    e.summary.m_nPriority = first->m_nPriority;
                }
            }
        }
    }
    std::vector<Entry> sorted;
    for (auto& [id, e] : byEvent) {
        sorted.push_back(e);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.oldest < b.oldest; });
    std::vector<EventSummaryEntry> out;
    for (const Entry& e : sorted) {
        out.push_back(e.summary);
    }
    return out;
}

EventPtr CEventMonitorEngine::FindAssignedEventData(const _EVENT_KEY& key)
{
    {
        CScopedLock hold(m_assignLock);
        auto it = m_assigned.find(key);
        if (it != m_assigned.end()) {
            return it->second;
        }
    }
    return m_strip.FindEvent(key);
}

EventPtr CEventMonitorEngine::GetCellEventData(int channel)
{
    CScopedLock hold(m_assignLock);
    auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second;
}

SystemTime CEventMonitorEngine::GetLastActivity(const _ASSIGNED_EVENT_DATA& event) const
{
    CScopedLock hold(m_assignLock);
    return event.m_stLastActivity;
}

void CEventMonitorEngine::SetLastActivity(_ASSIGNED_EVENT_DATA& event, const SystemTime& time)
{
    CScopedLock hold(m_assignLock);
    event.m_stLastActivity = time;
}

int32_t CEventMonitorEngine::GetDeviceEntryCount() const
{
    CScopedLock hold(m_assignLock);
    return m_deviceEntryCount;
}

size_t CEventMonitorEngine::GetAssignedCount() const
{
    CScopedLock hold(m_assignLock);
    return m_assigned.size();
}

std::map<int, EventPtr> CEventMonitorEngine::GetChannelEvents() const
{
    CScopedLock hold(m_assignLock);
    return m_channels;
}

std::vector<EventPtr> CEventMonitorEngine::GetGroupEvents() const
{
    std::vector<EventPtr> all;
    CScopedLock hold(m_assignLock);
    for (const auto& [device, groups] : m_groups) {
        for (const auto& [group, events] : groups) {
            for (const auto& [sequence, event] : events) {
                all.push_back(event);
            }
        }
    }
    return all;
}

// Shown list and names -------------------------------------------------------------------------------------------

std::vector<int32_t> CEventMonitorEngine::GetShownEvents() const
{
    std::lock_guard guard(m_shownLock);
    return m_shownEvents;
}

void CEventMonitorEngine::SetShownEvents(std::vector<int32_t> ids)
{
    std::lock_guard guard(m_shownLock);
    m_shownEvents = std::move(ids);
}

bool CEventMonitorEngine::IsShownEvent(int32_t id) const
{
    std::lock_guard guard(m_shownLock);
    return std::find(m_shownEvents.begin(), m_shownEvents.end(), id) != m_shownEvents.end();
}

void CEventMonitorEngine::SetEventNames(std::map<int32_t, std::string> names, bool resetShown)
{
    std::vector<int32_t> shown = {0};
    for (const auto& [id, name] : names) {
        shown.push_back(id);
    }
    {
        std::lock_guard guard(m_catalogueLock);
        m_eventNames = std::move(names);
    }
    if (resetShown) {
        SetShownEvents(std::move(shown));
    }
}

std::string CEventMonitorEngine::GetEventName(int32_t id) const
{
    std::lock_guard guard(m_catalogueLock);
    auto it = m_eventNames.find(id);
    return it == m_eventNames.end() ? std::string() : it->second;
}

int64_t CEventMonitorEngine::NowSeconds() const
{
    return CalendarSeconds(m_clock->Now());
}
