#pragma once
#include "tables/analytics/TBLQelMetaBase.h"

#include <map>
#include <string>

// One detection of an analytics server ("TBL_QelMeta", or a per-day copy of it). Keys are 64-bit: use GetKey64.
class CTBLQelMeta : public CTBLQelMetaBase {
public:
    // The per-day copy that holds the row, from DateTimeDetected ("TBL_QelMeta_20201008"); "TBL_QelMeta" when
    // that does not read as a date and time.
    std::string GetDayTableName() const;
    // ClassListEventFiltered read as "key=value" items joined by "&": an item counts only when it splits at "="
    // into exactly two non-empty pieces, and a later item replaces the value of an earlier one of the same key.
    // Empty for a text without "=".
    std::map<std::string, std::string> GetClassListEventFilteredMap() const;
};
