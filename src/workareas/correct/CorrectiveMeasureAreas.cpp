#include "workareas/correct/CorrectiveMeasureAreas.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/servers/AIDeviceAdapter.h"
#include "analytics/servers/QelConfigSource.h"
#include "analytics/servers/QelDataInterface.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/FoundActionKey.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/SystemTime.h"
#include "core/TextUtil.h"
#include "core/ZemError.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/GlobalInfo.h"
#include "panels/AlarmInfoPanel.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBBottom.h"
#include "panels/PBVideoPanel.h"
#include "settings/SettingPages.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"
#include "ui/windows/WMManager.h"
#include "workareas/correct/DlgSearchCorrectiveMeasure.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QPointer>

#include <set>
#include <sstream>

namespace correctareas {

std::string OX(bool on)
{
    return on ? "O" : "X";
}

bool KeyIsValid(const _EVENT_KEY& key)
{
    return key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0 && IsValidSystemTime(key.m_stDetected) && key.m_nNumber >= 0;
}

bool SameKey(const _EVENT_KEY& a, const _EVENT_KEY& b)
{
    return a.m_nDBIndex == b.m_nDBIndex && a.m_nQelDeviceID == b.m_nQelDeviceID && a.m_nNumber == b.m_nNumber &&
           FormatSystemTimeText(a.m_stDetected, true) == FormatSystemTimeText(b.m_stDetected, true);
}

void SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    CWMManagerEx::GetInstance()->SendToAll(message, wParam, lParam);
}

void AppendNewIds(std::vector<int32_t>& ids, const std::vector<int32_t>& more)
{
    for (int32_t id : more) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
}

// The pause durations of the display menu, in minutes.
constexpr int kPauseMinutes[] = {0, 30, 60, 120, 180, 300};

std::string PauseCaption(int minutes)
{
    if (minutes == 0) {
        return LangText(445);
    }
    return minutes < 60 ? FormatText("%d %s", minutes, LangText(282).c_str())
                        : FormatText("%d %s", minutes / 60, LangText(281).c_str());
}

}  // namespace correctareas

// Base -----------------------------------------------------------------------------------------------------------------

CCorrectiveMeasureAreaBase::CCorrectiveMeasureAreaBase(CorrectiveMeasureParts parts)
    : m_live(std::make_unique<CLiveVideoPanel>(std::move(parts.livePlayer), parts.store)),
      m_playback(std::make_unique<CPBVideoPanel>(std::move(parts.playbackPlayer), parts.store)),
      m_alarm(std::make_unique<CAlarmInfoPanel>(parts.store)),
      m_store(parts.store)
{
    SetRecorderServices(CEventActionRecorder::DefaultServices());
    m_rememberedState = m_playback->GetPlayState();
    m_runMenu = [](QMenu& menu) { return TrackClientMenu(menu, QCursor::pos()); };
    // The program's capture folder, the file named after the playback's device (its event rule).
    m_saveSnapshot = [](CPBVideoPanel& panel) {
        if (panel.Area() != nullptr) {
            panel.Area()->SaveDisplaySnapshot(panel.GetDeviceName());
        }
    };
}

CCorrectiveMeasureAreaBase::~CCorrectiveMeasureAreaBase()
{
    CloseVideo();
    m_playback->ClosePlayer();
}

bool CCorrectiveMeasureAreaBase::CreateContents()
{
    const char* site = "CCorrectiveMeasureAreaBase::Create";
    if (!m_live->Create(this, kLivePanelId)) {
        CZemError::GetInstance().SetLastError(site, __LINE__, "Failed to create live video panel", 0);
        return false;
    }
    if (!m_playback->Create(this, kPlaybackPanelId)) {
        CZemError::GetInstance().SetLastError(site, __LINE__, "Failed to create pb video panel", 0);
        return false;
    }
    m_playback->SetShowTitle(true);
    m_playback->Subscribe(&CCorrectiveMeasureAreaBase::OnPlaybackPanelNotice, this, 0);
    if (!m_alarm->Create(this, kAlarmPanelId)) {
        CZemError::GetInstance().SetLastError(site, __LINE__, "Failed to create alarm info panel", 0);
        return false;
    }
    m_created = true;
    return true;
}

void CCorrectiveMeasureAreaBase::SetRecorderServices(CEventActionRecorder::Services services)
{
    std::function<void(const EventActionInput&)> completed = std::move(services.completed);
    services.completed = [this, completed](const EventActionInput& saved) {
        if (completed) {
            completed(saved);
        }
        OnActionStored(saved);
    };
    m_recorder = std::make_unique<CEventActionRecorder>(std::move(services));
    m_alarm->m_onSave = [this] {
        const EventActionInput input = MakeActionInput(*m_alarm);
        if (m_recorder->Save(input)) {
            OnSaveStarted(input.key);
        }
    };
}

EventActionInput CCorrectiveMeasureAreaBase::MakeActionInput(const CAlarmInfoPanel& panel)
{
    EventActionInput input;
    input.key = panel.GetEventKey();
    input.eventID = panel.GetEventID();
    input.classValue = panel.GetClassValue();
    input.resultChoice = panel.GetResultChoice();
    input.secondResultOption = panel.GetOptions().secondResult;
    input.eventStatus = panel.GetOptions().eventStatus;
    input.rightEvent = panel.IsRightEvent();
    input.autoBroadcastCount = panel.GetBroadcastCount();
    input.autoBroadcastResult = panel.IsAutoBroadcastResultChecked();
    input.manualBroadcasted = panel.IsManualBroadcastChecked();
    input.manualBroadcastResult = panel.IsManualBroadcastResultChecked();
    input.description = panel.GetDescription();
    input.finishInEventMonitor = panel.IsFinishInMonitorChecked();
    return input;
}

void CCorrectiveMeasureAreaBase::OnAnalyticsRecord(const std::shared_ptr<CVAR>& record)
{
    // The monitor hands records over on the analytics threads; the panel is the user-interface thread's.
    m_wayBack.Post([this, record] { m_live->OnAnalyticsReceived(record); });
}

