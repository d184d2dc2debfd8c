#include "tables/devices/TBLCameraList.h"

#include "data/IDCreater.h"
#include "tables/TableEntity.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"

CTBLCameraList::CTBLCameraList()
{
    SetKey(CreateGlobalID(TableName(), false));
}

std::shared_ptr<CTBLCamera> CTBLCameraList::GetCamera() const
{
    return GetOwnedRowAs<CTBLCamera>(*this, CTBLCameraBase::TableName(), GetCameraNo());
}

std::shared_ptr<CTBLCameraGroup> CTBLCameraList::GetCameraGroup() const
{
    return GetOwnedRowAs<CTBLCameraGroup>(*this, CTBLCameraGroupBase::TableName(), GetCameraGroupNo());
}
