#include "settings/DlgSetting.h"

#include "app/ClientSkin.h"
#include "core/Log.h"
#include "panels/SelectionPanels.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"

#include <QKeyEvent>
#include <QPainter>

namespace dlgsetting {

constexpr const char* kItemSelected = "ITEM_SELECTED";

struct MenuEntry {
    int group;  // 0: a group item
    int text;
    int page;
};

// Three groups (system, function, screen); a group opens the first page of its group.
constexpr MenuEntry kMenu[] = {
    {0, 189, 0},   {189, 190, 0}, {189, 191, 1}, {0, 192, 2},   {192, 222, 2},
    {192, 196, 3}, {0, 194, 5},   {194, 195, 5}, {194, 193, 4}, {194, 196, 6},
};

}  // namespace dlgsetting

// Menu ---------------------------------------------------------------------------------------------------------------

CSettingLeftBase::CSettingLeftBase() = default;

CSettingLeftBase::~CSettingLeftBase() = default;

bool CSettingLeftBase::Create(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", controlId);
    m_tree.setParent(this);
    m_tree.setProperty("controlId", kTreeId);
    m_tree.setFont(GetClientFont(ClientFont::Control).GetFont());
    connect(&m_tree, &CTreeCtrlBase::caretChanged, this,
            [this](TreeItem, TreeItem current) { OnSelectionChanged(current); });
    m_tree.show();
    show();
    return true;
}

void CSettingLeftBase::AddMenuItem(const std::string& group, const std::string& item, int pageIndex)
{
    TreeItem parent = kRootItem;
    if (!group.empty()) {
        const TreeItem found = m_tree.FindRootItem(group);
        parent = found != kNoItem ? found : kRootItem;
    }
    const TreeItem inserted = m_tree.InsertItemWithData(item, parent, static_cast<uintptr_t>(pageIndex));
    if (parent != kRootItem) {
        m_tree.Expand(parent, TVE_EXPAND);
    }
    if (m_currentPage < 0) {
        m_tree.SelectItem(inserted);
    }
}

int CSettingLeftBase::SetSelectedItem(const std::string& text)
{
    const TreeItem item = m_tree.FindRootItem(text);
    if (item == kNoItem) {
        WriteLog(ZEM_LOG_SITE("CSettingLeftBase::SetSelectedItem"), "Failed to find a item : %s\n", text.c_str());
        return -1;
    }
    m_currentPage = static_cast<int>(m_tree.GetItemData(item));
    return 0;
}

void CSettingLeftBase::SelectPage(int pageIndex)
{
    for (TreeItem item = m_tree.GetRootItem(); item != kNoItem; item = m_tree.GetNextVisibleItem(item)) {
        if (static_cast<int>(m_tree.GetItemData(item)) == pageIndex) {
            m_quiet = true;
            m_tree.SelectItem(item);
            m_quiet = false;
            m_currentPage = pageIndex;
            return;
        }
    }
}

void CSettingLeftBase::OnSelectionChanged(TreeItem item)
{
    if (item == kNoItem || m_quiet) {
        return;
    }
    const int page = static_cast<int>(m_tree.GetItemData(item));
    if (page == m_currentPage) {
        return;
    }
    const std::string text = m_tree.GetItemText(item);
    m_currentPage = page;
    Publish(dlgsetting::kItemSelected, static_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(&text));
}

void CSettingLeftBase::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PatFillRect(painter, kBackground, rect());
    PatFillRect(painter, 0xFFFFFF, rect().adjusted(4, 4, -4, -4));
    DrawHook(painter);
}

void CSettingLeftBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tree.setGeometry(15, 15, std::max(0, width() - 30), std::max(0, height() - 30));
}

// Page host ----------------------------------------------------------------------------------------------------------

CSettingRight::CSettingRight() = default;

CSettingRight::~CSettingRight() = default;

bool CSettingRight::Create(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", controlId);
    show();
    for (int index = 0; index < kPageCount; ++index) {
        CSettingPageBase* page = GetPage(index);
        page->Create(this, 22301 + index);
        page->hide();
    }
    m_current = GetPage(0);
    return true;
}

CSettingPageBase* CSettingRight::GetPage(int index)
{
    switch (index) {
    case 1: return &m_network;
    case 2: return &m_event;
    case 3: return &m_functionEtc;
    case 4: return &m_analytics;
    case 5: return &m_osd;
    case 6: return &m_screenEtc;
    default: return &m_account;
    }
}

bool CSettingRight::SetPage(int index)
{
    if (index > 6) {
        return false;
    }
    if (m_current != nullptr && m_current->IsModifiedWhenEntered()) {
        const int answer = SettingDialogs::Get().messageBox ? SettingDialogs::Get().messageBox(this, LangText(188), 4)
                                                            : 0;
        if (answer != 6 /* Yes */) {
            return false;
        }
    }
    if (m_current != nullptr) {
        m_current->Leave();
        m_current->hide();
    }
    m_current = GetPage(index);
    m_current->setGeometry(rect());
    m_current->Enter();
    m_current->show();
    return true;
}

void CSettingRight::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PatFillRect(painter, 0x424242, rect());
}

void CSettingRight::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int index = 0; index < kPageCount; ++index) {
        GetPage(index)->setGeometry(rect());
    }
}

// Dialog -------------------------------------------------------------------------------------------------------------

