#include "tables/status/LTBLXunStatus.h"

void CLTBLXunStatus::CopyRunTimeMembers(CLocalStatusEntity& target) const
{
    static_cast<CLTBLXunStatus&>(target).m_lastStatusTime.store(m_lastStatusTime.load());
}