void CCorrectiveMeasureAreaBase::Activate()
{
    if (m_created) {
        m_live->GetPlayer()->SetActive(true);
        m_playback->Player().SetActive(true);
    }
    if (m_rememberedState == CPBVideoPanel::kStatePlaying) {
        m_playback->Play();
    }
}

void CCorrectiveMeasureAreaBase::Deactivate()
{
    if (m_created) {
        m_live->GetPlayer()->SetActive(false);
        m_playback->Player().SetActive(false);
    }
    m_rememberedState = m_playback->GetPlayState();
    if (m_rememberedState == CPBVideoPanel::kStatePlaying) {
        m_playback->Pause(false);
    }
}

std::shared_ptr<CTBLQelDevice> CCorrectiveMeasureAreaBase::FindQelDevice(int32_t deviceID) const
{
    if (m_store != nullptr) {
        return std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", deviceID));
    }
    return CGlobalDBInfo::GetInstance().GetQelInfo().GetQelDevice(deviceID);
}

std::shared_ptr<CTBLQelIntelligentEvent> CCorrectiveMeasureAreaBase::FindIntelligentEvent(int32_t eventID) const
{
    if (m_store != nullptr) {
        return CastToIntelligentEvent(m_store->GetEntity("TBL_QelIntelligentEvent", eventID));
    }
    return CGlobalDBInfo::GetInstance().GetQelInfo().GetIntelligentEvent(eventID);
}

void CCorrectiveMeasureAreaBase::ShowLive(const _EVENT_KEY& key)
{
    const CAppSettings settings = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    m_live->SetShowObjects(settings.ShowObjectsOnDetailLive);
    m_live->SetShowAnalyticsInfo(settings.ShowROIOnDetailLive);
    m_live->ConnectDevice(key);
}

void CCorrectiveMeasureAreaBase::ShowPlayback(const _EVENT_KEY& key, int32_t eventID, int32_t cameraKey,
                                              const std::vector<int32_t>& classes)
{
    const CAppSettings settings = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    // The stored analytics the overlay draws: the event's camera and classes, from where the playback starts.
    META_SEARCH_PARM search;
    search.m_vecDevices.push_back(SEARCH_DEVICE{key.m_nDBIndex, static_cast<uint32_t>(cameraKey), std::string()});
    search.m_listClassIDs = classes;
    search.m_stStart = settings.PlayFromEventOccurs
                           ? key.m_stDetected
                           : AddSecondsToSystemTime(key.m_stDetected, -settings.PlaySecondsBeforeEventOccurrence);
    search.m_stEnd = search.m_stStart;
    m_playback->EnableEventPlayback();
    m_playback->SetShowObjects(settings.ShowObjectsOnDetailPlay);
    m_playback->SetShowAnalyticsInfo(settings.ShowROIOnDetailPlay);
    if (correctareas::KeyIsValid(key)) {
        m_playback->OpenEventPlayback(key, settings.PlaySecondsBeforeEventOccurrence,
                                      settings.PlaySecondsAfterEventOccurrence, search);
    }
    m_playback->SetIntelligentEventID(eventID);
}

void CCorrectiveMeasureAreaBase::CloseVideo()
{
    m_live->DisconnectAll();
    m_playback->ClosePlayback();
}

void CCorrectiveMeasureAreaBase::PlacePanels(QWidget& list)
{
    const int W = width();
    const int H = height();
    const int w = W / 5;
    const int h = (H / 5) * 3;
    m_live->setGeometry(0, 0, 2 * w, h);
    m_playback->setGeometry(2 * w, 0, 2 * w, h);
    m_alarm->setGeometry(4 * w, 0, W - 4 * w, h);
    list.setGeometry(0, h, W, H - h);
}

void CCorrectiveMeasureAreaBase::OnPlaybackPanelNotice(const PublishedMessage& message)
{
    auto* area = static_cast<CCorrectiveMeasureAreaBase*>(message.context);
    if (area != nullptr && message.topic == "MESSAGE_VIDEO_CAPTURE_CLICKED" && area->m_saveSnapshot) {
        area->m_saveSnapshot(*area->m_playback);
    }
}

bool CCorrectiveMeasureAreaBase::event(QEvent* event)
{
    // The display menus of both areas switch the overlays of both areas' panels.
    if (CHubEvent* message = CHubEvent::From(event)) {
        const bool on = message->WParam() != 0;
        switch (message->Message()) {
        case UM_LIVE_OVERLAY_MODE:
            m_live->SetShowObjects(on, true, static_cast<int>(message->LParam()));
            return true;
        case UM_LIVE_VIEW_ROI:
            m_live->SetShowAnalyticsInfo(on, true, static_cast<int>(message->LParam()));
            return true;
        case UM_PLAYBACK_OVERLAY_MODE:
            m_playback->SetShowObjects(on, true);
            return true;
        case UM_PLAYBACK_VIEW_ROI:
            m_playback->SetShowAnalyticsInfo(on, true);
            return true;
        default:
            break;
        }
    }
    return CDetailMonitorClientAreaBase::event(event);
}

void CCorrectiveMeasureAreaBase::SubscribeDisplayMenus()
{
    m_live->Subscribe(&CCorrectiveMeasureAreaBase::OnLiveDisplayNotice, this, 0);
    m_playback->Subscribe(&CCorrectiveMeasureAreaBase::OnPlaybackDisplayNotice, this, 0);
}

void CCorrectiveMeasureAreaBase::OnLiveDisplayNotice(const PublishedMessage& message)
{
    static_cast<CCorrectiveMeasureAreaBase*>(message.context)->OnDisplayMouse(message, true);
}

void CCorrectiveMeasureAreaBase::OnPlaybackDisplayNotice(const PublishedMessage& message)
{
    static_cast<CCorrectiveMeasureAreaBase*>(message.context)->OnDisplayMouse(message, false);
}

