#include "Heartbeat.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

namespace uitest {

qint64 RunQueueWaitNs(int threadId)
{
    std::ifstream file(threadId == 0 ? std::string("/proc/thread-self/schedstat")
                                     : "/proc/self/task/" + std::to_string(threadId) + "/schedstat");
    long long running = 0, waiting = 0;
    return file >> running >> waiting ? waiting : 0;
}

int CurrentThreadId()
{
    return static_cast<int>(gettid());
}

CHeartbeat::CHeartbeat()
{
    m_clock.start();
    m_lastWaiting = RunQueueWaitNs();
    m_timer = startTimer(10, Qt::PreciseTimer);
}

CHeartbeat::~CHeartbeat()
{
    killTimer(m_timer);
}

qint64 CHeartbeat::OpenStallNs(qint64 now) const
{
    return (now - m_lastBeat) - (RunQueueWaitNs() - m_lastWaiting);
}

qint64 CHeartbeat::LongestStallMs() const
{
    return std::max(m_longest, OpenStallNs(m_clock.nsecsElapsed())) / 1000000;
}

qint64 CHeartbeat::LongestStallEndMs() const
{
    const qint64 now = m_clock.nsecsElapsed();
    return OpenStallNs(now) > m_longest ? now / 1000000 : m_longestEnd;
}

void CHeartbeat::timerEvent(QTimerEvent*)
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 waiting = RunQueueWaitNs();
    const qint64 stall = (now - m_lastBeat) - (waiting - m_lastWaiting);
    if (stall > m_longest) {
        m_longest = stall;
        m_longestEnd = now / 1000000;
    }
    m_lastBeat = now;
    m_lastWaiting = waiting;
}

}  // namespace uitest
