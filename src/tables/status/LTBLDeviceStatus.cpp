#include "tables/status/LTBLDeviceStatus.h"

#include "core/TextUtil.h"

int64_t CLTBLDeviceStatus::GetLastStatusTime() const
{
    CScopedLock lock(ColumnLock());
    return m_lastStatusTime;
}

void CLTBLDeviceStatus::SetLastStatusTime(int64_t time)
{
    CScopedLock lock(ColumnLock());
    m_lastStatusTime = time;
}

int64_t CLTBLDeviceStatus::GetSecondStatusTime() const
{
    CScopedLock lock(ColumnLock());
    return m_secondStatusTime;
}

void CLTBLDeviceStatus::SetSecondStatusTime(int64_t time)
{
    CScopedLock lock(ColumnLock());
    m_secondStatusTime = time;
}

bool CLTBLDeviceStatus::IsStatusReported() const
{
    CScopedLock lock(ColumnLock());
    return m_lastStatusTime != 0 || m_secondStatusTime != 0;
}

void CLTBLDeviceStatus::CopyRunTimeMembers(CLocalStatusEntity& target) const
{
    auto& other = static_cast<CLTBLDeviceStatus&>(target);
    other.m_lastStatusTime = m_lastStatusTime;
    other.m_secondStatusTime = m_secondStatusTime;
}

int32_t StreamErrorTextToCode(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    struct Entry {
        const char* text;
        int32_t code;
    };
    // Compared in this order; the first equal text gives the code.
    static constexpr Entry kStreamErrors[] = {
        {"videoloss", 4}, {"unauthorized", 2}, {"invalidstreamaddress", 3}, {"connectfailed", 1}};
    for (const Entry& entry : kStreamErrors) {
        if (EqualsNoCase(text, entry.text)) {
            return entry.code;
        }
    }
    return -1;
}