void CCorrectiveMeasureAreaBase::OnDisplayMouse(const PublishedMessage& message, bool live)
{
    if (message.topic != "MSG_DISPLAYMOUSE" || message.first != kWallRightPress) {
        return;
    }
    // The wall calls while it holds its access gate: the menu runs once the call has returned.
    const int channel = static_cast<int>(static_cast<intptr_t>(message.second));
    QPointer<CCorrectiveMeasureAreaBase> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channel, live] {
            if (!self.isNull()) {
                self->ShowDisplayMenu(channel, live);
            }
        },
        Qt::QueuedConnection);
}

void CCorrectiveMeasureAreaBase::ShowDisplayMenu(int channel, bool live)
{
    if (channel < 0) {
        return;
    }
    const CAppSettings settings = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    const bool objects = live ? settings.ShowObjectsOnDetailLive : settings.ShowObjectsOnDetailPlay;
    const bool regions = live ? settings.ShowROIOnDetailLive : settings.ShowROIOnDetailPlay;
    QMenu menu(this);
    for (auto [command, text, on] : {std::tuple{kShowObjectsCommand, 224, objects}, std::tuple{kShowROICommand, 426, regions}}) {
        QAction* action = menu.addAction(QString::fromStdString(LangText(text)));
        action->setData(command);
        action->setCheckable(true);
        action->setChecked(on);
    }
    if (HasEventPauseMenu()) {
        QMenu* pause = menu.addMenu(QString::fromStdString(LangText(444)));
        for (size_t i = 0; i < std::size(correctareas::kPauseMinutes); ++i) {
            QAction* action =
                pause->addAction(QString::fromStdString(correctareas::PauseCaption(correctareas::kPauseMinutes[i])));
            action->setData(kFirstPauseCommand + static_cast<int>(i));
        }
    }
    const int command = m_runMenu(menu);
    if (command == kShowObjectsCommand) {
        const bool value = !objects;
        correctareas::SendToAll(live ? UM_LIVE_OVERLAY_MODE : UM_PLAYBACK_OVERLAY_MODE, value ? 1 : 0, channel);
        StoreAppSettings([live, value](CAppSettings& s) {
            (live ? s.ShowObjectsOnDetailLive : s.ShowObjectsOnDetailPlay) = value;
        });
    } else if (command == kShowROICommand) {
        const bool value = !regions;
        correctareas::SendToAll(live ? UM_LIVE_VIEW_ROI : UM_PLAYBACK_VIEW_ROI, value ? 1 : 0, 0);
        StoreAppSettings([live, value](CAppSettings& s) {
            (live ? s.ShowROIOnDetailLive : s.ShowROIOnDetailPlay) = value;
        });
    } else if (HasEventPauseMenu() && command >= kFirstPauseCommand &&
               command < kFirstPauseCommand + static_cast<int>(std::size(correctareas::kPauseMinutes))) {
        PauseEvents(correctareas::kPauseMinutes[command - kFirstPauseCommand]);
    }
}

// Search area ----------------------------------------------------------------------------------------------------------

CSearchCorrectiveMeasureArea::CSearchCorrectiveMeasureArea(CorrectiveMeasureParts parts, IQelMetaStorage* storage)
    : CCorrectiveMeasureAreaBase(std::move(parts)),
      m_list(std::make_unique<CEventActionSearchResultListPanel>()),
      m_storage(storage),
      m_useEventStatus(CGlobalLocalInfo::GetInstance().Values()->UseEventStatus)
{
    m_devicesOf = &CSearchCorrectiveMeasureArea::DevicesOf;
    m_collect.setInterval(300);
    m_progress.setInterval(200);
    connect(&m_collect, &QTimer::timeout, this, [this] { OnCollect(); });
    // The first rows of a search show as soon as they are found, not at the next tick; the searcher's thread only
    // posts the nudge, the rows are still taken here.
    m_searcher.SetResultsWaitingObserver([this, back = m_wayBack] { back.Post([this] { OnCollect(); }); });
    connect(&m_progress, &QTimer::timeout, this, [this] {
        UpdateProgress();
        update();
    });
}

CSearchCorrectiveMeasureArea::~CSearchCorrectiveMeasureArea()
{
    m_collect.stop();
    m_progress.stop();
    CWMManagerEx::GetInstance()->Unregister(this);
    // The searcher's thread may be inside a query: asked to stop, then closed.
    StopSearch();
    m_searcher.CloseAndClear();
}

bool CSearchCorrectiveMeasureArea::CreateContents()
{
    if (!CCorrectiveMeasureAreaBase::CreateContents()) {
        return false;
    }
    if (!m_list->Create(this, kResultListId)) {
        CZemError::GetInstance().SetLastError("CSearchCorrectiveMeasureArea::Create", __LINE__,
                                              "Failed to create result list panel", 0);
        return false;
    }
    m_list->HideHeaderButton();
    m_list->SetBaseTitle(LangText(kTitleText));
    auto dialog = std::make_shared<CCorrectiveMeasureConditionDialog>();
    m_list->SetConditionDialog(
        [dialog](QWidget* parent, EventActionSearchConditions& conditions) { return dialog->Run(parent, conditions); });
    m_list->SetTitle(LangText(kTitleText));
    // A found action is history: no broadcast or report is made for it, and the device pop-up is not offered.
    LivePanel().HideButton(0);  // broadcast, 22001
    LivePanel().HideButton(3);  // the device pop-up, 22005
    PlaybackPanel().SetButtonVisible(CPBBottom::kShowReport, false);
    SubscribeDisplayMenus();
    AlarmPanel().DisableBroadcastControls();
    CWMManager* hub = CWMManagerEx::GetInstance();
    for (uint32_t message : {UM_EVENT_ACTION_CHOSEN, uint32_t(UM_LIVE_OVERLAY_MODE), uint32_t(UM_LIVE_VIEW_ROI),
                             uint32_t(UM_PLAYBACK_OVERLAY_MODE), uint32_t(UM_PLAYBACK_VIEW_ROI)}) {
        hub->Register(this, message);
    }
    m_searcher.SetOptions(CQelMetaSearcherEventActionHistory::kOptionNoClassFilter);
    // The rows read as the alarm panel stores them: its second result ("real, no action") or not.
    m_searcher.SetSecondResult(AlarmPanel().GetOptions().secondResult);
    if (m_storage == nullptr) {
        m_storage = dynamic_cast<IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
    }
    // The alarm panel names a shown action's store as the list's rows do.
    AlarmPanel().SetMetaStorage(m_storage);
    if (m_storage != nullptr) {
        m_searcher.Open(m_storage);
    }
    return true;
}

