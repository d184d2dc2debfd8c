#include "eventmonitor/clientarea/EventMonitorClientArea.h"

#include "eventmonitor/clientarea/AlarmSound.h"

#include "analytics/records/VAR.h"
#include "analytics/search/QelMetaSearcher.h"
#include "app/DlgBaseForZem.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/ZemError.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "player/SyncPlayerLive.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/status/LTBLDeviceStatus.h"
#include "display/qt/GuiCallQueue.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>

namespace {

// The hub messages the area handles.
constexpr uint32_t kHubMessages[] = {
    UM_NEW_EVENT,       UM_FOLD_EMPTY_STRIP,      UM_RELOAD_CONFIGURATION, UM_CONFIGURATION_RELOADED,
    UM_EVENT_SETTINGS_CHANGED, UM_OSD_SETTINGS_CHANGED, UM_SCREEN_OPTION_CHANGED, UM_SELECT_EVENTS_TO_CLOSE,
    UM_CLOSE_SELECTED_EVENTS, UM_VIEW_OBJECTS, UM_VIEW_ROI, UM_EVENT_FILTER_CHANGED, UM_QUERY_EVENT_COUNTS,
    UM_EVENT_COMPLETED, UM_EVENT_BROADCAST, UM_QUERY_EVENT_MONITORING_GROUPS, UM_QUERY_EVENT_INTELLIGENT_EVENTS,
    UM_EVENT_HANDLED,
};

// The payload of 1035 from the event settings page.
struct EventSettingsPayload {
    int32_t finishedEventDuration = 0;
    uint8_t alarmBatchProcess = 0;
    uint8_t disconnectFinishedEvent = 0;
};

// The colours of the caption styles 1-4.
constexpr uint32_t kStyleColours[] = {0xFF0000, 0xFF6A00, 0xFFFF00, 0xFFFFFF};

IDataStore* MainStore()
{
    return &CDBStore::GetInstance().GetClientDataStore();
}

}  // namespace

CEventMonitorClientAreaBase::CEventMonitorClientAreaBase(IDataStore* store, std::shared_ptr<IEventClock> clock)
    : m_store(store != nullptr ? store : MainStore()),
      m_clock(clock ? std::move(clock) : std::make_shared<CLocalEventClock>()),
      m_engine(std::make_unique<CEventMonitorEngine>(*this, m_store, m_clock))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_gui = std::make_unique<CGuiCallQueue>();
    m_strip = std::make_unique<CThumbnailPanel>(m_engine->Strip());
    m_outputArea.SetClock(m_clock);
    const int channels = CGlobalLocalInfo::GetInstance().Values()->EventMonitorDef.MaxChannel;
    m_player = std::make_unique<CSyncPlayerLive>(std::max(1, channels));
    // The names, and all of them with the normal events shown.
    m_engine->SetEventNames(CGlobalDBInfo::GetInstance().GetIntelligentEventNameMap(true), true);
    // The operator's closes go on once the program's analytics database connection answers.
    m_engine->SetAnalyticsAdapterSource([] { return CGlobalAnalyticDBAdapter::GetInstance().GetConnectedAdapter(); });
}

CEventMonitorClientAreaBase::~CEventMonitorClientAreaBase()
{
    Teardown();
    m_engine->ResetEventMonitor();
    m_player.reset();
}

void CEventMonitorClientAreaBase::LoadIntelligentEvents()
{
    m_engine->SetEventNames(CGlobalDBInfo::GetInstance().GetIntelligentEventNameMap(true), false);
}

