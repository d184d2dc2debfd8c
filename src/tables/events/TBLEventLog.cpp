#include "tables/events/TBLEventLog.h"

#include "core/DateTime.h"
#include "data/IDCreater.h"

CTBLEventLog::CTBLEventLog()
{
    SetKey(CreateGlobalID(TableName(), false));
    SetDate(FormatSystemTimeText(GetLocalSystemTime(), false));
    ClearModified();  // the values of a new entry, not changes
}

bool CTBLEventLog::CopyColumnValues(CDBEntity& target) const
{
    const int32_t key = target.GetKey();
    if (!CTBLEventLogBase::CopyColumnValues(target)) {
        return false;
    }
    target.SetKey(key);
    return true;
}