CDlgSettingBase::CDlgSettingBase(QWidget* parent) : CDlgBaseForZem(parent), m_panel(std::make_unique<COkClosePanel>())
{
    SetMinTrackSize(QSize(1024, 600));
    resize(1024, 600);
}

CDlgSettingBase::~CDlgSettingBase()
{
    m_left.UnsubscribeAll();
}

bool CDlgSettingBase::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    const int t = GetTitleBarRect().bottom() + 1;
    const int w = width();
    const int h = height();
    m_menuRect = QRect(QPoint(4, t + 4), QPoint(200 - 1, h - 4 - 1));
    m_pagesRect = QRect(QPoint(202, t + 4), QPoint(w - 4 - 1, h - 60 - 1));
    m_panelRect = QRect(QPoint(202, h - 60), QPoint(w - 4 - 1, h - 4 - 1));
    const std::string caption = LangText(181);
    setWindowTitle(QString::fromStdString(caption));
    TitleBar().SetTitle(caption);
    return InitPanels();
}

bool CDlgSettingBase::InitPanels()
{
    if (!m_panel->Create(this, kPanelId)) {
        WriteLog(ZEM_LOG_SITE("CDlgSettingBase::InitPanels"), "Create ok/close panel failed\n");
        return false;
    }
    m_panel->SetOkCaption(TextId{187});
    m_panel->setGeometry(m_panelRect);
    if (!m_right.Create(this, kPagesId)) {
        WriteLog(ZEM_LOG_SITE("CDlgSettingBase::InitPanels"), "Create setting right failed\n");
        return false;
    }
    m_right.setGeometry(m_pagesRect);
    if (!m_left.Create(this, kMenuId)) {
        WriteLog(ZEM_LOG_SITE("CDlgSettingBase::InitPanels"), "Create setting left failed\n");
        return false;
    }
    m_left.setGeometry(m_menuRect);
    m_left.Subscribe(&CDlgSettingBase::MenuChanged, this, 0);
    for (const auto& entry : dlgsetting::kMenu) {
        m_left.AddMenuItem(entry.group == 0 ? std::string() : LangText(entry.group), LangText(entry.text), entry.page);
    }
    return true;
}

void CDlgSettingBase::MenuChanged(const PublishedMessage& message)
{
    if (message.topic != dlgsetting::kItemSelected) {
        return;
    }
    auto* dialog = static_cast<CDlgSettingBase*>(message.context);
    const int page = static_cast<int>(message.first);
    const std::string& text = *reinterpret_cast<const std::string*>(message.second);
    WriteLog(ZEM_LOG_SITE("CDlgSettingBase::MenuChanged"), "id : %d, name : %s\n", page, text.c_str());
    if (!dialog->m_right.SetPage(page)) {
        // The page that is still shown keeps the menu: apply and the highlight name it again, never the
        // page the operator did not enter.
        CSettingPageBase* shown = dialog->m_right.CurrentPage();
        for (int index = 0; index < CSettingRight::kPageCount; ++index) {
            if (dialog->m_right.GetPage(index) == shown) {
                dialog->m_left.SelectPage(index);
                break;
            }
        }
    }
}

void CDlgSettingBase::OnApply()
{
    const int index = m_left.GetCurrentPage();
    CSettingPageBase* page = m_right.GetPage(index);
    // Only a page the operator entered is stored: one never entered holds its creation values.
    if (page->IsModifiedWhenEntered()) {
        page->Apply();
    }
    WriteLog(ZEM_LOG_SITE("CDlgSettingBase::OnApply"), "apply : %d\n", index);
}

void CDlgSettingBase::done(int result)
{
    if (m_ending) {
        CDlgBaseForZem::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        OnApply();
        return;
    }
    OnCancel();
}

void CDlgSettingBase::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) {
            OnCancel();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            OnApply();
            return;
        }
    }
    CDlgBaseForZem::keyPressEvent(event);
}

void CDlgSettingBase::OnOK()
{
    m_ending = true;
    CDlgBaseForZem::OnOK();
}

void CDlgSettingBase::OnCancel()
{
    m_ending = true;
    CDlgBaseForZem::OnCancel();
}

CDlgSetting::CDlgSetting(QWidget* parent) : CDlgSettingBase(parent) {}

bool CDlgSetting::OnInitDialog()
{
    CDlgSettingBase::OnInitDialog();
    LayoutChildren();
    return true;
}

void CDlgSetting::resizeEvent(QResizeEvent* event)
{
    CDlgSettingBase::resizeEvent(event);
    LayoutChildren();
}

void CDlgSetting::LayoutChildren()
{
    const QRect bar = GetTitleBarRect();
    if (TitleBar().parentWidget() == this) {
        TitleBar().setGeometry(bar);
    }
    const int t = bar.bottom() + 1;
    const int w = width();
    const int h = height();
    m_menuRect = QRect(QPoint(4, t + 4), QPoint(200 - 1, h - 4 - 1));
    m_pagesRect = QRect(QPoint(202, t + 4), QPoint(w - 4 - 1, h - 60 - 1));
    m_panelRect = QRect(QPoint(202, h - 60), QPoint(w - 4 - 1, h - 4 - 1));
    if (m_panel->parentWidget() == this) {
        m_panel->setGeometry(m_panelRect);
    }
    if (m_right.parentWidget() == this) {
        m_right.setGeometry(m_pagesRect);
    }
    if (m_left.parentWidget() == this) {
        m_left.setGeometry(m_menuRect);
    }
}
