#pragma once
// The heartbeat of the user-interface thread: a 10 ms timer that keeps the longest time the thread went
// without handling it. Time the thread spent ready but waiting for a processor (a busy machine) is not
// counted: what is left is time the thread itself was kept from its events.

#include <QElapsedTimer>
#include <QObject>

namespace uitest {

// The longest stall a test lets the user-interface thread have. The stalls the tests guard against (the
// thread waiting on the network, the database, a worker or a FIFO) last most of a second or more; a sound
// tree's longest, on a machine busy with other tests, has reached about 260 ms (the thread's own work slowed
// by the load, a worker it stops getting a processor late). The bound stands clear of both.
constexpr qint64 kStallBoundMs = 500;
// How long a test makes the guarded work wait (a table another client holds, a peer slow to answer, input slow to
// decode): that work done on the user-interface thread stalls it twice the bound, clear of it even after the time
// the test takes to start the work.
constexpr qint64 kGuardedWaitMs = 2 * kStallBoundMs;

class CHeartbeat : public QObject {
public:
    CHeartbeat();
    ~CHeartbeat() override;
    // The longest stall so far, in ms. Read on the thread the heartbeat beats on: a stall still running when it
    // is read counts too, without waiting for the next beat.
    qint64 LongestStallMs() const;
    // When the longest stall ended (or now, for one still running), in ms since the heartbeat started.
    qint64 LongestStallEndMs() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The stall since the last beat, in ns.
    qint64 OpenStallNs(qint64 now) const;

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
