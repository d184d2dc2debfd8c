#pragma once
// The lock every shared object keeps: re-entrant by default, or a binary semaphore when asked.

#include <condition_variable>
#include <mutex>

class CLock {
public:
    // semaphore false: a re-entrant lock (the owning thread may take it again; each Lock needs its
    // Unlock). semaphore true: a semaphore of one, not re-entrant, which another thread may release.
    explicit CLock(bool semaphore = false);
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    // Waits without time-out. Returns false only when the wait fails.
    bool Lock();
    void Unlock();
    bool IsSemaphore() const { return m_semaphore; }

    // For std::lock_guard, std::unique_lock and std::condition_variable_any.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    const bool m_semaphore;
    std::recursive_mutex m_mutex;
    // The semaphore form.
    std::mutex m_semLock;
    std::condition_variable m_semFree;
    bool m_semTaken = false;
};

// Holds a lock for the life of a block.
class CScopedLock {
public:
    explicit CScopedLock(CLock& lock) : m_lock(lock), m_locked(lock.Lock()) {}
    explicit CScopedLock(CLock* lock) : CScopedLock(*lock) {}
    ~CScopedLock()
    {
        if (m_locked) {
            m_lock.Unlock();
        }
    }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CLock& m_lock;
    const bool m_locked;
};
