#include "eventmonitor/toolbar/EventMonitorToolBar.h"

#include "analytics/search/QelMetaSearcher.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgAbout.h"
#include "app/DlgBaseForZem.h"
#include "app/DlgSelectionPicker.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "data/DataAdapter.h"
#include "eventmonitor/clientarea/EventMonitorSkin.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kButtonTop = 13;
constexpr int kSeparatorTop = 16;
// Bitmaps of the background, the separator and the gauges.
constexpr int kLeftBitmap = 249;
constexpr int kMiddleBitmap = 250;
constexpr int kRightBitmap = 251;
constexpr int kSeparatorBitmap = 252;
constexpr int kGaugeFrame = 257;
constexpr int kGaugeBar = 258;
constexpr int kGaugeWarning = 259;
constexpr int kGaugeLeftCap = 260;
constexpr int kGaugeRightCap = 261;

struct ButtonRow {
    int id;
    int kind;  // 0 plain, 1 toggle, 2 grouped
    int bitmap;
    int tip;
    int x;
    int mask;
};
constexpr ButtonRow kButtons[] = {
    {CEventMonitorToolBar::kLayout2x2, 2, 253, 127, 26, 15},
    {CEventMonitorToolBar::kLayout3x3, 2, 254, 128, 76, 15},
    {CEventMonitorToolBar::kLayout4x4, 2, 255, 129, 126, 15},
    {CEventMonitorToolBar::kSelectNormal, 1, 315, 274, 196, 15},
    {CEventMonitorToolBar::kSelectChosen, 1, 316, 316, 246, 15},
    {CEventMonitorToolBar::kShowObjects, 1, 321, 224, 316, 15},
    {CEventMonitorToolBar::kShowROI, 1, 322, 228, 366, 15},
    {CEventMonitorToolBar::kGroupFilter, 1, 348, 484, 436, 15},
    {CEventMonitorToolBar::kGroupFilterOn, 1, 349, 485, 436, 15},
    {CEventMonitorToolBar::kEventFilter, 1, 323, 340, 486, 15},
    {CEventMonitorToolBar::kEventFilterPart, 1, 324, 341, 486, 15},
    {CEventMonitorToolBar::kStrip, 1, 236, 17, 536, 15},
    {CEventMonitorToolBar::kPause, 0, 353, 526, 576, 15},
    {CEventMonitorToolBar::kAbout, 0, 282, 130, 0, 7},
    {CEventMonitorToolBar::kSettings, 0, 289, 181, 0, 7},
};
constexpr int kSeparatorX[] = {176, 296, 416};

bool SameSet(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    return a.size() == b.size() &&
           std::all_of(a.begin(), a.end(), [&](int32_t id) { return std::find(b.begin(), b.end(), id) != b.end(); });
}

int64_t UtcSeconds()
{
    return UtcSystemTimeToTime(GetUtcSystemTime());
}

}  // namespace

CEventMonitorToolBar::CEventMonitorToolBar(QWidget* parent)
{
    InitEventMonitorSkin();
    setParent(parent);
    m_adapterSource = [] { return CGlobalAnalyticDBAdapter::GetInstance().GetConnectedAdapter(); };
}

CEventMonitorToolBar::~CEventMonitorToolBar()
{
    if (m_countTimer != 0) {
        killTimer(m_countTimer);
    }
    m_pool.Destroy(false);
    m_sampler.Close();
    CWMManagerEx::GetInstance()->Unregister(this);
}

void CEventMonitorToolBar::SetDataStore(IDataStore* store)
{
    m_store = store;
    m_groupPage.SetDataStore(store);
    m_eventPage.SetDataStore(store);
}

void CEventMonitorToolBar::SetCountAdapterSource(std::function<std::shared_ptr<IDataAdapter>()> source)
{
    std::lock_guard guard(m_sourceLock);
    m_adapterSource = std::move(source);
}

