#include "core/ZemError.h"

#include "core/Tick.h"

CZemError& CZemError::GetInstance()
{
    static CZemError instance;
    return instance;
}

CZemError::CZemError(std::function<uint64_t()> ticks)
    : m_ticks(ticks ? std::move(ticks) : std::function<uint64_t()>(GetTickCount64))
{
}

void CZemError::SetLastError(const std::string& function, int line, const std::string& text, int code)
{
    Store(text, code, function + "(" + std::to_string(line) + ")", false);
}

void CZemError::SetLastErrorIfNone(const std::string& function, int code, const std::string& text)
{
    Store(text, code, function, true);
}

void CZemError::SetLastErrorText(const std::string& text, int code)
{
    Store(text, code, std::string(), false);
}

std::string CZemError::GetLastError() const
{
    Record record;
    return GetLastErrorRecord(record) ? record.text : std::string();
}

bool CZemError::GetLastErrorRecord(Record& out) const
{
    std::lock_guard guard(m_lock);
    auto it = m_records.find(std::this_thread::get_id());
    if (it == m_records.end() || !FreshLocked(it->second)) {
        return false;
    }
    out = it->second;
    return true;
}

void CZemError::Store(const std::string& text, int code, std::string source, bool onlyIfNone)
{
    Record record{text, code, std::move(source), std::chrono::system_clock::now(), m_ticks()};
    std::lock_guard guard(m_lock);
    auto it = m_records.find(std::this_thread::get_id());
    if (it == m_records.end()) {
        m_records.emplace(std::this_thread::get_id(), std::move(record));
    } else if (!onlyIfNone || !FreshLocked(it->second)) {
        it->second = std::move(record);
    }
}

bool CZemError::FreshLocked(const Record& record) const
{
    return m_ticks() - record.tick < kFreshMs;
}
