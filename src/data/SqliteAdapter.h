#pragma once
// The data adapter over a local SQLite database file, through the run-time loaded SQLite client.
//
// Every exception of the client is caught here: it becomes a log line and the kept last error (code and
// message), and the operation reports failure. Rows are read one at a time from the open statement, so a
// list callback runs between two steps of it. Text values are written as SQLite literals (a quote doubled).
// Not offered (refused with kDBErrorRefused): GetTableList, TrimTable, ModifyField (SQLite cannot change a
// column's type in place) and ChangePassword. ChangeField renames the column and DropField drops it (neither
// is passed over with a success). IsOpen reads the open flag without waiting for a running statement.

#include "data/SqlDataAdapter.h"
#include "data/SqliteWrapper.h"

#include <atomic>

class CSqliteAdapter : public CSqlDataAdapter {
public:
    CSqliteAdapter();
    ~CSqliteAdapter() override;

    std::string GetAdapterType() const override { return kAdapterTypeSqlite; }
    // Loads the library from the module path and opens "<folder>/<file>"; port, login and password are not
    // used.
    bool Open(const std::string& folder, int32_t port, const std::string& fileName, const std::string& login,
              const std::string& password) override;
    void Close() override;
    bool IsOpen() override;

    bool BeginTrans() override;
    bool CommitTrans() override;
    bool RollbackTrans() override;

    bool GetTableList(const std::string& database, std::vector<std::string>& tables) override;
    bool TrimTable(const std::string& table, int32_t keep, const std::string& orderColumn, bool descending) override;
    // "ALTER TABLE <table> ADD COLUMN": the new column goes last, whatever `after` says.
    bool AddField(const std::string& table, const std::string& column, const std::string& type,
                  const std::string& after) override;
    bool ModifyField(const std::string& table, const std::string& column, const std::string& type) override;
    // Renames the column and keeps its values; its declared type stays (SQLite cannot change it in place).
    bool ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                     const std::string& type) override;
    bool DropField(const std::string& table, const std::string& column) override;
    bool CheckField(const std::string& table, const std::string& column) override;
    bool ChangePassword(const std::string& account, const std::string& newPassword) override;
    std::string QuoteLiteral(std::string_view text) override;

    // IDBSchemaSource: the catalogue of the file (its own sequence table included) and the column metadata.
    bool GetTableNames(std::vector<std::string>& names) override;
    bool GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns) override;

protected:
    bool EnsureReady() override;
    bool RunStatement(const std::string& statement) override;
    bool RunQuery(const std::string& statement, const RowSink& sink, CPerformanceChecker* checker) override;
    int64_t ReadLastInsertID() override;
    void WriteFailureLine(const LogSite& site, const std::string& what) override;
    std::vector<std::string> SplitScript(const std::string& text) override;
    std::string GetSchemaName() override;
    std::string GetListTimerName(ListForm form, const std::string& table) override;
    bool LogsGivenStatementFailures() const override { return true; }
    // "ERROR - Error raised when execute <name> sql. ..." with the kept error.
    void WriteScriptFailureLine(const char* name) override;

private:
    // Keeps the exception as the last error.
    void KeepError(const CSqliteWrapper::CSqlException& error);
    // Runs the statement of a transaction under the statement lock; a failure is logged as "when <word>
    // transaction" under the function's name.
    bool RunTransactionStatement(const char* function, const char* word, const char* statement);

    CSqliteWrapper m_client;
    std::atomic<bool> m_open{false};
    std::string m_folder;
    std::string m_fileName;
};
