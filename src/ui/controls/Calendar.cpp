#include "ui/controls/Calendar.h"

#include "core/DateTime.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/SkinIds.h"

#include <QDate>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr uint32_t kCalendarCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

}  // namespace

CCalendar::CCalendar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_title.font.Set(0, 15, 700, 0xFFFFFF, "Tahoma", kCalendarCentred);
    m_weekdays.font.Set(0, 12, 400, 0xBBBBBB, "Tahoma", kCalendarCentred);
    m_days.font.Set(0, 13, 400, 0xE6E6E6, "Tahoma", kCalendarCentred);
}

CCalendar::~CCalendar() = default;

bool CCalendar::Create(const QRect& rect, QWidget* parent)
{
    setParent(parent);
    setGeometry(rect);
    setProperty("controlId", kControlId);
    m_backgroundColour = 0x585858;
    m_background.LoadFromResource(skin::kCalendarBackground);
    // Areas until the owner sets its own: the title between the month buttons, the names, the days.
    const int w = rect.width();
    const int h = rect.height();
    m_title.rect = QRect(44, 8, std::max(0, w - 88), 32);
    m_weekdays.rect = QRect(8, 46, std::max(0, w - 16), 22);
    m_days.rect = QRect(8, 70, std::max(0, w - 16), std::max(0, h - 78));
    const QDate today = QDate::currentDate();
    SetDate({static_cast<int16_t>(today.year()), static_cast<int16_t>(today.month()),
             static_cast<int16_t>(today.day())});
    show();
    return true;
}

void CCalendar::SetStyle(const CalendarArea& title, const CalendarArea& weekdays, const CalendarArea& days,
                         const std::array<std::string, 7>& names)
{
    m_title = title;
    m_weekdays = weekdays;
    m_days = days;
    m_names = names;
    m_selectedFill = 0x00FF00;
    m_markedText = 0x99F343;
    m_selectedText = 0;
    m_marker.LoadFromResource(skin::kCalendarMarker);
    update();
}

void CCalendar::SetColors(ColorRef background, ColorRef sunday, ColorRef saturday)
{
    m_backgroundColour = background;
    m_sunday = sunday;
    m_saturday = saturday;
    update();
}

void CCalendar::SetWeekdayFill(bool fill, ColorRef colour)
{
    m_weekdayFill = fill;
    m_weekdayFillColour = colour;
    update();
}

std::unique_ptr<CIButton> CCalendar::MakeMonthButton(int id, int bitmapId, int x)
{
    auto button = std::make_unique<CIButton>();
    button->Create(this, id);
    button->SetDrawFocus(false);
    button->SetBitmap(bitmapId, 15);
    button->MoveTo(x, 13);
    connect(button.get(), &CIButton::command, this, [this](int commandId, int code) {
        if (code == CIButton::kCodeReleased) {
            OnCommand(commandId);
        }
    });
    return button;
}

void CCalendar::CreatePrevButton()
{
    if (!m_prev) {
        m_prev = MakeMonthButton(kPrevButtonId, skin::kCalendarPrev, 20);
    }
}

void CCalendar::CreateNextButton()
{
    if (!m_next) {
        m_next = MakeMonthButton(kNextButtonId, skin::kCalendarNext, 214);
    }
}

bool CCalendar::IsInvalidDate(const CCalendarDate& date)
{
    return date.year <= 1900 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31;
}

bool CCalendar::SetDate(const CCalendarDate& date)
{
    if (IsInvalidDate(date)) {
        return false;
    }
    m_year = date.year;
    m_month = date.month;
    m_day = date.day;
    update();
    return true;
}

bool CCalendar::IsMarked(const CCalendarDate& date) const
{
    return std::find(m_marked.begin(), m_marked.end(), date) != m_marked.end();
}

void CCalendar::AddMarkedDate(const CCalendarDate& date)
{
    if (!IsMarked(date)) {
        m_marked.push_back(date);
        update();
    }
}

void CCalendar::ClearMarkedDates()
{
    m_marked.clear();
    update();
}

int CCalendar::GetFirstWeekday(int year, int month)
{
    if (year <= 1900 || month < 1 || month > 12) {
        return -1;
    }
    return QDate(year, month, 1).dayOfWeek() % 7;  // Qt counts Monday 1 to Sunday 7
}

