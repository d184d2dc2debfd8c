#include "ui/views/ImageListView.h"

#include "core/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

int ListViewCeilDiv(int a, int b)
{
    return b <= 0 ? 0 : (a + b - 1) / b;
}

}  // namespace

CImageListView::CImageListView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // The scroll bar's action as the platform's scroll code.
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = kScrollLineUp;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = kScrollLineDown;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = kScrollPageUp;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = kScrollPageDown;
            break;
        case QAbstractSlider::SliderMove:
            code = kScrollThumbTrack;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = kScrollTop;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = kScrollBottom;
            break;
        default:
            return;
        }
        OnVScroll(code, m_scrollBar->sliderPosition());
        // The bar ends the action on the first row.
        const QSignalBlocker block(m_scrollBar);
        m_scrollBar->setSliderPosition(m_firstRow);
    });
}

void CImageListView::OnVScroll(int code, int position)
{
    WriteLog(ZEM_LOG_SITE("CImageListView::OnVScroll"), "OnVScroll : %d, %d\r\n", code, position);
    switch (code) {
    case kScrollLineUp:
        SetFirstRow(m_firstRow - 1);
        break;
    case kScrollLineDown:
        SetFirstRow(m_firstRow + 1);
        break;
    case kScrollPageUp:
        SetFirstRow(m_firstRow - m_rows);
        break;
    case kScrollPageDown:
        SetFirstRow(m_firstRow + m_rows);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        SetFirstRow(position);
        break;
    case kScrollTop:
        SetFirstRow(0);
        break;
    case kScrollBottom:
        SetFirstRow(m_scrollRange);
        break;
    default:
        break;
    }
}

CImageListView::~CImageListView() = default;

void CImageListView::SetCells(const std::vector<int32_t>& keys)
{
    m_cells = keys;
    m_positions.clear();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_positions[m_cells[i]] = static_cast<int>(i);
    }
    if (m_positions.count(m_focusedKey) == 0) {
        m_focusedKey = 0;
    } else {
        m_focusedPosition = m_positions[m_focusedKey];
    }
    UpdateScrollRange();
    update();
}

void CImageListView::SetCellSize(int width, int height)
{
    m_cellWidth = width;
    m_cellHeight = height;
    m_columns = m_rows = 0;
    RecalcLayout();
}

void CImageListView::SetSpacing(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_columns = m_rows = 0;
    RecalcLayout();
}

void CImageListView::SetFixedColumns(int columns)
{
    m_fixedColumns = columns;
    RecalcLayout();
}

void CImageListView::UnlockRedraw()
{
    if (m_redrawLock > 0 && --m_redrawLock == 0) {
        update();
    }
}

QRect CImageListView::GetCellRect(const QRect& client, int position) const
{
    if (position < 0 || position >= static_cast<int>(m_cells.size()) || m_columns <= 0) {
        return QRect();
    }
    const int px = m_left + m_cellWidth + m_right;
    const int py = m_top + m_cellHeight + m_bottom;
    const int x = (client.width() - m_columns * px) / 2 + (position % m_columns) * px;
    const int y = (client.height() - m_rows * py) / 2 + ((position - m_columns * m_firstRow) / m_columns) * py;
    return QRect(x, y, m_cellWidth, m_cellHeight);
}

CImageListView::HitRecord CImageListView::HitTest(const QPoint& point) const
{
    HitRecord record;
    if (!rect().contains(point)) {
        return record;
    }
    const int first = GetFirstVisibleIndex();
    for (int p = first; p < first + m_columns * m_rows; ++p) {
        if (p >= static_cast<int>(m_cells.size())) {
            break;
        }
        const QRect cell = GetCellRect(rect(), p);
        if (cell.contains(point)) {
            record.hit = 1;
            record.key = m_cells[p];
            record.cell = cell;
            break;
        }
    }
    return record;
}

