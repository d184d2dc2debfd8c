#pragma once
// A weekly schedule grid: seven day rows by 24 hours, each hour split into n slots, every cell holding a
// colour value. The user paints cells with the current paint value by clicking the corner (the whole
// week), a day label (that day), an hour label (that hour of every day) or by dragging a rectangle over
// the grid. The owner chooses the paint value and reads the cells back; the grid sends no notification.

#include "ui/controls/FontSpec.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class CScheduleCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDays = 7;
    static constexpr int kLabelWidth = 60;
    static constexpr int kHeaderHeight = 30;

    explicit CScheduleCtrl(QWidget* parent = nullptr);
    ~CScheduleCtrl() override;

    bool HitCorner(const QPoint& point) const;
    bool HitDayColumn(const QPoint& point) const;
    bool HitHourRow(const QPoint& point) const;
    int DayFromPoint(const QPoint& point) const;
    int SlotFromPoint(const QPoint& point) const;
    void FillAll();
    void FillDayAt(const QPoint& point);
    void FillHourAt(const QPoint& point);
    // Paints the cells of the days and slots between the two points (both ends included); nothing when
    // either point lies outside the grid.
    void FillBetween(const QPoint& a, const QPoint& b);

    // Set-up: slots per hour (at least 1; the cells are cleared to the background colour), paint value,
    // colours, labels, font, and the cells.
    void SetSlotsPerHour(int perHour);
    int GetSlotsPerHour() const { return m_slotsPerHour; }
    int GetSlotCount() const { return m_slotsPerHour * 24; }
    void SetPaintValue(ColorRef value) { m_paintValue = value; }
    ColorRef GetPaintValue() const { return m_paintValue; }
    void SetColors(ColorRef background, ColorRef grid);
    void SetDayLabel(int day, const std::string& label);
    CFontSpec& Font() { return m_font; }
    ColorRef GetCell(int day, int slot) const;
    void SetCell(int day, int slot, ColorRef value);
    void FillCells(ColorRef value);
    bool IsDragging() const { return m_dragging; }

    // Cell edges (truncated from the floating-point grid) in client coordinates.
    int DayTop(int day) const;
    int SlotLeft(int slot) const;
    int HourLeft(int hour) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillRange(int firstDay, int lastDay, int firstSlot, int lastSlot);

    ColorRef m_background = 0x2F2F2F;
    ColorRef m_grid = 0x5A5A5A;
    std::array<std::string, kDays> m_labels{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    CFontSpec m_font;
    int m_slotsPerHour = 1;
    ColorRef m_paintValue = 0xB58515;
    std::array<std::vector<ColorRef>, kDays> m_cells;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragPoint;
};
