#include "tables/devices/TBLRecord.h"

#include "data/IDCreater.h"

CTBLRecord::CTBLRecord()
{
    SetKey(CreateGlobalID(TableName(), false));
}
