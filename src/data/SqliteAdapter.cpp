#include "data/SqliteAdapter.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/ColumnValue.h"

CSqliteAdapter::CSqliteAdapter() : CSqlDataAdapter("CSqliteAdapter")
{
}

CSqliteAdapter::~CSqliteAdapter()
{
    Close();
}

void CSqliteAdapter::KeepError(const CSqliteWrapper::CSqlException& error)
{
    SetLastError(error.GetCode(), error.GetMessage());
}

// ---- Connection

bool CSqliteAdapter::Open(const std::string& folder, int32_t /*port*/, const std::string& fileName,
                          const std::string& /*login*/, const std::string& /*password*/)
{
    CScopedLock lock(GetLock());
    Close();
    if (!m_client.LoadModule(GetModulePath())) {
        SetLastError(1, "Not initialized.");
        return false;
    }
    m_folder = folder;
    m_fileName = fileName;
    const std::string path = AppendPath(folder, fileName);
    try {
        m_client.Open(path);
    } catch (const CSqliteWrapper::CSqlException& error) {
        WriteLogLevel(ZEM_LOG_SITE("CSqliteAdapter::Open"), 1,
                      "ERROR - Error raised when open '%s' database. the error is '%s (%d)'\r\n", path.c_str(),
                      error.GetMessage().c_str(), error.GetCode());
        KeepError(error);
        return false;
    }
    ClearLastError();
    m_open = true;
    return true;
}

void CSqliteAdapter::Close()
{
    CScopedLock lock(GetLock());
    try {
        m_client.Close();
    } catch (const CSqliteWrapper::CSqlException& error) {
        WriteLogLevel(ZEM_LOG_SITE("CSqliteAdapter::Close"), 1,
                      "ERROR - Error raised when close database. the error is '%s (%d)'\r\n",
                      error.GetMessage().c_str(), error.GetCode());
        KeepError(error);
        return;
    }
    ClearLastError();
    MarkSchemaStale();
    m_open = false;
}

bool CSqliteAdapter::IsOpen()
{
    return m_open.load();
}

bool CSqliteAdapter::EnsureReady()
{
    try {
        m_client.CheckOpen();
        return true;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        return false;
    }
}

// ---- Statements

bool CSqliteAdapter::RunStatement(const std::string& statement)
{
    try {
        m_client.Execute(statement);
        return true;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        return false;
    }
}

bool CSqliteAdapter::RunQuery(const std::string& statement, const RowSink& sink, CPerformanceChecker* /*checker*/)
{
    try {
        CSqliteWrapper::CSqlRecordSet rows = m_client.Query(statement);
        SqlColumnMap columns;
        std::vector<std::string> values;
        bool first = true;
        while (rows.MoveNext()) {
            if (first) {
                rows.GetColumnIndexes(columns);
                first = false;
            }
            rows.GetRowValues(values);
            if (!sink(columns, values)) {
                break;
            }
        }
        return true;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        return false;
    }
}

int64_t CSqliteAdapter::ReadLastInsertID()
{
    try {
        return m_client.GetLastInsertRowId();
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        return 0;
    }
}

std::string CSqliteAdapter::QuoteLiteral(std::string_view text)
{
    return CColumnValue::QuoteSqlText(text, SqlDialect::SQLite);
}

void CSqliteAdapter::WriteFailureLine(const LogSite& site, const std::string& what)
{
    const CSqliteWrapper::CSqlException error(LastError().ErrorCode, MaskQuoted(LastError().ErrorText));
    WriteLogLevel(site, 1, "ERROR - Error raised when execute '%s' query. the error is '%s'\r\n", what.c_str(),
                  error.GetDisplayText().c_str());
}

std::vector<std::string> CSqliteAdapter::SplitScript(const std::string& text)
{
    // A script runs whole: the library splits it at its semicolons.
    return {text};
}

std::string CSqliteAdapter::GetSchemaName()
{
    return m_fileName;
}

std::string CSqliteAdapter::GetListTimerName(ListForm form, const std::string& /*table*/)
{
    return form == ListForm::CallbackByStatement ? "GetEntityListEx" : "GetEntityList";
}

// ---- Transactions

bool CSqliteAdapter::RunTransactionStatement(const char* function, const char* word, const char* statement)
{
    CScopedLock lock(GetLock());
    try {
        m_client.Execute(statement);
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when %s transaction. the error is '%s'\r\n", word,
                      CSqliteWrapper::CSqlException(error.GetCode(), MaskQuoted(error.GetMessage()))
                          .GetDisplayText()
                          .c_str());
        return false;
    }
    ClearLastError();
    return true;
}

bool CSqliteAdapter::BeginTrans()
{
    return RunTransactionStatement("CSqliteAdapter::BeginTrans", "begin", "BEGIN TRANSACTION;");
}

