#pragma once
#include "tables/devices/TBLRecordBase.h"

// Recording settings ("TBL_Record"). The table has no key column: each entity takes a key of its own from
// the process-wide counter "TBL_Record", which copies carry, so that a row the stores cached and the entity a
// caller holds stay one row.
class CTBLRecord : public CTBLRecordBase {
public:
    CTBLRecord();
};
