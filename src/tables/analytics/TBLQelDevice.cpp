#include "tables/analytics/TBLQelDevice.h"

#include "tables/TableEntity.h"
#include "tables/analytics/TBLQel.h"

std::shared_ptr<CTBLQel> CTBLQelDevice::GetQel() const
{
    return GetOwnedRowAs<CTBLQel>(*this, CTBLQelBase::TableName(), GetQelID());
}

bool CTBLQelDevice::GetQelUseFR() const
{
    std::shared_ptr<CTBLQel> server = GetQel();
    return server && server->GetUseFR() != 0;
}
