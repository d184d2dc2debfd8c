#pragma once
// The hang check of watched programs whose marker asks for it: a program that has answered the liveness question
// once and then stays without an answer for longer than the hang time gets a hang dump and is ended; the next
// marker pass restarts it.

#include "watchdog/WatchdogSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class ILivenessProbe;

struct ProcessHangRecord {
    std::optional<int64_t> firstUnansweredMs;  // when the current run of unanswered checks began
    std::optional<int64_t> lastCheckMs;        // when the last unanswered check was made
    bool dumped = false;                       // dumped but could not be ended: never checked again
    uint32_t window = 0;                       // the window that answered last
};

class CHangChecker {
public:
    struct Actions {
        std::function<bool(uint32_t pid, const std::string& programPath)> writeDump;
        std::function<bool(uint32_t pid)> kill;
    };
    // `nowMs` is a monotonic clock in milliseconds.
    CHangChecker(const WatchdogSettings& settings, ILivenessProbe& liveness, Actions actions,
                 std::function<int64_t()> nowMs);

    // 1 when the process answered, was not due for a check or could not be judged; 0 when it was found hung,
    // dumped and ended.
    int CheckProcessHang(uint32_t pid, const std::string& programPath);

    std::set<uint32_t> GetRecordedPids() const;
    void EraseRecord(uint32_t pid) { m_records.erase(pid); }
    const ProcessHangRecord* FindRecord(uint32_t pid) const;

private:
    const WatchdogSettings& m_settings;
    ILivenessProbe& m_liveness;
    Actions m_actions;
    std::function<int64_t()> m_nowMs;
    std::map<uint32_t, ProcessHangRecord> m_records;
};
