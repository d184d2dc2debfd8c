#include "ui/windows/SkinPopupMenu.h"

#include <QBitmap>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>

CSkinPopupMenu::CSkinPopupMenu()
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    boldFont = normalFont;
    boldFont.setBold(true);
}

CSkinPopupMenu::~CSkinPopupMenu()
{
    if (m_loop != nullptr) {
        m_loop->quit();
    }
}

void CSkinPopupMenu::AddItem(const std::string& text, int command, uint32_t flags, int icon, CSkinPopupMenu* submenu)
{
    Item item;
    item.text = text;
    item.command = command;
    item.flags = flags;
    item.icon = icon;
    item.submenu = submenu;
    m_items.push_back(item);
}

void CSkinPopupMenu::AddSeparator()
{
    AddItem(std::string(), 0, kSeparator);
}

void CSkinPopupMenu::SetIconStrip(const QImage& strip, QRgb transparent)
{
    m_iconStrip = strip;
    m_transparent = transparent;
}

void CSkinPopupMenu::Layout()
{
    int y = 5;
    int widest = 0;
    for (Item& item : m_items) {
        item.top = y;
        if ((item.flags & kSeparator) != 0) {
            item.height = kSeparatorHeight;
        } else {
            item.height = kItemHeight;
            const QFontMetrics metrics((item.flags & kBold) != 0 ? boldFont : normalFont);
            widest = std::max(widest, metrics.size(Qt::TextShowMnemonic, QString::fromStdString(item.text)).width());
        }
        y += item.height;
    }
    m_width = widest + 49;
    m_layoutBottom = y;
}

int CSkinPopupMenu::Track(int x, int y)
{
    Layout();
    m_highlighted = -1;
    m_result = 0;
    setGeometry(x, y, m_width, m_layoutBottom + 2);
    m_ignoreLeftUp = false;
    m_ignoreRightUp = false;
    m_state = 1;
    m_modal = true;
    m_owner = nullptr;
    show();
    if (!isVisible()) {
        return 0;
    }
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return m_result;
}

CSkinPopupMenu* CSkinPopupMenu::Root()
{
    CSkinPopupMenu* menu = this;
    while (menu->m_parentMenu != nullptr) {
        menu = menu->m_parentMenu;
    }
    return menu;
}

void CSkinPopupMenu::Choose(int command)
{
    CSkinPopupMenu* root = Root();
    root->m_result = command;
    root->CloseChain();
}

void CSkinPopupMenu::CloseChain()
{
    Root()->hide();
}

void CSkinPopupMenu::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    OnClosed();
}

void CSkinPopupMenu::OnClosed()
{
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
    for (Item& item : m_items) {
        if (item.submenu != nullptr && item.submenu->m_state != 0) {
            item.submenu->hide();
        }
    }
    m_state = 0;
    if (!m_modal && m_result != -1 && !m_suppress && m_owner) {
        m_owner(m_result);
    }
    if (m_loop != nullptr) {
        m_loop->quit();
    }
}

bool CSkinPopupMenu::InsideClient(const QPoint& p) const
{
    return p.x() >= 3 && p.y() >= 3 && rect().contains(p);
}

int CSkinPopupMenu::ItemAt(const QPoint& p) const
{
    if (!InsideClient(p)) {
        return -1;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (p.y() > item.top && p.y() < item.top + item.height && (item.flags & kUnselectable) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CSkinPopupMenu::Highlight(int index)
{
    if (index == m_highlighted) {
        return;
    }
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
    if (m_highlighted >= 0) {
        CSkinPopupMenu* old = m_items[static_cast<size_t>(m_highlighted)].submenu;
        if (old != nullptr && old->m_state != 0) {
            old->hide();
        }
    }
    m_highlighted = index;
    update();
    if (index >= 0 && m_items[static_cast<size_t>(index)].submenu != nullptr) {
        m_timer = startTimer(submenuDelay);
    }
}

void CSkinPopupMenu::OpenSubmenu()
{
    if (m_highlighted < 0) {
        return;
    }
    const Item& item = m_items[static_cast<size_t>(m_highlighted)];
    if (item.submenu == nullptr || item.submenu->m_state != 0) {
        return;
    }
    item.submenu->m_parentMenu = this;
    const QPoint at = mapToGlobal(QPoint(m_width - 5, item.top - 3));
    if (item.submenu->Track(at.x(), at.y()) != 0) {
        CloseChain();
    }
}

void CSkinPopupMenu::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_timer);
    m_timer = 0;
    OpenSubmenu();
}

CSkinPopupMenu* CSkinPopupMenu::ChainMenuAt(const QPoint& global)
{
    for (CSkinPopupMenu* menu = m_parentMenu; menu != nullptr; menu = menu->m_parentMenu) {
        if (menu->isVisible() && menu->geometry().contains(global)) {
            return menu;
        }
    }
    return nullptr;
}

void CSkinPopupMenu::HandleMove(const QPoint& p)
{
    Highlight(ItemAt(p));
}

void CSkinPopupMenu::mouseMoveEvent(QMouseEvent* event)
{
    // Over another menu of the chain: that menu follows the mouse.
    if (CSkinPopupMenu* other = ChainMenuAt(event->globalPosition().toPoint())) {
        m_state = 1;
        other->m_state = 2;
        other->HandleMove(other->mapFromGlobal(event->globalPosition().toPoint()));
        return;
    }
    m_state = 2;
    HandleMove(event->position().toPoint());
}

void CSkinPopupMenu::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!InsideClient(p)) {
        Highlight(-1);
        CloseChain();
        return;
    }
    OpenSubmenu();
}

