// The cell menu of the event monitor: take, close, pin, stop the analysis, digital zoom, pop-up live video,
// automatic broadcast, risk report, pause the device's events. Requests to servers and the database run on a
// worker while the waiting popup turns.

#include "eventmonitor/clientarea/EventMonitorClientArea.h"

#include "analytics/records/VAR.h"
#include "analytics/servers/QelConfigSource.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "app/DlgInputString.h"
#include "core/WindowMessageHub.h"
#include "eventmonitor/clientarea/LiveVideoPopup.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "analytics/servers/QelDataInterface.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StringCipher.h"
#include "local/GlobalLocalInfo.h"
#include "management/JovDataAdapter.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"
#include "tables/client/UserLogWriter.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"

#include <QCursor>
#include <QMenu>

namespace {

enum CellCommand {
    kTake = 1,
    kClose = 2,
    kPin = 3,
    kStopAnalysis = 6,
    kBroadcast = 7,
    kDigitalZoom = 8,
    kPopupLive = 9,
    kRiskReport = 10,
    kFirstPause = 10000,
};
constexpr int kPauseMinutes[] = {0, 30, 60, 120, 180, 300};
// The pop-up live video shows the event's camera with the cameras of its site.
constexpr int kPopupSiteMode = 1;

std::string PauseLabel(int minutes)
{
    if (minutes == 0) {
        return LangText(445);
    }
    if (minutes < 60) {
        return std::to_string(minutes) + " " + LangText(282);
    }
    return std::to_string(minutes / 60) + " " + LangText(281);
}

QAction* AddItem(QMenu& menu, int id, int text, bool checked = false)
{
    QAction* action = menu.addAction(QString::fromStdString(LangText(text)));
    action->setData(id);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

}  // namespace

void CEventMonitorClientAreaBase::BuildCellMenu(const EventPtr& event, QMenu& menu)
{
    if (!event) {
        return;
    }
    AddItem(menu, kTake, 343);
    if (!event->m_bAlarm) {
        AddItem(menu, kClose, 344);
    }
    AddItem(menu, kPin, 345, event->m_bPinned);
    AddItem(menu, kStopAnalysis, 356);
    AddItem(menu, kDigitalZoom, 237, m_digitalZoom);
    AddItem(menu, kPopupLive, 240);
    if (CAutoBroadcastManager::GetInstance().IsAvailable()) {
        AddItem(menu, kBroadcast, 259);
    }
    if (CGlobalLocalInfo::GetInstance().Values()->IntegratedPlatformExtras) {
        AddItem(menu, kRiskReport, 241);
    }
    QMenu* pause = menu.addMenu(QString::fromStdString(LangText(444)));
    for (size_t i = 0; i < std::size(kPauseMinutes); ++i) {
        QAction* action = pause->addAction(QString::fromStdString(PauseLabel(kPauseMinutes[i])));
        action->setData(kFirstPause + static_cast<int>(i));
    }
}

void CEventMonitorClientAreaBase::DisplayRDown(int channel)
{
    const EventPtr event = m_engine->GetCellEventData(channel);
    QMenu menu(this);
    BuildCellMenu(event, menu);
    if (menu.isEmpty()) {
        if (const EventPtr now = m_engine->GetCellEventData(channel)) {
            // The camera of the event's analytics device.
            const auto device =
                std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", now->m_key.m_nQelDeviceID));
            const std::string keyText = GetEventKeyText(now->m_key);
            WriteLog(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayRDown"),
                     "disp_ch = %d | event_key = %s | camera_id = %d | name = %s\n", now->m_nChannel.load(),
                     keyText.c_str(), device ? device->GetDeviceID() : -1, GetCameraName(now->m_key).c_str());
            if (CGlobalLocalInfo::GetInstance().Values()->TestMode != 0) {
                ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, keyText, 0, this);
            }
        }
        return;
    }
    const int chosen = m_menuChooser ? m_menuChooser(menu) : TrackClientMenu(menu, QCursor::pos());
    if (chosen != 0) {
        RunCellCommand(event, channel, chosen);
    }
}

