#include "app/DlgEventPausedDeviceList.h"

#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"
#include "ui/windows/UiThreadRunner.h"

#include <QPainter>

#include <chrono>
#include <ctime>
#include <vector>

namespace {

int64_t NowUtc()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string FormatUtc(int64_t seconds)
{
    return GetDateTimeText(ToUtcSystemTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds))));
}

// A UTC time of the table shown in local time.
std::string UtcToLocalText(const CTBLQelDeviceEventPausedStatus& pause)
{
    SystemTime utc{};
    if (!pause.GetDateTimePausedEx(utc)) {
        return pause.GetDateTimePaused();
    }
    const auto seconds = static_cast<std::time_t>(UtcSystemTimeToTime(utc));
    return GetDateTimeText(ToLocalSystemTime(std::chrono::system_clock::from_time_t(seconds)));
}

// Writes every change in one transaction of the store: committed when all went through, else rolled back.
bool WriteAll(IDataStore& store, std::vector<std::shared_ptr<CTBLQelDeviceEventPausedStatus>>& rows,
              const char* function)
{
    if (rows.empty()) {
        return true;
    }
    const int32_t transaction = store.CreateTransactionID();
    bool ok = true;
    for (const auto& row : rows) {
        if (!store.UpdateEntity(*row, transaction)) {
            WriteLog(ZEM_LOG_SITE(function),
                     "ERROR - Error raised when update entity for CTBLQelDeviceEventPausedStatus(%d).\r\n",
                     row->GetQelDeviceEventPausedStatusID());
            ok = false;
            break;
        }
    }
    if (ok) {
        ok = store.CommitTransaction(transaction);
    } else {
        store.RollbackTransaction(transaction);
    }
    return ok;
}

std::shared_ptr<CTBLQelDeviceEventPausedStatus> CopyOf(const CTBLQelDeviceEventPausedStatus& row)
{
    auto copy = std::make_shared<CTBLQelDeviceEventPausedStatus>();
    row.CopyColumnValues(*copy);
    return copy;
}

}  // namespace

CDlgEventPausedDeviceList::CDlgEventPausedDeviceList(IDataStore* store) : CDlgBaseForZem(nullptr), m_store(store)
{
    SetColours(0x2A2A2A, FrameColour());
    m_pausedButtonFont.Set(0, 14, 400, 0xCCCCCC, "Tahoma", 1);
    SetMinTrackSize(QSize(1060, 420));
    resize(1060, 420);
    connect(&m_release, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnRelease();
        }
    });
}

CDlgEventPausedDeviceList::~CDlgEventPausedDeviceList() = default;

IDataStore& CDlgEventPausedDeviceList::Store()
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

bool CDlgEventPausedDeviceList::OnInitDialog()
{
    if (!CDlgBaseForZem::OnInitDialog()) {
        return false;
    }
    const std::string caption = LangText(kCaptionText);
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));
    if (m_x >= 0 && m_y >= 0) {
        move(m_x, m_y);
    }
    const int top = GetTitleBarRect().bottom() + 1;
    if (m_release.Create(this, kReleaseButton)) {
        m_release.SetBitmap(clientskin::kDialogButton, 15);
        m_release.SetCaptionWithFont(m_pausedButtonFont, LangText(kReleaseText), 0xCCCCCC, 0xFFFFFF, 0xCCCCCC,
                                     0xCCCCCC);
        m_release.SetDrawFocus(false);
        m_release.SizeToImage();
        m_release.move(width() - m_release.width() - 11, height() - m_release.height() - 11);
        m_tabOrder.Add(&m_release, false);
    }
    m_list.setParent(this);
    m_list.setProperty("controlId", kList);
    CFontSpec listFont = GetClientFont(ClientFont::Bold);
    const std::vector<LISTCTRL_COLUMN> columns = {
        {LangText(467), 60, 0, listkind::kRowNumber, 0, 1, LVCFMT_CENTER},
        {LangText(529), 80, 0, listkind::kInteger, 1, 1, LVCFMT_LEFT},
        {LangText(401), 160, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(174), 120, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(118), 150, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(519), 160, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(530), 120, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(531), 90, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
        {LangText(315), 80, 0, listkind::kText, 1, 1, LVCFMT_LEFT},
    };
    m_list.SetupColumns(&listFont, columns, 0, -1);
    // The titles are in the list's white font: on the light header bar they would not be read.
    if (CHeaderCtrlEx* header = m_list.GetHeaderCtrl()) {
        header->SetDarkLook();
    }
    m_list.SetRowHeight();
    m_list.setGeometry(11, top + 8, width() - 22, height() - top - 8 - m_release.height() - 22);
    m_list.show();
    m_tabOrder.Add(&m_list, false);
    Refresh();
    return true;
}

