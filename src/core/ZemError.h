#pragma once
// The last error of each thread: text, code, source "function(line)" and when it happened. Errors
// older than 5 s no longer count.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

class CZemError {
public:
    static constexpr uint64_t kFreshMs = 5000;

    struct Record {
        std::string text;
        int code = 0;
        std::string source;  // "%s(%d)" of function and line, or the function alone
        std::chrono::system_clock::time_point time;
        uint64_t tick = 0;
    };

    // The process-wide object, created on first use.
    static CZemError& GetInstance();

    // ticks: the millisecond tick count the age is measured with (GetTickCount64 by default).
    explicit CZemError(std::function<uint64_t()> ticks = {});

    // Stores the calling thread's error with the current time; never fails.
    void SetLastError(const std::string& function, int line, const std::string& text, int code);
    // Stores only when the thread has no error younger than 5 s.
    void SetLastErrorIfNone(const std::string& function, int code, const std::string& text);
    void SetLastErrorText(const std::string& text, int code);
    // The thread's error text when younger than 5 s, else "".
    std::string GetLastError() const;
    // The thread's error when younger than 5 s; false when there is none.
    bool GetLastErrorRecord(Record& out) const;

private:
    void Store(const std::string& text, int code, std::string source, bool onlyIfNone);
    bool FreshLocked(const Record& record) const;

    std::function<uint64_t()> m_ticks;
    mutable std::mutex m_lock;
    std::unordered_map<std::thread::id, Record> m_records;
};
