#pragma once
// Work that waits on the network or a database, started from the user-interface thread: it runs on a worker
// thread while the user-interface thread goes on handling its events (windows paint, timers run), and the call
// returns once the work is done. Without an application object the work simply runs on the caller's thread.

#include <functional>

void RunOffUiThread(const std::function<void()>& job);

// The same with a result.
template <class Result>
Result RunOffUiThreadFor(const std::function<Result()>& job)
{
    Result result{};
    RunOffUiThread([&] { result = job(); });
    return result;
}
