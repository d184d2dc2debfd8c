#pragma once
// A named pool of worker threads running queued jobs, optionally after a delay, refusing a job whose
// key equals that of a queued job not yet started.
//
// With one worker it is the ordered worker of a window or service: jobs run one after another in the order
// queued, and Destroy drops those not yet started and waits for the one running.
//
// Made on demand (CreateOnDemand), it starts a worker when a job comes and none is free, up to a limit, and a
// worker that found nothing to do for a while ends: a process-wide pool that holds no thread while idle, and
// whose long jobs do not hold up the others while the limit is not reached.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using PoolJobFunction = void (*)(void* context, void* argument);
// A job with what it needs bound in. What it holds is released on the queuing thread's side only when the
// job ran or was dropped (a dropped job's captures go with it).
using PoolTask = std::function<void()>;

// Handles the user interface's pending events. The UI installs it; Destroy(true), called on the UI
// thread, runs it between its checks so that a worker waiting on the UI thread can finish.
using PoolPumpHook = void (*)();

class CSimpleThreadPool {
public:
    static constexpr int kDestroyWaitSeconds = 30;

    // Empty: no workers, not running.
    CSimpleThreadPool();
    // Destroy(false).
    ~CSimpleThreadPool();
    CSimpleThreadPool(const CSimpleThreadPool&) = delete;
    CSimpleThreadPool& operator=(const CSimpleThreadPool&) = delete;

    // The running flag: set by Create, cleared by Destroy. Jobs read it to learn that the pool stops.
    bool IsRunning() const;

    // Starts count workers named after the pool (count below 1: twice the processor count) and sets
    // the running flag. 1 when started; 0 when the pool already has workers or a thread cannot be made.
    int Create(const std::string& name, int count);
    // Sets the running flag; workers named after the pool are made as jobs come, at most maxWorkers at a time,
    // each ending after idleMs without a job. 1 when made; 0 when the pool already runs.
    int CreateOnDemand(const std::string& name, int maxWorkers, uint32_t idleMs);

    // Queues function(context, argument) to run on a worker once more than delayMs milliseconds have
    // passed since now (0: at once). 0 when the pool has no workers, or when key is not empty and a
    // queued job that has not started has the same key; else 1.
    int AddJob(PoolJobFunction function, void* context, void* argument, uint32_t delayMs,
               const std::string& key = std::string());
    // The same with a bound job.
    int AddJob(PoolTask job, uint32_t delayMs = 0, const std::string& key = std::string());
    // Removes the first queued job that has not started and has the key. 1 when one was removed.
    int RemoveSharedJob(const std::string& key);

    // Clears the running flag, drops the jobs not yet started, wakes every worker and waits for each to end
    // however long its job takes (running the pump hook meanwhile when pumpEvents is set; one not ended after
    // 30 s is logged): no job outlives its pool, nor the owner its job may hold. No job starts afterwards.
    // Empties the worker list. A job that destroys its own pool leaves the pool's wait to its own worker.
    void Destroy(bool pumpEvents);

    const std::string& GetName() const { return m_name; }
    int GetWorkerCount() const;
    bool IsWorkerBusy(int index) const;
    int GetQueuedJobCount() const;

    // The tick count (ms) the delays are measured with; tests replace it. Set before Create.
    void SetTickSource(std::function<uint64_t()> ticks);

    static void SetPumpHook(PoolPumpHook hook);
    static PoolPumpHook GetPumpHook();

    struct State;  // shared with the workers, so that one left running never touches a freed pool

private:
    // Sets the pool up to run (and starts maxWorkers workers unless they are made on demand).
    bool Begin(const std::string& name, bool onDemand, int maxWorkers, uint32_t idleMs);

    std::shared_ptr<State> m_state;
    std::string m_name;
    std::function<uint64_t()> m_ticks;
};