void CImageListView::RecalcLayout()
{
    if (m_cellWidth <= 0 || m_cellHeight <= 0) {
        return;
    }
    const int px = m_left + m_cellWidth + m_right;
    const int py = m_top + m_cellHeight + m_bottom;
    const int columns = std::max(1, m_fixedColumns > 0 ? m_fixedColumns : width() / px);
    const int rows = std::max(1, height() / py);
    if (columns == m_columns && rows == m_rows) {
        return;
    }
    m_columns = columns;
    m_rows = rows;
    UpdateScrollRange();
    if (m_redrawLock <= 0) {
        update();
    }
}

void CImageListView::UpdateScrollRange()
{
    if (m_columns <= 0) {
        return;
    }
    const int hidden = std::max(0, static_cast<int>(m_cells.size()) - m_columns * m_rows);
    const int range = ListViewCeilDiv(hidden, m_columns);
    if (range == m_scrollRange && (range == 0) == m_scrollBar->isHidden()) {
        return;
    }
    m_scrollRange = range;
    m_firstRow = std::min(m_firstRow, range);
    const QSignalBlocker block(m_scrollBar);
    if (range == 0) {
        m_scrollBar->hide();
        return;
    }
    m_scrollBar->setGeometry(width() - 16, 0, 16, height());
    m_scrollBar->setRange(0, range);
    m_scrollBar->setPageStep(1);
    m_scrollBar->setValue(m_firstRow);
    m_scrollBar->show();
}

void CImageListView::SetFirstRow(int row)
{
    row = std::clamp(row, 0, m_scrollRange);
    if (row == m_firstRow) {
        return;
    }
    m_firstRow = row;
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setValue(row);
    update();
}

void CImageListView::SetFocusedItem(int32_t key)
{
    const auto at = m_positions.find(key);
    if (key == m_focusedKey || at == m_positions.end()) {
        return;
    }
    const int32_t previous = m_focusedKey;
    m_focusedKey = key;
    m_focusedPosition = at->second;
    if (m_scrollRange > 0 && m_columns > 0) {
        const int first = m_firstRow * m_columns;
        const int last = m_columns * (m_firstRow + m_rows) - 1;
        if (m_focusedPosition < first) {
            SetFirstRow(m_firstRow - ListViewCeilDiv(first - m_focusedPosition, m_columns));
        } else if (m_focusedPosition > last) {
            SetFirstRow(m_firstRow + ListViewCeilDiv(m_focusedPosition - last, m_columns));
        }
    }
    update();
    Publish("FOCUSED_ITEM_CHANGED", static_cast<uintptr_t>(static_cast<uint32_t>(previous)),
            static_cast<uintptr_t>(static_cast<uint32_t>(key)));
}

void CImageListView::FocusPosition(int position)
{
    if (m_cells.empty()) {
        return;
    }
    SetFocusedItem(m_cells[std::clamp(position, 0, static_cast<int>(m_cells.size()) - 1)]);
}

void CImageListView::resizeEvent(QResizeEvent*)
{
    RecalcLayout();
    if (m_scrollRange > 0) {
        m_scrollBar->setGeometry(width() - 16, 0, 16, height());
    }
}

void CImageListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(backgroundColour));
    const int first = GetFirstVisibleIndex();
    for (int p = first; p < first + m_columns * m_rows; ++p) {
        if (p >= static_cast<int>(m_cells.size())) {
            break;
        }
        const QRect cell = GetCellRect(rect(), p);
        if (m_focusEnabled && m_focusedKey != 0 && p == m_focusedPosition) {
            painter.fillRect(cell.adjusted(-2, -2, 2, 2), hasFocus() ? palette().highlight().color() : QColor(128, 128, 128));
        } else {
            painter.fillRect(cell, QColor(255, 0, 0));
        }
        Publish("CELL_DRAW", static_cast<uintptr_t>(static_cast<uint32_t>(m_cells[p])),
                reinterpret_cast<uintptr_t>(&painter));
    }
}

void CImageListView::ReleasePress(int32_t key, const QPoint* point)
{
    WriteLog(ZEM_LOG_SITE("CImageListView::OnLButtonUp"), "Cell Button Up: %d\r\n", key);
    Publish("CELL_LBUTTON_UP", static_cast<uintptr_t>(static_cast<uint32_t>(key)), reinterpret_cast<uintptr_t>(point));
    m_pressedHit = HitRecord();
    m_pressed = false;
}

void CImageListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QPoint point = event->position().toPoint();
    const HitRecord hit = HitTest(point);
    if (hit.hit == 0) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        WriteLog(ZEM_LOG_SITE("CImageListView::OnRButtonDown"), "Cell RButton Down: %d\r\n", hit.key);
        Publish("CELL_RBUTTON_DOWN", static_cast<uintptr_t>(static_cast<uint32_t>(hit.key)),
                reinterpret_cast<uintptr_t>(&point));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    m_pressedHit = hit;
    m_lastMouse = point;
    WriteLog(ZEM_LOG_SITE("CImageListView::OnLButtonDown"), "Cell Button Down: %d\r\n", hit.key);
    if (m_focusEnabled) {
        SetFocusedItem(hit.key);
    }
    Publish("CELL_LBUTTON_DOWN", static_cast<uintptr_t>(static_cast<uint32_t>(hit.key)),
            reinterpret_cast<uintptr_t>(&point));
}

void CImageListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_pressed) {
        const HitRecord hit = HitTest(point);
        ReleasePress(hit.hit != 0 ? hit.key : 0, nullptr);
    }
    m_lastMouse = point;
}

void CImageListView::mouseMoveEvent(QMouseEvent* event)
{
    QPoint point = event->position().toPoint();
    const HitRecord hit = HitTest(point);
    if (m_pressed && (hit.hit != m_pressedHit.hit || hit.key != m_pressedHit.key)) {
        ReleasePress(m_pressedHit.key, &point);
    }
    if (hit.hit != 0) {
        WriteLog(ZEM_LOG_SITE("CImageListView::OnMouseMove"), "Cell Button Move: %d\r\n", hit.key);
        Publish("CELL_MOUSEMOVE", static_cast<uintptr_t>(static_cast<uint32_t>(hit.key)),
                reinterpret_cast<uintptr_t>(&point));
    }
    m_lastMouse = point;
}

void CImageListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPoint point = event->position().toPoint();
    const HitRecord hit = HitTest(point);
    if (event->button() == Qt::LeftButton && hit.hit != 0) {
        WriteLog(ZEM_LOG_SITE("CImageListView::OnLButtonDblClk"), "Cell Button DoubleClick: %d\r\n", hit.key);
        Publish("CELL_LBUTTON_DBLCLICK", static_cast<uintptr_t>(static_cast<uint32_t>(hit.key)),
                reinterpret_cast<uintptr_t>(&point));
    }
}

void CImageListView::wheelEvent(QWheelEvent* event)
{
    if (m_scrollRange > 0) {
        SetFirstRow(m_firstRow - event->angleDelta().y() / 120);
    }
    event->accept();
}

void CImageListView::keyPressEvent(QKeyEvent* event)
{
    if (m_rows <= 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool focusCell = m_focusEnabled && m_focusedKey != 0;
    switch (event->key()) {
    case Qt::Key_PageUp:
        focusCell ? FocusPosition(m_focusedPosition - m_rows) : SetFirstRow(m_firstRow - m_rows);
        break;
    case Qt::Key_PageDown:
        focusCell ? FocusPosition(m_focusedPosition + m_rows) : SetFirstRow(m_firstRow + m_rows);
        break;
    case Qt::Key_Left:
        if (focusCell) {
            FocusPosition(m_focusedPosition - 1);
        }
        break;
    case Qt::Key_Right:
        if (focusCell) {
            FocusPosition(m_focusedPosition + 1);
        }
        break;
    case Qt::Key_Up:
        focusCell ? FocusPosition(m_focusedPosition - m_columns) : SetFirstRow(m_firstRow - 1);
        break;
    case Qt::Key_Down:
        focusCell ? FocusPosition(m_focusedPosition + m_columns) : SetFirstRow(m_firstRow + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CImageListView::focusInEvent(QFocusEvent*)
{
    if (m_focusEnabled && m_focusedKey != 0) {
        update();
    }
}

void CImageListView::focusOutEvent(QFocusEvent*)
{
    if (m_pressed) {
        ReleasePress(m_pressedHit.key, nullptr);
    }
    if (m_focusEnabled && m_focusedKey != 0) {
        update();
    }
}