bool CSqliteAdapter::CommitTrans()
{
    return RunTransactionStatement("CSqliteAdapter::CommitTrans", "commit", "COMMIT TRANSACTION;");
}

bool CSqliteAdapter::RollbackTrans()
{
    return RunTransactionStatement("CSqliteAdapter::RollbackTrans", "rollback", "ROLLBACK TRANSACTION;");
}

void CSqliteAdapter::WriteScriptFailureLine(const char* name)
{
    const DBErrorInfo error = LastError();
    WriteLogLevel(ZEM_LOG_SITE("CSqliteAdapter::CreateDatabase"), 1,
                  "ERROR - Error raised when execute %s sql. the error is '%s'\r\n", name,
                  CSqliteWrapper::CSqlException(error.ErrorCode, MaskQuoted(error.ErrorText)).GetDisplayText().c_str());
}

// ---- Schema

bool CSqliteAdapter::GetTableNames(std::vector<std::string>& names)
{
    try {
        m_client.GetTableNames(names);
        return true;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        ReportFailure("LoadDBSchema", "SELECT on sqlite_master");
        return false;
    }
}

bool CSqliteAdapter::GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns)
{
    try {
        CKeyValueData::KeyIndex keys;
        std::vector<std::vector<std::string>> rows;
        m_client.GetTableColumns(table, keys, rows);
        for (const std::vector<std::string>& row : rows) {
            columns.push_back(MakeRecord(keys, row));
        }
        return true;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        WriteLogLevel(ZEM_LOG_SITE("CSqliteAdapter::LoadDBSchema"), 1,
                      "ERROR - Error raised when get column schema. the error is '%s'\r\n",
                      error.GetDisplayText().c_str());
        return false;
    }
}

// ---- Refused operations, tables and columns

bool CSqliteAdapter::GetTableList(const std::string& /*database*/, std::vector<std::string>& /*tables*/)
{
    CScopedLock lock(GetLock());
    Refuse("GetTableList", "SHOW TABLES", "The SQLite adapter does not list tables.");
    return false;
}

bool CSqliteAdapter::TrimTable(const std::string& table, int32_t /*keep*/, const std::string& /*orderColumn*/,
                               bool /*descending*/)
{
    CScopedLock lock(GetLock());
    Refuse("TrimTable", Describe("DELETE", table), "The SQLite adapter does not trim tables.");
    return false;
}

bool CSqliteAdapter::ChangePassword(const std::string& /*account*/, const std::string& /*newPassword*/)
{
    CScopedLock lock(GetLock());
    Refuse("ChangePassword", "ALTER USER", "An SQLite file has no accounts.");
    return false;
}

bool CSqliteAdapter::ModifyField(const std::string& table, const std::string& /*column*/, const std::string& /*type*/)
{
    CScopedLock lock(GetLock());
    // Refused rather than passed over: a type left as it was while the caller is told it changed would be a
    // failure reported as success.
    Refuse("ModifyField", Describe("ALTER", table), "SQLite cannot change the type of a column.");
    return false;
}

bool CSqliteAdapter::AddField(const std::string& table, const std::string& column, const std::string& type,
                              const std::string& /*after*/)
{
    return RunTableChange("AddField", "ALTER", table, "ALTER TABLE " + table + " ADD COLUMN " + QuoteName(column) + " " + type);
}

bool CSqliteAdapter::ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                                 const std::string& /*type*/)
{
    // Renamed with its values: a new empty column beside the old one would leave the values under the old name
    // while the caller is told the column was renamed (a failure reported as success).
    return RunTableChange("ChangeField", "ALTER", table,
                              "ALTER TABLE " + table + " RENAME COLUMN " + QuoteName(column) + " TO " +
                                  QuoteName(newColumn));
}

bool CSqliteAdapter::DropField(const std::string& table, const std::string& column)
{
    // Dropped indeed: a column that stayed while the caller was told it was dropped would be a failure
    // reported as success.
    return RunTableChange("DropField", "ALTER", table, "ALTER TABLE " + table + " DROP COLUMN " + QuoteName(column));
}

bool CSqliteAdapter::CheckField(const std::string& table, const std::string& column)
{
    CScopedLock lock(GetLock());
    try {
        const bool exists = m_client.ColumnExists(table, column);
        ClearLastError();
        return exists;
    } catch (const CSqliteWrapper::CSqlException& error) {
        KeepError(error);
        WriteLogLevel(ZEM_LOG_SITE("CSqliteAdapter::CheckField"), 1,
                      "ERROR - Error raised when check '%s:%s' column information. the error is '%s'\r\n",
                      table.c_str(), column.c_str(), error.GetDisplayText().c_str());
        return false;
    }
}