bool CEventMonitorClientAreaBase::Create(QWidget* parent)
{
    setParent(parent);
    setObjectName(QString::number(kAreaId));
    show();
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    m_engine->Settings().m_bAlarmBatchProcess = values->AppSettings.UseAlarmEventBatchProcess;
    m_engine->CallQueue().SetOwnerThread(std::this_thread::get_id());
    // A worker waiting for this thread wakes it through the queue of the user-interface thread; the calls run
    // when the event loop turns (also in a modal loop).
    m_engine->CallQueue().SetWaker([gui = m_gui.get(), engine = m_engine.get()] {
        gui->Post([engine] { engine->CallQueue().Drain(); });
    });
    if (!m_strip->Create(this)) {
        CZemError::GetInstance().SetLastError("CEventMonitorClientAreaBase::Create", 0, "create Thumbnail panel failed", 0);
        return false;
    }
    const int channels = std::max(1, values->EventMonitorDef.MaxChannel);
    if (!m_outputArea.Create(channels, this, kOutputAreaId, this)) {
        CZemError::GetInstance().SetLastError("CEventMonitorClientAreaBase::Create", 0, "create output area failed", 0);
        return false;
    }
    m_outputArea.SetFixedLayout(values->EventMonitorDef.Rows, values->EventMonitorDef.Cols, "");
    m_outputArea.CreateHighlightThreads();
    CD3Display& display = m_outputArea.GetDisplay();
    display.SetEventCallback(kWallRightPress, OnDisplayEvent);
    display.SetEventCallback(kWallToggle, OnDisplayEvent);
    display.Layout().SetNotifyCallback(OnLayoutNotify, this);
    SetTextStyles();
    display.SetKeepAspect(values->AppSettings.EnableAspectRatio ? 1 : 0);
    // A 1-pixel bar with the strip as the left pane, which folds to the left; the strip starts folded away.
    m_splitter.Create(this);
    m_splitter.paneSize = kStripWidth;
    m_splitter.SetPanes(m_strip.get(), &m_outputArea);
    m_splitter.ToggleFold();
    LayoutChildren();
    for (uint32_t message : kHubMessages) {
        CWMManagerEx::GetInstance()->Register(this, message);
    }
    m_player->SetDataStore(m_store);
    m_player->SetFaceDataStore(&CDBStore::GetInstance().GetFRClientDataStore());
    m_player->SetDecoderName(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetHWCodecName());
    m_player->SetDisplay(&m_outputArea);
    m_player->SetDoSync(values->DoSync);
    m_player->SetShowConfidence(values->ShowConfidence);
    m_player->SetShowTrackID(values->ShowTrackID);
    m_player->SetDisplayVAObjectColor(values->DisplayVAObjectColor);
    StartPlayer();
    EventMonitorSettings& settings = m_engine->Settings();
    settings.m_nFinishedEventDuration = values->AppSettings.FinishedEventDuration;
    settings.m_bDisconnectFinishedEvent = values->AppSettings.DisconnectFinishedEvent;
    settings.m_bAutoCloseExpiredEvent = values->AppSettings.AutoCloseExpiredEvent;
    settings.m_bHighlightNormalEvent = values->AppSettings.HighlightNormalEvent;
    settings.m_nEventTimeoutSeconds = values->AppSettings.EventTimeoutSeconds;
    if (auto manager = CGlobalDBInfo::GetInstance().GetSystemSettingManager()) {
        settings.m_nCrowdManagementType = manager->GetCWDManagementType();
    } else {
        settings.m_nCrowdManagementType = 1;
    }
    m_streamTimer = startTimer(kStreamStateTimerMs);
    m_created = true;
    m_engine->StartJobs();
    return true;
}

void CEventMonitorClientAreaBase::StartPlayer()
{
    if (!m_player->IsOpen() && !m_player->Open()) {
        WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::StartPlayer"), "Open sync player failed\n");
    }
}

void CEventMonitorClientAreaBase::SetTextStyles()
{
    m_outputArea.ApplyOsdSettings();
    const int size = CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenOSD().GetTextSize();
    if (const std::shared_ptr<IDirect3D> d3 = m_outputArea.GetDisplay().Layout().GetAdapter()) {
        for (int style = 1; style <= 4; ++style) {
            d3->SetFont(kCaptionStyleKey + style, "Tahoma", size > 0 ? size : 16, kStyleColours[style - 1], 0x000000, 0);
        }
    }
}

