#include "ui/windows/ListBoxEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

CListBoxEx::CListBoxEx(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    blocks[kSelected].background = {0xFF3E6DB5, 0xFF3E6DB5};
    blocks[kSelected].text = {0xFFFFFFFF, 0xFFFFFFFF};
    blocks[kHovered].background = {0xFF3A3A3A, 0xFF3A3A3A};
    blocks[kSelectedHovered].background = {0xFF4A7DC5, 0xFF4A7DC5};
    blocks[kSelectedHovered].text = {0xFFFFFFFF, 0xFFFFFFFF};
}

CListBoxEx::~CListBoxEx() = default;

int CListBoxEx::AddRow(const Row& row)
{
    int index = 0;
    {
        std::lock_guard lock(m_rowLock);
        m_rows.push_back(row);
        index = static_cast<int>(m_rows.size()) - 1;
    }
    RebuildScrollBar();
    update();
    return index;
}

void CListBoxEx::RemoveAllRows()
{
    {
        std::lock_guard lock(m_rowLock);
        m_rows.clear();
    }
    m_top = 0;
    m_selected = -1;
    m_hot = -1;
    RebuildScrollBar();
    update();
}

int CListBoxEx::GetRowCount() const
{
    std::lock_guard lock(m_rowLock);
    return static_cast<int>(m_rows.size());
}

std::string CListBoxEx::GetRowText(int index) const
{
    std::lock_guard lock(m_rowLock);
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(index)].text
                                                                 : std::string();
}

std::string CListBoxEx::GetToolTipText(int index) const
{
    std::lock_guard lock(m_rowLock);
    if (index < 0 || index >= static_cast<int>(m_rows.size())) {
        return std::string();
    }
    const Row& row = m_rows[static_cast<size_t>(index)];
    return row.toolTip.empty() ? row.text : row.toolTip;
}

int CListBoxEx::VisibleRows() const
{
    return rowHeight > 0 ? height() / rowHeight : 0;
}

void CListBoxEx::SetCurSel(int index)
{
    if (index < -1 || index >= GetRowCount() || index == m_selected) {
        return;
    }
    m_selected = index;
    update();
}

void CListBoxEx::SetTopIndex(int index)
{
    const int last = std::max(0, GetRowCount() - VisibleRows());
    m_top = std::clamp(index, 0, last);
    update();
}

void CListBoxEx::Notify(int code, int index)
{
    if (m_notify) {
        m_notify(code, index);
    }
}

void CListBoxEx::RebuildScrollBar()
{
    m_barRect = QRect(width() - kBar, 0, kBar, std::max(kBar, height()));
    m_bar = std::make_unique<CScrollBarEx>();
    m_bar->CreateBar(CScrollBarEx::SBS_VERT, this, m_barRect);
    // A change of the bar scrolls the rows, as a list box scrolls on a scroll message.
    m_bar->SetScrollHandler([this](bool, int, int position) { SetTopIndex(position); });
    const int visible = VisibleRows();
    const int count = GetRowCount();
    if (visible < count) {
        m_bar->SetRange(0, count - visible);
        m_bar->ThumbFromPos();
        m_bar->show();
    } else {
        m_bar->hide();
    }
}

void CListBoxEx::resizeEvent(QResizeEvent*)
{
    RebuildScrollBar();
    SetTopIndex(m_top);
}

QRect CListBoxEx::RowRect(int index) const
{
    const int inset = static_cast<int>(borderWidth);
    QRect r(inset, (index - m_top) * rowHeight, width() - 2 * inset, rowHeight);
    if (index == 0) {
        r.setTop(r.top() + inset);
    }
    if (index == GetRowCount() - 1) {
        r.setBottom(r.bottom() - inset);
    }
    if (VisibleRows() < GetRowCount()) {
        r.setRight(r.right() - kBar);
    }
    return r;
}

std::pair<uint32_t, uint32_t> CListBoxEx::RowColours(int index) const
{
    const int parity = singleColourSet ? 1 : index % 2;
    const bool selected = index == m_selected;
    const bool hot = index == m_hot;
    const int state = selected ? (hot ? kSelectedHovered : kSelected) : (hot ? kHovered : kNormal);
    std::lock_guard lock(m_rowLock);
    const bool own = index >= 0 && index < static_cast<int>(m_rows.size()) && m_rows[static_cast<size_t>(index)].ownColours;
    const StyleBlock& block = own ? m_rows[static_cast<size_t>(index)].blocks[static_cast<size_t>(state)]
                                  : blocks[static_cast<size_t>(state)];
    return {block.background[static_cast<size_t>(parity)], block.text[static_cast<size_t>(parity)]};
}