int CCalendar::GetDaysInMonth(int year, int month)
{
    static constexpr int kExtra[12] = {3, 0, 3, 2, 3, 2, 3, 3, 2, 3, 2, 3};
    if (year <= 1900 || month < 1 || month > 12) {
        return -1;
    }
    return 28 + kExtra[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int CCalendar::GetWeekRows(int firstWeekday, int days)
{
    if (firstWeekday < 0 || firstWeekday > 6) {
        return -1;
    }
    switch (days) {
    case 28:
        return firstWeekday == 0 ? 4 : 5;
    case 29:
        return 5;
    case 30:
        return firstWeekday == 6 ? 6 : 5;
    case 31:
        return firstWeekday >= 5 ? 6 : 5;
    default:
        return -1;
    }
}

QRect CCalendar::DayCell(int row, int column, int rows) const
{
    const QRect& area = m_days.rect;
    const int cellWidth = area.width() / 7;
    const int cellHeight = area.height() / rows;
    return QRect(area.left() + column * cellWidth, area.top() + row * cellHeight, cellWidth, cellHeight);
}

int CCalendar::DayFromPoint(const QPoint& point) const
{
    const int first = GetFirstWeekday(m_year, m_month);
    const int rows = GetWeekRows(first, GetDaysInMonth(m_year, m_month));
    const QRect& area = m_days.rect;
    if (first < 0 || rows <= 0 || !area.contains(point)) {
        return -1;
    }
    const int cellWidth = std::max(1, area.width() / 7);
    const int cellHeight = std::max(1, area.height() / rows);
    const int column = (point.x() - area.left()) / cellWidth;
    const int row = (point.y() - area.top()) / cellHeight;
    return row * 7 + column - first + 1;
}

void CCalendar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PatFillRect(painter, m_backgroundColour, rect());
    if (!m_background.IsEmpty()) {
        // Drawn at its own size from the top-left corner; what lies beyond stays the background colour.
        painter.save();
        painter.setClipRect(rect());
        m_background.Draw(painter, 0, 0);
        painter.restore();
    }

    const bool yearFirst = GetSystemDateOrder() == kDateOrderYMD;
    const std::string title = yearFirst ? std::to_string(m_year) + " / " + std::to_string(m_month)
                                        : std::to_string(m_month) + " / " + std::to_string(m_year);
    DrawTextWithFont(painter, m_title.rect, m_title.font, title, kCalendarCentred);

    if (m_weekdayFill) {
        PatFillRect(painter, m_weekdayFillColour, m_weekdays.rect);
    }
    const double columnWidth = m_weekdays.rect.width() / 7.0;
    m_weekdays.font.Select(painter);
    for (int i = 0; i < 7; ++i) {
        const int left = m_weekdays.rect.left() + static_cast<int>(i * columnWidth);
        const QRect column(left, m_weekdays.rect.top(), static_cast<int>(columnWidth), m_weekdays.rect.height());
        const ColorRef colour = i == 0 ? m_sunday : i == 6 ? m_saturday : m_weekdays.font.colour;
        painter.setPen(ColorFromRef(colour));
        DrawFormattedText(painter, column, QString::fromStdString(m_names[i]), kCalendarCentred);
    }
    m_weekdays.font.Unselect(painter);
    DrawDays(painter);
}

void CCalendar::DrawDays(QPainter& painter)
{
    const int first = GetFirstWeekday(m_year, m_month);
    const int days = GetDaysInMonth(m_year, m_month);
    const int rows = GetWeekRows(first, days);
    if (rows <= 0) {
        return;
    }
    m_days.font.Select(painter);
    int row = 0;
    int column = first;
    for (int day = 1; day <= days; ++day) {
        const QRect cell = DayCell(row, column, rows);
        const CCalendarDate date{m_year, m_month, static_cast<int16_t>(day)};
        ColorRef colour = m_days.font.colour;
        if (IsMarked(date)) {
            colour = m_markedText;
        } else if (column == 0) {
            colour = m_sunday;
        } else if (column == 6) {
            colour = m_saturday;
        } else if (day == m_day) {
            colour = m_selectedText;
        }
        if (day == m_day) {
            if (!m_marker.IsEmpty()) {
                m_marker.Draw(painter, cell.left() + (cell.width() - m_marker.Width()) / 2, cell.top() - 2);
            } else {
                PatFillRect(painter, m_selectedFill, cell);
            }
        }
        painter.setPen(ColorFromRef(colour));
        DrawFormattedText(painter, cell, QString::number(day), kCalendarCentred);
        if (++column == 7) {
            column = 0;
            ++row;
        }
    }
    m_days.font.Unselect(painter);
}

void CCalendar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        const int day = DayFromPoint(event->position().toPoint());
        if (day >= 1 && day <= GetDaysInMonth(m_year, m_month)) {
            const CCalendarDate date{m_year, m_month, static_cast<int16_t>(day)};
            if (!m_markedOnly || IsMarked(date)) {
                m_day = static_cast<int16_t>(day);
                update();
                // Posted: the owner hears of it after this click is handled (dropped if the calendar goes).
                const int month = m_month;
                QMetaObject::invokeMethod(this, [this, month, day] { emit dayClicked(month, day); },
                                          Qt::QueuedConnection);
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void CCalendar::OnCommand(int id)
{
    if (id == kPrevButtonId) {
        ChangeMonth(-1);
    } else if (id == kNextButtonId) {
        ChangeMonth(1);
    }
}

void CCalendar::ChangeMonth(int step)
{
    int year = m_year;
    int month = m_month + step;
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
    if (year <= 1900) {
        return;
    }
    m_year = static_cast<int16_t>(year);
    m_month = static_cast<int16_t>(month);
    m_day = static_cast<int16_t>(std::min<int>(m_day, GetDaysInMonth(year, month)));
    update();
    QMetaObject::invokeMethod(this, [this, year, month] { emit monthChanged(year, month); }, Qt::QueuedConnection);
}
