#include "EventTestSupport.h"

#include "core/DateTime.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <cstdio>

namespace eventtest {

SystemTime At(int seconds, int ms)
{
    SystemTime t;
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 2;
    t.wHour = 10;
    t = AddSecondsToSystemTime(t, seconds);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

SystemTime FixedClock::Now() const
{
    std::lock_guard guard(m_lock);
    return m_now;
}

void FixedClock::Advance(int64_t seconds)
{
    std::lock_guard guard(m_lock);
    const uint16_t ms = m_now.wMilliseconds;
    m_now.wMilliseconds = 0;
    m_now = AddSecondsToSystemTime(m_now, seconds);
    m_now.wMilliseconds = ms;
}

TestInstallation::TestInstallation(int devices, const std::vector<Rule>& rules, int autoClose, int recorderPort)
{
    RegisterTableEntities();
    if (recorderPort > 0) {
        CTBLXUN recorder;
        recorder.SetNo(1);
        recorder.SetNameColumn("Recorder");
        recorder.SetAddr("127.0.0.1");
        recorder.SetStreamingType("RTSP");
        recorder.SetServicePort(recorderPort);
        m_store.AddEntity(recorder);
    }
    for (int d = 1; d <= devices; ++d) {
        CTBLCamera camera;
        camera.SetNo(100 + d);
        camera.SetNameColumn("Camera " + std::to_string(d));
        if (recorderPort > 0) {
            camera.SetXunNo(1);
            camera.SetXunChannel(d);
        }
        m_store.AddEntity(camera);
        CTBLQelDevice device;
        device.SetQelDeviceID(d);
        device.SetQelID(1);
        device.SetDeviceID(100 + d);
        m_store.AddEntity(device);
    }
    const char* names[] = {"Intrusion", "Loitering"};
    for (int e = 7; e <= 8; ++e) {
        CTBLQelIntelligentEvent event;
        event.SetQelIntelligentEventID(e);
        event.SetNameColumn(names[e - 7]);
        event.SetAutoCloseTime(e == 7 ? autoClose : 0);
        m_store.AddEntity(event);
    }
    for (const Rule& rule : rules) {
        if (rule.line) {
            CTBLQelLineCross line;
            line.SetQelLineCrossID(rule.id);
            line.SetQelDeviceID(rule.device);
            line.SetPriority(rule.priority);
            line.SetIsAlarm(rule.alarm ? 1 : 0);
            line.SetQelIntelligentEventID(rule.eventID);
            line.SetNumber(rule.roiNumber);
            m_store.AddEntity(line);
        } else {
            CTBLQelROI roi;
            roi.SetQelROIID(rule.id);
            roi.SetQelDeviceID(rule.device);
            roi.SetPriority(rule.priority);
            roi.SetIsAlarm(rule.alarm ? 1 : 0);
            roi.SetQelIntelligentEventID(rule.eventID);
            roi.SetROINumber(rule.roiNumber);
            roi.SetEnable(1);
            roi.SetType(rule.roiType);
            m_store.AddEntity(roi);
        }
    }
    if (auto device = m_store.GetEntity("TBL_QelDevice", 1)) {
        m_storeNumber = device->GetStoreNumber();
    }
}

VAREventMessage TestInstallation::Message(int32_t device, const SystemTime& detected, int32_t roi, int32_t eventID,
                                          int32_t line, int32_t number, const SystemTime* raised) const
{
    auto record = std::make_shared<CVAR>();
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", detected.wYear, detected.wMonth, detected.wDay,
                  detected.wHour, detected.wMinute, detected.wSecond, detected.wMilliseconds);
    record->SetTime(text);
    record->SetChannel(0);
    record->m_nQelDeviceID = device;
    record->m_nQelID = 1;
    record->m_nCameraID = 100 + device;
    record->SetCameraName("Camera " + std::to_string(device));
    _EVENT_KEY key(m_storeNumber, device, detected, number);
    key.m_stCreated = raised != nullptr ? *raised : detected;
    return VAREventMessage(VARMessage(key, record), eventID, 0, 1, roi, line);
}

// Wall ------------------------------------------------------------------------------------------------------------

bool FakeWall::GetFreeCell(int* channel, int* cell)
{
    int freeChannel = -1;
    for (int c = 0; c < 100; ++c) {
        if (!m_active[c]) {
            freeChannel = c;
            break;
        }
    }
    int freeCell = -1;
    for (int p = 0; p < 100 && freeCell < 0; ++p) {
        bool used = false;
        for (int c = 0; c < 100; ++c) {
            used = used || (m_active[c] && m_position[c] == p);
        }
        if (!used) {
            freeCell = p;
        }
    }
    *channel = freeChannel;
    *cell = freeCell;
    return freeChannel >= 0 && freeCell >= 0 && freeCell < m_cells;
}

bool FakeWall::GetCellOfChannel(int channel, int* cell)
{
    if (channel < 0 || channel >= 100 || !m_active[channel] || m_position[channel] >= m_cells) {
        return false;
    }
    *cell = m_position[channel];
    return true;
}

bool FakeWall::ConnectCell(int channel, int cell, const _ASSIGNED_EVENT_DATA& event, const CTBLQelDevice&)
{
    const int32_t device = event.m_key.m_nQelDeviceID;
    if (m_failingDevices.count(device) != 0) {
        m_log.push_back("fail " + std::to_string(channel) + " " + std::to_string(device));
        return false;
    }
    m_active[channel] = true;
    m_position[channel] = cell;
    m_device[channel] = device;
    m_log.push_back("connect " + std::to_string(channel) + " " + std::to_string(device));
    return true;
}

bool FakeWall::DisconnectCell(int channel, const _EVENT_KEY& key)
{
    if (channel < 0 || channel >= 100) {
        return false;
    }
    m_active[channel] = false;
    m_log.push_back("disconnect " + std::to_string(channel) + " " + std::to_string(key.m_nQelDeviceID));
    return true;
}

void FakeWall::ClearCell(int channel, const _EVENT_KEY& key)
{
    if (channel >= 0 && channel < 100) {
        m_active[channel] = false;
    }
    m_log.push_back("clear " + std::to_string(channel) + " " + std::to_string(key.m_nQelDeviceID));
}

int FakeWall::DeviceOf(int channel) const
{
    return channel >= 0 && channel < 100 && m_active[channel] ? m_device[channel] : -1;
}

void FakeWall::StartHighlight(int channel, const SystemTime& time)
{
    if (channel >= 0) {
        m_highlights[channel] = time;
    }
}

void FakeWall::StopHighlight(int channel)
{
    m_highlights.erase(channel);
}

void FakeWall::SetPinnedMark(int channel, bool pinned)
{
    m_pinned[channel] = pinned;
}

void FakeWall::SetObjectOverlay(int channel, bool show)
{
    m_objects[channel] = show;
}

void FakeWall::ShowRuleOverlays(int channel, const CTBLQelDevice&)
{
    m_rules[channel] = true;
}

void FakeWall::ClearRuleOverlays(int channel)
{
    m_rules[channel] = false;
}

bool FakeWall::HasSelectionBox(int channel)
{
    return m_boxes[channel];
}

bool FakeWall::IsSelectionChecked(int channel)
{
    return m_checked[channel];
}

void FakeWall::SetSelectionBox(int channel, bool shown)
{
    m_boxes[channel] = shown;
}

void FakeWall::SetSelectionChecked(int channel, bool checked)
{
    m_checked[channel] = checked;
}

bool FakeWall::PushAnalytics(const std::shared_ptr<CVAR>&)
{
    ++m_pushed;
    return true;
}

// Hub -------------------------------------------------------------------------------------------------------------

intptr_t RecordingHub::SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard guard(m_lock);
    m_messages.push_back({message, {wParam, lParam}});
    if (message == UM_EVENT_CHOSEN && lParam != 0) {
        *reinterpret_cast<int*>(lParam) = m_accept;
    } else if (message == UM_QUERY_CURRENT_EVENT_KEY && wParam != 0) {
        *reinterpret_cast<_EVENT_KEY*>(wParam) = m_working;
    } else if (message == UM_EVENT_FINISHED && wParam != 0) {
        m_finished.push_back(*reinterpret_cast<const _EVENT_KEY*>(wParam));
    }
    return 0;
}

void RecordingHub::PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any)
{
    std::lock_guard guard(m_lock);
    m_messages.push_back({message, {wParam, lParam}});
}

int RecordingHub::Count(uint32_t message) const
{
    std::lock_guard guard(m_lock);
    int n = 0;
    for (const auto& m : m_messages) {
        n += m.first == message ? 1 : 0;
    }
    return n;
}

std::vector<_EVENT_KEY> RecordingHub::FinishedKeys() const
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

std::vector<std::pair<uintptr_t, intptr_t>> RecordingHub::Posts(uint32_t message) const
{
    std::lock_guard guard(m_lock);
    std::vector<std::pair<uintptr_t, intptr_t>> out;
    for (const auto& m : m_messages) {
        if (m.first == message) {
            out.push_back(m.second);
        }
    }
    return out;
}

ScopedHub::ScopedHub() : m_hub(std::make_shared<RecordingHub>())
{
    InstallWindowMessageHub(m_hub);
}

ScopedHub::~ScopedHub()
{
    InstallWindowMessageHub(nullptr);
}

}  // namespace eventtest
