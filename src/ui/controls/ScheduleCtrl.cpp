#include "ui/controls/ScheduleCtrl.h"

#include "ui/controls/DrawHelpers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

CScheduleCtrl::CScheduleCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font.Set(0, 12, 400, 0xCCCCCC, "Tahoma", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetSlotsPerHour(1);
}

CScheduleCtrl::~CScheduleCtrl() = default;

void CScheduleCtrl::SetSlotsPerHour(int perHour)
{
    m_slotsPerHour = std::max(1, perHour);
    for (auto& day : m_cells) {
        day.assign(static_cast<size_t>(GetSlotCount()), m_background);
    }
    update();
}

void CScheduleCtrl::SetColors(ColorRef background, ColorRef grid)
{
    m_background = background;
    m_grid = grid;
    update();
}

void CScheduleCtrl::SetDayLabel(int day, const std::string& label)
{
    if (day >= 0 && day < kDays) {
        m_labels[day] = label;
        update();
    }
}

ColorRef CScheduleCtrl::GetCell(int day, int slot) const
{
    if (day < 0 || day >= kDays || slot < 0 || slot >= GetSlotCount()) {
        return 0;
    }
    return m_cells[day][slot];
}

void CScheduleCtrl::SetCell(int day, int slot, ColorRef value)
{
    if (day >= 0 && day < kDays && slot >= 0 && slot < GetSlotCount()) {
        m_cells[day][slot] = value;
        update();
    }
}

void CScheduleCtrl::FillCells(ColorRef value)
{
    for (auto& day : m_cells) {
        std::fill(day.begin(), day.end(), value);
    }
    update();
}

int CScheduleCtrl::DayTop(int day) const
{
    const double h = (height() - kHeaderHeight) / static_cast<double>(kDays);
    return static_cast<int>(day * h + kHeaderHeight);
}

int CScheduleCtrl::SlotLeft(int slot) const
{
    const double w = (width() - kLabelWidth) / static_cast<double>(GetSlotCount());
    return static_cast<int>(slot * w + kLabelWidth);
}

int CScheduleCtrl::HourLeft(int hour) const
{
    const double e = (width() - kLabelWidth) / 24.0;
    return static_cast<int>(hour * e + kLabelWidth);
}

bool CScheduleCtrl::HitCorner(const QPoint& p) const
{
    return p.x() >= 0 && p.x() < kLabelWidth && p.y() >= 0 && p.y() < kHeaderHeight;
}

bool CScheduleCtrl::HitDayColumn(const QPoint& p) const
{
    return p.x() >= 0 && p.x() < kLabelWidth && p.y() >= kHeaderHeight && p.y() < height();
}

bool CScheduleCtrl::HitHourRow(const QPoint& p) const
{
    return p.x() >= kLabelWidth && p.x() < width() && p.y() >= 0 && p.y() < kHeaderHeight;
}

int CScheduleCtrl::DayFromPoint(const QPoint& p) const
{
    for (int d = 0; d < kDays; ++d) {
        if (p.y() >= DayTop(d) && p.y() < DayTop(d + 1)) {
            return d;
        }
    }
    return -1;
}

int CScheduleCtrl::SlotFromPoint(const QPoint& p) const
{
    const int count = GetSlotCount();
    if (count <= 0 || p.x() < kLabelWidth) {
        return -1;
    }
    // The slots are equal: compute the candidate, then settle the truncated edges around it.
    int s = static_cast<int>((p.x() - kLabelWidth) * static_cast<double>(count) / std::max(1, width() - kLabelWidth));
    s = std::clamp(s, 0, count - 1);
    while (s > 0 && p.x() < SlotLeft(s)) {
        --s;
    }
    while (s < count - 1 && p.x() >= SlotLeft(s + 1)) {
        ++s;
    }
    return p.x() >= SlotLeft(s) && p.x() < SlotLeft(s + 1) ? s : -1;
}

