#include "panels/PBVideoPanel.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/SimpleThreadPool.h"
#include "core/WindowMessageHub.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/DeviceRuleOverlays.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "panels/DlgVideoPopups.h"
#include "panels/PBBottom.h"
#include "player/SyncPlayerPB.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>

namespace pbvideo {

// The engine's playback player behind the panel's interface. The player's control calls may wait (clearing its
// buffers pauses twice), so they run in order on a control thread of the adapter: the user-interface thread only
// queues them. Set-up calls whose result the panel needs (open, connect, disconnect, close) wait for it.
class CSyncPlayerPBAdapter : public IPBPanelPlayer {
public:
    explicit CSyncPlayerPBAdapter(IQelMetaStorage* storage) : m_storage(storage)
    {
        m_control.Create("PBPanelControl", 1);
    }
    ~CSyncPlayerPBAdapter() override
    {
        Close();  // runs after every call queued before it
        m_control.Destroy(false);
    }

    bool Open(IPlayerDisplay* display, IDataStore* store) override
    {
        return Wait([this, display, store] {
            m_player.SetDisplay(display);
            m_player.SetDataStore(store);
            m_player.SetFrameCallback(&CSyncPlayerPBAdapter::OnFrame, this);
            m_open = m_player.OpenPlayback(m_storage);
            return m_open.load();
        });
    }
    void Close() override
    {
        Wait([this] {
            if (m_open) {
                m_player.ClearBuffers();
                m_player.Close();
                m_open = false;
            }
            return true;
        });
    }
    bool IsOpen() const override { return m_open.load(); }
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override
    {
        return Wait([this, key, channel] { return m_player.ConnectDevice(key, channel); });
    }
    bool DisconnectDevice(const SyncDeviceKey& key, int channel) override
    {
        return Wait([this, key, channel] { return m_player.DisconnectDevice(key, channel); });
    }
    void SetRequest(const PB_PLAY_PARM& request, bool eventWindow) override
    {
        Queue([this, request, eventWindow] {
            m_player.SetSearchRequest(request.search);
            m_player.SetPlayRange(request.start, request.end, request.eventTime, eventWindow);
        });
    }
    // Queued: the recorder's answer comes later, through the play-result callback.
    bool Play(const SystemTime& time, int direction, int speed, bool restart) override
    {
        if (!m_open) {
            return false;
        }
        Queue([this, time, direction, speed, restart] {
            const bool played = m_player.Play(time, direction, speed, restart);
            std::lock_guard guard(m_callbackLock);
            if (m_playResult != nullptr) {
                m_playResult(played, m_playContext);
            }
        });
        return true;
    }
    bool Preview(const SystemTime& time) override
    {
        Queue([this, time] { m_player.Preview(time); });
        return m_open.load();
    }
    void StepOrPause(int direction, const SystemTime& time) override
    {
        Queue([this, direction, time] { m_player.StepOrPause(direction, time); });
    }
    void ClearBuffers() override
    {
        Queue([this] { m_player.ClearBuffers(); });
    }
    void SetPlayState(int state) override
    {
        Queue([this, state] { m_player.SetStateAfterPreview(state); });
    }
    int GetPlayState() const override { return m_player.GetPlayState(); }
    void SetDirection(int direction) override
    {
        Queue([this, direction] { m_player.SetDirection(direction); });
    }
    int GetDirection() const override { return m_player.GetDirection(); }
    void SetActive(bool active) override { m_player.SetActive(active); }
    bool IsActive() const override { return m_player.IsActive(); }
    void ApplySettings(const PBPlayerSettings& settings) override
    {
        Queue([this, settings] { settings.ApplyTo(m_player); });
    }
    void SetSpeed(int speed) override
    {
        Queue([this, speed] { m_player.GetPlaybackControl()->speed = speed; });
    }
    void SetFrameCallback(FrameTimeFn callback, void* context) override
    {
        std::lock_guard guard(m_callbackLock);
        m_callback = callback;
        m_context = context;
    }
    void SetPlayResultCallback(PlayResultFn callback, void* context) override
    {
        std::lock_guard guard(m_callbackLock);
        m_playResult = callback;
        m_playContext = context;
    }
    // Queued behind the calls before it: until the lookup is handed to the player it counts as not done.
    void RequestEventMeta(int32_t qelDeviceID, const SystemTime& detected, int32_t syncPoint) override
    {
        ++m_eventMetaQueued;
        Queue([this, qelDeviceID, detected, syncPoint] {
            m_player.RequestEventMeta(qelDeviceID, detected, syncPoint);
            --m_eventMetaQueued;
        });
    }
    bool IsEventMetaDone() const override { return m_eventMetaQueued.load() == 0 && m_player.IsEventMetaDone(); }

private:
    void Queue(std::function<void()> job) { m_control.AddJob(std::move(job)); }
    // The call in its turn on the control thread, waited for beside the user-interface thread, which goes on
    // handling its events meanwhile (RunOffUiThread).
    bool Wait(std::function<bool()> job)
    {
        return RunOffUiThreadFor<bool>([this, &job] {
            auto done = std::make_shared<std::promise<bool>>();
            std::future<bool> result = done->get_future();
            if (m_control.AddJob([job = std::move(job), done] { done->set_value(job()); }) == 0) {
                return false;
            }
            return result.get();
        });
    }
    static void OnFrame(const VDL_STREAM_DATA& record, void* context)
    {
        auto* self = static_cast<CSyncPlayerPBAdapter*>(context);
        std::lock_guard guard(self->m_callbackLock);
        if (self->m_callback != nullptr) {
            self->m_callback(record.time, record.reserved0, self->m_context);
        }
    }