std::string CDlgEventPausedDeviceList::FormatPausedTime(int32_t minutes)
{
    std::string text;
    if (minutes / 60 >= 1) {
        text = std::to_string(minutes / 60) + " " + LangText(kHoursText);
    }
    if (minutes % 60 >= 1) {
        if (!text.empty()) {
            text += " ";
        }
        text += std::to_string(minutes % 60) + " " + LangText(kMinutesText);
    }
    return text;
}

std::string CDlgEventPausedDeviceList::DescribeIntelligentEvents(const CTBLQelDeviceEventPausedStatus& pause)
{
    std::shared_ptr<CTBLQelDevice> device = pause.GetQelDevice();
    std::shared_ptr<CTBLQel> server = device ? device->GetQel() : nullptr;
    if (!server || server->GetType() != 1) {
        return std::string();
    }
    const auto regions = device->GetROIIntelligentEvents();
    const auto lines = device->GetLineCrossIntelligentEvents();
    std::string text;
    for (const auto& [key, entity] : device->GetIntelligentEvents()) {
        auto event = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(entity);
        if (!event) {
            continue;
        }
        const bool byRegion = regions.count(key) != 0;
        const bool byLine = lines.count(key) != 0;
        const char* kind = event->GetEventType() == 3   ? "(CWD)"
                           : event->GetEventType() == 4 ? "(WL)"
                           : byRegion && byLine         ? "(ROI/LC)"
                           : byRegion                   ? "(ROI)"
                           : byLine                     ? "(LC)"
                                                        : "";
        text += (text.empty() ? "" : " ") + event->GetNameColumn() + kind;
    }
    return text;
}

bool CDlgEventPausedDeviceList::UpdateStatusByPausedTime(IDataStore& store, int64_t nowUtc)
{
    std::vector<std::shared_ptr<CTBLQelDeviceEventPausedStatus>> ended;
    for (const auto& [key, entity] : store.GetEntityList(kTable)) {
        auto pause = std::dynamic_pointer_cast<CTBLQelDeviceEventPausedStatus>(entity);
        if (pause && pause->GetEventPausedStatus() == kStatusPaused && pause->IsPauseExpiredAt(nowUtc)) {
            auto copy = CopyOf(*pause);
            copy->SetEventPausedStatus(kStatusExpired);
            ended.push_back(copy);
        }
    }
    return WriteAll(store, ended, "CDlgEventPausedDeviceList::UpdateStatusByPausedTime");
}

void CDlgEventPausedDeviceList::Refresh()
{
    IDataStore& store = Store();
    std::vector<std::shared_ptr<CTBLQelDeviceEventPausedStatus>> paused;
    RunOffUiThread([&] {
        if (store.GetDataService() != nullptr) {
            store.UnloadEntityList(kTable);  // read again from the database (a store of its own has no other copy)
        }
        UpdateStatusByPausedTime(store, NowUtc());
        for (const auto& [key, entity] : store.GetEntityList(kTable)) {
            auto pause = std::dynamic_pointer_cast<CTBLQelDeviceEventPausedStatus>(entity);
            if (pause && pause->GetEventPausedStatus() == kStatusPaused) {
                paused.push_back(pause);
            }
        }
    });
    m_list.Lock();
    m_list.BeginUpdate();
    m_list.RemoveAllItems();
    for (const auto& pause : paused) {
        AddRow(*pause);
    }
    if (m_list.GetSortColumn() >= 0) {
        m_list.SortByColumn();
    }
    m_list.EndUpdate();
    m_list.Unlock();
}

