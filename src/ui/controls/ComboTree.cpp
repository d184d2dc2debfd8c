#include "ui/controls/ComboTree.h"

#include "core/Log.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/SkinIds.h"
#include "ui/windows/Monitors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <utility>

namespace {

constexpr int kEdgeInset = 2;  // the field's text starts this far in

// A path's first component and the rest (empty without a delimiter).
std::pair<std::string, std::string> SplitPath(const std::string& path, char delimiter)
{
    const size_t at = path.find(delimiter);
    if (at == std::string::npos) {
        return {path, std::string()};
    }
    return {path.substr(0, at), path.substr(at + 1)};
}

}  // namespace

ComboTreeEdit::ComboTreeEdit(ComboTree* combo) : QWidget(combo), m_combo(combo)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ComboTreeEdit::SetText(const std::string& text)
{
    m_text = QString::fromStdString(text);
    update();
}

bool ComboTreeEdit::IsHighlighted() const
{
    return hasFocus() || m_combo->hasFocus() || (m_combo->GetButton() != nullptr && m_combo->GetButton()->hasFocus());
}

void ComboTreeEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool highlighted = IsHighlighted();
    painter.fillRect(rect(), palette().color(highlighted ? QPalette::Highlight : QPalette::Base));
    painter.setPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(font());
    painter.drawText(rect().adjusted(kEdgeInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_text);
    if (highlighted) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        focus.backgroundColor = palette().color(QPalette::Highlight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ComboTreeEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_combo->Accept();
    }
    event->accept();
}

void ComboTreeEdit::keyPressEvent(QKeyEvent* event)
{
    // Typing changes nothing; the control sees the keys (Alt+Down, F4).
    event->ignore();
}

void ComboTreeEdit::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ComboTreeEdit::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

ComboTreeButton::ComboTreeButton(ComboTree* combo) : QAbstractButton(combo)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ComboTreeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.rect = rect();
    if (isDown()) {
        panel.state |= QStyle::State_Sunken;
    } else {
        panel.state |= QStyle::State_Raised;
    }
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = rect().adjusted(3, 3, -3, -3).translated(isDown() ? QPoint(1, 1) : QPoint());
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void ComboTreeButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->ignore();
}

void ComboTreeHook::Attach(ComboTree* combo, QWidget* parent)
{
    m_combo = combo;
    m_parent = parent;
}

bool ComboTreeHook::WindowProc(QEvent* event)
{
    const bool consumed = CSubclassWnd::WindowProc(event);
    bool closes = false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::MouseButtonPress:
        closes = true;
        break;
    case QEvent::KeyPress:
        closes = static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier;
        break;
    default:
        break;
    }
    if (closes && m_combo != nullptr && m_combo->GetDroppedState()) {
        m_combo->OnLostFocus();
    }
    return consumed;
}

bool ComboTreeTip::WindowProc(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress) {
        CPopupText::Shared().Hide();
    }
    return CSubclassWnd::WindowProc(event);
}

void ComboTreeTip::OnMouseMove(const QPoint& point)
{
    QRect label;
    std::string text;
    const TreeItem item = HitTestItem(point, label, text);
    CPopupText& popup = CPopupText::Shared();
    if (item == kNoItem || item != m_last || popup.IsCancelled()) {
        popup.Hide();
        if (item != kNoItem && !IsTextVisible(label)) {
            const QRect screen(m_tree->viewport()->mapToGlobal(label.topLeft()), label.size());
            popup.Create(screen.topLeft(), m_tree);
            popup.SetText(text);
            popup.setGeometry(screen.left() - 3, screen.top(), screen.width() + 6, screen.height());
            popup.ShowDelayed();
        }
    }
    m_last = item;
}

bool ComboTreeTip::IsTextVisible(const QRect& label) const
{
    return label.right() < m_tree->viewport()->width();
}