    CSyncPlayerPB m_player;
    IQelMetaStorage* m_storage;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_eventMetaQueued{0};
    std::mutex m_callbackLock;
    FrameTimeFn m_callback = nullptr;
    void* m_context = nullptr;
    PlayResultFn m_playResult = nullptr;
    void* m_playContext = nullptr;
    // The player's control calls, in the order queued; only this worker calls the player's control.
    CSimpleThreadPool m_control;
};

int64_t StampOrder(const SystemTime& time, int syncPoint, const SystemTime& otherTime, int otherSync)
{
    const int64_t ms = SystemTimeDiffMs(time, otherTime);
    return ms != 0 ? ms : static_cast<int64_t>(syncPoint) - otherSync;
}

}  // namespace pbvideo

std::unique_ptr<IPBPanelPlayer> MakeSyncPlayerPB(IQelMetaStorage* storage)
{
    return std::make_unique<pbvideo::CSyncPlayerPBAdapter>(storage);
}

CPBVideoPanel::CPBVideoPanel(std::unique_ptr<IPBPanelPlayer> player, IDataStore* store)
    : m_player(std::move(player)), m_store(store)
{
    m_runPopup = [this](const PB_PLAY_PARM& request) {
        CDlgPBVideo dialog(m_store, this);
        dialog.SetPlayRequest(request);
        dialog.Panel().SetIntelligentEventID(m_intelligentEventId);
        m_popup = &dialog;
        dialog.exec();
        m_popup = nullptr;
    };
    m_showMessage = [this](const std::string& text) {
        ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, text, 0, this);
    };
    m_reportRisk = [](int32_t qelDeviceID) { return CLayoutOutputArea::ReportRiskSituation(qelDeviceID); };
    m_eventMetaTimer.setInterval(100);
    QObject::connect(&m_eventMetaTimer, &QTimer::timeout, this, [this] { OnEventMetaTimer(); });
}

void CPBVideoPanel::ShowPopup()
{
    if (!m_current.IsValid()) {
        return;
    }
    Pause(true);  // not resumed when the pop-up closes
    m_runPopup(m_current);
}

CPBVideoPanel::~CPBVideoPanel()
{
    m_eventMetaTimer.stop();
    CWMManagerEx::GetInstance()->Unregister(this);
    if (m_bottom != nullptr) {
        m_bottom->Unsubscribe(&CPBVideoPanel::OnBottomMessage);
    }
    ClosePlayer();
}

IDataStore& CPBVideoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

