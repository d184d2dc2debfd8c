#include "ui/windows/UiThreadRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// RunOffUiThread calls whose loop the quit ended and that wait for their work.
std::atomic<int> g_waitsAfterQuit{0};

}  // namespace

bool IsUiThreadStoppedForQuit()
{
    return g_waitsAfterQuit.load() > 0;
}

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
    if (done) {
        worker.join();
        return;
    }
    // An application that quits meanwhile ends the loop early (and every loop after it at once): the work is
    // waited for without the loop, and a worker waiting for this thread is let go.
    ++g_waitsAfterQuit;
    worker.join();
    --g_waitsAfterQuit;
}
