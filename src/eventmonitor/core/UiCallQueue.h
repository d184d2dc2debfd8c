#pragma once
// Calls that worker threads hand to the user-interface thread and wait for, with a way out: once stopped, every
// waiting caller is released (the call did not run) and later calls are refused, so a window that stops its
// workers while one of them waits for it never deadlocks.
//
// The owner thread runs the queued calls in Drain; the waker, called on the caller's thread after each queued
// call, tells the owner thread to drain (a queued call to Drain in its event loop). A call made on the owner
// thread itself runs at once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CUiCallQueue {
public:
    // The constructing thread is the owner until SetOwnerThread says otherwise.
    CUiCallQueue();
    ~CUiCallQueue();
    CUiCallQueue(const CUiCallQueue&) = delete;
    CUiCallQueue& operator=(const CUiCallQueue&) = delete;

    void SetOwnerThread(std::thread::id owner);
    bool IsOwnerThread() const;
    void SetWaker(std::function<void()> waker);

    // Runs the call on the owner thread and returns true once it ran; false when stopped before it ran.
    bool Send(std::function<void()> call);
    // Runs every queued call (owner thread). The count run.
    int Drain();
    // Releases the waiting callers and refuses calls until Start.
    void Stop();
    void Start();
    bool IsStopped() const;

private:
    struct Call {
        std::function<void()> function;
        bool done = false;
    };

    mutable std::mutex m_lock;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Call>> m_queue;
    std::function<void()> m_waker;
    std::thread::id m_owner;
    bool m_stopped = false;
};
