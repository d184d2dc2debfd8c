#include "display/qt/GuiCallQueue.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

// The event counter: closed when the last holder (the queue or a waker running on a worker) lets it go.
struct CGuiCallQueue::Wake {
    int fd = -1;
    Wake() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Wake()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;
    void Signal() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(fd, &one, sizeof one);
    }
};

CGuiCallQueue::CGuiCallQueue() : m_wake(std::make_shared<Wake>())
{
    if (m_wake->fd < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CGuiCallQueue::CGuiCallQueue"), 1,
                      "ERROR - No event counter: calls from other threads are not run.\r\n");
        return;
    }
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wake->fd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wake->fd, &count, sizeof count);
        Drain();
    });
    m_calls.SetWaker([wake = m_wake] { wake->Signal(); });
}

CGuiCallQueue::~CGuiCallQueue()
{
    m_calls.Stop();
    m_wakeNotifier.reset();
}

CGuiCallQueue* CGuiCallQueue::OfApplication()
{
    static QPointer<CGuiCallQueue> queue;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return nullptr;  // made and handed out on the application's thread only
    }
    if (queue.isNull()) {
        queue = new CGuiCallQueue();
        queue->setParent(app);
        CUiCallQueue::SetApplicationCaller(queue->Caller());
    }
    return queue.data();
}

CUiCallQueue::CCaller CGuiCallQueue::ApplicationCaller()
{
    return CUiCallQueue::ApplicationCaller();
}

void CGuiCallQueue::Run(std::function<void()> call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    Post(std::move(call));
}

void CGuiCallQueue::Post(std::function<void()> call)
{
    m_calls.Post(std::move(call));
}

bool CGuiCallQueue::Send(std::function<void()> call)
{
    return m_calls.Send(std::move(call));
}

void CGuiCallQueue::Drain()
{
    m_calls.Drain();
}

void CGuiCallQueue::Stop()
{
    m_calls.Stop();
}
