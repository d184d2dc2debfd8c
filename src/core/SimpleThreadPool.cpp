#include "core/SimpleThreadPool.h"

#include "core/Log.h"
#include "core/Thread.h"
#include "core/Tick.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<PoolPumpHook> g_poolPumpHook{nullptr};

// Longest sleep of a worker that waits for a delayed job, so that a replaced tick source is
// looked at again soon.
constexpr uint64_t kPoolDelayPollMs = 100;

}  // namespace

struct CSimpleThreadPool::State {
    struct Job {
        PoolTask run;
        uint32_t delayMs;
        std::string key;
        uint64_t queuedTick;
    };
    struct Worker {
        std::atomic<bool> busy{false};
        bool done = false;  // under lock
    };
    // A worker's thread, joined by Destroy or, once it ended on its own, by the next AddJob.
    struct Thread {
        std::shared_ptr<Worker> worker;
        std::thread thread;
    };

    std::atomic<bool> running{false};
    std::mutex lock;
    std::condition_variable wake;   // workers: a job or the stop
    std::condition_variable ended;  // Destroy: a worker has ended
    std::deque<Job> jobs;           // queued, not started
    std::vector<std::shared_ptr<Worker>> workers;  // the live ones
    std::vector<Thread> threads;
    uint64_t generation = 0;        // workers of an earlier Create leave when it changes
    std::function<uint64_t()> ticks;
    std::string name;
    // Made on demand: the most workers, how long one waits for a job before it ends, and how many wait now.
    bool onDemand = false;
    int maxWorkers = 0;
    uint32_t idleMs = 0;
    int idle = 0;

    static bool IsDue(const Job& job, uint64_t now)
    {
        // A tick count lower than at queuing counts as passed.
        return job.delayMs == 0 || now < job.queuedTick || now - job.queuedTick > job.delayMs;
    }

    static void WorkerLoop(std::shared_ptr<State> state, std::shared_ptr<Worker> worker, uint64_t generation,
                           std::string name)
    {
        SetCurrentThreadName(name);
        SetCurrentThreadRunningFlag(&state->running);
        std::unique_lock guard(state->lock);
        while (state->running && state->generation == generation) {
            const uint64_t now = state->ticks();
            auto due = std::find_if(state->jobs.begin(), state->jobs.end(),
                                    [now](const Job& job) { return IsDue(job, now); });
            if (due != state->jobs.end()) {
                Job job = std::move(*due);
                state->jobs.erase(due);
                worker->busy = true;
                guard.unlock();
                RunJob(job);
                job.run = nullptr;  // what it holds goes outside the lock
                guard.lock();
                worker->busy = false;
                continue;
            }
            ++state->idle;
            if (state->jobs.empty()) {
                if (!state->onDemand) {
                    state->wake.wait(guard);
                } else if (!state->wake.wait_for(guard, std::chrono::milliseconds(state->idleMs), [&] {
                               return !state->running || state->generation != generation || !state->jobs.empty();
                           })) {
                    // Nothing to do for a while: this worker ends (a later job makes another).
                    --state->idle;
                    const auto self = std::find(state->workers.begin(), state->workers.end(), worker);
                    if (self != state->workers.end()) {
                        state->workers.erase(self);
                    }
                    break;
                }
                --state->idle;
                continue;
            }
            uint64_t wait = kPoolDelayPollMs;
            for (const Job& job : state->jobs) {
                wait = std::min<uint64_t>(wait, job.delayMs - (now - job.queuedTick) + 1);
            }
            state->wake.wait_for(guard, std::chrono::milliseconds(wait));
            --state->idle;
        }
        worker->done = true;
        SetCurrentThreadRunningFlag(nullptr);
        state->ended.notify_all();
    }

    static void RunJob(const Job& job)
    {
        try {
            job.run();
        } catch (...) {
            WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::WorkerProc"), 1,
                          "[CSimpleThreadPool] ERROR - Exception raised in worker function\n");
        }
    }

    // Starts a worker (under the lock); false when its thread cannot be made.
    bool StartWorker(const std::shared_ptr<State>& self)
    {
        auto worker = std::make_shared<Worker>();
        try {
            threads.push_back(Thread{worker, std::thread(WorkerLoop, self, worker, generation, name)});
        } catch (const std::system_error& e) {
            WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Create"), 1,
                          "ERROR - [%s] cannot create a worker (%s).\r\n", name.c_str(), e.what());
            return false;
        }
        workers.push_back(std::move(worker));
        return true;
    }

    // The threads of workers that ended on their own (under the lock), to be joined outside it.
    std::vector<std::thread> TakeEnded()
    {
        std::vector<std::thread> gone;
        for (auto at = threads.begin(); at != threads.end();) {
            if (at->worker->done && at->thread.get_id() != std::this_thread::get_id()) {
                gone.push_back(std::move(at->thread));
                at = threads.erase(at);
            } else {
                ++at;
            }
        }
        return gone;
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

bool CSimpleThreadPool::Begin(const std::string& name, bool onDemand, int maxWorkers, uint32_t idleMs)
{
    std::unique_lock guard(m_state->lock);
    if (m_state->running || !m_state->threads.empty()) {
        guard.unlock();
        WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Create"), 1, "ERROR - [%s] pool already has workers.\r\n",
                      m_name.c_str());
        return false;
    }
    m_name = name;
    m_state->name = name;
    m_state->ticks = m_ticks ? m_ticks : std::function<uint64_t()>(GetTickCount64);
    ++m_state->generation;
    m_state->running = true;
    m_state->onDemand = onDemand;
    m_state->maxWorkers = std::max(1, maxWorkers);
    m_state->idleMs = idleMs;
    if (onDemand) {
        return true;
    }
    for (int i = 0; i < maxWorkers; ++i) {
        if (!m_state->StartWorker(m_state)) {
            guard.unlock();
            Destroy(false);
            return false;
        }
    }
    return true;
}

