#include "app/DetailMonitor.h"

#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "core/Log.h"
#include "core/ZemError.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>

namespace {

std::mutex g_factoryLock;
CDetailMonitorBase::AreaFactory& Factory()
{
    static CDetailMonitorBase::AreaFactory factory;
    return factory;
}

QColor ColourOf(uint32_t colorRef)
{
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

}  // namespace

// Work-area base ---------------------------------------------------------------------------------------------------

CDetailMonitorClientAreaBase::CDetailMonitorClientAreaBase()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CDetailMonitorClientAreaBase::~CDetailMonitorClientAreaBase()
{
    CWMManagerEx::GetInstance()->Unregister(this);
}

bool CDetailMonitorClientAreaBase::Create(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        CZemError::GetInstance().SetLastErrorText("CDetailMonitorClientAreaBase::Create", 35);
        return false;
    }
    m_controlId = controlId;
    setParent(parent);
    setProperty("controlId", controlId);
    show();
    CWMManager* hub = CWMManagerEx::GetInstance();
    hub->Register(this, UM_RELOAD_CONFIGURATION);
    hub->Register(this, UM_CONFIGURATION_RELOADED);
    if (!CreateContents()) {
        return false;
    }
    LayoutChildren();
    return true;
}

void CDetailMonitorClientAreaBase::OnAnalyticsRecord(const std::shared_ptr<CVAR>&) {}

void CDetailMonitorClientAreaBase::DrawContents(QPainter&) {}

bool CDetailMonitorClientAreaBase::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == UM_RELOAD_CONFIGURATION) {
            OnReloadConfiguration();
        } else if (hub->Message() == UM_CONFIGURATION_RELOADED) {
            OnConfigurationReloaded();
        }
        hub->SetResult(0);
        return true;
    }
    return QWidget::event(event);
}

void CDetailMonitorClientAreaBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), ColourOf(m_background));
    DrawContents(painter);
}

void CDetailMonitorClientAreaBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
    update();
}

// Tool bar -----------------------------------------------------------------------------------------------------------

namespace {

struct ToolButtonDef {
    int id;
    int text;
    int bitmap;
    int errorCode;
    const char* error;
};

constexpr ToolButtonDef kToolButtons[] = {
    {CDetailMonitorToolBar::kInputButton, 234, 299, 45, "Create m_corrective_measure_input btn failed"},
    {CDetailMonitorToolBar::kSearchButton, 235, 300, 54, "Create m_corrective_measure_search btn failed"},
    {CDetailMonitorToolBar::kIntelligentSearchButton, 236, 301, 63, "Create m_intelligent_search btn failed"},
};

}  // namespace

CDetailMonitorToolBar::CDetailMonitorToolBar()
{
    InitClientSkin();
}

CDetailMonitorToolBar::~CDetailMonitorToolBar()
{
    CWMManagerEx::GetInstance()->Unregister(this);
    for (auto& button : m_buttons) {
        button.reset();  // they leave the group before the bar goes
    }
}

bool CDetailMonitorToolBar::Create(QWidget* parent, int controlId)
{
    if (!CToolBarBase::Create(parent, controlId, kLeftBitmap, kRightBitmap, kMiddleBitmap)) {
        return false;
    }
    m_groupId = CGButton::NewGroupId();
    const CFontSpec font = GetClientFont(ClientFont::Button);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ToolButtonDef& def = kToolButtons[i];
        auto button = std::make_unique<CGButton>();
        if (!button->CreateInGroup(this, def.id, m_groupId)) {
            CZemError::GetInstance().SetLastError("CDetailMonitorToolBar::Create", def.errorCode, def.error,
                                                  def.errorCode);
            return false;
        }
        button->SetBitmap(def.bitmap, 5);
        button->SetCaptionWithFont(font, LangText(def.text), QRect(), 36, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x787878);
        button->SetDrawFocus(false);
        connect(button.get(), &CIButton::command, this, &CDetailMonitorToolBar::OnButton);
        m_buttons[i] = std::move(button);
    }
    m_buttons[0]->Select();
    CWMManagerEx::GetInstance()->Register(this, UM_EVENT_CHOSEN);
    LayoutButtons();
    return true;
}

