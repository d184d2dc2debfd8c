#pragma once
// Work beside the user-interface thread, the one way of the program (with core's CSimpleThreadPool for an
// ordered worker and CUiCallQueue, through CGuiCallQueue, for a call a worker runs on that thread and waits for):
//
// - COffUiWork: work on a worker whose answer comes back to its owner on the user-interface thread. The owner
//   may go first: no answer reaches it afterwards, and an answer of a request since overtaken is dropped.
// - RunOffUiThread: work started from the user-interface thread that the caller waits for, the thread going on
//   handling its events meanwhile (windows paint, timers run), so a modal step can wait for a database answer.
//
// When the application quits during RunOffUiThread, its event loops end and the user-interface thread waits for
// the work without handling events: a worker waiting for a call it sent to that thread (CGuiCallQueue::Send,
// CUiCallQueue::Send) is let go then, so that the quit never deadlocks.

#include "core/AnswerTarget.h"
#include "core/SimpleThreadPool.h"
#include "core/UiCallQueue.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <utility>

// A process-wide pool by name, made on first use: its workers are made as work comes, at most `most` at a time,
// and each ends after kOffUiIdleMs without work. With `most` 1 it runs its jobs one at a time in order (a
// program the client commands, a library that takes one call at a time).
constexpr uint32_t kOffUiIdleMs = 2000;
CSimpleThreadPool& ProcessPool(const std::string& name, int most);
// The process's workers for work beside the user-interface thread ("OFF_UI_WORKER", kOffUiWorkersMost at most).
constexpr int kOffUiWorkersMost = 64;
CSimpleThreadPool& OffUiWorkers();
// The saves of the local settings files asked for on the user-interface thread ("LOCAL_FILE_SAVE"), one at a
// time in the order asked: each write of a file ends in a flush of it and of its folder, which a busy disk may
// take seconds to do. A save reads the values as they are when its turn comes.
CSimpleThreadPool& LocalFileSaves();
// Returns once every save asked of LocalFileSaves() so far has ended (not on the user-interface thread: there,
// through RunOffUiThread). The exit waits so, so that a value confirmed just before it is not lost.
void FlushLocalFileSaves();

class COffUiWork {
public:
    // Made on the user-interface thread: the answers come back to it.
    COffUiWork();
    // The owner goes: no answer reaches it after this, work not started yet is skipped, and running work is not
    // waited for: it holds only what it was given (an owner that lends its work something of its own calls
    // WaitForRunningWork first).
    ~COffUiWork();
    COffUiWork(const COffUiWork&) = delete;
    COffUiWork& operator=(const COffUiWork&) = delete;

    // A new request: the answers of work asked for with an earlier ticket are dropped from now on, and such work
    // is skipped when it has not started. The ticket of the new request.
    uint64_t Renew() { return m_target->Renew(); }

    // Runs the work on `pool` (the process's workers when none) and hands its result to `done` on the
    // user-interface thread while the owner is there and the ticket current. False when the pool refused it.
    // `done` may be let go on the worker (an answer dropped there): it holds the owner, not windows of its own.
    template <class Result>
    bool Run(uint64_t ticket, std::function<Result()> work, std::function<void(Result)> done,
             CSimpleThreadPool* pool = nullptr)
    {
        return Start(ticket, Answered<Result>(std::move(work), std::move(done)), pool);
    }
    // Every answer counts.
    template <class Result>
    bool Run(std::function<Result()> work, std::function<void(Result)> done, CSimpleThreadPool* pool = nullptr)
    {
        return Run<Result>(CAnswerTarget::kEveryAnswer, std::move(work), std::move(done), pool);
    }
    // Work without an answer (skipped when the owner went before it started).
    bool Run(std::function<void()> work, CSimpleThreadPool* pool = nullptr);
    // Work that the owner's going must not undo (a save the operator was told is under way): it runs also when
    // the owner went before its turn came; only its answer is dropped then.
    template <class Result>
    bool RunToTheEnd(std::function<Result()> work, std::function<void(Result)> done, CSimpleThreadPool* pool = nullptr)
    {
        return Start(CAnswerTarget::kEveryAnswer, Answered<Result>(std::move(work), std::move(done)), pool, true);
    }
    bool RunToTheEnd(std::function<void()> work, CSimpleThreadPool* pool = nullptr);

