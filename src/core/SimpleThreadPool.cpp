#include "core/SimpleThreadPool.h"

#include "core/Log.h"
#include "core/Thread.h"
#include "core/Tick.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

std::atomic<PoolPumpHook> g_poolPumpHook{nullptr};

// Longest sleep of a worker that waits for a delayed job, so that a replaced tick source is
// looked at again soon.
constexpr uint64_t kPoolDelayPollMs = 100;

}  // namespace

struct CSimpleThreadPool::State {
    struct Job {
        PoolJobFunction function;
        void* context;
        void* argument;
        uint32_t delayMs;
        std::string key;
        uint64_t queuedTick;
    };
    struct Worker {
        std::atomic<bool> busy{false};
        bool done = false;  // under lock
    };

    std::atomic<bool> running{false};
    std::mutex lock;
    std::condition_variable wake;   // workers: a job or the stop
    std::condition_variable ended;  // Destroy: a worker has ended
    std::deque<Job> jobs;           // queued, not started
    std::vector<std::shared_ptr<Worker>> workers;
    uint64_t generation = 0;        // workers of an earlier Create leave when it changes
    std::function<uint64_t()> ticks;

    static bool IsDue(const Job& job, uint64_t now)
    {
        // A tick count lower than at queuing counts as passed.
        return job.delayMs == 0 || now < job.queuedTick || now - job.queuedTick > job.delayMs;
    }

    static void WorkerLoop(std::shared_ptr<State> state, std::shared_ptr<Worker> worker, uint64_t generation,
                           std::string name)
    {
        SetCurrentThreadName(name);
        std::unique_lock guard(state->lock);
        while (state->running && state->generation == generation) {
            const uint64_t now = state->ticks();
            auto due = std::find_if(state->jobs.begin(), state->jobs.end(),
                                    [now](const Job& job) { return IsDue(job, now); });
            if (due != state->jobs.end()) {
                const Job job = *due;
                state->jobs.erase(due);
                worker->busy = true;
                guard.unlock();
                RunJob(job);
                guard.lock();
                worker->busy = false;
                continue;
            }
            if (state->jobs.empty()) {
                state->wake.wait(guard);
                continue;
            }
            uint64_t wait = kPoolDelayPollMs;
            for (const Job& job : state->jobs) {
                wait = std::min<uint64_t>(wait, job.delayMs - (now - job.queuedTick) + 1);
            }
            state->wake.wait_for(guard, std::chrono::milliseconds(wait));
        }
        worker->done = true;
        state->ended.notify_all();
    }

    static void RunJob(const Job& job)
    {
        try {
            job.function(job.context, job.argument);
        } catch (...) {
            WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::WorkerProc"), 1,
                          "[CSimpleThreadPool] ERROR - Exception raised in worker function\n");
        }
    }
};

CSimpleThreadPool::CSimpleThreadPool() : m_state(std::make_shared<State>()) {}

CSimpleThreadPool::~CSimpleThreadPool()
{
    Destroy(false);
}

bool CSimpleThreadPool::IsRunning() const
{
    return m_state->running.load();
}

void CSimpleThreadPool::SetTickSource(std::function<uint64_t()> ticks)
{
    m_ticks = std::move(ticks);
}

int CSimpleThreadPool::Create(const std::string& name, int count)
{
    if (!m_threads.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Create"), 1, "ERROR - [%s] pool already has workers.\r\n",
                      m_name.c_str());
        return 0;
    }
    if (count < 1) {
        count = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    m_name = name;
    uint64_t generation = 0;
    {
        std::lock_guard guard(m_state->lock);
        m_state->ticks = m_ticks ? m_ticks : std::function<uint64_t()>(GetTickCount64);
        generation = ++m_state->generation;
        m_state->running = true;
    }
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_shared<State::Worker>();
        try {
            m_threads.emplace_back(State::WorkerLoop, m_state, worker, generation, name);
        } catch (const std::system_error& e) {
            WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Create"), 1,
                          "ERROR - [%s] cannot create a worker (%s).\r\n", name.c_str(), e.what());
            Destroy(false);
            return 0;
        }
        std::lock_guard guard(m_state->lock);
        m_state->workers.push_back(std::move(worker));
    }
    return 1;
}

int CSimpleThreadPool::AddJob(PoolJobFunction function, void* context, void* argument, uint32_t delayMs,
                              const std::string& key)
{
    if (function == nullptr) {
        return 0;
    }
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->workers.empty()) {
            return 0;
        }
        if (!key.empty()) {
            for (const auto& job : m_state->jobs) {
                if (job.key == key) {
                    return 0;
                }
            }
        }
        m_state->jobs.push_back(State::Job{function, context, argument, delayMs, key, m_state->ticks()});
    }
    m_state->wake.notify_one();
    return 1;
}

int CSimpleThreadPool::RemoveSharedJob(const std::string& key)
{
    std::lock_guard guard(m_state->lock);
    auto it = std::find_if(m_state->jobs.begin(), m_state->jobs.end(),
                           [&key](const State::Job& job) { return job.key == key; });
    if (it == m_state->jobs.end()) {
        return 0;
    }
    m_state->jobs.erase(it);
    return 1;
}

void CSimpleThreadPool::Destroy(bool pumpEvents)
{
    std::vector<std::shared_ptr<State::Worker>> workers;
    {
        std::lock_guard guard(m_state->lock);
        m_state->running = false;
        ++m_state->generation;
        m_state->jobs.clear();
        workers.swap(m_state->workers);
    }
    m_state->wake.notify_all();

    for (size_t i = 0; i < m_threads.size(); ++i) {
        std::thread& thread = m_threads[i];
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // a job destroying its own pool: this worker leaves after the job
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDestroyWaitSeconds);
        bool done = false;
        for (;;) {
            {
                std::unique_lock guard(m_state->lock);
                const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
                done = m_state->ended.wait_until(guard, until, [&] { return workers[i]->done; });
            }
            if (done || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            if (PoolPumpHook hook = g_poolPumpHook.load(); pumpEvents && hook != nullptr) {
                hook();
            }
        }
        if (done) {
            thread.join();
        } else {
            // No safe way to end a thread by force: it keeps the shared state and leaves after its job.
            WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Destroy"), 1,
                          "ERROR - [%s] worker %zu did not stop within %d s; left to end on its own.\r\n",
                          m_name.c_str(), i, kDestroyWaitSeconds);
            thread.detach();
        }
    }
    m_threads.clear();
}

int CSimpleThreadPool::GetWorkerCount() const
{
    std::lock_guard guard(m_state->lock);
    return static_cast<int>(m_state->workers.size());
}

bool CSimpleThreadPool::IsWorkerBusy(int index) const
{
    std::lock_guard guard(m_state->lock);
    if (index < 0 || index >= static_cast<int>(m_state->workers.size())) {
        return false;
    }
    return m_state->workers[static_cast<size_t>(index)]->busy.load();
}

int CSimpleThreadPool::GetQueuedJobCount() const
{
    std::lock_guard guard(m_state->lock);
    return static_cast<int>(m_state->jobs.size());
}

void CSimpleThreadPool::SetPumpHook(PoolPumpHook hook)
{
    g_poolPumpHook = hook;
}

PoolPumpHook CSimpleThreadPool::GetPumpHook()
{
    return g_poolPumpHook.load();
}