void CDetailMonitorToolBar::LayoutButtons()
{
    int x = -1;
    for (const auto& button : m_buttons) {
        if (!button) {
            continue;
        }
        const QSize size = button->GetImageSize();
        button->setGeometry(x, 2, size.width(), size.height());
        button->SetTextRect(QRect(kCaptionIndent, 0, std::max(0, size.width() - kCaptionIndent), size.height()));
        x += size.width();
    }
}

CIButton* CDetailMonitorToolBar::Button(int id) const
{
    for (const auto& button : m_buttons) {
        if (button && button->GetControlId() == id) {
            return button.get();
        }
    }
    return nullptr;
}

int CDetailMonitorToolBar::GetSelectedButton() const
{
    for (const auto& button : m_buttons) {
        if (button && button->GetCheck()) {
            return button->GetControlId();
        }
    }
    return 0;
}

void CDetailMonitorToolBar::SelectButton(int id)
{
    if (auto* button = dynamic_cast<CGButton*>(Button(id))) {
        button->Select();
    }
}

void CDetailMonitorToolBar::OnButton(int id, int code)
{
    if (code != 1) {
        return;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (kToolButtons[i].id == id) {
            emit areaChosen(static_cast<int>(i));
        }
    }
}

bool CDetailMonitorToolBar::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == UM_EVENT_CHOSEN) {
            // The record and the accepted flag are the input area's; the bar only brings the monitor up.
            SelectButton(kInputButton);
            emit eventChosen();
        }
        hub->SetResult(0);
        return true;
    }
    return CToolBarBase::event(event);
}

void CDetailMonitorToolBar::OnLayoutBar(int, int)
{
    LayoutButtons();
}

void CDetailMonitorToolBar::OnDrawBar(QPainter&)
{
    // The buttons cover the bar; the background is all it paints.
}

// Detail monitor -------------------------------------------------------------------------------------------------------

void CDetailMonitorBase::SetAreaFactory(AreaFactory factory)
{
    std::lock_guard guard(g_factoryLock);
    Factory() = std::move(factory);
}

CDetailMonitorBase::AreaFactory CDetailMonitorBase::GetAreaFactory()
{
    std::lock_guard guard(g_factoryLock);
    return Factory();
}

CDetailMonitorBase::CDetailMonitorBase() : CBaseMonitor(kDetailMonitor)
{
    connect(&m_toolBar, &CDetailMonitorToolBar::areaChosen, this, &CDetailMonitorBase::SelectArea);
    connect(&m_toolBar, &CDetailMonitorToolBar::eventChosen, this, &CDetailMonitorBase::OnEventChosen);
}

CDetailMonitorBase::~CDetailMonitorBase()
{
    const QRect normal = GetNormalPosition();
    WriteLog(ZEM_LOG_SITE("CDetailMonitorBase::OnDestroy"), "[%s] m_position = (%d, %d, %d, %d)\n",
             "CDetailMonitorBase::OnDestroy", normal.left(), normal.top(), normal.width(), normal.height());
    CWMManagerEx::GetInstance()->Unregister(this);
    DeleteAreas();
    m_toolBar.setParent(nullptr);
}

