#include "core/RetryLog.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

namespace {

struct Named {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<CRetryLog>> records;
    CRetryLog::Clock clock;
};

Named& NamedRecords()
{
    static Named named;
    return named;
}

}  // namespace

CRetryLog::CRetryLog(int64_t errorAfterMs, Clock clock, int64_t settleMs)
    : m_errorAfterMs(errorAfterMs), m_settleMs(settleMs), m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

int CRetryLog::Failed()
{
    const int64_t now = m_clock();
    std::lock_guard guard(m_lock);
    return FailedLocked(now);
}

bool CRetryLog::Succeeded()
{
    const int64_t now = m_clock();
    std::lock_guard guard(m_lock);
    bool told = false;
    return SucceededLocked(now, &told) && told;
}

bool CRetryLog::IsFailing()
{
    std::lock_guard guard(m_lock);
    return m_failing;
}

int CRetryLog::FailedLocked(int64_t now)
{
    if (!m_failing) {
        m_failing = true;
        m_firstMs = now;
    }
    m_settling = false;
    if (now - m_firstMs >= m_errorAfterMs) {
        m_told = true;
        return kError;
    }
    return kWarning;
}

bool CRetryLog::SucceededLocked(int64_t now, bool* told)
{
    *told = false;
    if (!m_failing) {
        return false;
    }
    if (m_settleMs > 0) {
        if (!m_settling) {
            m_settling = true;
            m_settledFromMs = now;
        }
        if (now - m_settledFromMs < m_settleMs) {
            return false;
        }
    }
    *told = m_settleMs > 0 || m_told;
    m_failing = false;
    m_told = false;
    m_settling = false;
    return true;
}

int CRetryLog::TellFailed(const LogSite& site, const std::string& text)
{
    const int64_t now = m_clock();
    std::lock_guard guard(m_lock);
    const int level = FailedLocked(now);
    m_lines.Write(site, level, Prefix(level) + text);
    m_lines.EndAttempt();
    return level;
}

bool CRetryLog::TellSucceeded(const LogSite& site, const std::string& text)
{
    const int64_t now = m_clock();
    std::lock_guard guard(m_lock);
    bool told = false;
    if (!SucceededLocked(now, &told)) {
        // The run goes on: its lines stay told.
        return false;
    }
    m_lines.Clear();
    if (told) {
        WriteLog(site, "INFO - %s", text.c_str());
    }
    return told;
}

const char* CRetryLog::Prefix(int level)
{
    return level == kError ? "ERROR - " : "WARNING - ";
}

CRetryLog& CRetryLog::For(const std::string& name)
{
    Named& named = NamedRecords();
    std::lock_guard guard(named.lock);
    std::unique_ptr<CRetryLog>& record = named.records[name];
    if (!record) {
        record = std::make_unique<CRetryLog>(kErrorAfterMs, named.clock);
    }
    return *record;
}

void CRetryLog::SetClockOfNamed(Clock clock)
{
    Named& named = NamedRecords();
    std::lock_guard guard(named.lock);
    named.clock = std::move(clock);
}

void CAttemptLines::Write(const LogSite& site, int level, const std::string& text)
{
    std::string line = std::string(site.function != nullptr ? site.function : "") + '\n' + text;
    if (std::find(m_last.begin(), m_last.end(), line) == m_last.end() &&
        std::find(m_current.begin(), m_current.end(), line) == m_current.end()) {
        if (level <= 0) {
            WriteLog(site, "%s", text.c_str());
        } else {
            WriteLogLevel(site, level, "%s", text.c_str());
        }
    }
    // Bounded: an attempt writes a handful of lines.
    if (m_current.size() < 64) {
        m_current.push_back(std::move(line));
    }
}

void CAttemptLines::EndAttempt()
{
    m_last = std::move(m_current);
    m_current.clear();
}

void CAttemptLines::Clear()
{
    m_last.clear();
    m_current.clear();
}
