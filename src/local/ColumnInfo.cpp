#include "local/ColumnInfo.h"

#include <utility>

CColumnInfo::CColumnInfo(int32_t columnID, std::string title, int32_t width, int32_t format)
    : ColumnID(columnID), Title(std::move(title)), Width(width), Format(format)
{
}
