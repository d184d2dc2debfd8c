// Live analytics on the events, the cell commands and the other windows' messages about events, and the event
// filter's re-placement of the cells.

#include "eventmonitor/core/EventMonitorEngine.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PerformanceChecker.h"
#include "core/WindowMessageHub.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelMonitoringGroupList.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"

#include <algorithm>
#include <set>

// Live analytics -------------------------------------------------------------------------------------------------

int CEventMonitorEngine::OnAnalyticsReceived(const std::shared_ptr<CVAR>& record)
{
    if (!record) {
        return -1;
    }
    const CQueryPerformanceChecker timer("OnLiveAnalyticsReceived");
    const bool taken = m_view.PushAnalytics(record);
    const double elapsed = timer.Elapsed();
    if (elapsed > 10.0) {
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::OnAnalyticsReceived"), "Event : OnLiveAnalyticsReceived : %dms\n",
                 static_cast<int>(elapsed));
    }
    UpdateEventActivity(*record);
    m_view.ForwardAnalytics(record);
    return taken ? 1 : -1;
}

void CEventMonitorEngine::UpdateEventActivity(const CVAR& record)
{
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    const std::shared_ptr<CTBLQelDevice> device = FindDevice(record.m_nQelDeviceID);
    if (!device) {
        return;
    }
    // Whole-picture regions count too: objects in them keep their events alive like any region's.
    const QelROIMap regions = device->GetROIsByNumberCached(true);
    const int32_t store = device->GetStoreNumber();
    const int32_t deviceID = record.m_nQelDeviceID;
    // Each group once per record.
    std::set<EventGroupKey> groups;
    for (const VARObject& object : objects) {
        for (int32_t number : object.m_vecRegions) {
            if (number == 0) {
                groups.insert({store, deviceID, 0, 0, 0});
                continue;
            }
            auto region = regions.find(number);
            if (region == regions.end()) {
                continue;
            }
            const CTBLQelROI& roi = *region->second;
            if (roi.GetQelIntelligentEventID() > 0 && roi.GetIsAlarm() != 0) {
                groups.insert({store, deviceID, roi.GetQelROIID(), 0, roi.GetQelIntelligentEventID()});
            } else {
                groups.insert({store, deviceID, 0, 0, 0});
            }
        }
    }
    for (const EventGroupKey& group : groups) {
        RefreshEventActivity(group);
    }
}

void CEventMonitorEngine::RefreshEventActivity(const EventGroupKey& group)
{
    const SystemTime now = m_clock->Now();
    CScopedLock hold(m_assignLock);
    auto device = m_groups.find(EventDeviceKey{group.m_nDBIndex, group.m_nQelDeviceID});
    if (device == m_groups.end()) {
        return;
    }
    auto events = device->second.find(group);
    if (events == device->second.end() || events->second.empty()) {
        return;
    }
    _ASSIGNED_EVENT_DATA& newest = *events->second.rbegin()->second;
    const int64_t quiet = SystemTimeDiffMs(now, newest.m_stLastActivity);
    // An event quiet for longer than the time-out is not revived (a last activity ahead of now neither).
    if (quiet >= 0 && quiet / 1000 <= m_settings.m_nEventTimeoutSeconds) {
        newest.m_stLastActivity = now;
    }
}

// Cell commands and other windows ---------------------------------------------------------------------------------

void CEventMonitorEngine::TogglePin(const EventPtr& event)
{
    if (!event) {
        return;
    }
    const bool pinned = !event->m_bPinned.load();
    event->m_bPinned = pinned;
    m_view.SetPinnedMark(event->m_nChannel.load(), pinned);
}

int CEventMonitorEngine::OnEventBroadcast(const _EVENT_KEY* key)
{
    if (key == nullptr) {
        return -1;
    }
    const EventPtr event = FindAssignedEventData(*key);
    if (!event) {
        return -1;
    }
    ++event->m_nBroadcastCount;
    return 0;
}

int CEventMonitorEngine::OnEventCompleted(const _EVENT_KEY* key)
{
    if (key == nullptr) {
        return 0;
    }
    EventPtr found;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [device, groups] : m_groups) {
            for (const auto& [group, events] : groups) {
                for (const auto& [sequence, event] : events) {
                    if (IsSameEventKey(event->m_key, *key)) {
                        found = event;
                        break;
                    }
                }
                if (found) {
                    break;
                }
            }
            if (found) {
                break;
            }
        }
    }
    if (!found) {
        return 0;
    }
    if (!found->IsShown()) {
        FinishEventBatch({found});
    } else {
        UpdateByFinishedEvent(*key);
    }
    return 0;
}

int CEventMonitorEngine::OnEventHandled(const EventHandledRecord* record)
{
    if (record == nullptr) {
        return 0;
    }
    EventPtr earliest;
    {
        CScopedLock hold(m_assignLock);
        auto device = m_groups.find(DeviceOf(record->m_key));
        if (device != m_groups.end()) {
            for (const auto& [group, events] : device->second) {
                if (group.m_nEventID == record->m_nEventID && !events.empty()) {
                    earliest = events.begin()->second;
                    break;
                }
            }
        }
    }
    if (earliest) {
        {
            std::lock_guard guard(m_listLock);
            m_handledList.push_back(earliest);
        }
        m_listChanged.notify_all();
    }
    return 0;
}

