#pragma once
// The heartbeat of the user-interface thread: a 10 ms timer that keeps the longest time the thread went
// without handling it. Time the thread spent ready but waiting for a processor (a busy machine) is not
// counted: what is left is time the thread itself was kept from its events.

#include <QElapsedTimer>
#include <QObject>

namespace uitest {

class CHeartbeat : public QObject {
public:
    CHeartbeat();
    ~CHeartbeat() override;
    qint64 LongestStallMs() const { return m_longest / 1000000; }
    // When the longest stall ended, in ms since the heartbeat started.
    qint64 LongestStallEndMs() const { return m_longestEnd; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
    QElapsedTimer m_clock;
    qint64 m_lastBeat = 0;      // ns since start
    qint64 m_lastWaiting = 0;   // ns the thread had waited for a processor, at the last beat
    qint64 m_longest = 0;       // ns
    qint64 m_longestEnd = 0;    // ms
};

// Nanoseconds the thread (an id of this process; 0: the calling thread) has spent ready to run but waiting
// for a processor; 0 where the kernel does not tell.
qint64 RunQueueWaitNs(int threadId = 0);
// The calling thread's id, for RunQueueWaitNs from another thread.
int CurrentThreadId();

}  // namespace uitest