bool CDetailMonitorBase::OnInitDialog()
{
    static constexpr struct {
        int id;
        const char* allocError;
        int allocCode;
        const char* createError;
        int createCode;
    } kAreas[kAreaCount] = {
        {kInputAreaId, "alloc CInputCorrectiveMeasureArea failed", 74, "INPUT_CORRECTIVE_MEASURE create failed", 79},
        {kSearchAreaId, "alloc CSearchCorrectiveMeasureArea failed", 88, "SEARCH_CORRECTIVE_MEASURE create failed", 93},
        {kIntelligentSearchAreaId, "alloc CIntelligentSearchArea failed", 101, "INTELLIGENT_SEARCH create failed",
         106},
    };
    if (!CBaseMonitor::OnInitDialog()) {
        FailInit("CBaseMonitor::OnInitDialog failed", 62);
        return false;
    }
    if (!m_toolBar.Create(this, kToolBarId)) {
        FailInit("toolbar create failed", 67);
        return false;
    }
    AreaFactory factory;
    {
        std::lock_guard guard(g_factoryLock);
        factory = Factory();
    }
    for (int i = 0; i < kAreaCount; ++i) {
        std::unique_ptr<CDetailMonitorClientAreaBase> area = factory ? factory(i) : std::make_unique<CEmptyWorkArea>();
        if (!area) {
            FailInit(kAreas[i].allocError, kAreas[i].allocCode);
            return false;
        }
        CDetailMonitorClientAreaBase* made = area.get();
        {
            std::lock_guard guard(m_areaLock);
            m_areas[i] = std::move(area);
        }
        if (!made->Create(this, kAreas[i].id)) {
            FailInit(kAreas[i].createError, kAreas[i].createCode);
            return false;
        }
        if (i == 0) {
            made->show();
            made->Activate();
        } else {
            made->hide();
            made->Deactivate();
        }
    }
    m_current = 0;
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const std::string caption = values->DetailMonitorDef.Caption;
    setWindowTitle(QString::fromStdString(caption));
    m_titleBar.SetTitle(caption);
    m_created = true;
    LayoutChildren();
    return true;
}

void CDetailMonitorBase::FailInit(const char* text, int code)
{
    CZemError::GetInstance().SetLastErrorIfNone("CDetailMonitorBase::OnInitDialog", code, text);
    DeleteAreas();
    ShowCreateFailure(FormatLanguageText(LangText(kCreateFailedText), {CZemError::GetInstance().GetLastError()}));
    EndProgram();
}

void CDetailMonitorBase::EndProgram()
{
    QCoreApplication::exit(0);
}

void CDetailMonitorBase::ShowCreateFailure(const std::string& text)
{
    QMessageBox::critical(nullptr, windowTitle(), QString::fromStdString(text));
}

void CDetailMonitorBase::DeleteAreas()
{
    std::array<std::unique_ptr<CDetailMonitorClientAreaBase>, kAreaCount> areas;
    {
        // Waits for an analytics thread inside an area's OnAnalyticsRecord, which holds the lock.
        std::lock_guard guard(m_areaLock);
        areas.swap(m_areas);
    }
}

CDetailMonitorClientAreaBase* CDetailMonitorBase::Area(int index) const
{
    if (index < 0 || index >= kAreaCount) {
        return nullptr;
    }
    std::lock_guard guard(m_areaLock);
    return m_areas[index].get();
}

void CDetailMonitorBase::SelectArea(int index)
{
    if (index < 0 || index >= kAreaCount || index == m_current.load()) {
        return;
    }
    CDetailMonitorClientAreaBase* current = Area(m_current.load());
    CDetailMonitorClientAreaBase* next = Area(index);
    if (current != nullptr) {
        current->hide();
        current->Deactivate();
    }
    if (next != nullptr) {
        next->show();
        next->Activate();
    }
    m_current = index;
    m_toolBar.SelectButton(CDetailMonitorToolBar::kInputButton + index);
}

bool CDetailMonitorBase::OnAnalyticsRecord(const std::shared_ptr<CVAR>& record)
{
    std::lock_guard guard(m_areaLock);
    CDetailMonitorClientAreaBase* area = m_areas[static_cast<size_t>(m_current.load())].get();
    if (area == nullptr) {
        return false;
    }
    area->OnAnalyticsRecord(record);
    return true;
}

void CDetailMonitorBase::OnEventChosen()
{
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    m_toolBar.setFocus(Qt::OtherFocusReason);
    SelectArea(0);
}

void CDetailMonitorBase::LayoutChildren()
{
    const QRect areaRect = PlaceBars(m_toolBar, m_toolBar.GetHeight());
    for (int i = 0; i < kAreaCount; ++i) {
        if (CDetailMonitorClientAreaBase* area = Area(i)) {
            area->setGeometry(areaRect);
        }
    }
}

CDetailMonitor::CDetailMonitor() = default;

bool CDetailMonitor::OnInitDialog()
{
    setWindowIcon(ui_util::CBitmapDC(128).Pixmap(devicePixelRatioF()));
    CDetailMonitorBase::OnInitDialog();
    LayoutChildren();
    update();
    return true;
}
