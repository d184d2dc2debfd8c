#include "tables/events/TBLUserLog.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"

std::string CTBLUserLog::GetDisplayText() const
{
    return FormatText("EventType: %d, UserID: %d, ClientID: %d", GetEventTypeID(), GetUserID(), GetClientID());
}

IEntityInterface* CTBLUserLog::GetInterface(std::string_view name)
{
    return name == ILogDetails::kInterfaceName ? static_cast<ILogDetails*>(this) : nullptr;
}

void CTBLUserLog::SetDateTimeAddedNow()
{
    SetDateTimeAdded(FormatSystemTimeText(GetUtcSystemTime(), false));
}
