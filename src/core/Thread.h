#pragma once
// The worker-thread base: one thread per object, a stop flag, a name and an optional callback.
//
// The thread calls OnThreadBegin, then DoJob again and again until the stop flag is set (then
// OnStopped) or DoJob returns false (then OnAborted); OnThreadEnd is always the last call on the thread.
// A derived class whose hooks use its own members must call StopAndJoin() in its destructor: by the
// time ~CThread runs, the derived part is gone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CThread;

// Answers a hook's event code (CThread::kEvent...) for a thread used without derivation.
using ThreadCallback = int (*)(CThread* thread, int event, void* user);

// Names the calling thread for the system (debuggers, top): its first 15 bytes, not splitting a
// UTF-8 character.
void SetCurrentThreadName(const std::string& name);

// Whether the thread running this is asked to end its work: its CThread was asked to stop, or the pool that runs
// it is being destroyed. Long waits on a peer (a streamed list) end at it, so that no end waits on them.
bool IsCurrentThreadStopping();
// Marks the calling thread as one of a pool, stopping while `running` is false (none: no longer).
void SetCurrentThreadRunningFlag(const std::atomic<bool>* running);

// A deadline for the long work of the calling thread while it lives (a probe that must answer soon): the streamed
// lists it reads end at it, besides their own. Nested ones: the earliest holds.
class CThreadWorkDeadline {
public:
    explicit CThreadWorkDeadline(std::chrono::milliseconds within);
    ~CThreadWorkDeadline();
    CThreadWorkDeadline(const CThreadWorkDeadline&) = delete;
    CThreadWorkDeadline& operator=(const CThreadWorkDeadline&) = delete;
    // The deadline of the calling thread's work; the time point's maximum when none is set.
    static std::chrono::steady_clock::time_point Current();

private:
    std::chrono::steady_clock::time_point m_outer;
};

class CThread {
public:
    enum Event {
        kEventStart = 0,
        kEventThreadBegin = 1,
        kEventDoJob = 2,
        kEventThreadEnd = 3,
        kEventStopped = 4,
        kEventAborted = 5,
    };
    static constexpr int kPriorityNormal = 0;
    // Tries a real-time policy; without the right to it the thread runs at normal priority.
    static constexpr int kPriorityTimeCritical = 15;

    CThread();
    // Sets the stop flag, waits up to 2 s, then goes on waiting (logged) until the thread has ended.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Sets the stop flag when a thread runs; does not wait.
    virtual void Stop();
    // True at once when no thread runs, or when it ends within the seconds. Otherwise logs
    // "<name> : FALSE" and returns false.
    virtual bool Wait(int seconds);

    // Refused (false) while a thread runs or when OnStart answers false. Otherwise clears the stop
    // flag, names the thread (when a name is given) and starts it. False when it cannot be created.
    bool Start(const std::string& name = std::string(), int priority = kPriorityNormal);
    // Sets the stop flag and waits, without limit, until the thread has ended (logged after 2 s).
    void StopAndJoin();

    // From the thread: sleeps up to the seconds. False as soon as the stop flag is set, true after
    // the full time.
    bool SleepUnlessStopped(int seconds);
    // The same in milliseconds.
    bool SleepUnlessStopped(std::chrono::milliseconds time);

    // Keeps the full name for the log lines; the system gets its first 15 bytes.
    void SetName(const std::string& name);
    std::string GetName() const;

    bool IsStopRequested() const { return m_stop.load(); }
    // The keep-running test handed to cancellable waits: true while no stop was asked.
    bool KeepRunning() const { return !m_stop.load(); }
    // False before the first start and once the thread has ended.
    bool IsRunning() const { return !m_ended.load(); }

    void RegisterCallback(ThreadCallback callback, void* user);

protected:
    // The default hooks pass their event code to the registered callback and return its answer
    // (true without a callback).
    virtual bool OnStart();
    virtual bool OnThreadBegin();
    virtual bool DoJob();
    virtual bool OnThreadEnd();
    virtual bool OnStopped();
    virtual bool OnAborted();
    // The callback's answer for the event, 1 without a callback.
    int NotifyCallback(int event);

private:
    void ThreadProc(int priority);
    void MarkEnded();
    // Waits for the end up to the time; joins the ended thread. True when it has ended.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    void JoinEnded();
    bool IsOwnThread();

    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_ended{true};

    mutable std::mutex m_stateLock;  // name, callback, stop and end signalling
    std::condition_variable m_changed;
    std::string m_name;
    ThreadCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;

    std::recursive_mutex m_handleLock;  // the thread handle
    std::thread m_thread;
};
