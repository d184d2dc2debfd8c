#pragma once
// A clock: the current local date and time as text in one of five layouts, ticking once a second. It is
// transparent to the mouse (clicks reach the window below) and, when transparent, shows the parent's own
// pixels behind its text.

#include "ui/controls/FontSpec.h"

#include <QBasicTimer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Local-time fields of a clock's time; hour, minute and second are -1 (the date 0) when the time does
// not convert.
struct ClockFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = -1;
    int minute = -1;
    int second = -1;
};

// One text of a layout: where, in which font, with which text-format word.
struct ClockText {
    enum Font { kTimeFont, kDateFont };
    std::string text;
    QRect rect;
    Font font = kTimeFont;
    uint32_t format = 0;
};

class CClockControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerId = 1;

    explicit CClockControl(QWidget* parent = nullptr);
    ~CClockControl() override;

    void StartClock();
    void StopClock();
    bool IsRunning() const { return m_timer.isActive(); }
    // Stores the time and repaints when it differs from the one shown.
    void SetTime(const int64_t* time);
    int64_t GetTime() const { return m_time; }

    static int GetYear(const int64_t* time);
    static int GetMonth(const int64_t* time);
    static int GetDay(const int64_t* time);
    static int GetHour(const int64_t* time);
    static int GetMinute(const int64_t* time);
    static int GetSecond(const int64_t* time);
    static ClockFields FieldsOf(int64_t time);

    // Time font 24 px bold, date font 16 px bold, both 0xF5F5F5; transparent; layout 3 (or 12-hour
    // display for the second form, the layout unchanged).
    void SetDefaultStyle();
    void SetDefaultStyle12h();

    // Set-up.
    void SetLayout(int layout) { m_layout = layout; update(); }
    int GetLayout() const { return m_layout; }
    void Set24Hour(bool on) { m_24Hour = on; update(); }
    void SetAmPmTexts(const std::string& am, const std::string& pm);
    void SetBackgroundColor(ColorRef colour) { m_background = colour; update(); }
    void SetTransparent(bool transparent);
    void SetMargins(int left, int top, int right, int bottom);
    void SetMilliseconds(int milliseconds) { m_milliseconds = milliseconds; update(); }
    CFontSpec& TimeFont() { return m_timeFont; }
    CFontSpec& DateFont() { return m_dateFont; }
    // The clock that the timer reads (tests set their own).
    void SetClockSource(std::function<int64_t()> source) { m_source = std::move(source); }

    // The texts of the layout for the time in a client rectangle.
    std::vector<ClockText> LayoutTexts(const QRect& client, const ClockFields& time) const;
    // The hour as shown: 0 to 23, or 1 to 12 in the 12-hour display.
    int ShownHour(int hour) const;

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CFontSpec m_timeFont;
    CFontSpec m_dateFont;
    ColorRef m_background = 0x2F2F2F;
    int m_layout = 1;
    bool m_24Hour = true;
    std::string m_am = "AM";
    std::string m_pm = "PM";
    int64_t m_time = 0;
    int m_milliseconds = 0;
    bool m_transparent = false;
    int m_margins[4] = {0, 0, 0, 0};
    QBasicTimer m_timer;
    std::function<int64_t()> m_source;
};
