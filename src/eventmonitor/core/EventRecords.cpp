#include "eventmonitor/core/EventRecords.h"

#include "core/DateTime.h"

#include <cstdio>

namespace {

// Detection times: a time before 1900 counts as no time, before every real one.
int CompareDetection(const SystemTime& a, const SystemTime& b)
{
    const bool aNone = a.wYear < 1900;
    const bool bNone = b.wYear < 1900;
    if (aNone || bNone) {
        return aNone == bNone ? 0 : (aNone ? -1 : 1);
    }
    const int order = SystemTimeOrder(a, b);
    return order == 0 ? 0 : (order == 1 ? 1 : -1);
}

template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int64_t CalendarSeconds(const SystemTime& t)
{
    if (t.wYear < 1900) {
        return 0;
    }
    SystemTime epoch;
    epoch.wYear = 1970;
    epoch.wMonth = 1;
    epoch.wDay = 1;
    SystemTime whole = t;
    whole.wMilliseconds = 0;
    return SystemTimeDiffMs(whole, epoch) / 1000;
}

bool IsValidEventKey(const _EVENT_KEY& key)
{
    return key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0 && IsValidSystemTime(key.m_stDetected) &&
           IsValidSystemTime(key.m_stCreated) && key.m_nNumber >= 0;
}

int CompareEventKeys(const _EVENT_KEY& a, const _EVENT_KEY& b)
{
    if (int c = Compare(a.m_nDBIndex, b.m_nDBIndex)) {
        return c;
    }
    if (int c = Compare(a.m_nQelDeviceID, b.m_nQelDeviceID)) {
        return c;
    }
    // Milliseconds count: two events of one device within a second are two events.
    if (int c = CompareDetection(a.m_stDetected, b.m_stDetected)) {
        return c;
    }
    return Compare(a.m_nNumber, b.m_nNumber);
}

bool IsSameEventKey(const _EVENT_KEY& a, const _EVENT_KEY& b)
{
    return a.m_nDBIndex == b.m_nDBIndex && a.m_nQelDeviceID == b.m_nQelDeviceID && a.m_nNumber == b.m_nNumber &&
           SystemTimeEqual(a.m_stDetected, b.m_stDetected);
}

std::string GetDeviceKeyText(const _EVENT_KEY& key)
{
    return std::to_string(key.m_nDBIndex) + "-" + std::to_string(key.m_nQelDeviceID);
}

std::string GetEventKeyText(const _EVENT_KEY& key)
{
    return GetDeviceKeyText(key) + "," + GetDateTimeText(key.m_stDetected, true, true, kDateOrderSystem) + "," +
           GetDateTimeText(key.m_stCreated, true, true, kDateOrderSystem) + "," + std::to_string(key.m_nNumber);
}

void _ASSIGNED_EVENT_DATA::ResetChannelState()
{
    m_nChannel = -1;
    m_bPinned = false;
    m_nBroadcastCount = 0;
}

void _ASSIGNED_EVENT_DATA::MoveChannelStateTo(_ASSIGNED_EVENT_DATA& other) const
{
    other.m_nChannel = m_nChannel.load();
    other.m_bPinned = m_bPinned.load();
    other.m_nBroadcastCount = m_nBroadcastCount.load();
}

EventGroupKey MakeEventGroupKey(const _ASSIGNED_EVENT_DATA& event)
{
    EventGroupKey key;
    key.m_nDBIndex = event.m_key.m_nDBIndex;
    key.m_nQelDeviceID = event.m_key.m_nQelDeviceID;
    if (!event.m_bAlarm) {
        return key;
    }
    if (event.m_nROIID > 0) {
        key.m_nROIID = event.m_nROIID;
    } else if (event.m_nLineCrossID > 0) {
        key.m_nLineCrossID = event.m_nLineCrossID;
    }
    key.m_nEventID = event.m_nEventID;
    return key;
}
