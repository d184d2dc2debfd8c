#include "tables/accounts/TBLCustomLayout.h"

#include "tables/TableEntity.h"
#include "tables/accounts/TBLCustomLayoutCell.h"

EntityMap CTBLCustomLayout::GetCells() const
{
    return GetChildRows(*this, CTBLCustomLayoutCellBase::TableName(), "CustomLayoutID");
}