int CSimpleThreadPool::Create(const std::string& name, int count)
{
    if (count < 1) {
        count = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    return Begin(name, false, count, 0) ? 1 : 0;
}

int CSimpleThreadPool::CreateOnDemand(const std::string& name, int maxWorkers, uint32_t idleMs)
{
    return Begin(name, true, maxWorkers, idleMs) ? 1 : 0;
}

int CSimpleThreadPool::AddJob(PoolJobFunction function, void* context, void* argument, uint32_t delayMs,
                              const std::string& key)
{
    if (function == nullptr) {
        return 0;
    }
    return AddJob([function, context, argument] { function(context, argument); }, delayMs, key);
}

int CSimpleThreadPool::AddJob(PoolTask job, uint32_t delayMs, const std::string& key)
{
    if (!job) {
        return 0;
    }
    std::vector<std::thread> ended;
    {
        std::lock_guard guard(m_state->lock);
        const bool hasWorkers = m_state->onDemand ? m_state->running.load() : !m_state->workers.empty();
        if (!hasWorkers) {
            return 0;
        }
        if (!key.empty()) {
            for (const auto& queued : m_state->jobs) {
                if (queued.key == key) {
                    return 0;
                }
            }
        }
        m_state->jobs.push_back(State::Job{std::move(job), delayMs, key, m_state->ticks()});
        if (m_state->onDemand) {
            ended = m_state->TakeEnded();
            // A worker more while the free ones are fewer than the jobs waiting (delayed ones too: a worker
            // made for one ends when it found nothing to do).
            const bool fewer = m_state->idle < static_cast<int>(m_state->jobs.size());
            if (fewer && static_cast<int>(m_state->workers.size()) < m_state->maxWorkers &&
                !m_state->StartWorker(m_state) && m_state->workers.empty()) {
                m_state->jobs.pop_back();  // no worker to run it, now or later
                return 0;
            }
        }
    }
    m_state->wake.notify_one();
    for (std::thread& thread : ended) {
        thread.join();  // it has ended already
    }
    return 1;
}

int CSimpleThreadPool::RemoveSharedJob(const std::string& key)
{
    PoolTask removed;  // released outside the lock
    std::lock_guard guard(m_state->lock);
    auto it = std::find_if(m_state->jobs.begin(), m_state->jobs.end(),
                           [&key](const State::Job& job) { return job.key == key; });
    if (it == m_state->jobs.end()) {
        return 0;
    }
    removed = std::move(it->run);
    m_state->jobs.erase(it);
    return 1;
}

void CSimpleThreadPool::Destroy(bool pumpEvents)
{
    std::vector<State::Thread> threads;
    std::deque<State::Job> dropped;  // what the dropped jobs hold goes outside the lock
    {
        std::lock_guard guard(m_state->lock);
        m_state->running = false;
        ++m_state->generation;
        dropped.swap(m_state->jobs);
        m_state->workers.clear();
        threads.swap(m_state->threads);
    }
    m_state->wake.notify_all();
    dropped.clear();

    for (size_t i = 0; i < threads.size(); ++i) {
        std::thread& thread = threads[i].thread;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // a job destroying its own pool: this worker leaves after the job
            continue;
        }
        // Waited for however long it takes: a running job may hold what its owner is about to free (the owner
        // destroys its pool before its members), so no job outlives the pool. A long one is told once.
        const auto told = std::chrono::steady_clock::now() + std::chrono::seconds(kDestroyWaitSeconds);
        bool toldLong = false;
        for (;;) {
            bool done = false;
            {
                std::unique_lock guard(m_state->lock);
                done = m_state->ended.wait_for(guard, std::chrono::milliseconds(10),
                                               [&] { return threads[i].worker->done; });
            }
            if (done) {
                break;
            }
            if (!toldLong && std::chrono::steady_clock::now() >= told) {
                toldLong = true;
                WriteLogLevel(ZEM_LOG_SITE("CSimpleThreadPool::Destroy"), 1,
                              "ERROR - [%s] worker %zu has not stopped within %d s; its job is waited for.\r\n",
                              m_name.c_str(), i, kDestroyWaitSeconds);
            }
            if (PoolPumpHook hook = g_poolPumpHook.load(); pumpEvents && hook != nullptr) {
                hook();
            }
        }
        thread.join();
    }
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
