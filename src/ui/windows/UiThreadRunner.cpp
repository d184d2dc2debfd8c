#include "ui/windows/UiThreadRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>

void RunOffUiThread(const std::function<void()>& job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        job();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done) {
        loop.exec();
    }
    // An application that quits meanwhile ends the loop early: the work is then waited for without the loop.
    worker.join();
}
