#pragma once
#include "tables/events/TBLEventLogBase.h"

// An entry of the older event log ("TBL_Event_Log"). The table has no key column: each entry gets an ID of its
// own when it is made (the process-wide counter "TBL_Event_Log"), which GetKey and SetKey read and write and
// which never goes to the database. `date` starts as the local time at which the entry is made.
class CTBLEventLog : public CTBLEventLogBase {
public:
    CTBLEventLog();
    // The columns; the target keeps its own entry ID.
    bool CopyColumnValues(CDBEntity& target) const override;
};