TreeItem ComboTreeTip::HitTestItem(const QPoint& point, QRect& label, std::string& text) const
{
    uint32_t flags = 0;
    const TreeItem item = m_tree->HitTest(point, &flags);
    if (item == kNoItem || !(flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        return kNoItem;
    }
    label = m_tree->GetItemRect(item, true);
    text = m_tree->GetItemText(item);
    return item;
}

ComboTreeDropList::ComboTreeDropList(ComboTree* combo)
    : CTreeCtrlBase(combo), m_combo(combo), m_tip(this)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    m_tip.HookWindow(viewport());
}

TreeItem ComboTreeDropList::FindSibling(TreeItem first, const std::string& text) const
{
    for (TreeItem at = first; at != kNoItem; at = GetNextSiblingItem(at)) {
        if (GetItemText(at) == text) {
            return at;
        }
    }
    return kNoItem;
}

TreeItem ComboTreeDropList::FindItemByPath(const std::string& path) const
{
    if (path.empty()) {
        return kNoItem;
    }
    TreeItem level = GetRootItem();
    std::string rest = path;
    while (true) {
        auto [first, remaining] = SplitPath(rest, m_delimiter);
        const TreeItem found = FindSibling(level, first);
        if (found == kNoItem || remaining.empty()) {
            return found;
        }
        level = GetChildItem(found);
        rest = std::move(remaining);
    }
}

TreeItem ComboTreeDropList::AddItem(const std::string& path)
{
    if (path.empty() || FindItemByPath(path) != kNoItem) {
        return kNoItem;
    }
    TreeItem parent = kRootItem;
    TreeItem level = GetRootItem();
    std::string rest = path;
    while (!rest.empty()) {
        auto [first, remaining] = SplitPath(rest, m_delimiter);
        const TreeItem found = FindSibling(level, first);
        if (found == kNoItem) {
            break;
        }
        parent = found;
        level = GetChildItem(found);
        rest = std::move(remaining);
    }
    TreeItem last = kNoItem;
    while (!rest.empty()) {
        auto [first, remaining] = SplitPath(rest, m_delimiter);
        last = InsertItem(first, parent, kInsertLast);
        if (m_combo->GetCheckBoxes()) {
            SetItemState(last, StateImageBits(kUnchecked), TVIS_STATEIMAGEMASK);
        }
        parent = last;
        rest = std::move(remaining);
    }
    return last;
}

std::string ComboTreeDropList::GetItemPath(TreeItem item) const
{
    if (!IsItem(item)) {
        return {};
    }
    std::string path = GetItemText(item);
    for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
        path = GetItemText(at) + m_delimiter + path;
    }
    return path;
}

TreeItem ComboTreeDropList::SelectItemByPath(const std::string& path)
{
    const TreeItem item = FindItemByPath(path);
    if (item != kNoItem) {
        SelectItem(item);
    }
    return item;
}

int ComboTreeDropList::GetCheckState(TreeItem item) const
{
    return static_cast<int>(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12);
}

void ComboTreeDropList::ToggleCheck(TreeItem item)
{
    const int state = GetCheckState(item);
    const int toggled = state == kUnchecked ? kChecked : state == kChecked || state == kPartlyChecked ? kUnchecked : state;
    SetItemState(item, StateImageBits(static_cast<uint32_t>(toggled)), TVIS_STATEIMAGEMASK);
    if ((toggled == kUnchecked || toggled == kChecked) && ItemHasChildren(item)) {
        SetCheckRecursive(item, toggled);
    }
    if (toggled >= kUnchecked && toggled <= kPartlyChecked && GetParentItem(item) != kNoItem) {
        UpdateParentChecks(GetParentItem(item));
    }
    m_combo->Notify(ComboTree::kCheckToggled);
}

void ComboTreeDropList::SetCheckRecursive(TreeItem item, int state)
{
    for (TreeItem child = GetChildItem(item); child != kNoItem; child = GetNextSiblingItem(child)) {
        SetItemState(child, StateImageBits(static_cast<uint32_t>(state)), TVIS_STATEIMAGEMASK);
        SetCheckRecursive(child, state);
    }
}

