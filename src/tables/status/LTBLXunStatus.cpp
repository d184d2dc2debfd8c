#include "tables/status/LTBLXunStatus.h"

int64_t CLTBLXunStatus::GetLastStatusTime() const
{
    CScopedLock lock(ColumnLock());
    return m_lastStatusTime;
}

void CLTBLXunStatus::SetLastStatusTime(int64_t time)
{
    CScopedLock lock(ColumnLock());
    m_lastStatusTime = time;
}

void CLTBLXunStatus::CopyRunTimeMembers(CLocalStatusEntity& target) const
{
    static_cast<CLTBLXunStatus&>(target).m_lastStatusTime = m_lastStatusTime;
}
