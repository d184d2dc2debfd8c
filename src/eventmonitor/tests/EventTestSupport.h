#pragma once
// The installation, wall and hub the event monitor's rules are tested against: a configuration store held in
// memory with analytics devices, cameras and rules; a wall of 100 display channels placed in the cells of a
// square grid, recording what was shown; a hub that records what was sent and answers the detail monitor's part.

#include "eventmonitor/core/EventMonitorEngine.h"

#include "analytics/records/VAR.h"
#include "analytics/search/QelMetaSearcher.h"
#include "core/WindowMessageHub.h"
#include "data/DataStore.h"
#include "management/GlobalDBInfo.h"
#include "management/QelMetaStorageHost.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace eventtest {

// 2026-03-02 10:00:00 plus seconds.
SystemTime At(int seconds, int ms = 0);

// A clock that says what it was set to, moved on by hand, so that the rules' time-outs are decided on a calendar
// the test sets.
class FixedClock : public IEventClock {
public:
    explicit FixedClock(const SystemTime& now) : m_now(now) {}
    SystemTime Now() const override;
    // Moves the time on by the seconds.
    void Advance(int64_t seconds);

private:
    mutable std::mutex m_lock;
    SystemTime m_now;
};

// The rules of the installation: per region or line id its priority and alarm flag.
struct Rule {
    int32_t id = 0;
    int32_t device = 0;
    int32_t priority = 1;
    bool alarm = true;
    int32_t eventID = 0;
    bool line = false;
    int32_t roiNumber = 1;
    int32_t roiType = 1;  // 2: the whole picture
};

// Analytics devices 1..devices on cameras 101.., intelligent events 7 ("Intrusion", closes after
// autoClose seconds when given) and 8 ("Loitering"), and the rules.
class TestInstallation {
public:
    // With a recorder port the cameras are channels 1.. of a recording server on 127.0.0.1 at that port (its
    // live RTSP side), so that the live player can open them.
    TestInstallation(int devices, const std::vector<Rule>& rules, int autoClose = 0, int recorderPort = 0);
    CDataStore& Store() { return m_store; }
    int32_t StoreNumber() const { return m_storeNumber; }
    // A message of the device raised at `raised` for a record detected at `detected`: region rule `roi`,
    // line rule `line`, intelligent event `eventID`.
    VAREventMessage Message(int32_t device, const SystemTime& detected, int32_t roi = 0, int32_t eventID = 0,
                            int32_t line = 0, int32_t number = 0, const SystemTime* raised = nullptr) const;

private:
    CDataStore m_store;
    int32_t m_storeNumber = 0;
};

// The metadata storage with its day index loaded, as the corrective-measure commands need it, for the life of the
// object.
class ReadyStorage : public IQelMetaStorageHost, public IQelMetaStorage {
public:
    ReadyStorage() { CGlobalDBInfo::GetInstance().SetQelMetaStorage(this); }
    ~ReadyStorage() override { CGlobalDBInfo::GetInstance().SetQelMetaStorage(nullptr); }
    bool Open(const std::map<int32_t, IDataStore*>&, bool) override { return true; }
    std::shared_ptr<CTBLQelDatabase> GetLatestDatabase() override { return nullptr; }
    bool IsDateInfoLoaded() const override { return true; }
    std::map<int32_t, int32_t> GetDateInfo(int) const override { return {}; }
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override { return {}; }
};

// The wall and the window: channels placed in positions, the grid's cell count, and what the engine asked.
class FakeWall : public IEventMonitorView {
public:
    explicit FakeWall(int side = 2) { SetGrid(side); }

    bool IsWindow() override { return true; }
    int GetCellCount() override { return m_cells; }
    bool GetFreeCell(int* channel, int* cell) override;
    bool GetCellOfChannel(int channel, int* cell) override;
    bool ConnectCell(int channel, int cell, const _ASSIGNED_EVENT_DATA& event, const CTBLQelDevice& device) override;
    bool DisconnectCell(int channel, const _EVENT_KEY& key) override;
    void ClearCell(int channel, const _EVENT_KEY& key) override;
    void SetGrid(int side) override { m_cells = side * side; }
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
    bool IsStripFolded() override { return m_folded; }
    void ToggleStripFold() override { m_folded = !m_folded; }
    void PostProcessQueuedEvents() override { ++m_posted; }
    void PlayAlarmSound() override { ++m_sounds; }
    void ShowMessage(int textNumber) override { m_messages.push_back(textNumber); }
    bool IsMetadataStorageReady() override { return m_storageReady; }
    bool PushAnalytics(const std::shared_ptr<CVAR>& record) override;
    void ForwardAnalytics(const std::shared_ptr<CVAR>&) override {}
    std::string GetCameraName(const _EVENT_KEY&) override { return "camera"; }

    // The device shown by a channel (-1: none).
    int DeviceOf(int channel) const;
    bool IsActive(int channel) const { return m_active[channel]; }

    int m_cells = 4;
    bool m_folded = true;
    bool m_storageReady = true;
    int m_posted = 0;
    int m_sounds = 0;
    std::atomic<int> m_pushed{0};
    std::set<int32_t> m_failingDevices;  // the player does not connect these
    std::vector<int> m_messages;
    std::vector<std::string> m_log;  // "connect ch dev", "disconnect ch dev", "clear ch dev"
    std::map<int, SystemTime> m_highlights;
    std::map<int, bool> m_pinned;
    std::map<int, bool> m_objects;
    std::map<int, bool> m_rules;
    std::map<int, bool> m_boxes;
    std::map<int, bool> m_checked;

private:
    std::array<bool, 100> m_active{};
    std::array<int, 100> m_position{};
    std::array<int, 100> m_device{};
};

// A hub that records sends and posts and plays the detail monitor: 1124 answers `m_accept`, 2041 hands back
// `m_working`.
class RecordingHub : public IWindowMessageHub {
public:
    intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload) override;
    int Count(uint32_t message) const;
    std::vector<_EVENT_KEY> FinishedKeys() const;
    std::vector<std::pair<uintptr_t, intptr_t>> Posts(uint32_t message) const;

    int m_accept = 1;
    _EVENT_KEY m_working;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<uint32_t, std::pair<uintptr_t, intptr_t>>> m_messages;
    std::vector<_EVENT_KEY> m_finished;
};

// Installs a recording hub for the life of the object.
class ScopedHub {
public:
    ScopedHub();
    ~ScopedHub();
    RecordingHub& operator*() { return *m_hub; }
    RecordingHub* operator->() { return m_hub.get(); }

private:
    std::shared_ptr<RecordingHub> m_hub;
};

}  // namespace eventtest
