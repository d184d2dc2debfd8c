#pragma once
// A skinned month calendar: the year and month between a previous-month and a next-month button, the
// weekday names, and a grid of days in which one day is selected and chosen dates are marked. It tells
// its owner of a changed month (monthChanged: year, month) and a clicked day (dayClicked: month, day),
// both delivered later as posted messages are.

#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct CCalendarDate {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    bool operator==(const CCalendarDate& other) const = default;
};

// A rectangle of the calendar (client coordinates) and the font of the text drawn in it.
struct CalendarArea {
    QRect rect;
    CFontSpec font;
};

class CCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 67581;
    static constexpr int kPrevButtonId = 1001;
    static constexpr int kNextButtonId = 1002;
    // The numbers of the owner's messages.
    static constexpr int kMonthChangedMessage = 6444;
    static constexpr int kDayClickedMessage = 6445;

    explicit CCalendar(QWidget* parent = nullptr);
    ~CCalendar() override;

    // Places the calendar in the parent and shows today's date.
    bool Create(const QRect& rect, QWidget* parent);
    void SetStyle(const CalendarArea& title, const CalendarArea& weekdays, const CalendarArea& days,
                  const std::array<std::string, 7>& names);
    void CreatePrevButton();
    void CreateNextButton();

    // Refuses years up to 1900, months outside 1 to 12 and days outside 1 to 31.
    bool SetDate(const CCalendarDate& date);
    CCalendarDate GetDate() const { return {m_year, m_month, m_day}; }
    static bool IsInvalidDate(const CCalendarDate& date);
    bool IsMarked(const CCalendarDate& date) const;
    void AddMarkedDate(const CCalendarDate& date);
    void ClearMarkedDates();
    void SetMarkedOnly(bool markedOnly) { m_markedOnly = markedOnly; }

    // The day under a point of the day area (values outside 1 to the month's length for the cells before
    // the first and after the last day); -1 outside the area.
    int DayFromPoint(const QPoint& point) const;
    // 0 Sunday to 6 Saturday; -1 for a year up to 1900 or a month outside 1 to 12.
    static int GetFirstWeekday(int year, int month);
    static int GetDaysInMonth(int year, int month);
    // The number of week rows a month of that length starting on that weekday needs; -1 for other input.
    static int GetWeekRows(int firstWeekday, int days);

    // Look, before or after SetStyle.
    void SetColors(ColorRef background, ColorRef sunday, ColorRef saturday);
    void SetWeekdayFill(bool fill, ColorRef colour);
    CIButton* PrevButton() const { return m_prev.get(); }
    CIButton* NextButton() const { return m_next.get(); }

    // The previous and next buttons' commands.
    void OnCommand(int id);

signals:
    void monthChanged(int year, int month);
    void dayClicked(int month, int day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void DrawDays(QPainter& painter);
    // The cell of row and column in the day area for a month of that many rows.
    QRect DayCell(int row, int column, int rows) const;
    std::unique_ptr<CIButton> MakeMonthButton(int id, int bitmapId, int x);
    void ChangeMonth(int step);

    ui_util::CBitmapDC m_background;
    ColorRef m_backgroundColour = 0x585858;
    ColorRef m_weekdayFillColour = 0x3A3A3A;
    bool m_weekdayFill = false;
    std::unique_ptr<CIButton> m_prev;
    std::unique_ptr<CIButton> m_next;
    CalendarArea m_title;
    CalendarArea m_weekdays;
    CalendarArea m_days;
    std::array<std::string, 7> m_names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    ColorRef m_selectedFill = 0x00FF00;
    ColorRef m_markedText = 0x99F343;
    ColorRef m_selectedText = 0;
    ui_util::CBitmapDC m_marker;
    ColorRef m_sunday = 0x5A5AF0;
    ColorRef m_saturday = 0xF0A050;
    int16_t m_year = 2000;
    int16_t m_month = 1;
    int16_t m_day = 1;
    std::list<CCalendarDate> m_marked;
    bool m_markedOnly = false;
};