void CEventMonitorClientAreaBase::RunCellCommand(const EventPtr& event, int channel, int command)
{
    // The event may have left the cell while the menu was open.
    const bool inCell = event && event->m_nChannel.load() == channel;
    switch (command) {
    case kTake:
    case kClose:
        if (!IsMetadataStorageReady()) {
            ShowMessage(443);
        } else if (inCell && command == kTake) {
            m_engine->DisplayDblClicked(channel);
        } else if (inCell) {
            m_engine->CloseEvent(event);
        }
        return;
    case kPin:
        if (inCell) {
            m_engine->TogglePin(event);
        }
        return;
    case kStopAnalysis:
        if (inCell) {
            StopAnalysis(event);
        }
        return;
    case kPopupLive:
        if (inCell) {
            ShowPopupLive(event);
        }
        return;
    case kBroadcast:
        if (inCell && m_outputArea.RequestAutoBroadcast(event->m_key.m_nQelDeviceID, event->m_nEventID)) {
            _EVENT_KEY key = event->m_key;
            GetWindowMessageHub()->SendToAll(UM_EVENT_BROADCAST_STARTED, reinterpret_cast<uintptr_t>(&key), 0);
        }
        return;
    case kRiskReport:
        if (inCell) {
            CLayoutOutputArea::ReportRiskSituation(event->m_key.m_nQelDeviceID);
        }
        return;
    case kDigitalZoom:
        m_digitalZoom = !m_digitalZoom;
        m_outputArea.SetDigitalZoomMode(m_digitalZoom);
        return;
    default:
        if (command >= kFirstPause && command < kFirstPause + static_cast<int>(std::size(kPauseMinutes))) {
            PauseEvents(event, kPauseMinutes[command - kFirstPause]);
        }
        return;
    }
}

void CEventMonitorClientAreaBase::ShowPopupLive(const EventPtr& event)
{
    std::unique_ptr<ILiveVideoPopup> dialog = MakeLiveVideoPopup(this);
    if (!dialog) {
        WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayRDown"), 1,
                      "ERROR - No pop-up live video in this client.\r\n");
        return;
    }
    dialog->SetMode(kPopupSiteMode);
    // The live analytics reach the dialog while it is open.
    ILiveVideoPopup* open = dialog.get();
    SetPopupForward([open](const std::shared_ptr<CVAR>& record) { open->OnAnalyticsReceived(record); });
    m_outputArea.ShowEventLiveVideo(event->m_nEventID, event->m_key, *dialog);
    SetPopupForward(nullptr);
}

void CEventMonitorClientAreaBase::StopAnalysis(const EventPtr& event)
{
    CDlgInputString input;
    input.SetTitle(LangText(372));
    if (input.exec() != QDialog::Accepted) {
        return;
    }
    const std::string reason = input.GetText();
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const CConnectionInfo connection = values->ConnectionInfo;
    const int32_t deviceID = event->m_key.m_nQelDeviceID;
    int result = -1;
    CWaiting::RunWithWaiting(this, [&] {
        result = CJovDataAdapter::SetQelDeviceUse(connection.ManagementServerAddress,
                                                  static_cast<uint16_t>(connection.ManagementServerPort),
                                                  connection.UserLoginID, AriaDecryptString(connection.UserPW), deviceID);
    });
    std::string message = LangText(result == 200 ? 361 : 362);
    const std::pair<int, int> reasons[] = {{400, 363}, {401, 364}, {405, 365}, {500, 366}, {503, 367}};
    for (const auto& [code, text] : reasons) {
        if (result == code) {
            message += "\r\n[" + std::to_string(code) + "] " + LangText(text);
        }
    }
    if (result == 200) {
        if (auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", deviceID))) {
            CUserLogWriterEx::GetInstance().WriteEx2(22, device->GetDeviceID(), 1, reason);
        }
        m_engine->UpdateByFinishedEvent(event->m_key);
    }
    ShowClientMessageBox(values->ProductName, message, 0, this);
}

void CEventMonitorClientAreaBase::PauseEvents(const EventPtr& event, int minutes)
{
    if (!event) {
        return;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(m_store->GetEntity("TBL_QelDevice", event->m_key.m_nQelDeviceID));
    if (!device) {
        return;
    }
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    bool paused = false;
    bool stored = false;
    int32_t code = 0;
    CWaiting::RunWithWaiting(this, [&] {
        CQelStoreConfigSource source(*m_store);
        paused = CQelDataInterface::PauseEvent(source, device->GetQelID(), device->GetChannelNo(), minutes, &code);
        if (!paused) {
            return;
        }
        // The pause's times are UTC.
        CTBLQelDeviceEventPausedStatus row;
        row.SetQelDeviceID(device->GetQelDeviceID());
        row.SetUserID(values->LoginUserNo);
        row.SetEventPausedStatus(1);
        row.SetPausedTime(minutes);
        row.SetDateTimePausedEx(GetUtcSystemTime());
        stored = m_store->AddEntity(row);
    });
    std::string message;
    if (paused) {
        message = LangText(361);
        if (!stored) {
            WriteLogLevel(ZEM_LOG_SITE("CEventMonitorClientAreaBase::DisplayRDown"), 1,
                          "ERROR - Error raised when add CTBLQelDeviceEventPausedStatus entity.\r\n");
            message += "\r\n- Failed to add a paused status to the DB.";
        }
    } else {
        message = LangText(362) + "\r\nResult Code = " + std::to_string(code);
    }
    ShowClientMessageBox(values->ProductName, message, 0, this);
}
