#pragma once
// Closes a window by itself after a number of seconds, showing the seconds left behind the text of a
// second window (typically the default button) as "OK (9)". When the time runs out the window is closed
// and the outcome is the default result.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class CCountdownCloser {
public:
    CCountdownCloser();
    ~CCountdownCloser();
    CCountdownCloser(const CCountdownCloser&) = delete;
    CCountdownCloser& operator=(const CCountdownCloser&) = delete;

    // The window to close and the one whose text counts down (none: no text).
    void SetWindows(QWidget* window, QWidget* countdownWindow);
    void SetTimeLimit(int seconds) { m_limit = seconds; }
    void SetDefaultResult(int result) { m_defaultResult = result; }
    // The clock in seconds since 1970 (tests set their own).
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

    // Clears the timed-out flag, records the start; with a limit, ticks every second.
    void Start();
    // Stops ticking; when the time ran out, sets the result to the default result.
    void Stop(int& result);
    // Closes the window now and counts as timed out.
    void CloseNow();
    // One tick of the countdown.
    void Tick();

    bool IsRunning() const { return m_timer.isActive(); }
    bool TimedOut() const { return m_timedOut; }

    // A window's text (a button's caption, else its title) and setting it.
    static QString TextOf(const QWidget* window);
    static void SetTextOf(QWidget* window, const QString& text);

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_countdown;
    QString m_text;
    int m_limit = 0;
    int m_defaultResult = 0;
    int64_t m_start = 0;
    bool m_timedOut = false;
    bool m_counting = false;  // the ticks still count (a tick after the end does nothing)
    QTimer m_timer;
    std::function<int64_t()> m_now;
};