QRect CEventMonitorClientAreaBase::GetChannelCellRect(int channel)
{
    int position = -1;
    int cell = -1;
    CLayoutList& layout = m_outputArea.GetDisplay().Layout();
    if (!layout.GetChannelInfo(channel, &position, &cell, nullptr) || cell < 0) {
        return QRect();
    }
    const CCell* shown = layout.GetCell(cell);
    if (shown == nullptr) {
        return QRect();
    }
    const RECT r = shown->rect;
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void CEventMonitorClientAreaBase::SetPopupForward(std::function<void(const std::shared_ptr<CVAR>&)> forward)
{
    std::lock_guard guard(m_popupLock);
    m_popupForward = std::move(forward);
}

void CEventMonitorClientAreaBase::ResetEventMonitor()
{
    m_engine->ResetEventMonitor();
    m_player->Close();
    m_connectedKeys.clear();
}

// Messages ------------------------------------------------------------------------------------------------------------

void CEventMonitorClientAreaBase::PostPrivate(uint32_t message, uintptr_t wParam)
{
    QCoreApplication::postEvent(this, new CHubEvent(message, wParam, 0, false));
}

bool CEventMonitorClientAreaBase::event(QEvent* e)
{
    if (CHubEvent* hub = CHubEvent::From(e)) {
        hub->SetResult(OnMessage(hub->Message(), hub->WParam(), hub->LParam()));
        return true;
    }
    return QWidget::event(e);
}

intptr_t CEventMonitorClientAreaBase::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case UM_NEW_EVENT:
        return m_engine->OnNewEvent(reinterpret_cast<const VAREventMessage*>(wParam));
    case UM_PROCESS_QUEUED_EVENTS:
        m_processPending = false;
        m_engine->UpdateByNewEvent();
        return 0;
    case UM_FINISH_EVENT:
        if (wParam != 0) {
            m_engine->UpdateByFinishedEvent(*reinterpret_cast<const _EVENT_KEY*>(wParam));
        }
        return 0;
    case UM_FINISH_EVENT_BATCH:
        if (wParam != 0) {
            m_engine->FinishEventBatch(*reinterpret_cast<const std::vector<EventPtr>*>(wParam));
        }
        return 0;
    case UM_CELL_DOUBLE_CLICK:
        m_engine->DisplayDblClicked(static_cast<int>(wParam));
        return 0;
    case UM_CELL_RIGHT_CLICK:
        DisplayRDown(static_cast<int>(wParam));
        return 0;
    case UM_SHOW_EVENT_PAUSE_FAILED:
        ShowMessage(331);
        return 0;
    case UM_RELOAD_CONFIGURATION:
        ResetEventMonitor();
        return 0;
    case UM_CONFIGURATION_RELOADED:
        LoadIntelligentEvents();
        StartPlayer();
        return 0;
    case UM_EVENT_SETTINGS_CHANGED:
        if (wParam != 0) {
            const auto* payload = reinterpret_cast<const EventSettingsPayload*>(wParam);
            m_engine->Settings().m_nFinishedEventDuration = payload->finishedEventDuration;
            m_engine->Settings().m_bAlarmBatchProcess = payload->alarmBatchProcess != 0;
            m_engine->Settings().m_bDisconnectFinishedEvent = payload->disconnectFinishedEvent != 0;
        }
        return 0;
    case UM_OSD_SETTINGS_CHANGED:
        SetTextStyles();
        return 0;
    case UM_SCREEN_OPTION_CHANGED:
        m_outputArea.GetDisplay().SetKeepAspect(wParam != 0 ? 1 : 0);
        return 0;
    case UM_FOLD_EMPTY_STRIP:
        if (m_engine->Strip().GetItemCount() == 0) {
            m_engine->UpdateThumbnailStripFold(true);
        }
        return 0;
    case UM_SELECT_EVENTS_TO_CLOSE:
        return m_engine->OnSelectEventsToClose(reinterpret_cast<const EventSelectionRequest*>(wParam),
                                               reinterpret_cast<int*>(lParam));
    case UM_CLOSE_SELECTED_EVENTS:
        return m_engine->OnCloseSelectedEvents();
    case UM_VIEW_OBJECTS:
        return m_engine->OnViewObjects(wParam != 0);
    case UM_VIEW_ROI:
        return m_engine->OnEventMonitorViewRoi(wParam != 0);
    case UM_EVENT_FILTER_CHANGED:
        return m_engine->OnEventFilterChanged(reinterpret_cast<const std::vector<int32_t>*>(wParam));
    case UM_QUERY_EVENT_MONITORING_GROUPS:
        return m_engine->OnQueryEventMonitoringGroups(reinterpret_cast<std::vector<int32_t>*>(wParam));
    case UM_QUERY_EVENT_INTELLIGENT_EVENTS:
        return m_engine->OnQueryEventIntelligentEvents(reinterpret_cast<std::vector<int32_t>*>(wParam));
    case UM_QUERY_EVENT_COUNTS:
        return m_engine->OnQueryEventCounts(reinterpret_cast<int32_t*>(wParam), reinterpret_cast<int32_t*>(lParam));
    case UM_EVENT_COMPLETED:
        return m_engine->OnEventCompleted(reinterpret_cast<const _EVENT_KEY*>(wParam));
    case UM_EVENT_BROADCAST:
        return m_engine->OnEventBroadcast(reinterpret_cast<const _EVENT_KEY*>(wParam));
    case UM_EVENT_HANDLED:
        return m_engine->OnEventHandled(reinterpret_cast<const EventHandledRecord*>(wParam));
    default:
        return 0;
    }
}

