#include "tables/servers/TBLFailoverConnection.h"

#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLFailoverHistory.h"

std::shared_ptr<CTBLFailoverHistory> CTBLFailoverConnection::GetFailoverHistory() const
{
    return GetOwnedRowAs<CTBLFailoverHistory>(*this, CTBLFailoverHistoryBase::TableName(), GetFailoverHistoryID());
}

std::shared_ptr<CTBLCamera> CTBLFailoverConnection::GetCamera() const
{
    return GetOwnedRowAs<CTBLCamera>(*this, CTBLCameraBase::TableName(), GetDeviceID());
}
