#pragma once
// Stopwatches for operations whose duration matters.

#include <chrono>
#include <cstdint>
#include <string>

// Writes its start, its intermediate times and its total to the process log (level 1):
//   "INFO - '<name>' Start", "INFO - '<name>' Performance<n> : <ms> msec", "INFO - '<name>' Total Delay : <ms> msec".
// Times are differences of 32-bit millisecond ticks, right across a wrap of the counter.
class CPerformanceChecker {
public:
    explicit CPerformanceChecker(const std::string& name);
    // One more Check when any was made, then CheckTotal.
    virtual ~CPerformanceChecker();
    CPerformanceChecker(const CPerformanceChecker&) = delete;
    CPerformanceChecker& operator=(const CPerformanceChecker&) = delete;

    // Logs the time since the previous check (or the start) under the next check number.
    void Check();
    // Logs the time since the start.
    void CheckTotal();

private:
    std::string m_name;
    uint32_t m_startTick;
    uint32_t m_lastTick;
    int32_t m_checkCount = 0;
};

// Measures elapsed time with the steady clock; logs nothing.
class CQueryPerformanceChecker {
public:
    explicit CQueryPerformanceChecker(std::string name = std::string());

    // Milliseconds since construction, with fractions.
    double Elapsed() const;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
};
