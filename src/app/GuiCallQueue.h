#pragma once
// Calls handed to the user-interface thread from any thread. The calls travel in a queue under a lock of
// our own, and another thread wakes the user-interface thread through an event counter: nothing of Qt is
// made or touched off that thread (so a thread checker sees every hand-over). Calls run in the order
// posted, on the thread the queue was made on; calls still queued when the queue goes are dropped.

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

class CGuiCallQueue : public QObject {
public:
    // On the thread that is to run the calls.
    CGuiCallQueue();
    ~CGuiCallQueue() override;

    // On the queue's own thread the call runs at once; from another thread it is queued.
    void Run(std::function<void()> call);
    // Queues the call even on the queue's own thread (it runs when the event loop next turns).
    void Post(std::function<void()> call);
    // Runs the calls queued so far (the queue's own thread).
    void Drain();

private:
    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};