void ComboTreeDropList::UpdateParentChecks(TreeItem item)
{
    for (TreeItem at = item; at != kNoItem; at = GetParentItem(at)) {
        bool all = true;
        bool some = false;
        for (TreeItem child = GetChildItem(at); child != kNoItem; child = GetNextSiblingItem(child)) {
            const int state = GetCheckState(child);
            all = all && state == kChecked;
            some = some || state == kChecked || state == kPartlyChecked;
        }
        const int state = all ? kChecked : some ? kPartlyChecked : kUnchecked;
        SetItemState(at, StateImageBits(static_cast<uint32_t>(state)), TVIS_STATEIMAGEMASK);
    }
}

void ComboTreeDropList::OnLButtonDown(Qt::KeyboardModifiers, const QPoint& point)
{
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    if (item != kNoItem && (flags & TVHT_ONITEMSTATEICON) && m_combo->GetCheckBoxes()) {
        ToggleCheck(item);
        return;
    }
    if (item != kNoItem && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) && item != GetSelectedItem()) {
        m_combo->Notify(ComboTree::CBN_SELCHANGE);
    }
    DefaultLButtonDown(point);
}

void ComboTreeDropList::OnLButtonDblClk(Qt::KeyboardModifiers, const QPoint&)
{
    m_combo->Notify(ComboTree::CBN_DBLCLK);
    m_combo->Accept();
}

void ComboTreeDropList::OnKeyDown(QKeyEvent* event)
{
    const TreeItem before = GetSelectedItem();
    DefaultKeyDown(event);
    if (event->key() == Qt::Key_Space && m_combo->GetCheckBoxes()) {
        if (GetSelectedItem() != kNoItem) {
            ToggleCheck(GetSelectedItem());
        }
        event->accept();
    } else if (GetSelectedItem() != before) {
        m_combo->Notify(ComboTree::CBN_SELCHANGE);
    }
}

bool ComboTreeDropList::event(QEvent* event)
{
    // A popup gets the presses outside it too: they close it, as losing the focus does.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        m_combo->GetDroppedState()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mouse->position().toPoint())) {
            const QPoint global = mouse->globalPosition().toPoint();
            QWidget* button = m_combo->GetButton();
            QWidget* edit = m_combo->GetEdit();
            const bool onControl = button->rect().contains(button->mapFromGlobal(global)) ||
                                   edit->rect().contains(edit->mapFromGlobal(global));
            if (onControl && mouse->button() == Qt::LeftButton) {
                // The button and the field accept; the press is not handed on to open it again.
                setAttribute(Qt::WA_NoMouseReplay, true);
                m_combo->Accept();
                setAttribute(Qt::WA_NoMouseReplay, false);
            } else {
                m_combo->OnLostFocus();
                // The press reaches the control of the window under it, as it would without the open tree (the
                // pop-up took it); its release follows there.
                QWidget* under = QApplication::widgetAt(global);
                if (under != nullptr && under->window() != window() && under->isEnabled()) {
                    QMouseEvent press(event->type(), under->mapFromGlobal(global), global, mouse->button(),
                                      mouse->buttons(), mouse->modifiers());
                    QCoreApplication::sendEvent(under, &press);
                }
            }
            return true;
        }
    }
    return CTreeCtrlBase::event(event);
}

