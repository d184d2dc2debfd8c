#pragma once
// The user-interface thread's end of a call queue (CUiCallQueue): calls posted or sent from any thread run on
// the thread the queue was made on. Another thread wakes that thread through an event counter its event loop
// watches: nothing of Qt is made or touched off that thread (so a thread checker sees every hand-over). Calls
// run in the order queued; calls still queued when the queue goes are dropped and its waiting senders let go.

#include "core/UiCallQueue.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class CGuiCallQueue : public QObject {
public:
    // On the thread that is to run the calls.
    CGuiCallQueue();
    ~CGuiCallQueue() override;

    // The queue of the application's thread, made on the first call and gone with the application. Asked on
    // that thread only: none elsewhere, and none without an application.
    static CGuiCallQueue* OfApplication();
    // A hold on that queue for any thread (it refuses everything before the queue was made and after it went).
    static CUiCallQueue::CCaller ApplicationCaller();

    // On the queue's own thread the call runs at once; from another thread it is queued.
    void Run(std::function<void()> call);
    // Queues the call even on the queue's own thread (it runs when the event loop next turns).
    void Post(std::function<void()> call);
    // Runs the call on the queue's thread and waits until it ran (at once there); false when let go first: the
    // queue stopped or went, or its thread stopped for the program's quit.
    bool Send(std::function<void()> call);
    // Runs the calls queued so far (the queue's own thread).
    void Drain();
    // Lets the waiting senders go and refuses calls from now on.
    void Stop();
    // A hold for workers that may outlive the queue.
    CUiCallQueue::CCaller Caller() const { return m_calls.Caller(); }

private:
    struct Wake;
    std::shared_ptr<Wake> m_wake;  // shared with the waker, which workers may call while the queue goes
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    CUiCallQueue m_calls;
};
