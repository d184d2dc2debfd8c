#pragma once
// A time-of-day entry: an analogue dial with hour, minute and second hands above three small fields. A typed
// value is pulled into its range at once and confirmed with Enter; the wheel over a field steps it, wrapping
// around and carrying into the next larger unit. The owner reads the time when it needs it.

#include "ui/controls/FontSpec.h"

#include <QRect>
#include <QWidget>

#include <cstdint>

class CCustomEdit;

struct WatchTime {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

class CWatchCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 12317;
    static constexpr int kHourFieldId = 8755;
    static constexpr int kMinimumSize = 245;
    static constexpr int kFieldsBand = 32;
    static constexpr int kTimerId = 1000;

    explicit CWatchCtrl(QWidget* parent = nullptr);
    ~CWatchCtrl() override;

    bool Create(QWidget* parent);
    void SetTime(const WatchTime& time);
    WatchTime GetTime() const { return {m_hour, m_minute, m_second}; }
    // The local time of day; returns the hour.
    int SetCurrentTime();
    void UpdateTimeFields();
    void LayoutFields();
    QRect GetClockRect();
    QRect GetFieldRect(int index) const;
    QRect GetFieldsBandRect() const;
    QRect GetCentreRect() const;
    void SetMinimumRect(const QRect& rect);
    void StepHour(int delta);
    void StepMinute(int delta);
    void StepSecond(int delta);
    // Enter in the field: takes an allowed value, else writes the stored one back.
    void ConfirmField(int index);
    // Runs the control as a clock (the owner's choice of period).
    void StartClock(int periodMs);
    void StopClock();
    CCustomEdit* Field(int index) const { return index >= 0 && index < 3 ? m_fields[index] : nullptr; }

    ColorRef background = MakeColorRef(90, 90, 90);
    ColorRef dialOutline = MakeColorRef(30, 30, 30);
    ColorRef dial = MakeColorRef(52, 52, 52);
    ColorRef centre = MakeColorRef(230, 230, 230);
    ColorRef hourHand = MakeColorRef(235, 235, 235);
    ColorRef minuteHand = MakeColorRef(200, 200, 200);
    ColorRef secondHand = MakeColorRef(28, 151, 234);
    ColorRef hourMark = MakeColorRef(220, 220, 220);
    ColorRef minuteMark = MakeColorRef(130, 130, 130);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int32_t& Value(int index);
    void StepWithCarry(int32_t& value, int delta, void (CWatchCtrl::*carry)(int));
    void OnFieldChanged(int index, const QString& text);

    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
    QRect m_clockRect;
    CCustomEdit* m_fields[3] = {};
    int m_timer = 0;
};