void CEventMonitorClientAreaBase::OnDisplayEvent(uint32_t code, int channel, int cell, int position,
                                                 const std::string& source, const void*, void* user)
{
    auto* self = static_cast<CEventMonitorClientAreaBase*>(user);
    if (self == nullptr) {
        return;
    }
    const char* function = code == kWallToggle ? "CEventMonitorClientAreaBase::DispLDblClk"
                                               : "CEventMonitorClientAreaBase::DispRDown";
    WriteLog(LogSite{__FILE__, function, __LINE__, nullptr}, "channel = %d\n", channel);
    WriteLog(LogSite{__FILE__, function, __LINE__, nullptr}, "cell_no = %d\n", cell);
    WriteLog(LogSite{__FILE__, function, __LINE__, nullptr}, "cell_order = %d\n", position);
    WriteLog(LogSite{__FILE__, function, __LINE__, nullptr}, "key = %s\n", source.c_str());
    if (code == kWallToggle) {
        self->PostPrivate(UM_CELL_DOUBLE_CLICK, static_cast<uintptr_t>(channel));
    } else if (code == kWallRightPress) {
        self->PostPrivate(UM_CELL_RIGHT_CLICK, static_cast<uintptr_t>(channel));
    }
}

void CEventMonitorClientAreaBase::OnLayoutNotify(int, int, int, const std::string&, uint32_t code, int64_t a,
                                                 int64_t b, void* user)
{
    if (code == kAfterChannelRender && a != 0 && user != nullptr) {
        static_cast<CEventMonitorClientAreaBase*>(user)->DrawCellCaptions(*reinterpret_cast<IDirect3D*>(a),
                                                                          static_cast<int>(b));
    }
}

// The view ------------------------------------------------------------------------------------------------------------

bool CEventMonitorClientAreaBase::IsWindow()
{
    return m_created && m_outputArea.IsWindow();
}

int CEventMonitorClientAreaBase::GetCellCount()
{
    return m_outputArea.GetCellCount();
}

int CEventMonitorClientAreaBase::GridFirstPosition()
{
    // While one cell is shown alone, the monitor's grid is still the one it came from, and comes back.
    const CLayoutList& layout = m_outputArea.GetDisplay().Layout();
    return layout.IsSingleCellView() ? layout.GetPreviousLayout().firstPosition : layout.GetFirstPosition();
}

bool CEventMonitorClientAreaBase::IsGridPosition(int position)
{
    const int first = GridFirstPosition();
    return position >= first && position < first + GetCellCount();
}

bool CEventMonitorClientAreaBase::GetFreeCell(int* channel, int* cell)
{
    CD3Display& display = m_outputArea.GetDisplay();
    int freeChannel = -1;
    int position = 0;
    if (!display.FindFreeChannel(&freeChannel, &position)) {
        return false;
    }
    if (display.Layout().IsSingleCellView()) {
        // The wall counts free places from the cell it shows; an event placed past the grid would never be seen.
        const int first = GridFirstPosition();
        position = -1;
        for (int p = first; p < first + GetCellCount() && p < kDisplayPositions; ++p) {
            if (display.Layout().GetChannelAtPosition(p) < 0) {
                position = p;
                break;
            }
        }
    }
    *channel = freeChannel;
    *cell = position;
    return freeChannel >= 0 && IsGridPosition(position);
}

bool CEventMonitorClientAreaBase::GetCellOfChannel(int channel, int* cell)
{
    int position = -1;
    int shown = -1;
    if (!m_outputArea.GetDisplay().Layout().GetChannelInfo(channel, &position, &shown, nullptr) ||
        !IsGridPosition(position)) {
        return false;
    }
    *cell = position;
    return true;
}