CIButton* CEventMonitorToolBar::AddButton(std::unique_ptr<CIButton> button, int id, int bitmap, int tip, int x, int mask)
{
    button->Create(this, id);
    button->SetBitmap(bitmap, mask);
    button->SizeToImage();
    button->MoveTo(x, kButtonTop);
    button->SetToolTip(LangText(tip));
    button->SetDrawFocus(false);
    connect(button.get(), &CIButton::command, this, [this](int control, int code) { OnCommand(control, code); });
    m_buttons.push_back(std::move(button));
    return m_buttons.back().get();
}

CIButton* CEventMonitorToolBar::Button(int id)
{
    for (const auto& button : m_buttons) {
        if (button->GetControlId() == id) {
            return button.get();
        }
    }
    return nullptr;
}

bool CEventMonitorToolBar::Create(QWidget* parent)
{
    if (!CToolBarBase::Create(parent, kToolBarId, kLeftBitmap, kRightBitmap, kMiddleBitmap)) {
        return false;
    }
    m_separator.LoadFromResource(kSeparatorBitmap);
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    m_groupId = CGButton::NewGroupId();
    for (const ButtonRow& row : kButtons) {
        std::unique_ptr<CIButton> button;
        CGButton* grouped = nullptr;
        if (row.kind == 2) {
            auto made = std::make_unique<CGButton>();
            grouped = made.get();
            button = std::move(made);
        } else if (row.kind == 1) {
            button = std::make_unique<CTButton>();
        } else {
            button = std::make_unique<CIButton>();
        }
        AddButton(std::move(button), row.id, row.bitmap, row.tip, row.x, row.mask);
        if (grouped != nullptr) {
            // A group knows its buttons by their control ids: joined once the button has its own.
            grouped->SetGroup(m_groupId);
        }
    }
    m_selectedLayout = values->AppSettings.LastLayoutIndex;
    if (m_selectedLayout >= 0 && m_selectedLayout <= 2) {
        static_cast<CGButton*>(Button(kLayout2x2 + m_selectedLayout))->SetCheck(true);
        static_cast<CGButton*>(Button(kLayout2x2 + m_selectedLayout))->UncheckOthers();
    }
    static_cast<CTButton*>(Button(kShowObjects))->SetCheck(values->AppSettings.ShowObjects);
    static_cast<CTButton*>(Button(kShowROI))->SetCheck(values->AppSettings.ShowROI);
    for (int id : {kGroupFilterOn, kEventFilterPart}) {
        Button(id)->hide();
    }
    m_sampler.Open(OnUsage, this);
    m_popup = std::make_unique<CPopupContainer>();
    m_popup->Create(this, 0);
    m_popup->SetCloseCallback([this](int code, uintptr_t) {
        OnPopupClosed(code);
        return intptr_t(0);
    });
    m_groupPage.Create(this);
    m_eventPage.Create(this);
    if (m_store == nullptr) {
        SetDataStore(&CGlobalDBInfo::GetInstance().GetDBStore().GetClientDataStore());
    }
    RebuildEventFilter();
    for (uint32_t message : {UM_THUMBNAIL_STRIP_SHOWN, UM_AUTO_LOGOFF, UM_TODAY_EVENTS_CHANGED}) {
        CWMManagerEx::GetInstance()->Register(this, message);
    }
    const std::filesystem::path logo = std::filesystem::path(CPathEnvironments::GetInstance().GetBaseFolder()) /
                                       "Image" / "top_company_logo.bmp";
    m_logo.load(QString::fromStdString(logo.string()));
    m_countTimer = startTimer(kCountTimerMs);
    m_recount = true;
    m_pool.Create("TODAY_EVENTS_CHECKER", 1);
    m_pool.AddJob(CountJob, this, nullptr, 0);
    LayoutRight();
    return true;
}

void CEventMonitorToolBar::SetEventNameSource(std::function<std::map<int32_t, std::string>()> names)
{
    m_names = names;
    m_eventPage.SetNameSource(std::move(names));
    RebuildEventFilter();
}

