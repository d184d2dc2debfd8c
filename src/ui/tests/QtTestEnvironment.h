#pragma once
// Helpers for the user-interface tests: the QApplication is made by a test environment before any test.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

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

// Lets queued signals and posted events run.
inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace uitest
