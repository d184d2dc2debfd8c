#include "workareas/PlaybackPage.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "panels/PBBottom.h"
#include "panels/PBVideoPanel.h"
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"
#include "tables/events/TBLIntelligentSearchResultEvaluation.h"
#include "ui/windows/WMManager.h"
#include "workareas/DlgEvaluateResult.h"

namespace {

constexpr int kPlaybackBackText = 122;
constexpr uint32_t kPlaybackShortcutMessage = 2237;

std::optional<EvaluationAnswer> RunEvaluationDialog(QWidget*)
{
    CDlgEvaluateResult dialog;
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return EvaluationAnswer{dialog.IsUsed(), dialog.IsDestroyed()};
}

}  // namespace

CPlaybackPage::CPlaybackPage(std::unique_ptr<IPBPanelPlayer> player, IDataStore* store)
    : m_panel(std::make_unique<CPBVideoPanel>(std::move(player), store)),
      m_evaluator(&RunEvaluationDialog)
{
}

CPlaybackPage::~CPlaybackPage()
{
    m_panel->UnsubscribeAll();
    // The page's window going ends its playback as hiding it would, then closes it; the player goes last.
    if (m_panel->Area() != nullptr) {
        OnAreaHidden();
        m_panel->ClosePlayback();
    }
    m_panel->ClosePlayer();
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Unregister(this);
    }
}

void CPlaybackPage::InitializePage()
{
    m_buttons.clear();
    m_buttons.push_back(intelsearch::NavButton(kPlaybackBackText));
    intelsearch::StyleSearchPage(*this, 0, 0, false);
    m_panel->Create(this, kPanelId);
    m_panel->SetButtonVisible(CPBBottom::kShowDownload,
                              CGlobalLocalInfo::GetInstance().Values()->IntelligentSearchDownload);
    m_panel->SetButtonVisible(CPBBottom::kShowReport, false);
    m_panel->SetButtonVisible(CPBBottom::kShowViewPopup, false);
    m_panel->SetShowTitle(false);
    m_panel->Subscribe(&CPlaybackPage::OnPanelNotice, this, 0);
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Register(this, kPlaybackShortcutMessage);
    }
    CShortcutManager::GetInstance().RegisterReceiver(CShortcutListNode::GetInstance(), this, "CPlaybackPage");
}

void CPlaybackPage::SendMapMessage(uintptr_t wParam, intptr_t lParam)
{
    if (!CGlobalLocalInfo::GetInstance().Values()->AppSettings.GISInterlock) {
        return;
    }
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->SendToAll(kMapMessage, wParam, lParam);
    }
}

bool CPlaybackPage::OnEnterPage(uintptr_t value)
{
    if (value == 0) {
        return false;
    }
    std::unique_ptr<PlaybackRequest> request(reinterpret_cast<PlaybackRequest*>(value));
    m_autoCapture = request->autoCapture;
    m_panel->Player().SetActive(true);
    PlayResult(request->key, request->search);
    SendMapMessage(1, request->key.m_nQelDeviceID);
    return true;
}

bool CPlaybackPage::OnLeavePage(uintptr_t*)
{
    m_panel->ClosePlayback();
    return true;
}

PB_PLAY_PARM CPlaybackPage::MakePlayRequest(const _EVENT_KEY& key, const META_SEARCH_PARM& search)
{
    PB_PLAY_PARM request;
    request.start = AddSecondsToSystemTime(search.m_stStart, -2);
    request.end = AddSecondsToSystemTime(search.m_stEnd, 2);
    request.eventTime = AddSecondsToSystemTime(key.m_stDetected, -2);
    request.key.first = key.m_nDBIndex;
    request.key.second = key.m_nQelDeviceID;
    request.search = search;
    return request;
}

void CPlaybackPage::PlayResult(const _EVENT_KEY& key, const META_SEARCH_PARM& search)
{
    m_panel->EnableEventPlayback();
    // The result's stored record is looked up before the playback starts, so that its objects show from the
    // first picture.
    m_panel->SetEventMetaKey(key);
    if (key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0) {
        m_panel->OpenPlayback(MakePlayRequest(key, search), true);
    }
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    if (values->EventPause || m_autoCapture) {
        m_panel->SetStopPosition(CPBVideoPanel::MakeStopStamp(key.m_stDetected, key.m_nNumber),
                                 values->AutoCaptureIntelligentSearchResult);
    }
}