bool CPBVideoPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_area = new CLayoutOutputArea();
    if (!m_area->Create(1, this, kAreaId, this)) {
        return false;
    }
    if (auto settings = CGlobalDBInfo::GetInstance().GetSystemSettingManager()) {
        m_crowdType = settings->GetCWDManagementType();
    }
    // The cell's name and its recorded time.
    m_area->GetDisplay().AddLayoutOptions(kWallOptions);
    // Every mouse action on the picture reaches the owners (they open their display menu on a right press).
    for (uint32_t code : kWallMouseCodes) {
        m_area->GetDisplay().SetEventCallback(code, [](uint32_t code, int channel, int, int, const std::string&,
                                                       const void* point, void* user) {
            static_cast<CPBVideoPanel*>(user)->Publish("MSG_DISPLAYMOUSE", code, static_cast<uintptr_t>(channel),
                                                       reinterpret_cast<uintptr_t>(point));
        });
    }
    m_bottom = new CPBBottom();
    if (!m_bottom->Create(this)) {
        return false;
    }
    CWMManager* hub = CWMManagerEx::GetInstance();
    for (uint32_t message : {UM_PLAYBACK_SPEED, UM_TIMEBAR_DRAG_BEGIN, UM_TIMEBAR_DRAG_END, UM_TIMEBAR_DRAG_MOVE}) {
        hub->Register(this, message);
    }
    m_bottom->Subscribe(&CPBVideoPanel::OnBottomMessage, this, 0);
    if (!m_player) {
        m_player = MakeSyncPlayerPB(nullptr);
    }
    m_player->ApplySettings(PanelPlayerSettings::OfThisComputer());
    m_player->SetFrameCallback(&CPBVideoPanel::OnFrame, this);
    m_player->SetPlayResultCallback(&CPBVideoPanel::OnPlayResult, this);
    if (!m_player->Open(m_area, &Store())) {
        WriteLogLevel(ZEM_LOG_SITE("CPBVideoPanel::Create"), 1, "ERROR - The playback player could not open.\r\n");
    }
    OnLayoutControls();
    if (m_pending.IsValid()) {
        const PB_PLAY_PARM request = m_pending;
        m_pending.Reset();
        OpenPlayback(request, false);
    }
    return true;
}

bool CPBVideoPanel::OpenPlayback(const PB_PLAY_PARM& request, bool startAtEvent)
{
    if (!request.IsValid() || m_area == nullptr) {
        return false;
    }
    // The key the owner set for this playback, not disarmed with the previous one.
    const bool eventMeta = m_eventMetaArmed;
    ClosePlayback();
    m_eventMetaArmed = eventMeta;
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", request.key.second));
    if (!device) {
        return false;
    }
    int channel = -1;
    const std::string caption = device->GetCamera() ? device->GetCamera()->GetNameColumn() : std::string();
    if (!m_area->AllocateCell(&channel, device->GetLogDescription(), caption, m_showObjects) || channel < 0) {
        return false;
    }
    DrawAnalyticsRegions(channel, *device);
    if (!m_player->ConnectDevice(request.key, channel)) {
        m_area->ReleaseCell(channel);  // the cell goes back: nothing plays in it
        return false;
    }
    m_player->SetRequest(request, m_eventPlayback);
    m_bottom->SetTimeRange(request.start, request.end, request.eventTime);
    m_seekNeeded = true;
    m_current = request;
    m_startOffset = startAtEvent ? static_cast<int>(SystemTimeDiffMs(request.eventTime, request.start) / 1000) : 0;
    if (m_eventMetaArmed) {
        // Plays once the event's stored record is there, so its overlay is drawn from the first picture.
        m_player->RequestEventMeta(m_eventMetaKey.m_nQelDeviceID, m_eventMetaKey.m_stDetected,
                                   m_eventMetaKey.m_nNumber);
        if (!m_eventMetaTimer.isActive()) {
            m_eventMetaTimer.start();
        }
    } else {
        PlayFrom(m_startOffset, m_direction, m_speed);
    }
    update();
    return true;
}

bool CPBVideoPanel::OpenPlaybackAt(const SyncDeviceKey& key, const SystemTime& from, const SystemTime& to,
                                   const SystemTime& eventTime, const META_SEARCH_PARM& search)
{
    if (!key.IsValid()) {
        return false;
    }
    PB_PLAY_PARM request;
    request.key = key;
    request.start = from;
    request.end = to;
    request.eventTime = eventTime;
    request.search = search;
    return OpenPlayback(request, true);
}

void CPBVideoPanel::SetEventMetaKey(const _EVENT_KEY& key)
{
    m_eventMetaKey = key;
    m_eventMetaArmed = true;
}