bool CEventMonitorClientAreaBase::ConnectCell(int channel, int cell, const _ASSIGNED_EVENT_DATA& event,
                                              const CTBLQelDevice& device)
{
    CD3Display& display = m_outputArea.GetDisplay();
    const std::shared_ptr<CTBLCamera> camera = device.GetCamera();
    const std::string cameraName = camera ? camera->GetNameColumn() : std::string();
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    display.AssignChannel(channel, cell, device.GetLogDescription());
    display.ResetChannel(channel);
    display.SetChannelCaption(channel, cameraName);
    display.Layout().SetDeviceMetaOverlay(channel, camera && camera->GetMetaEnabled() != 0 ? 1 : 0);
    display.ClearROIs(channel);
    display.ClearRegions(channel);
    display.ClearLineCrosses(channel);
    display.SetChannelActive(channel, 1, 0);
    display.Layout().SetAnalyticsOverlayMode(channel, values->AppSettings.ShowObjects ? 2 : 0);
    if (values->AppSettings.ShowROI) {
        SetupRuleOverlays(channel, device, false);
    }
    WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::ConnectDevice"), "%s(%d) - %dch\n", cameraName.c_str(),
             event.m_key.m_nQelDeviceID, channel);
    const SyncDeviceKey playerKey = PlayerKey(event.m_key);
    if (m_player->ConnectDevice(playerKey, channel)) {
        m_connectedKeys[channel] = playerKey;
        return true;
    }
    if (display.BeginAccess(10, 0)) {
        display.Layout().SetChannelActive(channel, 0);
        display.EndAccess();
    }
    display.Layout().SetCheckBox(channel, 0);
    display.ClearROIs(channel);
    display.ClearRegions(channel);
    display.ClearLineCrosses(channel);
    return false;
}

SyncDeviceKey CEventMonitorClientAreaBase::PlayerKey(const _EVENT_KEY& key) const
{
    // The live player hands a record to the channels whose key is (the record's analytics server, its device).
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", key.m_nQelDeviceID));
    return SyncDeviceKey{device ? device->GetQelID() : key.m_nDBIndex, key.m_nQelDeviceID};
}

SyncDeviceKey CEventMonitorClientAreaBase::TakeConnectedKey(int channel, const _EVENT_KEY& key)
{
    auto connected = m_connectedKeys.find(channel);
    if (connected == m_connectedKeys.end()) {
        return PlayerKey(key);
    }
    const SyncDeviceKey playerKey = connected->second;
    m_connectedKeys.erase(connected);
    return playerKey;
}

bool CEventMonitorClientAreaBase::DisconnectCell(int channel, const _EVENT_KEY& key)
{
    CD3Display& display = m_outputArea.GetDisplay();
    display.SetChannelActive(channel, 0, 0);
    display.Layout().SetCheckBox(channel, 0);
    display.ClearROIs(channel);
    display.ClearRegions(channel);
    display.ClearLineCrosses(channel);
    return m_player->DisconnectDevice(TakeConnectedKey(channel, key), channel);
}

void CEventMonitorClientAreaBase::ClearCell(int channel, const _EVENT_KEY& key)
{
    m_player->DisconnectDevice(TakeConnectedKey(channel, key), channel);
    m_outputArea.StopHighlight(channel);
    CD3Display& display = m_outputArea.GetDisplay();
    display.Layout().SetChannelFlag4(channel, 0);
    if (display.BeginAccess(10, 0)) {
        display.Layout().SetChannelActive(channel, 0);
        display.EndAccess();
    }
}

void CEventMonitorClientAreaBase::SetGrid(int side)
{
    m_outputArea.SetFixedLayout(side, side, "");
}

void CEventMonitorClientAreaBase::StartHighlight(int channel, const SystemTime& time)
{
    m_outputArea.StartHighlight(channel, time);
}

void CEventMonitorClientAreaBase::StopHighlight(int channel)
{
    m_outputArea.StopHighlight(channel);
}

void CEventMonitorClientAreaBase::SetPinnedMark(int channel, bool pinned)
{
    m_outputArea.GetDisplay().Layout().SetChannelFlag4(channel, pinned ? 1 : 0);
}

void CEventMonitorClientAreaBase::SetObjectOverlay(int channel, bool show)
{
    m_outputArea.GetDisplay().Layout().SetAnalyticsOverlayMode(channel, show ? 2 : 0);
}

void CEventMonitorClientAreaBase::ShowRuleOverlays(int channel, const CTBLQelDevice& device)
{
    SetupRuleOverlays(channel, device, true);
}

void CEventMonitorClientAreaBase::ClearRuleOverlays(int channel)
{
    CD3Display& display = m_outputArea.GetDisplay();
    display.ClearROIs(channel);
    display.ClearRegions(channel);
    display.ClearLineCrosses(channel);
}