void CSearchCorrectiveMeasureArea::LayoutChildren()
{
    if (m_list) {
        PlacePanels(*m_list);
    }
}

bool CSearchCorrectiveMeasureArea::event(QEvent* event)
{
    if (CHubEvent* message = CHubEvent::From(event)) {
        if (message->Message() == CEventActionSearchResultListPanel::UM_RUN_EVENT_ACTION_SEARCH) {
            OnSearch();
            return true;
        }
        if (message->Message() == UM_EVENT_ACTION_CHOSEN) {
            auto* record = reinterpret_cast<CEventListRecord*>(message->WParam());
            auto* row = dynamic_cast<CActionResultRecord*>(record);
            message->SetResult(OnResultSelected(row != nullptr ? &row->m_result : nullptr));
            return true;
        }
    }
    return CCorrectiveMeasureAreaBase::event(event);
}

META_SEARCH_PARM CSearchCorrectiveMeasureArea::MakeRequest(const EventActionSearchConditions& conditions,
                                                           bool useEventStatus)
{
    META_SEARCH_PARM request;
    request.m_nSearchKind = 2;
    request.m_stStart = conditions.start;
    request.m_stEnd = conditions.end;
    request.m_vecEventIDs = conditions.eventIDs;
    request.m_nResultKinds = conditions.options[0];
    // The second three-way choice filters on the processed flag: 0 unhandled, 1 handled, 2 both.
    request.m_nHistoryMode = conditions.options[2];
    if (conditions.userID >= 1) {
        request.m_nUserID = conditions.userID;
    }
    if (useEventStatus) {
        // From the event-status choice, the row the operator sets for it (the processed filter is the other row).
        const int32_t status = conditions.options[1];
        request.m_nRightEvent = status == 0 ? 0 : status == 1 ? 1 : status == 2 ? -1 : -2;
    }
    return request;
}

std::vector<SEARCH_DEVICE> CSearchCorrectiveMeasureArea::DevicesOf(const EventActionSearchConditions& conditions)
{
    std::vector<SEARCH_DEVICE> devices;
    CGlobalQelInfo& qels = CGlobalDBInfo::GetInstance().GetQelInfo();
    CGlobalCameraInfo& cameras = CGlobalDBInfo::GetInstance().GetCameraInfo();
    std::set<int32_t> seen;
    for (const auto& [storeId, deviceId] : conditions.devices) {
        if (!seen.insert(deviceId).second) {
            continue;
        }
        const int32_t cameraId = qels.GetCameraIdOfQelDevice(deviceId);
        if (std::shared_ptr<CTBLCamera> camera = cameras.GetCamera(cameraId)) {
            devices.push_back(SEARCH_DEVICE{camera->GetStoreNumber(), static_cast<uint32_t>(cameraId), std::string()});
        }
    }
    return devices;
}

void CSearchCorrectiveMeasureArea::StopSearch()
{
    // Told to stop, not waited for: a search inside a query ends when the query returns.
    m_searcher.ClearSearches();
    m_searcher.RequestStop();
    m_searcher.ClearResults();
}

void CSearchCorrectiveMeasureArea::OnSearch()
{
    StopSearch();
    m_list->DeleteAllItemData();
    m_list->RemoveAllRows();
    m_list->SetTitleDetail(std::string());
    META_SEARCH_PARM request = MakeRequest(m_list->Conditions(), m_useEventStatus);
    request.m_vecDevices = m_devicesOf(m_list->Conditions());
    request.m_listClassIDs = CQelClassesManager::GetInstance().GetClassIDs();
    m_pendingSearch = std::move(request);
    StartPendingSearch();
    if (!AreTimersRunning()) {
        m_collect.start();
        m_progress.start();
    }
}

void CSearchCorrectiveMeasureArea::StartPendingSearch()
{
    if (!m_pendingSearch || !m_searcher.IsIdle()) {
        return;
    }
    m_searcher.ClearResults();  // what the stopped search found before it ended
    if (!m_searcher.AddSearch(*m_pendingSearch)) {
        WriteLog(ZEM_LOG_SITE("CSearchCorrectiveMeasureArea::OnSearch"), "search not queued\n");
    }
    m_pendingSearch.reset();
}

void CSearchCorrectiveMeasureArea::OnCollect()
{
    if (m_pendingSearch) {
        // The previous search is still ending: its results belong to no list.
        m_searcher.ClearResults();
        StartPendingSearch();
        return;
    }
    if (m_searcher.IsIdle()) {
        UpdateProgress();
        m_collect.stop();
        m_progress.stop();
    }
    std::vector<std::shared_ptr<ACTION_HISTORY_RESULT>> results;
    m_searcher.TakeResults(results);
    // One insertion for the tick's results: a tick may bring thousands.
    std::vector<std::pair<EventRowTexts, EventListRecordPtr>> rows;
    rows.reserve(results.size());
    for (const auto& result : results) {
        auto record = std::make_shared<CActionResultRecord>();
        record->m_result = *result;
        record->m_key = FoundActionEventKey(*result, m_storage);
        rows.emplace_back(MakeRowTexts(*result), std::move(record));
    }
    m_list->AddRows(std::move(rows));
}

