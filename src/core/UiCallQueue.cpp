#include "core/UiCallQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// The threads that stopped for the quit (one entry per CQuitWait living on it).
std::mutex g_quitLock;
std::vector<std::thread::id> g_stoppedForQuit;
std::atomic<int> g_quitWaits{0};

std::mutex g_applicationLock;
CUiCallQueue::CCaller g_applicationCaller;  // under the lock

// A quit does not notify the waiting callers: they look at it this often.
constexpr std::chrono::milliseconds kQuitCheck{50};

}  // namespace

struct CUiCallQueue::State {
    struct Call {
        std::function<void()> function;
        bool done = false;
    };

    mutable std::mutex lock;
    std::condition_variable done;
    std::deque<std::shared_ptr<Call>> queue;
    std::function<void()> waker;
    std::thread::id owner;
    bool stopped = false;

    // Queues the call and wakes the owner thread: the queued call, none when stopped.
    std::shared_ptr<Call> Push(std::function<void()> function)
    {
        auto call = std::make_shared<Call>();
        call->function = std::move(function);
        std::function<void()> wake;
        {
            std::lock_guard guard(lock);
            if (stopped) {
                return nullptr;
            }
            queue.push_back(call);
            wake = waker;
        }
        if (wake) {
            wake();  // outside the lock
        }
        return call;
    }
};

CUiCallQueue::CUiCallQueue() : m_state(std::make_shared<State>())
{
    m_state->owner = std::this_thread::get_id();
}

CUiCallQueue::~CUiCallQueue()
{
    Stop();
}

void CUiCallQueue::SetOwnerThread(std::thread::id owner)
{
    std::lock_guard guard(m_state->lock);
    m_state->owner = owner;
}

void CUiCallQueue::SetWaker(std::function<void()> waker)
{
    std::lock_guard guard(m_state->lock);
    m_state->waker = std::move(waker);
}

bool CUiCallQueue::Send(std::function<void()> call)
{
    return Caller().Send(std::move(call));
}

bool CUiCallQueue::Post(std::function<void()> call)
{
    return Caller().Post(std::move(call));
}

bool CUiCallQueue::CCaller::Send(std::function<void()> call) const
{
    const std::shared_ptr<State> state = m_state;
    if (!state) {
        return false;
    }
    std::thread::id owner;
    {
        std::lock_guard guard(state->lock);
        if (state->stopped) {
            return false;
        }
        owner = state->owner;
    }
    if (owner == std::this_thread::get_id()) {
        call();
        return true;
    }
    const std::shared_ptr<State::Call> entry = state->Push(std::move(call));
    if (!entry) {
        return false;
    }
    // The queue object may go meanwhile: only the shared state is used.
    std::unique_lock hold(state->lock);
    while (!entry->done && !state->stopped) {
        if (g_quitWaits.load() > 0 && IsStoppedForQuit(owner)) {
            break;
        }
        state->done.wait_for(hold, kQuitCheck);
    }
    if (entry->done) {
        return true;
    }
    // Let go: the call never runs later either.
    const auto at = std::find(state->queue.begin(), state->queue.end(), entry);
    if (at != state->queue.end()) {
        state->queue.erase(at);
    }
    hold.unlock();
    return false;
}

bool CUiCallQueue::CCaller::Post(std::function<void()> call) const
{
    return m_state && m_state->Push(std::move(call));
}

int CUiCallQueue::Drain()
{
    // The calls queued so far: one that queues another leaves it to the next drain (its waker is called).
    size_t left = 0;
    {
        std::lock_guard guard(m_state->lock);
        left = m_state->queue.size();
    }
    int count = 0;
    for (; left > 0; --left) {
        std::shared_ptr<State::Call> entry;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->queue.empty() || m_state->stopped) {
                return count;
            }
            entry = m_state->queue.front();
            m_state->queue.pop_front();
        }
        entry->function();
        ++count;
        {
            std::lock_guard guard(m_state->lock);
            entry->done = true;
        }
        m_state->done.notify_all();
    }
    return count;
}

void CUiCallQueue::Stop()
{
    std::deque<std::shared_ptr<State::Call>> dropped;  // what the calls hold goes outside the lock
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopped = true;
        dropped.swap(m_state->queue);
    }
    m_state->done.notify_all();
}

void CUiCallQueue::Start()
{
    std::lock_guard guard(m_state->lock);
    m_state->stopped = false;
}

CUiCallQueue::CQuitWait::CQuitWait() : m_thread(std::this_thread::get_id())
{
    std::lock_guard guard(g_quitLock);
    g_stoppedForQuit.push_back(m_thread);
    ++g_quitWaits;
}

CUiCallQueue::CQuitWait::~CQuitWait()
{
    std::lock_guard guard(g_quitLock);
    const auto at = std::find(g_stoppedForQuit.begin(), g_stoppedForQuit.end(), m_thread);
    if (at != g_stoppedForQuit.end()) {
        g_stoppedForQuit.erase(at);
    }
    --g_quitWaits;
}

bool CUiCallQueue::IsStoppedForQuit(std::thread::id thread)
{
    std::lock_guard guard(g_quitLock);
    return std::find(g_stoppedForQuit.begin(), g_stoppedForQuit.end(), thread) != g_stoppedForQuit.end();
}

CUiCallQueue::CCaller CUiCallQueue::ApplicationCaller()
{
    std::lock_guard guard(g_applicationLock);
    return g_applicationCaller;
}

void CUiCallQueue::SetApplicationCaller(CCaller caller)
{
    std::lock_guard guard(g_applicationLock);
    g_applicationCaller = std::move(caller);
}