bool CEventMonitorClientAreaBase::HasSelectionBox(int channel)
{
    return m_outputArea.GetDisplay().Layout().GetCheckBox(channel) != 0;
}

bool CEventMonitorClientAreaBase::IsSelectionChecked(int channel)
{
    return m_outputArea.GetDisplay().Layout().GetCheckBoxState(channel) == 1;
}

void CEventMonitorClientAreaBase::SetSelectionBox(int channel, bool shown)
{
    m_outputArea.GetDisplay().Layout().SetCheckBox(channel, shown ? 1 : 0);
}

void CEventMonitorClientAreaBase::SetSelectionChecked(int channel, bool checked)
{
    m_outputArea.GetDisplay().Layout().SetCheckBoxState(channel, checked ? 1 : 0);
}

bool CEventMonitorClientAreaBase::IsStripFolded()
{
    return m_splitter.IsFolded();
}

void CEventMonitorClientAreaBase::ToggleStripFold()
{
    m_splitter.ToggleFold();
}

void CEventMonitorClientAreaBase::PostProcessQueuedEvents()
{
    // One queued pass takes every message queued before it runs.
    if (!m_processPending.exchange(true)) {
        PostPrivate(UM_PROCESS_QUEUED_EVENTS, 0);
    }
}

void CEventMonitorClientAreaBase::PlayAlarmSound()
{
    if (!CGlobalLocalInfo::GetInstance().Values()->AppSettings.EnableAudioAlarm) {
        return;
    }
    PlayAlarmFile(CPathEnvironments::GetInstance().GetAlarmSoundPath());
}

void CEventMonitorClientAreaBase::ShowMessage(int textNumber)
{
    ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, LangText(textNumber), 0, this);
}

bool CEventMonitorClientAreaBase::IsMetadataStorageReady()
{
    const auto* storage = dynamic_cast<const IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
    return storage != nullptr && storage->IsDateInfoLoaded();
}

bool CEventMonitorClientAreaBase::PushAnalytics(const std::shared_ptr<CVAR>& record)
{
    return m_player->PushVAR(record);
}

void CEventMonitorClientAreaBase::ForwardAnalytics(const std::shared_ptr<CVAR>& record)
{
    std::lock_guard guard(m_popupLock);
    if (m_popupForward) {
        m_popupForward(record);
    }
}

std::string CEventMonitorClientAreaBase::GetCameraName(const _EVENT_KEY& key)
{
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", key.m_nQelDeviceID));
    return device ? device->GetCameraName() : std::string();
}

// Timer, layout, teardown -------------------------------------------------------------------------------------------------

void CEventMonitorClientAreaBase::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_streamTimer) {
        UpdateStreamStates();
        return;
    }
    QWidget::timerEvent(event);
}

void CEventMonitorClientAreaBase::UpdateStreamStates()
{
    if (!m_outputArea.IsWindow()) {
        return;
    }
    CD3Display& display = m_outputArea.GetDisplay();
    for (const auto& [channel, event] : m_engine->GetChannelEvents()) {
        if (!IsValidEventKey(event->m_key)) {
            continue;
        }
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", event->m_key.m_nQelDeviceID));
        const auto camera = device ? device->GetCamera() : nullptr;
        const auto status = camera ? std::dynamic_pointer_cast<CLTBLDeviceStatus>(camera->GetDeviceStatus()) : nullptr;
        if (!status || (status->GetLastStatusTime() == 0 && status->GetSecondStatusTime() == 0)) {
            continue;
        }
        if (display.BeginAccess(1, 0)) {
            display.EndAccess();
            display.SetCameraStatus(camera->GetNameColumn(), status->GetHighStreamErrorCode(),
                                    status->GetLowStreamErrorCode());
        }
    }
}

void CEventMonitorClientAreaBase::resizeEvent(QResizeEvent*)
{
    LayoutChildren();
}

void CEventMonitorClientAreaBase::Teardown()
{
    if (!m_created) {
        return;
    }
    m_created = false;
    m_engine->StopJobs();
    if (m_streamTimer != 0) {
        killTimer(m_streamTimer);
        m_streamTimer = 0;
    }
    CWMManagerEx::GetInstance()->Unregister(this);
    m_outputArea.GetDisplay().Layout().SetNotifyCallback(nullptr, nullptr);
}

void CEventMonitorClientArea::LayoutChildren()
{
    Splitter().RecalcLayout();
}