void CSearchCorrectiveMeasureArea::UpdateProgress()
{
    // While the previous search ends, the new one shows as searching from nothing.
    const bool waiting = m_pendingSearch.has_value();
    const std::string count = std::to_string(waiting ? 0 : m_searcher.GetCount());
    const std::string text = !waiting && m_searcher.IsIdle()
                                 ? FormatLanguageText(LangText(kFinishedText), {count})
                                 : FormatLanguageText(LangText(kSearchingText),
                                                      {std::to_string(waiting ? 0 : m_searcher.GetProgress()), count});
    m_list->SetTitleDetail(text);
    WriteLog(ZEM_LOG_SITE("CSearchCorrectiveMeasureArea::UpdateProgress"), "%s\n", text.c_str());
}

EventRowTexts CSearchCorrectiveMeasureArea::MakeRowTexts(const ACTION_HISTORY_RESULT& r)
{
    using correctareas::OX;
    const bool processed = r.m_nProcessed != 0;
    EventRowTexts texts;
    texts[0] = FormatSystemTimeText(r.m_stDetected, false);
    texts[1] = processed ? FormatSystemTimeText(r.m_stAdded, false) : "-";
    texts[2] = r.m_strCameraName;
    texts[3] = r.m_strCameraAddress;
    // The class id is the level of level and crowd rules; the crowd count is the stored region's.
    texts[4] = AlarmPanel().MakeEventKindText(r.m_nEventID, r.m_nClassID, r.m_nQelDeviceID, true, r.m_nROINo,
                                              r.m_nROICount);
    if (!processed) {
        texts[5] = "-";
        texts[6] = "-";
    } else {
        // Kind 1 is the second result ("real, no action").
        texts[5] = r.m_nResultKind == 2 ? "X" : r.m_nResultKind == 1 && !m_useEventStatus ? "\u25B3" : "O";
        texts[6] = OX(r.m_bRightEvent == 1);
    }
    texts[7] = OX(r.m_nProcessed == 1);
    std::shared_ptr<CTBLUser> user =
        r.m_nUserID > 0 ? CGlobalDBInfo::GetInstance().GetUserInfo().GetUser(r.m_nUserID) : nullptr;
    texts[8] = user ? user->GetId() : std::string();
    texts[9] = FormatText("%d", r.m_nAutoBroadcastCount);
    texts[10] = OX(r.m_nAutoBroadcastResult == 1);
    texts[11] = OX(r.m_nManualBroadcasted == 1);
    texts[12] = OX(r.m_nManualBroadcastResult == 1);
    texts[13] = r.m_strDescription;
    return texts;
}

intptr_t CSearchCorrectiveMeasureArea::OnResultSelected(const ACTION_HISTORY_RESULT* result)
{
    if (result == nullptr) {
        return -1;
    }
    const _EVENT_KEY key = FoundActionEventKey(*result, m_storage);
    CloseVideo();
    std::shared_ptr<CTBLQelDevice> device = FindQelDevice(result->m_nQelDeviceID);
    std::shared_ptr<CTBLCamera> camera = device ? device->GetCamera() : nullptr;
    if (!camera) {
        return -1;
    }
    const int32_t eventID = result->m_nEventID;
    const bool builtIn = eventID >= CTBLQelIntelligentEvent::kFirstBuiltInEvent;
    std::shared_ptr<CTBLQelIntelligentEvent> rule = builtIn ? nullptr : FindIntelligentEvent(eventID);
    std::vector<int32_t> classes;
    if (!builtIn && !rule) {
        // A rule no longer configured: the classes the action was stored with.
        std::stringstream list(result->m_strClassList);
        for (std::string piece; std::getline(list, piece, ',');) {
            if (!piece.empty()) {
                classes.push_back(std::atoi(piece.c_str()));
            }
        }
    } else {
        classes = EventClasses(eventID, *device, rule);
    }
    ShowLive(key);  // the live panel keeps no rule here: its broadcast is not offered for a found action
    ShowPlayback(key, eventID, camera->GetKey(), classes);
    AlarmPanel().ShowActionRecord(*result);
    if (CGlobalLocalInfo::GetInstance().Values()->EventPause) {
        PlaybackPanel().SetStopPosition(CPBVideoPanel::MakeStopStamp(result->m_stDetected, result->m_nSubMilliseconds),
                                        false);
    }
    return 0;
}

bool CSearchCorrectiveMeasureArea::OnActionCompleted(const EventActionInput& saved)
{
    // The row of the event saved, wherever the selection is now; none after a new search.
    const int row = m_list->FindRow(saved.key);
    auto record = std::dynamic_pointer_cast<CActionResultRecord>(m_list->GetRecord(row));
    if (!record) {
        return false;
    }
    auto copy = std::make_shared<CActionResultRecord>(*record);
    ACTION_HISTORY_RESULT& r = copy->m_result;
    r.m_nUserID = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    r.m_nProcessed = 1;
    r.m_nResultKind = saved.resultChoice;
    r.m_nAutoBroadcastCount = saved.autoBroadcastCount;
    r.m_nAutoBroadcastResult = saved.autoBroadcastCount != 0 && saved.autoBroadcastResult ? 1 : 0;
    r.m_nManualBroadcasted = saved.manualBroadcasted ? 1 : 0;
    r.m_nManualBroadcastResult = saved.manualBroadcasted && saved.manualBroadcastResult ? 1 : 0;
    r.m_strDescription = saved.description;
    r.m_stAdded = GetLocalSystemTime();
    // As the save stored it, so that the row reads as a search would find it again.
    r.m_bRightEvent = StoredRightEvent(saved, r.m_bRightEvent);
    r.m_nResultKind = r.m_nResultKind == 1 && !saved.secondResultOption ? 0 : r.m_nResultKind;
    return m_list->ReplaceRow(row, MakeRowTexts(r), copy);
}