void CPlaybackPage::OnAreaShown()
{
    m_panel->Resume(true);
}

void CPlaybackPage::OnAreaHidden()
{
    // Hiding pauses a running playback as the pause key does; showing the area again resumes it.
    m_panel->TogglePauseByShortcut();
}

void CPlaybackPage::RepositionControls()
{
    m_panel->setGeometry(rect());
}

void CPlaybackPage::CustomButtonClicked(int index)
{
    if (index == 0) {
        SendMapMessage(0, 0);
        Publish(GetWizardTopicName(kPrevPage), 0, 0);
    } else {
        WriteLog(ZEM_LOG_SITE("CPlaybackPage::CustomButtonClicked"), "Unknown button no : %d\n", index);
    }
}

void CPlaybackPage::OnPanelNotice(const PublishedMessage& message)
{
    if (message.topic == "MESSAGE_VIDEO_CAPTURE_CLICKED") {
        static_cast<CPlaybackPage*>(message.context)->OnVideoCaptured();
    }
}

bool CPlaybackPage::OnVideoCaptured()
{
    m_panel->Pause(true);
    if (intelsearch::UsesResultEvaluation()) {
        std::optional<EvaluationAnswer> answer = m_evaluator ? m_evaluator(this) : std::nullopt;
        if (!answer) {
            return false;
        }
        StoreEvaluation(*answer);
        m_panel->Snapshot(true);
        return true;
    }
    if (m_autoCapture) {
        // Into the capture folder without asking, named after the panel's event; then the next result.
        m_panel->Snapshot(false);
        GoPreviousPage();
    } else {
        m_panel->Snapshot(true);
    }
    return true;
}

void CPlaybackPage::StoreEvaluation(const EvaluationAnswer& answer)
{
    m_tasks.RunToTheEnd<int>(
        [answer]() {
            CGlobalIntelligentSearchInfo& search = CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo();
            CTBLIntelligentSearchReason reason = search.GetCurrentReason();
            if (reason.GetCaptured() == 0) {
                reason.SetCaptured(1);
                search.SetCurrentReason(reason);
                if (!search.SaveEntity(&reason)) {
                    WriteLog(ZEM_LOG_SITE("CPlaybackPage::OnVideoCaptured"),
                             "Failed to update reason (reason id: %d)\n", reason.GetIntelligentSearchID());
                }
            }
            CTBLIntelligentSearchResultEvaluation row;
            row.SetDateTimeAdded(FormatSystemTimeText(GetLocalSystemTime(), false));
            row.SetSearchEventResultID(search.GetCurrentEventResult().GetKey());
            row.SetIntelligentSearchID(reason.GetIntelligentSearchID());
            if (answer.used) {
                row.SetUtilization(1);
                row.SetDestruction(answer.destroyed ? 1 : 0);
            } else {
                row.SetUtilization(0);
                row.SetIntelligentSearchUnuseReasonID(search.GetCurrentUnuseReason().GetKey());
            }
            return static_cast<int>(search.AddEntity(&row));
        },
        [this](int key) { emit evaluationStored(key); });
}

void CPlaybackPage::OnShortcut(uint32_t key, std::optional<bool> monitorActive)
{
    if (!intelsearch::ShortcutAllowed(*this, monitorActive)) {
        return;
    }
    switch (key & 0xFF) {
    case 8:
        GoPreviousPage();
        break;
    case 32:
        if (m_panel->IsPlaying()) {
            m_panel->TogglePauseByShortcut();
        } else {
            m_panel->Resume(true);
        }
        break;
    case 67:
        OnVideoCaptured();
        break;
    default:
        break;
    }
}

bool CPlaybackPage::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == kPlaybackShortcutMessage) {
            OnShortcut(static_cast<uint32_t>(hub->WParam()));
        }
        return true;
    }
    return CWizardPageBase::event(event);
}