void CEventMonitorToolBar::RebuildEventFilter()
{
    const std::map<int32_t, std::string> names =
        m_names ? m_names() : CGlobalDBInfo::GetInstance().GetIntelligentEventNameMap(true);
    std::lock_guard guard(m_filterLock);
    m_eventFilter = {0};
    for (const auto& [id, name] : names) {
        m_eventFilter.push_back(id);
    }
}

// Commands --------------------------------------------------------------------------------------------------------------

void CEventMonitorToolBar::Click(int id)
{
    if (CIButton* button = Button(id)) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
        // Plain buttons report the release; the command is queued like a click's.
        QCoreApplication::processEvents();
    }
}

void CEventMonitorToolBar::OnCommand(int id, int code)
{
    switch (id) {
    case kLayout2x2:
    case kLayout3x3:
    case kLayout4x4: {
        const int index = id - kLayout2x2;
        int cancel = 0;
        Publish(kLayoutTopic, static_cast<uintptr_t>(index), reinterpret_cast<uintptr_t>(&cancel));
        if (cancel != 0) {
            if (auto* previous = static_cast<CGButton*>(Button(kLayout2x2 + m_selectedLayout))) {
                previous->SetCheck(true);
                previous->UncheckOthers();
            }
        } else {
            m_selectedLayout = index;
        }
        return;
    }
    case kStrip:
        Publish(kThumbnailTopic, 0, 0);
        return;
    case kShowObjects:
    case kShowROI: {
        const bool on = code != 0;
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            (id == kShowObjects ? v.AppSettings.ShowObjects : v.AppSettings.ShowROI) = on;
        });
        CWMManagerEx::GetInstance()->PostToAll(id == kShowObjects ? UM_VIEW_OBJECTS : UM_VIEW_ROI, on ? 1 : 0, 0);
        return;
    }
    case kSelectNormal:
    case kSelectChosen:
        OnSelect(id, code != 0);
        return;
    case kGroupFilter:
    case kGroupFilterOn:
        m_groupPage.Fill(m_groupFilter, m_groupFilterOn);
        ShowPopup(&m_groupPage, Button(id));
        return;
    case kEventFilter:
    case kEventFilterPart: {
        std::vector<int32_t> current;
        {
            std::lock_guard guard(m_filterLock);
            current = m_eventFilter;
        }
        m_eventPage.Fill(current);
        ShowPopup(&m_eventPage, Button(id));
        return;
    }
    case kPause:
        if (code == CIButton::kCodeReleased &&
            ChooseFromMenu({{kMenuPausedList, LangText(527)}}) == kMenuPausedList && m_runPausedList) {
            m_runPausedList(this);
        }
        return;
    case kAbout:
        if (code == CIButton::kCodeReleased) {
            CDlgAbout about(window());
            about.exec();
        }
        return;
    case kSettings:
        if (code == CIButton::kCodeReleased && m_runSettings) {
            m_runSettings(this);
        }
        return;
    default:
        return;
    }
}

int CEventMonitorToolBar::ChooseFromMenu(const std::vector<std::pair<int, std::string>>& items)
{
    QMenu menu(this);
    for (const auto& [id, text] : items) {
        menu.addAction(QString::fromStdString(text))->setData(id);
    }
    return TrackClientMenu(menu, QCursor::pos());
}

void CEventMonitorToolBar::EnableDuring(bool selecting, int other)
{
    for (int id : {static_cast<int>(kLayout2x2), static_cast<int>(kLayout3x3), static_cast<int>(kLayout4x4), other}) {
        if (CIButton* button = Button(id)) {
            button->EnableButton(!selecting);
        }
    }
}