// Pending list -----------------------------------------------------------------------------------------------------------

bool CPendingEventList::Push(std::unique_ptr<VAREventMessage> record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_records.size() >= m_limit) {
        ++m_dropped;
        return false;
    }
    m_records.push_back(std::move(record));
    return true;
}

std::unique_ptr<VAREventMessage> CPendingEventList::Pop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_records.empty()) {
        return nullptr;
    }
    std::unique_ptr<VAREventMessage> record = std::move(m_records.front());
    m_records.pop_front();
    return record;
}

size_t CPendingEventList::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records.size();
}

void CPendingEventList::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.clear();
}

uint64_t CPendingEventList::GetDropped() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dropped;
}

// Input area ------------------------------------------------------------------------------------------------------------

CInputCorrectiveMeasureArea::CInputCorrectiveMeasureArea(CorrectiveMeasureParts parts)
    : CCorrectiveMeasureAreaBase(std::move(parts)), m_list(std::make_unique<CLiveEventListPanel>())
{
    m_storageReady = [] { return CEventListPanelBase::IsStorageReady(); };
    m_pauseEvents = [](int32_t qelID, int32_t channel, int32_t minutes, int32_t* code) {
        CQelStoreConfigSource source(CDBStore::GetInstance().GetClientDataStore());
        return CQelDataInterface::PauseEvent(source, qelID, channel, minutes, code);
    };
    m_showMessage = [this](const std::string& text) {
        ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, text, 0, this);
    };
    m_queueForPlatform = [](const std::shared_ptr<const CVAR>& record, const CTBLQelEventActionHistory& action) {
        CIntegratedPlatformEventSender::GetInstance().AddEvent(record, action);
    };
}

CInputCorrectiveMeasureArea::~CInputCorrectiveMeasureArea()
{
    CWMManagerEx::GetInstance()->Unregister(this);
    m_pending.Clear();
}

bool CInputCorrectiveMeasureArea::CreateContents()
{
    if (!CCorrectiveMeasureAreaBase::CreateContents()) {
        return false;
    }
    if (!m_list->Create(this, kEventListId)) {
        CZemError::GetInstance().SetLastError("CInputCorrectiveMeasureArea::Create", __LINE__,
                                              "Failed to create event list panel", 0);
        return false;
    }
    m_list->HideHeaderButton();
    m_list->SetTitle(LangText(kTitleText));
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (!CAutoBroadcastManager::GetInstance().IsAvailable()) {
        LivePanel().HideButton(0);  // broadcast, 22001
    }
    if (!values->IntegratedPlatformExtras) {
        PlaybackPanel().SetButtonVisible(CPBBottom::kShowReport, false);
    }
    if (!values->AppSettings.GISInterlock) {
        LivePanel().HideButton(3);  // the device pop-up, 22005
    }
    SubscribeDisplayMenus();
    CWMManager* hub = CWMManagerEx::GetInstance();
    for (uint32_t message : {UM_EVENT_CHOSEN, uint32_t(UM_NEW_EVENT), UM_LIVE_EVENT_CHOSEN, uint32_t(UM_STARTUP_EVENT),
                             uint32_t(UM_EVENT_FINISHED), uint32_t(UM_LIVE_OVERLAY_MODE), uint32_t(UM_LIVE_VIEW_ROI),
                             uint32_t(UM_PLAYBACK_OVERLAY_MODE), uint32_t(UM_PLAYBACK_VIEW_ROI),
                             UM_REMOTE_EVENTS_COMPLETED, UM_SEND_EVENT_TO_INTEGRATED_PLATFORM,
                             uint32_t(UM_QUERY_CURRENT_EVENT_KEY)}) {
        hub->Register(this, message);
    }
    return true;
}

void CInputCorrectiveMeasureArea::LayoutChildren()
{
    if (m_list) {
        PlacePanels(*m_list);
    }
}

intptr_t CInputCorrectiveMeasureArea::OnNewEvent(const VAREventMessage* record, bool startup)
{
    if (record == nullptr) {
        return -1;
    }
    if (!startup) {
        CGlobalQelInfo& qels = CGlobalDBInfo::GetInstance().GetQelInfo();
        if (record->m_nROIKey >= 1) {
            std::shared_ptr<CTBLQelROI> roi = qels.GetROI(record->m_nROIKey);
            if (!roi) {
                return -1;
            }
            if (roi->GetIsAlarm() == 0) {
                return 0;
            }
        } else if (record->m_nLineCrossKey >= 1) {
            std::shared_ptr<CTBLQelLineCross> line = qels.GetLineCross(record->m_nLineCrossKey);
            if (!line) {
                return -1;
            }
            if (line->GetIsAlarm() == 0) {
                return 0;
            }
        } else {
            return 0;
        }
    }
    if (!m_pending.Push(std::make_unique<VAREventMessage>(*record))) {
        WriteLog(ZEM_LOG_SITE("CInputCorrectiveMeasureArea::OnNewEvent"), "pending list full, %llu events dropped\n",
                 static_cast<unsigned long long>(m_pending.GetDropped()));
        return 0;
    }
    QCoreApplication::postEvent(this, new CHubEvent(UM_PROCESS_QUEUED_EVENTS, 0, 0, false));
    return 0;
}

void CInputCorrectiveMeasureArea::DrainPending()
{
    while (std::unique_ptr<VAREventMessage> record = m_pending.Pop()) {
        if (!correctareas::KeyIsValid(record->m_key)) {
            break;
        }
        AddEventRow(std::move(record));
    }
}

void CInputCorrectiveMeasureArea::AddEventRow(std::unique_ptr<VAREventMessage> record)
{
    std::shared_ptr<CTBLQelDevice> device = FindQelDevice(record->m_key.m_nQelDeviceID);
    EventRowTexts texts;
    texts[0] = FormatSystemTimeText(record->m_key.m_stDetected, false);
    texts[1] = device ? device->GetCameraName() : std::string();
    texts[2] = device ? device->GetCameraAddress() : std::string();
    texts[3] = BuildEventCaption(record->m_nEventID, *record);
    texts[4] = "0";
    auto row = std::make_shared<CLiveEventRecord>();
    row->m_key = record->m_key;
    row->m_event = *record;
    m_list->AddRow(texts, row);
}

