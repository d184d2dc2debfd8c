#include "watchdog/HangChecker.h"

#include "core/Log.h"
#include "watchdog/Liveness.h"

CHangChecker::CHangChecker(const WatchdogSettings& settings, ILivenessProbe& liveness, Actions actions,
                           std::function<int64_t()> nowMs)
    : m_settings(settings), m_liveness(liveness), m_actions(std::move(actions)), m_nowMs(std::move(nowMs))
{
}

int CHangChecker::CheckProcessHang(uint32_t pid, const std::string& programPath)
{
    const int64_t now = m_nowMs();
    auto found = m_records.find(pid);
    if (found != m_records.end()) {
        const ProcessHangRecord& record = found->second;
        if (record.dumped) {
            return 1;
        }
        // An unanswered check is repeated no sooner than the re-check time later.
        if (record.lastCheckMs && now - *record.lastCheckMs < m_settings.recheckMs) {
            return 1;
        }
    }

    // The window that answered last, while it exists; a program that made new windows is asked through them.
    std::vector<uint32_t> windows;
    if (found != m_records.end() && found->second.window != 0 && m_liveness.WindowExists(found->second.window)) {
        windows.push_back(found->second.window);
    } else {
        windows = m_liveness.GetAppWindowsOfProcess(pid);
    }
    if (windows.empty()) {
        return 1;
    }
    for (uint32_t window : windows) {
        if (m_liveness.Ask(window, m_settings.pingTimeoutMs)) {
            ProcessHangRecord& record = m_records[pid];
            // Only changes are logged: the first answer, and an answer after a run of unanswered checks.
            if (record.window == 0 || record.firstUnansweredMs) {
                WriteLog(ZEM_LOG_SITE("CHangChecker::CheckProcessHang"), "Process %u answers (window 0x%x)\r\n", pid,
                         window);
            }
            record.window = window;
            record.firstUnansweredMs.reset();
            return 1;
        }
    }

    // Only a program that has answered before can be judged hung.
    if (found == m_records.end() || found->second.window == 0) {
        return 1;
    }
    ProcessHangRecord& record = found->second;
    if (!record.firstUnansweredMs) {
        WriteLog(ZEM_LOG_SITE("CHangChecker::CheckProcessHang"), "Process %u gave no answer (window 0x%x)\r\n", pid,
                 record.window);
        record.firstUnansweredMs = now;
    } else if (now - *record.firstUnansweredMs > m_settings.hangMs) {
        WriteLogLevel(ZEM_LOG_SITE("CHangChecker::CheckProcessHang"), 1,
                      "ERROR - Process %u (%s) gave no answer for %lld ms: dump and end it\r\n", pid,
                      programPath.c_str(), static_cast<long long>(now - *record.firstUnansweredMs));
        m_actions.writeDump(pid, programPath);  // a failed dump does not stop the ending
        if (m_actions.kill(pid)) {
            return 0;
        }
        record.dumped = true;
    }
    record.lastCheckMs = now;
    return 1;
}

std::set<uint32_t> CHangChecker::GetRecordedPids() const
{
    std::set<uint32_t> pids;
    for (const auto& entry : m_records) {
        pids.insert(entry.first);
    }
    return pids;
}

const ProcessHangRecord* CHangChecker::FindRecord(uint32_t pid) const
{
    auto found = m_records.find(pid);
    return found == m_records.end() ? nullptr : &found->second;
}
