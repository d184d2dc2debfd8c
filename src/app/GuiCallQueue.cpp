#include "app/GuiCallQueue.h"

#include "core/Log.h"

#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

CGuiCallQueue::CGuiCallQueue()
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CGuiCallQueue::CGuiCallQueue"), 1,
                      "ERROR - No event counter: calls from other threads are not run.\r\n");
        return;
    }
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        Drain();
    });
}

CGuiCallQueue::~CGuiCallQueue()
{
    m_wakeNotifier.reset();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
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
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(m_wakeFd, &one, sizeof one);
    }
}

void CGuiCallQueue::Drain()
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard guard(m_lock);
        calls.swap(m_calls);
    }
    for (auto& call : calls) {
        call();
    }
}