void CPBVideoPanel::OnEventMetaTimer()
{
    if (!m_player->IsEventMetaDone()) {
        return;
    }
    m_eventMetaTimer.stop();
    PlayFrom(m_startOffset, m_direction, m_speed);
}

PB_PLAY_PARM CPBVideoPanel::InitPlaybackRequest(const _EVENT_KEY& key, int before, int after,
                                                const META_SEARCH_PARM& search)
{
    PB_PLAY_PARM request;
    request.start = AddSecondsToSystemTime(key.m_stDetected, -before);
    request.end = AddSecondsToSystemTime(key.m_stDetected, after);
    request.eventTime = key.m_stDetected;
    request.key = {key.m_nDBIndex, key.m_nQelDeviceID};
    request.search = search;
    return request;
}

bool CPBVideoPanel::OpenEventPlayback(const _EVENT_KEY& key, int before, int after, const META_SEARCH_PARM& search)
{
    if (!IsValidEventKey(key)) {
        return false;
    }
    return OpenPlayback(InitPlaybackRequest(key, before, after, search), false);
}

bool CPBVideoPanel::ClosePlayback()
{
    if (!m_current.IsValid()) {
        return true;
    }
    if (m_area != nullptr) {
        m_area->ReleaseCell(0);
    }
    if (!m_player->DisconnectDevice(m_current.key, 0)) {
        return false;
    }
    if (m_area != nullptr) {
        ResetAnalyticsOverlays();
        m_area->ReleaseCell(0);
    }
    m_current.Reset();
    m_playState = kStatePaused;
    {
        std::lock_guard guard(m_stopLock);
        m_stopArmed = false;
    }
    // A wait for the closed playback's event must not start the next one.
    m_eventMetaArmed = false;
    m_eventMetaTimer.stop();
    update();
    return true;
}

void CPBVideoPanel::ResetAnalyticsOverlays()
{
    // Every channel the player may have drawn on, whatever the layout shows.
    constexpr int kPlayerChannels = 6;
    CLayoutList& layout = m_area->GetDisplay().Layout();
    for (int channel = 0; channel < kPlayerChannels; ++channel) {
        layout.ReleaseHeldRecords(channel);
    }
}

void CPBVideoPanel::DrawAnalyticsRegions(int channel, const CTBLQelDevice& device)
{
    if (m_showAnalyticsInfo && m_area != nullptr) {
        SetDeviceRuleOverlays(m_area->GetDisplay(), channel, device, m_crowdType, false);
    }
}

