#pragma once
// The records of the event monitor: the operations on the event key, the shared record of one pending event,
// the key of an event group, and the records that other windows exchange with the event monitor through the
// window-message hub.
//
// An event record lives from its arrival until it is finished and is pointed to by several containers at once
// (the cells, the thumbnail strip, the event groups). Its identity and rule fields are fixed when it is made;
// the fields that change later are atomic, except the last activity, which the engine reads and writes only
// under its assignment lock (several threads refresh it).

#include "analytics/records/VAREventMessage.h"
#include "core/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVAR;

// Store and device ids not negative, both times valid date-times, duplicate number not negative.
bool IsValidEventKey(const _EVENT_KEY& key);
// The key's two times and numbers are compared as one: store, device, detection time (year down to
// milliseconds; a year before 1900 counts as no time) and duplicate number. The raise time takes no part.
int CompareEventKeys(const _EVENT_KEY& a, const _EVENT_KEY& b);
// The order of every map keyed by events.
struct EventKeyLess {
    bool operator()(const _EVENT_KEY& a, const _EVENT_KEY& b) const { return CompareEventKeys(a, b) < 0; }
};
// The equality a key handed back by another window is checked with: store, device and duplicate number,
// and the detection time year down to milliseconds.
bool IsSameEventKey(const _EVENT_KEY& a, const _EVENT_KEY& b);
// "%d-%d" of the store and device ids: also the live player's device key.
std::string GetDeviceKeyText(const _EVENT_KEY& key);
// "%s,%s,%s,%d": the device key text, the detection and raise times as date-time texts, the duplicate number.
std::string GetEventKeyText(const _EVENT_KEY& key);

// Whole seconds of calendar time since 1970 (no time zone), 0 for a time before 1900: the unit the time-outs
// compare in.
int64_t CalendarSeconds(const SystemTime& t);

// (store id, analytics-device id).
struct EventDeviceKey {
    int32_t m_nDBIndex = -1;
    int32_t m_nQelDeviceID = -1;
    auto operator<=>(const EventDeviceKey&) const = default;
};
inline EventDeviceKey DeviceOf(const _EVENT_KEY& key) { return {key.m_nDBIndex, key.m_nQelDeviceID}; }

// The key of an event group: a device's events of one rule. Normal events have region, line and intelligent
// event 0.
struct EventGroupKey {
    int32_t m_nDBIndex = -1;
    int32_t m_nQelDeviceID = -1;
    int32_t m_nROIID = 0;
    int32_t m_nLineCrossID = 0;
    int32_t m_nEventID = 0;
    auto operator<=>(const EventGroupKey&) const = default;
    bool IsAlarmGroup() const { return m_nROIID > 0 || m_nLineCrossID > 0; }
};

// One pending event, held by shared pointers.
struct _ASSIGNED_EVENT_DATA {
    uint64_t m_nSequence = 0;  // arrival order; renumbered only under the assignment lock
    _EVENT_KEY m_key;
    int32_t m_nEventID = 0;      // intelligent event of the rule
    int32_t m_nLevel = 0;
    int32_t m_nClassID = 0;
    int32_t m_nROIID = 0;
    int32_t m_nLineCrossID = 0;
    int32_t m_nPriority = 0;     // smaller is more important
    bool m_bAlarm = false;
    std::shared_ptr<CVAR> m_pVAR;
    std::atomic<int32_t> m_nBroadcastCount{0};
    std::atomic<int32_t> m_nChannel{-1};        // display channel of its cell, -1 none
    std::atomic<bool> m_bPinned{false};
    std::atomic<int32_t> m_nThumbnailPos{-1};   // item id in the thumbnail strip, -1 none
    SystemTime m_stLastActivity;                // under the assignment lock only

    bool IsShown() const { return m_nChannel.load() >= 0 || m_nThumbnailPos.load() >= 0; }
    // The channel state: channel, pinned flag and broadcast count.
    void ResetChannelState();
    void MoveChannelStateTo(_ASSIGNED_EVENT_DATA& other) const;
};
using EventPtr = std::shared_ptr<_ASSIGNED_EVENT_DATA>;

EventGroupKey MakeEventGroupKey(const _ASSIGNED_EVENT_DATA& event);

// One line of a cell's caption: an intelligent event of the device's alarm groups.
struct EventSummaryEntry {
    int32_t m_nEventID = 0;
    int32_t m_nLevel = 0;
    int32_t m_nCount = 0;
    int32_t m_nPriority = 0;
    bool operator==(const EventSummaryEntry&) const = default;
};

// Hub message UM_EVENT_CHOSEN (1124): the event the operator opens in the detail monitor.
struct _OPEN_EVENT_DATA {
    int32_t m_nChannel = -1;
    int32_t m_nEventID = 0;
    int32_t m_nLevel = 0;
    int32_t m_nClassID = 0;
    int32_t m_nBroadcastCount = 0;
    _EVENT_KEY m_key;
};

// Hub message UM_SELECT_EVENTS_TO_CLOSE (1127): which cells get a selection box and which are pre-checked.
struct EventSelectionRequest {
    // 0 normal events, 1 none, 2 events of the camera groups, 3 events of the intelligent events; negative:
    // boxes shown, nothing checked.
    int32_t m_nMode = 0;
    std::vector<int32_t> m_vecCameraGroups;
    std::vector<int32_t> m_vecEventIDs;
};

// Hub message UM_EVENT_HANDLED (2042): an event the alarm information panel stored an action for.
struct EventHandledRecord {
    _EVENT_KEY m_key;
    int32_t m_nEventID = 0;
};
