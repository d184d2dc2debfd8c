#include "tables/analytics/TBLQelMeta.h"

#include "core/StrList.h"
#include "tables/analytics/QelDayTable.h"

std::string CTBLQelMeta::GetDayTableName() const
{
    return CQelDayTable::NameForDateTimeText(TableName(), GetDateTimeDetected());
}

std::map<std::string, std::string> CTBLQelMeta::GetClassListEventFilteredMap() const
{
    std::map<std::string, std::string> items;
    const std::string text = GetClassListEventFiltered();
    if (text.find('=') == std::string::npos) {
        return items;
    }
    CStrList pieces;
    pieces.Split(text, "&");
    for (const std::string& piece : pieces) {
        CStrList pair;
        if (pair.Split(piece, "=") == 2) {
            items[pair[0]] = pair[1];
        }
    }
    return items;
}
