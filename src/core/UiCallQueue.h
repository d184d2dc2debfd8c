#pragma once
// Calls handed from any thread to one owner thread (the user-interface thread), posted or sent. A sent call's
// caller waits until it ran, with a way out: the queue's Stop, the queue going away, or the owner thread
// stopping for the program's quit release every waiting caller (the call did not run), so a window that stops
// its workers while one of them waits for it, or a quit while a worker waits, never deadlocks.
//
// The owner thread runs the queued calls in Drain; the waker, called on the caller's thread after each queued
// call, tells the owner thread to drain (the user interface wakes its event loop). A call sent on the owner
// thread itself runs at once. The calls travel under a lock of the queue's own, so a thread checker sees each
// hand-over.

#include <functional>
#include <memory>
#include <thread>

class CUiCallQueue {
public:
    // The constructing thread is the owner until SetOwnerThread says otherwise.
    CUiCallQueue();
    // Stops: calls still queued are dropped and waiting callers released.
    ~CUiCallQueue();
    CUiCallQueue(const CUiCallQueue&) = delete;
    CUiCallQueue& operator=(const CUiCallQueue&) = delete;

    void SetOwnerThread(std::thread::id owner);
    void SetWaker(std::function<void()> waker);

    // Runs the call on the owner thread and returns true once it ran; false when released before it ran.
    bool Send(std::function<void()> call);
    // Queues the call (also on the owner thread: it runs at the next Drain); false when stopped.
    bool Post(std::function<void()> call);
    // Runs every queued call (owner thread). The count run.
    int Drain();
    // Releases the waiting callers and refuses calls until Start.
    void Stop();
    void Start();

    // While one lives on a thread, that thread runs no queued call: it stopped for the program's quit and
    // waits for work without handling events. Callers waiting on the queues it owns are released.
    class CQuitWait {
    public:
        CQuitWait();
        ~CQuitWait();
        CQuitWait(const CQuitWait&) = delete;
        CQuitWait& operator=(const CQuitWait&) = delete;

    private:
        std::thread::id m_thread;
    };
    // Whether the thread stopped for the quit (a CQuitWait lives on it).
    static bool IsStoppedForQuit(std::thread::id thread);

    struct State;  // shared with the waiting callers, so that the queue may go while they wait

    // A worker's hold on the queue that may outlive it: once the queue went (or stopped), its posts and sends
    // are refused. Empty: refuses everything.
    class CCaller {
    public:
        CCaller() = default;
        bool Send(std::function<void()> call) const;
        bool Post(std::function<void()> call) const;
        explicit operator bool() const { return m_state != nullptr; }

    private:
        friend class CUiCallQueue;
        explicit CCaller(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };
    CCaller Caller() const { return CCaller(m_state); }

    // The application's queue, that of the user-interface thread, as the user interface installs it at start-up
    // (CGuiCallQueue::OfApplication): code below the user interface, such as the display adapters' render
    // threads, hands calls to that thread through it. Empty before it is installed.
    static CCaller ApplicationCaller();
    static void SetApplicationCaller(CCaller caller);

private:
    std::shared_ptr<State> m_state;
};
