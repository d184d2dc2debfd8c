#pragma once
// Writes event-log rows to the data stores they belong to, away from the thread that logs them: rows are
// queued with their target store's number and added, in order, by the writer's one worker thread through a
// connection of that thread's own per store (see CLogWriterBase). A row the database refuses is logged with
// the store's name and dropped; it is not tried again.

#include "data/LogWriterBase.h"

#include <cstdint>

class CEventLogWriter : public CLogWriterBase {
public:
    // The worker is named "EventLogWriter".
    CEventLogWriter();
    // Stop: what is still queued is written first.
    ~CEventLogWriter() override;

    // Queues the row for the store of that number (registered with AddDataStore); false, and nothing queued,
    // when the writer is not started.
    bool Write(int32_t storeNumber, const EntityPtr& row);

protected:
    void WriteRow(IDataStore& store, CDBEntity& row) override;
};