void CScheduleCtrl::FillRange(int firstDay, int lastDay, int firstSlot, int lastSlot)
{
    for (int d = firstDay; d <= lastDay; ++d) {
        for (int s = firstSlot; s <= lastSlot; ++s) {
            m_cells[d][s] = m_paintValue;
        }
    }
}

void CScheduleCtrl::FillAll()
{
    FillRange(0, kDays - 1, 0, GetSlotCount() - 1);
}

void CScheduleCtrl::FillDayAt(const QPoint& point)
{
    const int d = DayFromPoint(point);
    if (d >= 0) {
        FillRange(d, d, 0, GetSlotCount() - 1);
    }
}

void CScheduleCtrl::FillHourAt(const QPoint& point)
{
    const int s = SlotFromPoint(point);
    if (s >= 0) {
        const int first = s - s % m_slotsPerHour;
        FillRange(0, kDays - 1, first, first + m_slotsPerHour - 1);
    }
}

void CScheduleCtrl::FillBetween(const QPoint& a, const QPoint& b)
{
    const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPoint bottomRight(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    const int d1 = DayFromPoint(topLeft);
    const int s1 = SlotFromPoint(topLeft);
    const int d2 = DayFromPoint(bottomRight);
    const int s2 = SlotFromPoint(bottomRight);
    if (d1 < 0 || s1 < 0 || d2 < 0 || s2 < 0 || d2 < d1) {
        return;
    }
    FillRange(d1, d2, s1, s2);
}

void CScheduleCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        if (HitCorner(p)) {
            FillAll();
        } else if (HitDayColumn(p)) {
            FillDayAt(p);
        } else if (HitHourRow(p)) {
            FillHourAt(p);
        } else {
            m_dragStart = p;
            m_dragPoint = p;
            m_dragging = true;  // Qt keeps the mouse with the grid while the button is down
        }
        update();
    }
    QWidget::mousePressEvent(event);
}

void CScheduleCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragPoint = event->position().toPoint();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CScheduleCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_dragPoint = event->position().toPoint();
        FillBetween(m_dragStart, m_dragPoint);
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void CScheduleCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CScheduleCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PatFillRect(painter, m_background, rect());
    const int count = GetSlotCount();
    for (int d = 0; d < kDays; ++d) {
        for (int s = 0; s < count; ++s) {
            painter.fillRect(QRect(QPoint(SlotLeft(s), DayTop(d)), QPoint(SlotLeft(s + 1) - 1, DayTop(d + 1) - 1)),
                             ColorFromRef(m_cells[d][s]));
        }
    }
    painter.setPen(QPen(ColorFromRef(m_grid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int d = 0; d < kDays; ++d) {
        painter.drawLine(0, DayTop(d), width() - 1, DayTop(d));
    }
    for (int s = 0; s < count; ++s) {
        const int top = m_slotsPerHour > 1 && s % 2 == 1 ? kHeaderHeight : 2;
        painter.drawLine(SlotLeft(s), top, SlotLeft(s), height() - 1);
    }
    m_font.Select(painter);
    constexpr uint32_t kLabelFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    for (int d = 0; d < kDays; ++d) {
        DrawFormattedText(painter, QRect(QPoint(0, DayTop(d)), QPoint(kLabelWidth - 1, DayTop(d + 1) - 1)),
                          QString::fromStdString(m_labels[d]), kLabelFormat);
    }
    for (int k = 0; k < 24; ++k) {
        char label[8];
        std::snprintf(label, sizeof label, "%02d", k);
        DrawFormattedText(painter, QRect(QPoint(HourLeft(k), 0), QPoint(HourLeft(k + 1) - 1, kHeaderHeight - 1)),
                          QString::fromLatin1(label), kLabelFormat);
    }
    m_font.Unselect(painter);
    if (m_dragging) {
        painter.setPen(QPen(ColorFromRef(m_grid), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_dragStart, m_dragPoint).normalized());
    }
}