void CListBoxEx::DrawRowText(QPainter& painter, const QRect& rect, int state, int parity, const std::string& text,
                             uint32_t colour) const
{
    const StyleBlock& block = blocks[static_cast<size_t>(state)];
    const size_t p = static_cast<size_t>(parity);
    QFont font(QString::fromStdString(fontFace));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(block.fontSize[p]))));
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(colour));
    const int h = block.horizontalAlignment[p];
    const int v = block.lineAlignment[p];
    Qt::Alignment alignment = h == 0 ? Qt::AlignLeft : h == 2 ? Qt::AlignRight : Qt::AlignHCenter;
    alignment |= v == 0 ? Qt::AlignTop : v == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
    painter.drawText(QRect(rect.left() + block.textX[p], rect.top() + block.textY[p], rect.width() - kBar, rect.height()),
                     alignment, QString::fromStdString(text));
}

void CListBoxEx::DrawRow(QPainter& painter, int index) const
{
    const QRect r = RowRect(index);
    const int parity = singleColourSet ? 1 : index % 2;
    const bool selected = index == m_selected;
    const bool hot = index == m_hot;
    const int state = selected ? (hot ? kSelectedHovered : kSelected) : (hot ? kHovered : kNormal);
    const auto [background, text] = RowColours(index);
    painter.fillRect(r, QColor::fromRgba(background));
    DrawRowText(painter, r, state, parity, GetRowText(index), text);
}

void CListBoxEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The list paints opaquely, so every device pixel is filled first: the frame's pen leaves the last column
    // and row undrawn at a device pixel ratio of 2.
    painter.fillRect(rect(), QColor::fromRgba(backgroundColour));
    painter.setPen(QPen(QColor::fromRgba(borderColour), static_cast<int>(borderWidth)));
    painter.setBrush(QColor::fromRgba(backgroundColour));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int count = GetRowCount();
    const int last = std::min(count, m_top + VisibleRows() + 1);
    for (int i = m_top; i < last; ++i) {
        DrawRow(painter, i);
    }
}

int CListBoxEx::RowAt(const QPoint& p) const
{
    if (rowHeight <= 0 || p.y() < 0) {
        return -1;
    }
    const int index = m_top + p.y() / rowHeight;
    return index < GetRowCount() ? index : -1;
}

void CListBoxEx::wheelEvent(QWheelEvent* event)
{
    const int step = event->angleDelta().y() <= 0 ? 1 : -1;
    SetTopIndex(m_top + step);
    // One row per notch: the bar follows the new top row.
    if (m_bar) {
        m_bar->SetPos(m_top);
    }
    event->accept();
}

void CListBoxEx::keyPressEvent(QKeyEvent* event)
{
    const int count = GetRowCount();
    switch (event->key()) {
    case Qt::Key_End:
        if (m_bar) {
            int lo = 0;
            int hi = 0;
            m_bar->GetRange(lo, hi);
            m_bar->SetPos(hi);
        }
        if (count > 0 && m_selected != count - 1) {
            m_selected = count - 1;
            Notify(kSelectionChanged, m_selected);
        }
        break;
    case Qt::Key_Home:
        if (m_bar) {
            m_bar->SetPos(0);
        }
        if (count > 0 && m_selected != 0) {
            m_selected = 0;
            Notify(kSelectionChanged, m_selected);
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int next = std::clamp(m_selected + (event->key() == Qt::Key_Up ? -1 : 1), 0, count - 1);
        if (count > 0 && next != m_selected) {
            m_selected = next;
            if (m_selected < m_top) {
                SetTopIndex(m_selected);
            } else if (m_selected >= m_top + VisibleRows()) {
                SetTopIndex(m_selected - VisibleRows() + 1);
            }
            if (m_bar) {
                m_bar->SetPos(m_top);
            }
            Notify(kSelectionChanged, m_selected);
        }
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

void CListBoxEx::mouseMoveEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint());
    if (row >= 0 && row != m_hot) {
        m_hot = row;
        setToolTip(QString::fromStdString(GetToolTipText(row)));
        Notify(kHotRowChanged, row);
        update();
    }
}

void CListBoxEx::leaveEvent(QEvent*)
{
    m_hot = -1;
    update();
}

void CListBoxEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus();
    const int row = RowAt(event->position().toPoint());
    if (row >= 0 && row != m_selected) {
        m_selected = row;
        Notify(kSelectionChanged, m_selected);
        update();
    }
}

void CListBoxEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Notify(kRightClicked, RowAt(event->position().toPoint()));
    }
}

void CListBoxEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && RowAt(event->position().toPoint()) >= 0) {
        Notify(kDoubleClicked, m_selected);
    }
}
