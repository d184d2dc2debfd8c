#include "core/Lock.h"

#include "core/Log.h"

CLock::CLock(bool semaphore) : m_semaphore(semaphore) {}

CLock::~CLock() = default;

bool CLock::Lock()
{
    if (!m_semaphore) {
        m_mutex.lock();
        return true;
    }
    std::unique_lock guard(m_semLock);
    m_semFree.wait(guard, [this] { return !m_semTaken; });
    m_semTaken = true;
    return true;
}

void CLock::Unlock()
{
    if (!m_semaphore) {
        m_mutex.unlock();
        return;
    }
    {
        std::lock_guard guard(m_semLock);
        if (!m_semTaken) {
            // A semaphore of one cannot be released above one.
            WriteLogLevel(ZEM_LOG_SITE("CLock::Unlock"), 1, "ERROR - semaphore released while free.\r\n");
            return;
        }
        m_semTaken = false;
    }
    m_semFree.notify_one();
}