void CPBVideoPanel::SetShowAnalyticsInfo(bool show, bool applyNow)
{
    m_showAnalyticsInfo = show;
    if (!applyNow || m_area == nullptr) {
        return;
    }
    if (!show) {
        CD3Display& display = m_area->GetDisplay();
        display.ClearROIs(0);
        display.ClearRegions(0);
        display.ClearLineCrosses(0);
        return;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", m_current.key.second));
    if (m_current.IsValid() && device) {
        DrawAnalyticsRegions(0, *device);
    }
}

void CPBVideoPanel::SetShowObjects(bool show, bool applyNow)
{
    m_showObjects = show;
    if (applyNow && m_area != nullptr) {
        m_area->GetDisplay().Layout().SetAnalyticsOverlayMode(0, show ? 2 : 0);
    }
}

void CPBVideoPanel::ClosePlayer()
{
    if (m_player) {
        m_player->SetFrameCallback(nullptr, nullptr);
        m_player->SetPlayResultCallback(nullptr, nullptr);
        m_player->Close();
    }
}

SystemTime CPBVideoPanel::TimeAt(int seconds) const
{
    return AddSecondsToSystemTime(m_current.start, seconds);
}

void CPBVideoPanel::Play()
{
    PlayFrom(m_bottom != nullptr ? m_bottom->GetSliderPosition() : 0, m_direction, m_speed);
}

void CPBVideoPanel::PlayFrom(int offset, int direction, int speed)
{
    if (!m_current.IsValid()) {
        return;
    }
    if (!m_player->Play(TimeAt(offset), direction, speed, m_seekNeeded)) {
        return;
    }
    ++m_playsUnanswered;
    m_direction = direction;
    m_speed = speed;
    m_playState = kStatePlaying;
    m_seekNeeded = false;
    m_bottom->SetPlaying(true);
}

void CPBVideoPanel::Pause(bool clearBuffers)
{
    if (!m_current.IsValid()) {
        return;
    }
    m_player->SetPlayState(kStatePaused);
    if (clearBuffers) {
        m_player->ClearBuffers();
    }
    m_playState = kStatePaused;
    m_bottom->SetPlaying(false);
}

bool CPBVideoPanel::IsPlaying() const
{
    return m_player && m_player->GetPlayState() == kStatePlaying;
}

void CPBVideoPanel::Step(int direction)
{
    if (!m_current.IsValid()) {
        return;
    }
    const int position = m_bottom->GetSliderPosition();
    if ((direction < 0 && position < 1) || (direction > 0 && position >= m_bottom->GetRange())) {
        return;
    }
    if (m_area != nullptr) {
        ResetAnalyticsOverlays();
    }
    if (direction < 0) {
        m_player->ClearBuffers();
    }
    if (m_player->IsOpen()) {
        m_player->StepOrPause(direction, TimeAt(position));
    }
    m_bottom->SetPlaying(false);
}

void CPBVideoPanel::SetDirection(bool forward)
{
    const int n = forward ? 1 : -1;
    if (n == m_direction) {
        return;
    }
    const int saved = m_playState;
    m_playState = kStatePaused;
    m_player->ClearBuffers();
    m_playState = saved;
    if (saved == kStatePlaying) {
        Pause(true);
        PlayFrom(m_bottom->GetSliderPosition(), n, m_speed);
    } else {
        m_player->SetDirection(n);
        m_seekNeeded = true;  // the next play asks the recorder again, in the new direction
    }
    m_direction = n;
}

void CPBVideoPanel::SetSpeed(int speed)
{
    if (speed == m_speed) {
        return;
    }
    // The recorder plays the two classes of speed differently: what is buffered for one is wrong for the other.
    const bool crosses = (speed < kSpeedClassBoundary) != (m_speed < kSpeedClassBoundary);
    if (m_direction > 0 && crosses) {
        const int saved = m_playState;
        m_playState = kStatePaused;
        m_player->ClearBuffers();
        m_playState = saved;
        m_player->SetPlayState(saved);
    }
    m_speed = speed;
    m_player->SetSpeed(speed);
}

void CPBVideoPanel::SeekTo(int position)
{
    if (!m_current.IsValid() || position >= m_current.GetDurationSeconds()) {
        return;
    }
    m_seekNeeded = true;
    const int saved = m_playState;
    if (saved == kStatePlaying) {
        m_playState = kStatePaused;
        m_player->ClearBuffers();
        PlayFrom(position, m_direction, m_speed);
    } else {
        m_playState = kStatePreview;
        m_player->Preview(TimeAt(position));
    }
    m_playState = saved;
    m_player->SetPlayState(saved);
}

void CPBVideoPanel::OnSliderMoved(int position)
{
    if (m_dragging && m_playState == kStatePlaying) {
        m_dragDirection = m_direction;
        m_dragSpeed = m_speed;
        m_dragState = kStatePlaying;
        Pause(true);
    }
    SeekTo(position);
}

void CPBVideoPanel::OnSliderPressed(int position)
{
    SeekTo(position);
    m_dragging = true;
}

void CPBVideoPanel::OnSliderReleased(int position)
{
    SeekTo(position);
    if (m_dragging) {
        if (m_dragState != m_playState && m_dragState == kStatePlaying) {
            PlayFrom(position, m_dragDirection, m_dragSpeed);
        }
        m_dragState = kStatePaused;
    }
    m_dragging = false;
}

void CPBVideoPanel::SetButtonVisible(int index, bool visible)
{
    if (m_bottom != nullptr) {
        m_bottom->SetButtonVisible(index, visible);
    }
}

std::string CPBVideoPanel::MakeStopStamp(const SystemTime& t, int syncPoint)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d_%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds, syncPoint);
    return text;
}

