#pragma once
#include "tables/analytics/TBLQelEventActionHistoryBase.h"

#include <string>

// What happened to an event after its detection ("TBL_QelEventActionHistory", or a per-day copy of it). A new
// row has IsRightEvent, IsAlarm and IsProcessed 1.
class CTBLQelEventActionHistory : public CTBLQelEventActionHistoryBase {
public:
    // DateTimeAdded set to the local time now, "%04d-%02d-%02d %02d:%02d:%02d".
    void SetDateTimeAddedNow();
    // The per-day copy of DateTimeDetected's date ("TBL_QelEventActionHistory_20201008"); the table name when
    // that does not read as a date and time.
    std::string GetDayTableName() const;
};