void CInputCorrectiveMeasureArea::ClearEvent()
{
    CloseVideo();
    AlarmPanel().Clear();
    m_current = _EVENT_KEY();
}

bool CInputCorrectiveMeasureArea::ShowEvent(const _EVENT_KEY& key, int32_t eventID, int32_t level, int32_t objectID,
                                            int count)
{
    ClearEvent();
    std::shared_ptr<CTBLQelDevice> device = FindQelDevice(key.m_nQelDeviceID);
    std::shared_ptr<CTBLCamera> camera = device ? device->GetCamera() : nullptr;
    if (!camera) {
        return false;
    }
    const std::vector<int32_t> classes = EventClasses(
        eventID, *device,
        eventID < CTBLQelIntelligentEvent::kFirstBuiltInEvent ? FindIntelligentEvent(eventID) : nullptr);
    ShowLive(key);
    LivePanel().SetIntelligentEventID(eventID);  // the event whose message the broadcast plays
    ShowPlayback(key, eventID, camera->GetKey(), classes);
    auto row = std::dynamic_pointer_cast<CLiveEventRecord>(m_list->FindEvent(key));
    AlarmPanel().ShowEvent(key, eventID, level, objectID, row ? row->m_event.m_pVAR : nullptr);
    AlarmPanel().SetBroadcastCount(count);
    m_current = key;
    return true;
}

void CInputCorrectiveMeasureArea::OnSaveStarted(const _EVENT_KEY& key)
{
    m_saving = key;
}

void CInputCorrectiveMeasureArea::OnActionStored(const EventActionInput& saved)
{
    PostFinish(saved.key);
}

void CInputCorrectiveMeasureArea::PostFinish(const _EVENT_KEY& key)
{
    QCoreApplication::postEvent(this, new CHubEvent(UM_FINISH_EVENT, 0, 0, false, std::any(key)));
}

void CInputCorrectiveMeasureArea::OnFinishEvent(const _EVENT_KEY& key)
{
    const bool current = correctareas::KeyIsValid(key) && correctareas::SameKey(key, m_current);
    const bool saving = m_saving && correctareas::SameKey(key, *m_saving);
    const bool listed = m_list->FindEvent(key) != nullptr;
    if (!current && !saving && !listed) {
        return;  // finished already, or completed by another client meanwhile
    }
    if (saving) {
        m_saving.reset();
    }
    m_list->RemoveEvent(key);
    correctareas::SendToAll(UM_EVENT_COMPLETED, reinterpret_cast<uintptr_t>(&key), 0);
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (current) {
        ClearEvent();
        if (values->AppSettings.GISInterlock) {
            correctareas::SendToAll(UM_GIS_SELECT_ANALYTICS_DEVICE, 0, 0);
        }
    }
    if (values->AppSettings.FinishSameEventByOtherUsers && m_publishCompleted) {
        m_publishCompleted(std::vector<_EVENT_KEY>{key});
    }
}

void CInputCorrectiveMeasureArea::OnEventEnded(const _EVENT_KEY& key)
{
    if (correctareas::SameKey(key, m_current)) {
        PostFinish(key);
        return;
    }
    m_list->RemoveEvent(key);
    if (m_saving && correctareas::SameKey(key, *m_saving)) {
        m_saving.reset();  // ended elsewhere: its save finishes nothing
    }
}

void CInputCorrectiveMeasureArea::OnEventsCompleted(const std::vector<_EVENT_KEY>& keys)
{
    for (const _EVENT_KEY& key : keys) {
        m_list->RemoveEvent(key);
        correctareas::SendToAll(UM_EVENT_COMPLETED, reinterpret_cast<uintptr_t>(&key), 0);
        if (correctareas::SameKey(key, m_current)) {
            ClearEvent();
        }
        if (m_saving && correctareas::SameKey(key, *m_saving)) {
            m_saving.reset();
        }
    }
}