bool CPBVideoPanel::ParseStopStamp(const std::string& stamp, SystemTime& time, int& syncPoint)
{
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    int sync = 0;
    if (stamp.size() < 19 ||
        std::sscanf(stamp.c_str(), "%4u%2u%2u%2u%2u%2u%3u_%d", &y, &mo, &d, &h, &mi, &s, &ms, &sync) != 8) {
        return false;
    }
    time = SystemTime{static_cast<uint16_t>(y), static_cast<uint16_t>(mo), 0, static_cast<uint16_t>(d),
                      static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s),
                      static_cast<uint16_t>(ms)};
    syncPoint = sync;
    return IsCalendarTime(time);
}

void CPBVideoPanel::SetStopPosition(const std::string& stamp, bool capture)
{
    SystemTime time;
    int sync = 0;
    std::lock_guard guard(m_stopLock);
    m_stopArmed = ParseStopStamp(stamp, time, sync);
    m_stopTime = time;
    m_stopSync = sync;
    m_stopCapture = capture;
}

void CPBVideoPanel::OnFrame(const SystemTime& time, uint16_t syncPoint, void* context)
{
    auto* self = static_cast<CPBVideoPanel*>(context);
    if (self->m_bottom != nullptr) {
        self->m_bottom->SetCurrentTime(time);
    }
    bool capture = false;
    {
        std::lock_guard guard(self->m_stopLock);
        if (!self->m_stopArmed ||
            pbvideo::StampOrder(time, syncPoint, self->m_stopTime, self->m_stopSync) < 0) {
            return;
        }
        // Once: the operator can play on past the stop.
        self->m_stopArmed = false;
        capture = self->m_stopCapture;
    }
    self->m_wayBack.Post([self, capture] { self->OnStopReached(capture); });
}

void CPBVideoPanel::OnPlayResult(bool played, void* context)
{
    // The callback is cleared before the panel goes: the panel is there to post to.
    auto* self = static_cast<CPBVideoPanel*>(context);
    self->m_wayBack.Post([self, played] { self->OnPlayAnswered(played); });
}

void CPBVideoPanel::OnPlayAnswered(bool played)
{
    m_playsUnanswered = std::max(0, m_playsUnanswered - 1);
    // A later play still waits for its answer, or the operator paused meanwhile: nothing to take back.
    if (played || m_playsUnanswered > 0 || m_playState != kStatePlaying) {
        return;
    }
    WriteLogLevel(ZEM_LOG_SITE("CPBVideoPanel::PlayFrom"), 1, "ERROR - The recorder refused to play.\r\n");
    m_playState = kStatePaused;
    m_seekNeeded = true;  // the next play asks the recorder again from where it was asked to start
    m_bottom->SetPlaying(false);
}

void CPBVideoPanel::OnStopReached(bool capture)
{
    Pause(false);
    if (capture) {
        Capture();
    }
}

void CPBVideoPanel::Capture()
{
    if (m_current.IsValid()) {
        Publish("MESSAGE_VIDEO_CAPTURE_CLICKED", 0, 0);
    }
}

void CPBVideoPanel::OnBottomMessage(const PublishedMessage& message)
{
    auto* self = static_cast<CPBVideoPanel*>(message.context);
    WriteLogLevel(ZEM_LOG_SITE("CPBVideoPanel::OnBottomMessageRaised"), 3, "%s\n", message.topic.c_str());
    const std::string& topic = message.topic;
    if (topic == "CAPTURE_CLICKED") {
        self->Capture();
    } else if (topic == "STEP_FORWARD_CLICKED") {
        self->Step(1);
    } else if (topic == "STEP_BACKWARD_CLICKED") {
        self->Step(-1);
    } else if (topic == "PLAY_PAUSE_CLICKED") {
        if (message.first != 0) {
            self->Play();
        } else {
            self->Pause(false);
        }
    } else if (topic == "DIRECTION_CHANGED") {
        self->SetDirection(message.first != 0);
    } else if (topic == "VIEW_POPUP_CLICKED") {
        self->ShowPopup();
    } else if (topic == "DZOOM_CLICKED") {
        self->ShowDigitalZoom(message.first != 0);
    } else if (topic == "REPORT_CLICKED") {
        self->ReportRisk();
    } else if (topic == "DOWNLOAD_CLICKED") {
        self->DownloadVideo();
    }
}

