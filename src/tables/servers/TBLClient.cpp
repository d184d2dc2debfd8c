#include "tables/servers/TBLClient.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "data/IDCreater.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUser.h"


CTBLClient::CTBLClient()
{
    SetKey(CreateGlobalID(TableName(), true));
    ClearModified();
}

std::string CTBLClient::GetDisplayText() const
{
    const std::string address = GetAddr();
    if (std::shared_ptr<CTBLUser> user = GetUser()) {
        return FormatText("%s (%s)", address.c_str(), user->GetDisplayText().c_str());
    }
    return address;
}

std::shared_ptr<CTBLUser> CTBLClient::GetUser() const
{
    return GetOwnedRowAs<CTBLUser>(*this, CTBLUserBase::TableName(), GetUserID());
}

bool CTBLClient::IsActive() const
{
    return IsActiveAt(GetCurrentUnixTime());
}

bool CTBLClient::IsActiveAt(int64_t now) const
{
    if (GetIsOnline() == 0) {
        return false;
    }
    SystemTime access{};
    if (!ReadStoredCalendarTime(GetAccessTimeColumn(), access)) {
        return false;
    }
    return now - SystemTimeToTime(access) < kActiveSeconds;
}

void CTBLClient::UpdateAccessTime()
{
    SetAccessTime(GetLocalSystemTime());
}

bool CTBLClient::GetAccessTime(SystemTime& time) const
{
    return ReadStoredDateTime(GetAccessTimeColumn(), time);
}

void CTBLClient::SetAccessTime(const SystemTime& time)
{
    SetAccessTimeColumn(FormatSystemTimeText(time, false));
}

int32_t CTBLClient::GetDetail1Value() const
{
    return CColumnValue::ParseInt(GetDetail1());
}

std::string CTBLClient::GetConnectAddress() const
{
    std::string external = GetExternalAddress();
    return external.empty() ? GetAddr() : external;
}

int32_t CTBLClient::GetConnectPort() const
{
    const int32_t external = GetExternalPort();
    return external != 0 ? external : GetWebPort();
}