bool CInputCorrectiveMeasureArea::event(QEvent* event)
{
    CHubEvent* message = CHubEvent::From(event);
    if (message == nullptr) {
        return CCorrectiveMeasureAreaBase::event(event);
    }
    switch (message->Message()) {
    case UM_PROCESS_QUEUED_EVENTS:
        DrainPending();
        return true;
    case UM_FINISH_EVENT:
        if (const auto* key = std::any_cast<_EVENT_KEY>(&message->Payload())) {
            OnFinishEvent(*key);
        }
        return true;
    case UM_NEW_EVENT:
    case UM_STARTUP_EVENT:
        message->SetResult(OnNewEvent(reinterpret_cast<const VAREventMessage*>(message->WParam()),
                                      message->Message() == UM_STARTUP_EVENT));
        return true;
    case UM_LIVE_EVENT_CHOSEN: {
        auto* row = dynamic_cast<CLiveEventRecord*>(reinterpret_cast<CEventListRecord*>(message->WParam()));
        if (row == nullptr) {
            message->SetResult(-1);
            return true;
        }
        const VAREventMessage e = row->m_event;  // the row goes when the list is rebuilt
        ShowEvent(e.m_key, e.m_nEventID, e.m_nRegionValue, e.m_nClassID, static_cast<int>(message->LParam()));
        return true;
    }
    case UM_EVENT_CHOSEN: {
        const auto* open = reinterpret_cast<const _OPEN_EVENT_DATA*>(message->WParam());
        auto* accepted = reinterpret_cast<int*>(message->LParam());
        if (!m_storageReady()) {
            ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName,
                                 LangText(kStorageNotReadyText), 0, this);
            return true;
        }
        if (open == nullptr || !correctareas::KeyIsValid(open->m_key)) {
            message->SetResult(-1);
            return true;
        }
        // Taken only when shown: the event monitor drops what it hands over.
        if (ShowEvent(open->m_key, open->m_nEventID, open->m_nLevel, open->m_nClassID, open->m_nBroadcastCount) &&
            accepted != nullptr) {
            *accepted = 1;
        }
        if (CGlobalLocalInfo::GetInstance().Values()->AppSettings.GISInterlock) {
            correctareas::SendToAll(UM_GIS_SELECT_ANALYTICS_DEVICE, 1, open->m_key.m_nQelDeviceID);
        }
        return true;
    }
    case UM_EVENT_FINISHED:
        if (const auto* key = reinterpret_cast<const _EVENT_KEY*>(message->WParam())) {
            OnEventEnded(*key);
        }
        return true;
    case UM_REMOTE_EVENTS_COMPLETED:
        if (const auto* keys = reinterpret_cast<const std::vector<_EVENT_KEY>*>(message->WParam())) {
            OnEventsCompleted(*keys);
        } else {
            message->SetResult(-1);
        }
        return true;
    case UM_QUERY_CURRENT_EVENT_KEY:
        if (auto* key = reinterpret_cast<_EVENT_KEY*>(message->WParam())) {
            *key = m_current;
        } else {
            WriteLog(ZEM_LOG_SITE("CInputCorrectiveMeasureArea::OnAlarmInfoQueryEventKey"), "ERROR - Invalid arguement.\r\n");
        }
        return true;
    case UM_SEND_EVENT_TO_INTEGRATED_PLATFORM:
        OnSendEventToIntegratedPlatform(reinterpret_cast<const _EVENT_KEY*>(message->WParam()),
                                        reinterpret_cast<const CTBLQelEventActionHistory*>(message->LParam()));
        return true;
    default:
        return CCorrectiveMeasureAreaBase::event(event);
    }
}

std::string CInputCorrectiveMeasureArea::BuildEventCaption(int32_t eventID, const VAREventMessage& record)
{
    return AlarmPanel().MakeEventKindText(eventID, record.m_nRegionValue, record.m_key.m_nQelDeviceID,
                                          record.m_pVAR.get());
}

std::vector<int32_t> CCorrectiveMeasureAreaBase::EventClasses(int32_t eventID, const CTBLQelDevice& device,
                                                               const std::shared_ptr<CTBLQelIntelligentEvent>& rule)
{
    std::vector<int32_t> classes;
    if (eventID >= CTBLQelIntelligentEvent::kFirstBuiltInEvent) {
        // A built-in kind: the classes named by the regions that raise it (cameras that know the names),
        // else the kind's classes on this type of server.
        const std::shared_ptr<CTBLCamera> camera = device.GetCamera();
        for (const auto& [key, roi] : device.GetROIs()) {
            if (roi->GetDetail1().empty()) {
                continue;
            }
            const std::vector<int32_t> events = roi->GetEventList();
            if (camera && std::find(events.begin(), events.end(), eventID) != events.end()) {
                correctareas::AppendNewIds(classes, CSKTFocusDevice::GetClassIDs(camera->GetVendor(),
                                                                                 camera->GetModelName(),
                                                                                 roi->GetClassList()));
            }
        }
        if (classes.empty()) {
            const std::shared_ptr<CTBLQel> server = device.GetQel();
            classes = CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(server ? server->GetType() : 1, eventID);
        }
        return classes;
    }
    if (rule) {
        rule->GetEventClassIdList(classes);
        // And the classes the rule shows together with its own on the detail monitor.
        if (rule->UsesClassesToShowTogether()) {
            ClassIdList ids;
            rule->GetClassesToShowTogetherIdList(ids);
            correctareas::AppendNewIds(classes, ids);
        }
        return classes;
    }
    for (const auto& [key, regionRule] : device.GetROIIntelligentEvents()) {
        ClassIdList ids;
        regionRule->GetEventClassIdList(ids);
        correctareas::AppendNewIds(classes, ids);
    }
    return classes;
}

void CInputCorrectiveMeasureArea::OnSendEventToIntegratedPlatform(const _EVENT_KEY* key,
                                                                  const CTBLQelEventActionHistory* action)
{
    const char* site = "CInputCorrectiveMeasureArea::OnSendEventToIntegratedPlatform";
    if (key == nullptr || action == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Invalid arguement. pEventKey=%p, pEvent=%p\r\n",
                      static_cast<const void*>(key), static_cast<const void*>(action));
        return;
    }
    auto row = std::dynamic_pointer_cast<CLiveEventRecord>(m_list->FindEvent(*key));
    if (!row) {
        WriteLogLevel(ZEM_LOG_SITE(site), 1, "ERROR - Not found new event from the list control by [%s].\r\n",
                      GetEventKeyText(*key).c_str());
        return;
    }
    // The sender's worker keeps its own copies: the row may go with the list.
    std::shared_ptr<const CVAR> record = row->m_event.m_pVAR ? std::make_shared<const CVAR>(*row->m_event.m_pVAR)
                                                             : nullptr;
    m_queueForPlatform(record, CTBLQelEventActionHistory(*action));
}

void CInputCorrectiveMeasureArea::PauseEvents(int minutes)
{
    std::shared_ptr<CTBLQelDevice> device = FindQelDevice(m_current.m_nQelDeviceID);
    if (!device) {
        return;  // no event shown
    }
    const int32_t qelID = device->GetQelID();
    const int32_t channel = device->GetChannelNo();
    bool paused = false;
    int32_t code = 0;
    // The analytics server is asked on a worker; the window keeps drawing meanwhile.
    CWaiting::RunWithWaiting(this, [&] { paused = m_pauseEvents(qelID, channel, minutes, &code); });
    m_showMessage(paused ? LangText(361) : FormatText("%s\r\nResult Code = %d", LangText(362).c_str(), code));
}