bool CPBVideoPanel::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        const int value = static_cast<int>(hub->WParam());
        switch (hub->Message()) {
        case UM_PLAYBACK_SPEED: OnSpeedChanged(value); break;
        case UM_TIMEBAR_DRAG_MOVE: OnSliderMoved(value); break;
        case UM_TIMEBAR_DRAG_BEGIN: OnSliderPressed(value); break;
        case UM_TIMEBAR_DRAG_END: OnSliderReleased(value); break;
        default: return CPanelBase::event(event);
        }
        return true;
    }
    return CPanelBase::event(event);
}

void CPBVideoPanel::OnDrawContents(QPainter& painter)
{
    std::string caption;
    if (m_showTitle) {
        const auto rule = m_current.IsValid() ? CastToIntelligentEvent(Store().GetEntity(
                                                    "TBL_QelIntelligentEvent", m_intelligentEventId))
                                              : nullptr;
        if (rule) {
            caption = GetIntelligentEventName(rule) + " ";
        }
        caption += LangText(254);
    }
    // The caption stands in the band above the video area (its top at 6 inside the frame); a font taller than
    // the band leaves room for moves it up rather than have the area cover its descenders.
    const int offset = std::clamp(kTitleBand - 6 - QFontMetrics(TextFont().GetFont()).height(), 0, 5);
    QRect box = rect();
    DrawBox(painter, box, PanelText(caption), kFill, true, offset, 0);
}

void CPBVideoPanel::SetIntelligentEventID(int32_t id)
{
    m_intelligentEventId = id;
    update();
}

std::string CPBVideoPanel::GetDeviceName() const
{
    const auto rule = CastToIntelligentEvent(Store().GetEntity("TBL_QelIntelligentEvent", m_intelligentEventId));
    return rule ? GetIntelligentEventName(rule) : LangText(314);
}

void CPBVideoPanel::TogglePauseByShortcut()
{
    m_player->SetActive(false);
    m_rememberedPlayState = m_playState;
    if (m_playState == kStatePlaying) {
        Pause(false);
    }
}

void CPBVideoPanel::Resume(bool play)
{
    m_player->SetActive(true);
    if (play && m_rememberedPlayState == kStatePlaying) {
        Play();
    }
}

bool CPBVideoPanel::Snapshot(bool dialog)
{
    if (m_area == nullptr) {
        return false;
    }
    return dialog ? m_area->SaveDisplaySnapshotAs() : m_area->SaveDisplaySnapshot(GetDeviceName());
}

void CPBVideoPanel::ShowDigitalZoom(bool on)
{
    if (m_area != nullptr) {
        m_area->SetDigitalZoomMode(on);
    }
}

bool CPBVideoPanel::ReportRisk()
{
    if (!m_current.IsValid()) {
        if (m_showMessage) {
            m_showMessage(LangText(333));
        }
        return false;
    }
    return m_reportRisk && m_reportRisk(m_current.key.second);
}

void CPBVideoPanel::OnLayoutControls()
{
    if (m_area == nullptr) {
        return;
    }
    const int y = m_showTitle ? kTitleBand : 5;
    m_area->setGeometry(5, y, std::max(0, width() - 10), std::max(0, height() - y - 50));
    if (m_bottom != nullptr) {
        m_bottom->setGeometry(5, height() - 53, std::max(0, width() - 10), CPBBottom::kHeight);
    }
}

CPBVideoPanel::DownloadHook& CPBVideoPanel::DownloadVideoHook()
{
    static DownloadHook hook;
    return hook;
}

bool CPBVideoPanel::DownloadVideo()
{
    if (!m_current.IsValid()) {
        return false;
    }
    const int32_t userNo = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    const auto user = std::dynamic_pointer_cast<CTBLUser>(Store().GetEntity("TBL_User", userNo));
    if (!user) {
        WriteLogLevel(ZEM_LOG_SITE("CPBVideoPanel::DownloadVideo"), 1, "ERROR - failed to find user id '%s'\r\n",
                      std::to_string(userNo).c_str());
        return false;
    }
    if (!user->HasPermission(kDownloadPermission)) {
        if (m_showMessage) {
            m_showMessage(LangText(365));
        }
        return false;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", m_current.key.second));
    if (!device || !device->GetCamera() || !DownloadVideoHook()) {
        return false;
    }
    DownloadVideoHook()(this, device->GetCamera()->GetNo(), m_current.start, m_current.end);
    return true;
}