void CEventMonitorToolBar::OnSelect(int id, bool pressed)
{
    auto* button = static_cast<CTButton*>(Button(id));
    const int other = id == kSelectNormal ? kSelectChosen : kSelectNormal;
    const auto* storage = dynamic_cast<const IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
    if (storage == nullptr || !storage->IsDateInfoLoaded()) {
        button->SetCheck(false);
        ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, LangText(443), 0, window());
        return;
    }
    if (!pressed) {
        CWMManagerEx::GetInstance()->SendToAll(UM_CLOSE_SELECTED_EVENTS, 0, 0);
        EnableDuring(false, other);
        return;
    }
    EventSelectionRequest request;
    if (id == kSelectChosen) {
        const int chosen = ChooseFromMenu({{kMenuSelectNone, LangText(316)},
                                           {kMenuSelectGroups, LangText(516)},
                                           {kMenuSelectEvents, LangText(517)}});
        request.m_nMode = chosen == kMenuSelectNone ? 1 : chosen == kMenuSelectGroups ? 2 : chosen == kMenuSelectEvents ? 3 : -1;
        if (request.m_nMode == 2 || request.m_nMode == 3) {
            std::vector<int32_t> candidates;
            CWMManagerEx::GetInstance()->SendToAll(
                request.m_nMode == 2 ? UM_QUERY_EVENT_MONITORING_GROUPS : UM_QUERY_EVENT_INTELLIGENT_EVENTS,
                reinterpret_cast<uintptr_t>(&candidates), 0);
            std::vector<int32_t> picked;
            if (!candidates.empty()) {
                if (request.m_nMode == 2) {
                    CDlgMonitoringGroupSelection picker(m_store);
                    picked = RunPicker(picker, candidates, *button);
                } else {
                    CDlgIntelligentEventSelection picker(m_store);
                    picked = RunPicker(picker, candidates, *button);
                }
            }
            (request.m_nMode == 2 ? request.m_vecCameraGroups : request.m_vecEventIDs) = picked;
            if (picked.empty()) {
                request.m_nMode = -1;
            }
        }
        if (request.m_nMode < 0) {
            button->SetCheck(false);
            return;
        }
    }
    int nothing = 0;
    CWMManagerEx::GetInstance()->SendToAll(UM_SELECT_EVENTS_TO_CLOSE, reinterpret_cast<uintptr_t>(&request),
                                           reinterpret_cast<intptr_t>(&nothing));
    if (nothing != 0) {
        button->SetCheck(false);
        return;
    }
    EnableDuring(true, other);
}

std::vector<int32_t> CEventMonitorToolBar::RunPicker(CDlgSelectionPickerBase& picker,
                                                     const std::vector<int32_t>& candidates, const QWidget& opener)
{
    // At the bottom-right corner of the button, in the tool bar's colours; cancel picks nothing.
    const QPoint corner = opener.mapToGlobal(QPoint(opener.width(), opener.height()));
    picker.SetPosition(corner.x(), corner.y());
    picker.SetIds(candidates);
    picker.SetToolBarColours();
    return picker.exec() == QDialog::Accepted ? picker.GetIds() : std::vector<int32_t>();
}

void CEventMonitorToolBar::ShowPopup(CPopupCheckListPage* page, CIButton* opener)
{
    m_shownPage = page;
    m_popupOpener = opener;
    // The drop-down under its button, activated: it closes when the activation goes elsewhere.
    m_popup->SetContent(page);
    m_popup->move(opener->mapToGlobal(QPoint(0, opener->height())));
    m_popup->show();
    m_popup->raise();
    m_popup->activateWindow();
    page->setFocus();
}

