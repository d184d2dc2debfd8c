#include "tables/analytics/TBLQelEventActionHistory.h"

#include "core/DateTime.h"
#include "tables/analytics/QelDayTable.h"

void CTBLQelEventActionHistory::SetDateTimeAddedNow()
{
    SetDateTimeAdded(FormatSystemTimeText(GetLocalSystemTime(), false));
}

std::string CTBLQelEventActionHistory::GetDayTableName() const
{
    return CQelDayTable::NameForDateTimeText(TableName(), GetDateTimeDetected());
}
