#pragma once
// Helpers for the user-interface tests: the QApplication is made by a test environment before any test.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include "ui/windows/UiThreadRunner.h"

#include <atomic>
#include <functional>

namespace uitest {

// Processes events until the condition holds or the time is up; returns the condition.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits, handling events, until the local settings files asked to be saved so far are written.
inline bool WaitForLocalFileSaves(int timeoutMs = 10000)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (LocalFileSaves().AddJob([done] { done->store(true); }) != 1) {
        return false;
    }
    return WaitFor([&] { return done->load(); }, timeoutMs);
}

// Lets queued signals and posted events run.
inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// Sends a mouse event with an explicit screen position (a drag crosses windows, so the widget-local
// helpers of QTest are not enough).
inline void SendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace uitest