void CEventMonitorToolBar::OnPopupClosed(int code)
{
    if (code != 1 || m_shownPage == nullptr) {
        return;
    }
    CPopupCheckListPage* page = m_shownPage;
    m_shownPage = nullptr;
    if (m_popupOpener != nullptr) {
        static_cast<CTButton*>(m_popupOpener)->SetCheck(false);
        m_popupOpener->update();
    }
    if (page == &m_eventPage) {
        std::vector<int32_t> current;
        {
            std::lock_guard guard(m_filterLock);
            current = m_eventFilter;
        }
        if (SameSet(page->GetSelection(), current)) {
            return;
        }
        {
            std::lock_guard guard(m_filterLock);
            m_eventFilter = page->GetSelection();
        }
        const bool all = page->GetFlag();
        Button(kEventFilter)->setVisible(all);
        Button(kEventFilterPart)->setVisible(!all);
        // The posted list stays with the tool bar, as the receivers expect it there.
        CWMManagerEx::GetInstance()->PostToAll(UM_EVENT_FILTER_CHANGED, reinterpret_cast<uintptr_t>(&m_eventFilter), 0);
        return;
    }
    if (SameSet(page->GetSelection(), m_groupFilter) && page->GetFlag() == m_groupFilterOn) {
        return;
    }
    m_groupFilter = page->GetSelection();
    m_groupFilterOn = page->GetFlag();
    Button(kGroupFilterOn)->setVisible(m_groupFilterOn);
    Button(kGroupFilter)->setVisible(!m_groupFilterOn);
    CWMManagerEx::GetInstance()->PostToAll(UM_MONITORING_GROUPS_CHANGED, reinterpret_cast<uintptr_t>(&m_groupFilter),
                                           m_groupFilterOn ? 1 : 0);
}

bool CEventMonitorToolBar::event(QEvent* e)
{
    if (CHubEvent* hub = CHubEvent::From(e)) {
        if (hub->Message() == UM_THUMBNAIL_STRIP_SHOWN && hub->LParam() == 0) {
            auto* strip = static_cast<CTButton*>(Button(kStrip));
            if (strip != nullptr && strip->IsButtonEnabled() && strip->GetCheck() != (hub->WParam() != 0)) {
                strip->SetCheck(hub->WParam() != 0);
                strip->update();
            }
        } else if (hub->Message() == UM_AUTO_LOGOFF) {
            if (m_shownPage != nullptr && m_popup->isVisible()) {
                m_shownPage->OnCancel();
            }
        } else if (hub->Message() == UM_TODAY_EVENTS_CHANGED) {
            m_recount = true;
        } else if (hub->Message() == UM_CONFIGURATION_RELOADED) {
            RebuildEventFilter();
        }
        return true;
    }
    return CToolBarBase::event(e);
}

// Today's counts ---------------------------------------------------------------------------------------------------------

void CEventMonitorToolBar::CountJob(void* context, void*)
{
    auto* self = static_cast<CEventMonitorToolBar*>(context);
    self->RunTodayEventsJob();
    if (self->m_pool.IsRunning()) {
        self->m_pool.AddJob(CountJob, self, nullptr, kCountTimerMs);
    }
}

void CEventMonitorToolBar::RunTodayEventsJob()
{
    const int64_t last = m_lastCount.load();
    const int64_t since = last < 0 ? -1 : UtcSeconds() - last;
    // Never counted (-1) counts as long ago.
    if ((m_recount && since > 4) || since < 0 || since > 60) {
        if (UpdateTodayEvents()) {
            m_recount = false;
        }
    }
}

bool CEventMonitorToolBar::UpdateTodayEvents()
{
    std::shared_ptr<IDataAdapter> adapter;
    {
        std::lock_guard guard(m_sourceLock);
        adapter = m_adapterSource ? m_adapterSource() : nullptr;
    }
    if (!adapter) {
        return false;
    }
    const SystemTime today = GetLocalSystemTime();
    char table[64];
    std::snprintf(table, sizeof table, "%s_%04d%02d%02d", "TBL_QelEventActionHistory", today.wYear, today.wMonth,
                  today.wDay);
    const std::string query =
        std::string("SELECT COUNT(*) AS TotalCount, SUM(CASE WHEN IsProcessed = 1 THEN 1 ELSE 0 END) AS ProcessedCount FROM ") +
        table;
    SqlColumnMap columns;
    SqlRows rows;
    const LogSite site = ZEM_LOG_SITE("CEventMonitorToolBar::UpdateTodayEvents");
    if (!adapter->ExecuteQuery(query, columns, rows) || rows.empty() || rows[0].size() < 2) {
        m_countLog.TellFailed(site, "Error raised when query '" + query + "'\r\n");
        return false;
    }
    const int total = std::atoi(rows[0][0].c_str());
    const int handled = std::atoi(rows[0][1].c_str());  // an empty day sums to NULL: 0
    if (total < 0 || handled < 0) {
        m_countLog.TellFailed(site, "While checking today's event values, the invalid value was found.\r\n");
        return false;
    }
    m_countLog.TellSucceeded(site, "Today's events are counted again.\r\n");
    m_total = total;
    m_handled = handled;
    m_lastCount = UtcSeconds();
    m_counted = true;
    return true;
}

