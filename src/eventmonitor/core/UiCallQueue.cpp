#include "eventmonitor/core/UiCallQueue.h"

CUiCallQueue::CUiCallQueue() : m_owner(std::this_thread::get_id()) {}

CUiCallQueue::~CUiCallQueue()
{
    Stop();
}

void CUiCallQueue::SetOwnerThread(std::thread::id owner)
{
    std::lock_guard guard(m_lock);
    m_owner = owner;
}

bool CUiCallQueue::IsOwnerThread() const
{
    std::lock_guard guard(m_lock);
    return m_owner == std::this_thread::get_id();
}

void CUiCallQueue::SetWaker(std::function<void()> waker)
{
    std::lock_guard guard(m_lock);
    m_waker = std::move(waker);
}

bool CUiCallQueue::Send(std::function<void()> call)
{
    std::function<void()> waker;
    auto entry = std::make_shared<Call>();
    {
        std::lock_guard guard(m_lock);
        if (m_stopped) {
            return false;
        }
        if (m_owner == std::this_thread::get_id()) {
            entry.reset();
        } else {
            entry->function = std::move(call);
            m_queue.push_back(entry);
            waker = m_waker;
        }
    }
    if (!entry) {
        call();
        return true;
    }
    if (waker) {
        waker();
    }
    std::unique_lock hold(m_lock);
    m_done.wait(hold, [&] { return entry->done || m_stopped; });
    return entry->done;
}

int CUiCallQueue::Drain()
{
    int count = 0;
    for (;;) {
        std::shared_ptr<Call> entry;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty() || m_stopped) {
                return count;
            }
            entry = m_queue.front();
            m_queue.pop_front();
        }
        entry->function();
        ++count;
        {
            std::lock_guard guard(m_lock);
            entry->done = true;
        }
        m_done.notify_all();
    }
}

void CUiCallQueue::Stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        m_queue.clear();
    }
    m_done.notify_all();
}

void CUiCallQueue::Start()
{
    std::lock_guard guard(m_lock);
    m_stopped = false;
}

bool CUiCallQueue::IsStopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}