    // The owner goes while its work may use what the owner lent it: as the destructor, then waits for the work
    // under way (which the owner should have asked to end soon).
    void WaitForRunningWork();

    // The way back for a worker of the owner's own (a pool a window keeps for itself), which may outlive the
    // owner: Post hands the call to the user-interface thread, where it runs while the owner is there and the
    // ticket current. False when it was dropped at once.
    class CWayBack {
    public:
        bool Post(std::function<void()> call, uint64_t ticket = CAnswerTarget::kEveryAnswer) const;

    private:
        friend class COffUiWork;
        std::shared_ptr<CAnswerTarget> m_target;
        CUiCallQueue::CCaller m_answers;
    };
    CWayBack WayBack() const;

private:
    // The work as Start takes it: it gives the call that hands its result to `done`.
    template <class Result>
    static std::function<std::function<void()>()> Answered(std::function<Result()> work,
                                                         std::function<void(Result)> done)
    {
        return [work = std::move(work), done = std::move(done)]() -> std::function<void()> {
            Result result = work();
            return [done, result = std::move(result)]() mutable { done(std::move(result)); };
        };
    }
    // The same for work without an answer.
    static std::function<std::function<void()>()> Unanswered(std::function<void()> work);

    // The work gives the call that hands its answer over (none: no answer).
    bool Start(uint64_t ticket, std::function<std::function<void()>()> work, CSimpleThreadPool* pool,
               bool toTheEnd = false);

    std::shared_ptr<CAnswerTarget> m_target;
    CUiCallQueue::CCaller m_answers;
};

// Work asked for far more often than it needs to run (a settings file rewritten on every move of a window), each
// run doing all that was asked so far: it runs on a pool of its own, one run at a time. A request while a run
// waits for its turn adds nothing; a request while a run is under way makes one more run after it, so the last
// request is always followed by a whole run.
class CCoalescedWork {
public:
    // `work` runs on the pool named (made on first use, one worker).
    CCoalescedWork(const std::string& poolName, std::function<void()> work);
    // Waits for the runs asked for.
    ~CCoalescedWork();
    CCoalescedWork(const CCoalescedWork&) = delete;
    CCoalescedWork& operator=(const CCoalescedWork&) = delete;

    // Any thread. The run happens on the pool's worker; without one (the process ends) it happens here.
    void Request();
    // Returns once every run asked for so far has ended (any thread; on the user-interface thread through
    // RunOffUiThread, so that its events go on meanwhile).
    void Flush();
    // Runs ended so far.
    uint64_t GetRunCount() const;

private:
    void RunOnce();
    void WaitIdle();

    CSimpleThreadPool& m_pool;
    std::function<void()> m_work;
    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_queued = false;    // a run waits for its turn
    int m_outstanding = 0;    // runs queued or under way
    uint64_t m_runs = 0;
};

// Runs the job on a worker while this (user-interface) thread handles its events, and returns once it has
// ended. Off that thread, or without an application object, the job simply runs on the caller's thread. What
// the job throws reaches the caller either way, once the job has ended.
void RunOffUiThread(const std::function<void()>& job);

// The same with a result.
template <class Result>
Result RunOffUiThreadFor(const std::function<Result()>& job)
{
    Result result{};
    RunOffUiThread([&] { result = job(); });
    return result;
}

// Whether the user-interface thread has stopped handling events for the quit and waits for work started by
// RunOffUiThread.
bool IsUiThreadStoppedForQuit();