std::string CEventMonitorToolBar::GetCountsText() const
{
    const std::string total = m_counted ? std::to_string(m_total.load()) : "--";
    const std::string handled = m_counted ? std::to_string(m_handled.load()) : "--";
    return LangText(523) + " : " + LangText(524) + " " + total + " / " + LangText(525) + " " + handled;
}

void CEventMonitorToolBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_countTimer) {
        if (GetCountsText() != m_laidOutCounts) {
            LayoutRight();  // the counts' room follows their text
        }
        update();
        return;
    }
    CToolBarBase::timerEvent(event);
}

// Gauges -------------------------------------------------------------------------------------------------------------------

void CEventMonitorToolBar::OnUsage(const UsageSample& sample, void* user)
{
    auto* self = static_cast<CEventMonitorToolBar*>(user);
    self->SetUsage(sample);
}

void CEventMonitorToolBar::SetUsage(const UsageSample& sample)
{
    {
        std::lock_guard guard(m_usageLock);
        m_usage = sample;
    }
    m_wayBack.Post([this] { update(m_gaugeRect); });
}

void CEventMonitorToolBar::DrawGauges(QPainter& painter)
{
    if (m_gaugeRect.width() < kLeastGaugesWidth) {
        return;
    }
    UsageSample usage;
    {
        std::lock_guard guard(m_usageLock);
        usage = m_usage;
    }
    const int partWidth = (m_gaugeRect.width() - 32) / 3;
    const ui_util::CBitmapDC frame(kGaugeFrame);
    const ui_util::CBitmapDC bar(kGaugeBar);
    const ui_util::CBitmapDC warning(kGaugeWarning);
    const ui_util::CBitmapDC leftCap(kGaugeLeftCap);
    const ui_util::CBitmapDC rightCap(kGaugeRightCap);
    const double mbps = std::min(usage.networkKbps / 1000.0, 1000.0);
    struct Gauge {
        const char* label;
        double fraction;
        double threshold;
        std::string value;
    };
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1fGB", usage.usedMemoryGB);
    const Gauge gauges[] = {
        {"CPU", usage.cpuPercent / 100.0, 0.7, std::to_string(usage.cpuPercent) + "%"},
        {"Memory", usage.totalMemoryGB > 0 ? usage.usedMemoryGB / usage.totalMemoryGB : 0.0, 0.8, memory},
        // The network bar warns at 80 % of 1 Gbit/s (a threshold above 1 could never be reached).
        {"Network", mbps / 1000.0, 0.8, std::to_string(usage.networkKbps / 1000) + "Mbps"},
    };
    QFont font(QString::fromStdString(CGlobalLocalInfo::GetInstance().Values()->FontFaceName));
    font.setFamilies({font.family(), "DejaVu Sans"});
    font.setPixelSize(11);
    painter.setFont(font);
    for (int i = 0; i < 3; ++i) {
        const QRect part(m_gaugeRect.left() + i * (partWidth + 16), m_gaugeRect.top(), partWidth, m_gaugeRect.height());
        frame.Stretch(painter, part);
        leftCap.Draw(painter, part.left(), part.top());
        rightCap.Draw(painter, part.right() + 1 - rightCap.Width(), part.top());
        const int length = static_cast<int>(part.width() * std::clamp(gauges[i].fraction, 0.0, 1.0));
        const QRect filled(part.left() + leftCap.Width(), part.top(),
                           std::min(length, part.width() - leftCap.Width() - rightCap.Width()), part.height());
        if (filled.width() > 0) {
            (gauges[i].fraction > gauges[i].threshold ? warning : bar).Stretch(painter, filled);
        }
        // Light, not black: the bar's pieces are dark, and black text on them could not be read.
        painter.setPen(QColor(0xE0, 0xE0, 0xE0));
        const QRect text = part.adjusted(6, 0, -6, 0);
        const QString value = QString::fromStdString(gauges[i].value);
        // A gauge too narrow for both (a narrow window) shows its value alone.
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(gauges[i].label) + 6 + metrics.horizontalAdvance(value) <= text.width()) {
            painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, gauges[i].label);
        }
        painter.drawText(text, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, value);
    }
}