int CEventMonitorEngine::OnQueryEventCounts(int32_t* devices, int32_t* events)
{
    int32_t deviceCount = 0;
    size_t assigned = 0;
    {
        CScopedLock hold(m_assignLock);
        deviceCount = m_deviceEntryCount;
        assigned = m_assigned.size();
    }
    if (devices != nullptr) {
        *devices = deviceCount;
    }
    if (events != nullptr) {
        *events = static_cast<int32_t>(assigned + m_strip.GetItemCount());
    }
    return 0;
}

int CEventMonitorEngine::OnViewObjects(bool show)
{
    for (const auto& [channel, event] : GetChannelEvents()) {
        m_view.SetObjectOverlay(channel, show);
    }
    return 0;
}

int CEventMonitorEngine::OnEventMonitorViewRoi(bool show)
{
    for (const auto& [channel, event] : GetChannelEvents()) {
        if (!show) {
            m_view.ClearRuleOverlays(channel);
            continue;
        }
        if (const auto device = FindDevice(event->m_key.m_nQelDeviceID)) {
            m_view.ShowRuleOverlays(channel, *device);
        }
    }
    return 0;
}

// Filters ----------------------------------------------------------------------------------------------------------

int CEventMonitorEngine::OnEventFilterChanged(const std::vector<int32_t>* ids)
{
    if (ids == nullptr) {
        return 0;
    }
    const std::vector<int32_t> shown = GetShownEvents();
    if (ids->size() == shown.size() &&
        std::all_of(shown.begin(), shown.end(),
                    [&](int32_t id) { return std::find(ids->begin(), ids->end(), id) != ids->end(); })) {
        return 0;
    }
    SetShownEvents(*ids);
    DisconnectAllDevices();
    m_strip.RemoveAll();
    if (!m_view.IsStripFolded()) {
        m_view.ToggleStripFold();
    }
    PlaceRepresentatives();
    if (m_strip.GetItemCount() != 0) {
        const bool userFolded = m_userFolded.load();
        if (m_view.IsStripFolded() && !userFolded) {
            m_view.ToggleStripFold();
        }
        GetWindowMessageHub()->PostToAll(UM_THUMBNAIL_STRIP_SHOWN, 1, userFolded ? 1 : 0);
    }
    return 0;
}

void CEventMonitorEngine::PlaceRepresentatives()
{
    std::vector<EventDeviceKey> devices;
    {
        CScopedLock hold(m_assignLock);
        for (const auto& [device, groups] : m_groups) {
            devices.push_back(device);
        }
    }
    std::vector<EventPtr> representatives;
    for (const EventDeviceKey& device : devices) {
        if (EventPtr event = GetRepresentativeEventData(device, true)) {
            representatives.push_back(std::move(event));
        }
    }
    // Alarm events by priority, then normal events, each in arrival order. Every priority number is placed, not
    // only 1 to 3: an alarm of another number left out would be in no cell and not in the strip, unseen.
    std::stable_sort(representatives.begin(), representatives.end(), [](const EventPtr& a, const EventPtr& b) {
        if (a->m_bAlarm != b->m_bAlarm) {
            return a->m_bAlarm;
        }
        if (a->m_bAlarm && a->m_nPriority != b->m_nPriority) {
            return a->m_nPriority < b->m_nPriority;
        }
        return a->m_nSequence < b->m_nSequence;
    });
    for (const EventPtr& event : representatives) {
        int channel = -1;
        int cell = -1;
        // A free cell only: the cells were emptied, and an event never takes another's cell here.
        if (AcquireCell(nullptr, &channel, &cell) == 1) {
            if (ConnectDevice(event->m_key, event)) {
                continue;
            }
        }
        // No cell, or its device would not connect: the strip, so that the event stays in sight.
        m_strip.AddThumbnail(event, true);
    }
}

int CEventMonitorEngine::OnQueryEventMonitoringGroups(std::vector<int32_t>* groups)
{
    if (groups == nullptr || m_store == nullptr) {
        return 0;
    }
    std::set<int32_t> monitored;
    for (const auto& [key, row] : m_store->GetEntityList("TBL_QelMonitoringGroupList")) {
        if (auto entry = std::dynamic_pointer_cast<CTBLQelMonitoringGroupList>(row)) {
            monitored.insert(entry->GetDeviceGroupID());
        }
    }
    std::vector<std::shared_ptr<CTBLCameraGroup>> candidates;
    for (const auto& [key, row] : m_store->GetEntityList("TBL_Camera_Group")) {
        auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(row);
        if (group && monitored.count(group->GetNo()) != 0) {
            candidates.push_back(group);
        }
    }
    for (const auto& [channel, event] : GetChannelEvents()) {
        if (!IsValidEventKey(event->m_key)) {
            continue;
        }
        const auto device = FindDevice(event->m_key.m_nQelDeviceID);
        const auto camera = device ? device->GetCamera() : nullptr;
        if (!camera) {
            continue;
        }
        for (const auto& group : candidates) {
            if (group->ContainsCamera(camera->GetNo()) &&
                std::find(groups->begin(), groups->end(), group->GetNo()) == groups->end()) {
                groups->push_back(group->GetNo());
            }
        }
    }
    std::sort(groups->begin(), groups->end());
    return 0;
}

int CEventMonitorEngine::OnQueryEventIntelligentEvents(std::vector<int32_t>* ids)
{
    if (ids == nullptr) {
        return 0;
    }
    for (const auto& [channel, event] : GetChannelEvents()) {
        if (IsValidEventKey(event->m_key) && std::find(ids->begin(), ids->end(), event->m_nEventID) == ids->end()) {
            ids->push_back(event->m_nEventID);
        }
    }
    std::sort(ids->begin(), ids->end());
    return 0;
}