void CSkinPopupMenu::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    bool& ignore = left ? m_ignoreLeftUp : m_ignoreRightUp;
    if (ignore) {
        ignore = false;
        return;
    }
    if (!InsideClient(p)) {
        CloseChain();
        return;
    }
    if (m_highlighted < 0) {
        return;
    }
    const Item& item = m_items[static_cast<size_t>(m_highlighted)];
    // An item that opens a submenu chooses nothing: the press has just opened its submenu, and choosing would
    // close the chain with it, so a click could never reach a submenu.
    if ((item.flags & kDisabled) != 0 || item.submenu != nullptr || (!left && item.command == 0)) {
        return;
    }
    Choose(item.command);
}

void CSkinPopupMenu::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text().toLower();
    if (typed.isEmpty()) {
        if (event->key() == Qt::Key_Escape) {
            CloseChain();
        }
        return;
    }
    for (const Item& item : m_items) {
        if ((item.flags & (kSeparator | kUnselectable | kDisabled)) != 0) {
            continue;
        }
        const QString text = QString::fromStdString(item.text);
        const int amp = text.indexOf('&');
        if (amp >= 0 && amp + 1 < text.size() && text.mid(amp + 1, 1).toLower() == typed) {
            Choose(item.command);
            return;
        }
    }
}

void CSkinPopupMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The menu paints opaquely, so every device pixel is filled: a one-pixel pen on the edge would leave the
    // last column and row undrawn at a device pixel ratio of 2. The frame is the rectangle less its inside.
    painter.fillRect(rect(), ColorFromRef(framePen));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ColorFromRef(itemBackground));
    painter.fillRect(QRect(1, 1, 24, height() - 2), ColorFromRef(iconColumn));
    for (size_t i = 0; i < m_items.size(); ++i) {
        DrawItem(painter, static_cast<int>(i));
    }
}

void CSkinPopupMenu::DrawItem(QPainter& painter, int index) const
{
    const Item& item = m_items[static_cast<size_t>(index)];
    if ((item.flags & kSeparator) != 0) {
        painter.setPen(QPen(ColorFromRef(separatorPen), 1));
        painter.drawLine(33, item.top + 2, m_width - 8, item.top + 2);
        return;
    }
    if (item.icon != -1 && !m_iconStrip.isNull()) {
        QImage cell = m_iconStrip.copy(item.icon * 16, 0, 16, 15);
        QPixmap pixmap = QPixmap::fromImage(cell);
        pixmap.setMask(QBitmap::fromImage(cell.createMaskFromColor(m_transparent, Qt::MaskInColor)));
        painter.drawPixmap(4, item.top + 1, pixmap);
    }
    const bool disabled = (item.flags & kDisabled) != 0;
    const bool highlighted = index == m_highlighted;
    painter.fillRect(QRect(28, item.top, m_width - 2 - 28, 18),
                     ColorFromRef(highlighted && !disabled ? highlightedBackground : itemBackground));
    const QFont& font = (item.flags & kBold) != 0 ? boldFont : normalFont;
    painter.setFont(font);
    painter.setPen(ColorFromRef(disabled ? disabledText : highlighted ? highlightedText : normalText));
    const QFontMetrics metrics(font);
    const int y = item.top + (17 - metrics.height()) / 2;
    painter.drawText(QRect(33, y, m_width, metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                     QString::fromStdString(item.text));
    if (item.submenu != nullptr) {
        painter.setPen(QPen(ColorFromRef(highlighted && !disabled ? highlightedArrowPen : arrowPen), 1));
        for (int k = 0; k <= 3; ++k) {
            painter.drawLine(m_width - 7 - k, item.top + 8 - k, m_width - 7 - k, item.top + 9 + k);
        }
    }
}
