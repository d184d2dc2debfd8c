#include "data/EventLogWriter.h"

#include "core/Log.h"
#include "data/DataService.h"
#include "entity/DBEntity.h"

CEventLogWriter::CEventLogWriter() : CLogWriterBase("EventLogWriter")
{
}

CEventLogWriter::~CEventLogWriter()
{
    Stop();
}

bool CEventLogWriter::Write(int32_t storeNumber, const EntityPtr& row)
{
    if (!row) {
        return false;
    }
    row->SetStoreNumber(storeNumber);
    return Queue({row});
}

void CEventLogWriter::WriteRow(IDataStore& store, CDBEntity& row)
{
    if (!store.AddEntity(row, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CEventLogWriter::OnWriteCore"), 1,
                      "ERROR - Error raised when add event log to %s\r\n", store.GetDisplayName().c_str());
    }
}
