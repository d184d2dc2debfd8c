#pragma once
// Work that waits on the network or a database, started from the user-interface thread: it runs on a worker
// thread while the user-interface thread goes on handling its events (windows paint, timers run), and the call
// returns once the work is done. Without an application object the work simply runs on the caller's thread.
//
// When the application quits meanwhile, its event loops end and the user-interface thread waits for the work
// without handling events: a call the work hands to that thread then never runs. A worker that waits for
// such a call waits through WaitForUiThread, which gives up then, so that the quit never deadlocks.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

void RunOffUiThread(const std::function<void()>& job);

// The same with a result.
template <class Result>
Result RunOffUiThreadFor(const std::function<Result()>& job)
{
    Result result{};
    RunOffUiThread([&] { result = job(); });
    return result;
}

// Whether the user-interface thread has stopped handling events for the quit and waits for work started by
// RunOffUiThread.
bool IsUiThreadStoppedForQuit();

// A worker's wait for a call it handed to the user-interface thread: waits on `changed` (with `lock` held)
// until `ready()`, or until that thread has stopped for the quit. Answers `ready()`.
template <class Ready>
bool WaitForUiThread(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Ready ready)
{
    // Whoever makes `ready` true notifies; the quit does not, so the wait looks at it every so often.
    constexpr std::chrono::milliseconds kQuitCheck{50};
    while (!ready()) {
        if (IsUiThreadStoppedForQuit()) {
            return ready();
        }
        changed.wait_for(lock, kQuitCheck);
    }
    return true;
}
