#pragma once
// The data adapter over a MariaDB (or MySQL) server: the configuration database and every other MariaDB
// database the program opens.
//
// Open tests that the server's port answers (2000 ms) before the client library connects (10 s time-out),
// so an unreachable server fails fast. A connection that was lost (or never made) is made again before the
// next statement, with the parameters of the last Open, but never inside a transaction: there the statements
// fail until CommitTrans (which then reports false) or RollbackTrans ends the transaction. A statement the
// server does not answer within the read/write time-out fails the same way and drops the connection.

#include "data/MariaDB.h"
#include "data/SqlDataAdapter.h"

#include <memory>

class CMariaAdapter : public CSqlDataAdapter {
public:
    static constexpr int kReachabilityTimeoutMs = 2000;

    CMariaAdapter();
    ~CMariaAdapter() override;

    std::string GetAdapterType() const override { return kAdapterTypeMariaDB; }
    // Refuses without a login: there is no default account.
    bool Open(const std::string& address, int32_t port, const std::string& database, const std::string& login,
              const std::string& password) override;
    void Close() override;
    bool IsOpen() override;
    bool IsLastErrorUnanswered() override;
    // The read and write time-out of the connection (the process-wide setting by default); applies from the
    // next connection made.
    void SetReadWriteTimeout(uint32_t seconds);

    bool BeginTrans() override;
    bool CommitTrans() override;
    bool RollbackTrans() override;

    bool GetTableList(const std::string& database, std::vector<std::string>& tables) override;
    bool TrimTable(const std::string& table, int32_t keep, const std::string& orderColumn, bool descending) override;
    bool AddField(const std::string& table, const std::string& column, const std::string& type,
                  const std::string& after) override;
    bool ModifyField(const std::string& table, const std::string& column, const std::string& type) override;
    bool ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                     const std::string& type) override;
    bool DropField(const std::string& table, const std::string& column) override;
    bool CheckField(const std::string& table, const std::string& column) override;
    // Sets the password of every host entry of the account (ALTER USER); refused inside a transaction,
    // which the statement would commit.
    bool ChangePassword(const std::string& account, const std::string& newPassword) override;
    std::string QuoteLiteral(std::string_view text) override;

    // IDBSchemaSource: "SHOW TABLES FROM" and "SHOW COLUMNS FROM".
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
    // Failures of Execute, TrimTable, DropTable and the column operations are told by the result and the last
    // error alone.
    bool LogsGivenStatementFailures() const override { return false; }
    void WriteUnreachableSchemaLine() override;

private:
    // Tests the port, then connects with the kept parameters.
    bool Connect();
    bool SendQuery(const std::string& statement);
    bool FinishTransaction(const char* operation, const char* statement);

    // Keeps the parameters of the last Open, also when that Open could not connect.
    std::unique_ptr<CMariaDB> m_connection;
    bool m_inTransaction = false;
    uint32_t m_readWriteTimeout = CMariaDB::GetDefaultReadWriteTimeout();
    // The last failure was in reading a result, not in running the statement.
    bool m_resultFailed = false;
};