void CDlgEventPausedDeviceList::AddRow(const CTBLQelDeviceEventPausedStatus& pause)
{
    const int row = m_list.SetCellText(m_list.GetItemCount(), 0, std::to_string(m_list.GetItemCount() + 1),
                                       pause.GetQelDeviceEventPausedStatusID());
    std::shared_ptr<CTBLQelDevice> device = pause.GetQelDevice();
    std::shared_ptr<CTBLUser> user = pause.GetUser();
    if (!device || !user) {
        return;
    }
    std::shared_ptr<CTBLCamera> camera = device->GetCamera();
    std::shared_ptr<CTBLQel> server = device->GetQel();
    if (!camera || !server) {
        return;
    }
    m_list.SetCellText(row, 1, std::to_string(device->GetQelDeviceID()));
    m_list.SetCellText(row, 2, camera->GetNameColumn());
    m_list.SetCellText(row, 3, camera->GetAddr());
    m_list.SetCellText(row, 4, server->GetNameColumn());
    m_list.SetCellText(row, 5, DescribeIntelligentEvents(pause));
    m_list.SetCellText(row, 6, UtcToLocalText(pause));
    m_list.SetCellText(row, 7, FormatPausedTime(pause.GetPausedTime()));
    m_list.SetCellText(row, 8, user->GetId());
}

int CDlgEventPausedDeviceList::Ask(int textNumber, int style)
{
    return ShowClientMessageBox(GetProductName(), LangText(textNumber), style, this);
}

void CDlgEventPausedDeviceList::OnRelease()
{
    const std::vector<int> selected = m_list.GetSelectedItems();
    if (selected.empty()) {
        return;
    }
    if (Ask(kConfirmText, 4) != CDlgMessageBox::kIdYes) {
        return;
    }
    std::vector<int64_t> keys;
    for (int row : selected) {
        keys.push_back(m_list.GetRowData(row));
    }
    std::unique_ptr<CWaiting> waiting = CWaiting::Show(CWaiting::kDefaultMinimumMs, this);
    if (waiting) {
        waiting->SetMessage(LangText(kWaitingText), m_pausedButtonFont);
    }
    IDataStore& store = Store();
    const int32_t userNo = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    const bool released = RunOffUiThreadFor<bool>([&] {
        std::vector<std::shared_ptr<CTBLQelDeviceEventPausedStatus>> rows;
        const std::string now = FormatUtc(NowUtc());
        for (int64_t key : keys) {
            auto pause = std::dynamic_pointer_cast<CTBLQelDeviceEventPausedStatus>(
                store.GetEntity(kTable, static_cast<int32_t>(key)));
            if (!pause) {
                continue;
            }
            auto copy = CopyOf(*pause);
            copy->SetEventPausedStatus(kStatusReleased);
            copy->SetResumedUserID(userNo);
            copy->SetDateTimeResumed(now);
            rows.push_back(copy);
        }
        return WriteAll(store, rows, "CDlgEventPausedDeviceList::OnBnClickedRelease");
    });
    CWaiting::Close(std::move(waiting));
    Ask(released ? kReleasedText : kFailedText, 0);
    if (!released) {
        return;
    }
    std::vector<int> rows = selected;
    std::sort(rows.rbegin(), rows.rend());
    m_list.Lock();
    m_list.BeginUpdate();
    for (int row : rows) {
        m_list.ReleaseItemData(row);
        m_list.DeleteRow(row);
    }
    m_list.EndUpdate();
    m_list.Unlock();
}

void CDlgEventPausedDeviceList::DrawContent(QPainter& painter)
{
    painter.fillRect(rect().adjusted(3, 3, -3, -3), QColor(0x2A, 0x2A, 0x2A));
}