void ComboTreeDropList::keyPressEvent(QKeyEvent* event)
{
    if (m_combo->GetDroppedState()) {
        const bool alt = event->modifiers() & Qt::AltModifier;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_combo->Accept();
            return;
        case Qt::Key_F4:
            if (!alt) {
                m_combo->Accept();
            }
            return;  // Alt+F4 is swallowed
        case Qt::Key_Escape:
            m_combo->Cancel();
            return;
        case Qt::Key_Up:
            if (alt) {
                m_combo->Accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    CTreeCtrlBase::keyPressEvent(event);
}

void ComboTreeDropList::focusOutEvent(QFocusEvent* event)
{
    CTreeCtrlBase::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && m_combo->GetDroppedState()) {
        m_combo->OnLostFocus();
    }
}

void ComboTreeDropList::hideEvent(QHideEvent* event)
{
    CTreeCtrlBase::hideEvent(event);
    CPopupText::Shared().Hide();
    if (m_combo->GetDroppedState()) {
        // Closed by the window system (an outside click it handled itself).
        m_combo->OnLostFocus();
    }
}

ComboTree::ComboTree()
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_dropped) {
            OnLostFocus();
        }
    });
}

ComboTree::~ComboTree()
{
    m_hook.HookWindow(nullptr);
}

void ComboTree::SetDelimiter(char delimiter)
{
    m_delimiter = delimiter;
    if (m_tree) {
        m_tree->SetDelimiter(delimiter);
    }
}

bool ComboTree::Create(const QRect& rect, QWidget* parent, int droppedWidth)
{
    m_droppedWidth = droppedWidth;
    m_droppedHeight = kDroppedHeight;
    setParent(parent);
    setGeometry(rect);
    m_tree = std::make_unique<ComboTreeDropList>(this);
    m_tree->SetDelimiter(m_delimiter);
    m_tree->resize(m_droppedWidth, m_droppedHeight);
    if (m_checkBoxes) {
        const ui_util::CBitmapDC checks(skin::kComboTreeChecks);
        if (checks.IsEmpty()) {
            WriteLogLevel(ZEM_LOG_SITE("ComboTree::Create"), 1, "ERROR - the tree's check box images do not load.\r\n");
            ShowMessageBox("", "Can't create tree check image list! Make sure bitmap with \"COMBOTREECHECKS\" (note "
                               "quotes) was added as resource");
            m_tree.reset();
            return false;
        }
        m_tree->SetStateImageStrip(checks, 13);
    }
    m_hook.Attach(this, parent);
    m_button = new ComboTreeButton(this);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_dropped) {
            Accept();
        } else {
            ShowDropDown();
        }
    });
    m_edit = new ComboTreeEdit(this);
    if (parent != nullptr) {
        m_edit->setFont(parent->font());
    }
    setTabOrder(m_edit, m_button);
    LayoutParts();
    show();
    update();
    return true;
}

void ComboTree::LayoutParts()
{
    if (m_edit == nullptr || m_button == nullptr) {
        return;
    }
    const QRect client = contentsRect();
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_button->setGeometry(client.right() + 1 - arrow, client.top(), arrow, client.height());
    m_edit->setGeometry(client.left(), client.top(), client.width() - arrow, client.height());
}

void ComboTree::MoveWindow(int x, int y, int width, int height)
{
    setGeometry(x, y, width, height);
    m_droppedWidth = std::max(width, m_minDroppedWidth);
    if (m_tree) {
        m_tree->resize(m_droppedWidth, m_droppedHeight);
        if (m_dropped) {
            m_tree->move(DropDownPosition());
        }
    }
    LayoutParts();
    update();
}

void ComboTree::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayoutParts();
}

void ComboTree::SetFont(const QFont& font)
{
    setFont(font);
    if (m_tree) {
        m_tree->setFont(font);
    }
    if (m_edit != nullptr) {
        m_edit->setFont(font);
    }
}

TreeItem ComboTree::AddString(const std::string& path)
{
    return path.empty() || !m_tree ? kNoItem : m_tree->AddItem(path);
}

TreeItem ComboTree::SelectString(const std::string& path)
{
    if (!m_tree) {
        return kNoItem;
    }
    const TreeItem item = m_tree->FindItemByPath(path);
    if (item != kNoItem) {
        m_tree->SelectItem(item);
    }
    SetText(item != kNoItem ? m_tree->GetItemText(item) : std::string());
    Notify(CBN_SELCHANGE);
    return item;
}

