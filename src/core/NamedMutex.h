#pragma once
// Named, system-wide single-instance locks: an flock on "<name>.lock" in the user's runtime folder. A lock
// lives as long as its owner's open file description, so it goes away with the owner, even after a crash.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CNamedMutex {
public:
    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Takes the lock of that name. True when this object owns it now (or already did); false when another owner
    // holds it (AlreadyExists() then tells so) or the lock file cannot be opened (logged).
    bool Create(const std::string& name);
    // Whether the last Create failed because another owner holds the lock.
    bool AlreadyExists() const { return m_alreadyExists; }
    // Why the last Create failed when it was not for another owner (the lock file and the system's reason).
    const std::string& GetFailure() const { return m_failure; }
    // Takes the lock in the background once its owner lets it go (a restarted program starts while the one that
    // asked for the restart still ends), trying every 100 ms; a failure other than "held" ends the trying
    // (logged). Release stops it.
    void TakeWhenFree(const std::string& name);
    // Gives the lock up (and stops waiting for it).
    void Release();
    bool IsOwned() const { return m_fd.load() >= 0; }

    // True when some owner holds the lock of that name. The probe holds the lock for an instant when nobody
    // does, so an owner-to-be should retry a failed Create.
    static bool IsHeld(const std::string& name);

    // The folder of the lock files: "zem" in $XDG_RUNTIME_DIR when that is a folder of this user, else
    // "/tmp/zem-<uid>" (created with mode 0700) when that is a folder of this user that no one else may
    // write, else ".zem-locks" in the user's home ($HOME, else the account's; logged); "" when none is usable (logged).
    static std::string GetLockFolder();
    // The lock file of a name; characters that cannot stand in a file name become "_".
    static std::string GetLockPath(const std::string& name);

private:
    // Opens and locks the file: the descriptor, or -1 with `held` set when another owner holds it, else with
    // `failure` saying why.
    static int TryLock(const std::string& path, bool& held, std::string& failure);
    void StopWaiting();

    std::atomic<int> m_fd{-1};
    bool m_alreadyExists = false;
    std::string m_failure;
    std::thread m_waiter;
    std::mutex m_waitLock;
    std::condition_variable m_waitWake;
    bool m_stopWaiting = false;
};