// Layout and paint ---------------------------------------------------------------------------------------------------------

void CEventMonitorToolBar::LayoutRight()
{
    const int right = width();
    const int height = this->height();
    int freeX = right - 5;
    if (!m_logo.isNull()) {
        m_logoRect = QRect(right - 15 - m_logo.width(), (height - m_logo.height()) / 2, m_logo.width(), m_logo.height());
        freeX = m_logoRect.left();
    } else {
        m_logoRect = QRect();
    }
    CIButton* about = Button(kAbout);
    CIButton* settings = Button(kSettings);
    if (about == nullptr || settings == nullptr) {
        return;
    }
    const QSize aboutSize = about->GetImageSize();
    about->setGeometry(freeX - 20 - aboutSize.width(), (height - aboutSize.height()) / 2, aboutSize.width(),
                       aboutSize.height());
    const QSize settingsSize = settings->GetImageSize();
    settings->setGeometry(about->x() - 10 - settingsSize.width(), (height - settingsSize.height()) / 2,
                          settingsSize.width(), settingsSize.height());
    // From 360 to 20 pixels left of the settings button; the gauges give way to today's counts (read in full) and
    // to the buttons: in a narrower window they are narrower, and below three small parts they are not drawn.
    const int gaugeRight = settings->x() - 20;
    CIButton* pause = Button(kPause);
    const int countsLeft = pause != nullptr ? pause->geometry().right() + 1 + 10 : 620;
    m_laidOutCounts = GetCountsText();
    const int countsRight =
        countsLeft + QFontMetrics(CountsFont()).horizontalAdvance(QString::fromStdString(m_laidOutCounts)) + 10;
    const int gaugeLeft = std::max(settings->x() - 360, countsRight);
    m_gaugeRect = QRect(gaugeLeft, (height - 24) / 2, std::max(0, gaugeRight - gaugeLeft), 24);
}

QFont CEventMonitorToolBar::CountsFont()
{
    QFont big(QString::fromStdString(CGlobalLocalInfo::GetInstance().Values()->FontFaceName));
    big.setFamilies({big.family(), "DejaVu Sans"});
    big.setPixelSize(16);
    big.setWeight(QFont::Bold);
    return big;
}

void CEventMonitorToolBar::OnLayoutBar(int, int)
{
    LayoutRight();
    LayoutRight();
}

void CEventMonitorToolBar::OnDrawBar(QPainter& painter)
{
    for (int x : kSeparatorX) {
        m_separator.Draw(painter, x, kSeparatorTop);
    }
    if (!m_logo.isNull()) {
        painter.drawPixmap(m_logoRect, m_logo);
    }
    // Today's counts between the pause button and the gauges.
    CIButton* pause = Button(kPause);
    const int left = pause != nullptr ? pause->geometry().right() + 1 + 10 : 620;
    const int right = m_gaugeRect.width() >= kLeastGaugesWidth ? m_gaugeRect.left() - 10 : Button(kSettings)->x() - 10;
    const QRect counts(left, 10, std::max(0, right - left), height() - 20);
    painter.setFont(CountsFont());
    // Light, not black, on the dark bar (as the gauges' texts).
    painter.setPen(QColor(0xDE, 0xDE, 0xDE));
    painter.drawText(counts, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(QString::fromStdString(GetCountsText()), Qt::ElideRight,
                                                      counts.width()));
    DrawGauges(painter);
}