std::string ComboTree::GetCurrentPath() const
{
    return m_tree ? m_tree->GetItemPath(m_tree->GetSelectedItem()) : std::string();
}

void ComboTree::SetText(const std::string& text)
{
    if (m_edit != nullptr) {
        m_edit->SetText(text);
    }
    update();
}

std::string ComboTree::GetText() const
{
    return m_edit != nullptr ? m_edit->GetText() : std::string();
}

int ComboTree::SetItemData(TreeItem item, uintptr_t value)
{
    return m_tree && m_tree->SetItemData(item, value) ? 0 : -1;
}

uintptr_t ComboTree::GetItemData(TreeItem item) const
{
    return m_tree ? m_tree->GetItemData(item) : 0;
}

void ComboTree::ResetContent()
{
    if (m_tree) {
        m_tree->DeleteAllItems();
    }
}

void ComboTree::SetDroppedWidth(int width)
{
    m_droppedWidth = width;
    if (m_tree) {
        m_tree->resize(m_droppedWidth, m_droppedHeight);
        if (m_dropped) {
            m_tree->move(DropDownPosition());
        }
    }
}

QPoint ComboTree::DropDownPosition() const
{
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    const CMonitor monitor = CMonitor::FromWindow(this);
    const QRect screen = monitor.IsValid() ? monitor.GetScreenRect() : QRect(0, 0, 1920, 1080);
    QPoint at(window.left(), window.bottom() + 1);
    if (at.y() + m_droppedHeight > screen.bottom() + 1) {
        at.setY(window.top() - m_droppedHeight);
    }
    if (at.x() + m_droppedWidth > screen.right() + 1) {
        at.setX(window.right() + 1 - m_droppedWidth);
    }
    return at;
}

void ComboTree::ShowDropDown()
{
    if (!m_tree || m_dropped) {
        return;
    }
    m_edit->setFocus();
    m_tree->setGeometry(QRect(DropDownPosition(), QSize(m_droppedWidth, m_droppedHeight)));
    m_savedPath = m_tree->GetItemPath(m_tree->GetSelectedItem());
    m_dropped = true;
    m_tree->show();
    m_tree->raise();
    m_tree->activateWindow();
    m_tree->setFocus(Qt::PopupFocusReason);
    Notify(CBN_DROPDOWN);
    if (m_hook.CanHook()) {
        m_hook.HookWindow(m_hook.GetParentWindow());
    }
    RepaintParts();
}

void ComboTree::Close()
{
    m_dropped = false;
    if (m_tree) {
        m_tree->hide();
    }
    m_hook.HookWindow(nullptr);
    RepaintParts();
}

void ComboTree::Accept()
{
    if (m_tree && m_tree->GetSelectedItem() != kNoItem) {
        SetText(m_tree->GetItemPath(m_tree->GetSelectedItem()));
        Notify(CBN_SELENDOK);
    }
    Close();
}

void ComboTree::Cancel()
{
    if (m_tree) {
        const TreeItem saved = m_tree->FindItemByPath(m_savedPath);
        if (saved != kNoItem) {
            m_tree->SelectItem(saved);
        }
    }
    Notify(CBN_SELENDCANCEL);
    Close();
}

void ComboTree::OnLostFocus()
{
    if (!m_dropped) {
        return;
    }
    Notify(CBN_KILLFOCUS);
    Cancel();
}

void ComboTree::Notify(int code)
{
    emit command(m_controlId, code);
}

void ComboTree::RepaintParts()
{
    if (m_edit != nullptr) {
        m_edit->update();
    }
    if (m_button != nullptr) {
        m_button->update();
    }
    update();
}

void ComboTree::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (!m_dropped && ((alt && event->key() == Qt::Key_Down) || (!alt && event->key() == Qt::Key_F4))) {
        ShowDropDown();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ComboTree::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    if (m_edit != nullptr && (m_button == nullptr || !m_button->hasFocus())) {
        m_edit->update();
    }
}

void ComboTree::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    RepaintParts();
}
