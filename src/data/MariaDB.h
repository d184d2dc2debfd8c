#pragma once
// One MariaDB client connection (Connector/C): connect, send a statement, read its result set as texts. It
// knows nothing of entities and has no lock: its adapter serialises every call.
//
// The connection speaks utf8mb4 over TCP, with a connect time-out of 10 s, read and write time-outs (a
// setting, 30 s by default) and the client library's own reconnection off: a connection the server dropped,
// or that did not answer in time, stays dropped until the adapter reconnects it, which it never does inside a
// transaction.

#include "entity/KeyValueData.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

// A client connection to an SQL server.
class CBaseSQL {
public:
    virtual ~CBaseSQL() = default;

    // Each error output may be null; given ones are first reset to 0 and "".
    virtual bool Connect(const std::string& host, uint32_t port, const std::string& user,
                         const std::string& password, const std::string& database, int32_t* errorNumber,
                         std::string* errorText) = 0;
    virtual void Close() = 0;
    // Sends one statement; its result set, if any, waits for a fetch.
    virtual bool Query(std::string_view statement, int32_t* errorNumber, std::string* errorText) = 0;
    // The pending result set as one array of texts, row after row; the counts are set in every case.
    virtual bool FetchTable(std::vector<std::string>& cells, int32_t& rowCount, int32_t& columnCount,
                            int32_t* errorNumber, std::string* errorText) = 0;
    // The key the last INSERT generated; 0 when none.
    virtual int64_t GetInsertID(std::string* errorText) = 0;
};

// A stored result set, read row by row into one row of texts that is reused from row to row.
class CMariaResult {
public:
    CMariaResult() = default;
    ~CMariaResult();
    CMariaResult(const CMariaResult&) = delete;
    CMariaResult& operator=(const CMariaResult&) = delete;

    // Column name in lower case -> position; filled for every result set with columns.
    const CKeyValueData::KeyIndex& GetColumns() const { return m_columns; }
    uint64_t GetRowCount() const { return m_rowCount; }
    // Moves to the next row; false past the last.
    bool Next();
    // The current row's texts in column order; NULL is an empty text.
    const std::vector<std::string>& GetValues() const { return m_values; }

private:
    friend class CMariaDB;
    void Reset(MYSQL_RES* result);

    MYSQL_RES* m_result = nullptr;
    CKeyValueData::KeyIndex m_columns;
    std::vector<std::string> m_values;
    uint64_t m_rowCount = 0;
};

class CMariaDB : public CBaseSQL {
public:
    static constexpr uint32_t kConnectTimeoutSeconds = 10;
    static constexpr uint32_t kDefaultReadWriteTimeoutSeconds = 30;
    static constexpr const char* kCharacterSet = "utf8mb4";

    // The process-wide setting every new connection starts from: how long one read or write of a statement
    // may wait for the server (at least 1 s).
    static void SetDefaultReadWriteTimeout(uint32_t seconds);
    static uint32_t GetDefaultReadWriteTimeout();

    CMariaDB() = default;
    ~CMariaDB() override;
    CMariaDB(const CMariaDB&) = delete;
    CMariaDB& operator=(const CMariaDB&) = delete;

    // This connection's read and write time-out, applied at the next Connect.
    void SetReadWriteTimeout(uint32_t seconds);
    uint32_t GetReadWriteTimeout() const { return m_readWriteTimeout; }

    // The parameters of the next Connect, kept as a successful Connect keeps its own: the adapter sets them
    // before it connects and connects again with them.
    void SetParameters(const std::string& host, uint32_t port, const std::string& user, const std::string& password,
                       const std::string& database);
    // Closes an earlier handle first; on success keeps host, port, user, password and database.
    bool Connect(const std::string& host, uint32_t port, const std::string& user, const std::string& password,
                 const std::string& database, int32_t* errorNumber, std::string* errorText) override;
    void Close() override;
    // Without a handle: false, and the last error stays as it was.
    bool Query(std::string_view statement, int32_t* errorNumber, std::string* errorText) override;
    bool FetchTable(std::vector<std::string>& cells, int32_t& rowCount, int32_t& columnCount, int32_t* errorNumber,
                    std::string* errorText) override;
    int64_t GetInsertID(std::string* errorText) override;

    // Appends the pending result set: the column map is filled while the first row is read (it stays as it was
    // when there is no row), each row is appended to the rows.
    bool FetchRows(CKeyValueData::KeyIndex& columns, std::vector<std::vector<std::string>>& rows,
                   int32_t* errorNumber, std::string* errorText);
    // The pending result set for reading row by row; a statement that has no result set gives an empty one.
    bool StoreResult(CMariaResult& result, int32_t* errorNumber, std::string* errorText);
    // The handle's current error: its number, and "<message> (errcode:<n>)" ("" when the number is 0).
    void GetError(int32_t* errorNumber, std::string* errorText) const;

    // The text escaped for a string literal by the server's rules for this connection (quotes not added).
    // Needs a handle.
    std::string EscapeText(std::string_view text) const;
    // False when the server has closed an idle connection (or sent anything unasked): the next statement
    // would fail.
    bool IsAlive() const;

    bool HasHandle() const { return m_mysql != nullptr; }
    bool IsConnected() const { return m_connected; }
    int32_t GetLastErrorNumber() const { return m_lastErrorNumber; }
    const std::string& GetLastErrorText() const { return m_lastErrorText; }
    const std::string& GetHost() const { return m_host; }
    uint32_t GetPort() const { return m_port; }
    const std::string& GetUser() const { return m_user; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetDatabase() const { return m_database; }

    // Whether the error number means the connection itself is gone (dropped, or no answer in time).
    static bool IsConnectionLostError(int32_t errorNumber);
    // Whether it is the server's own refusal for now: no room for another connection, or going down. The same
    // request may succeed a while later.
    static bool IsServerBusyError(int32_t errorNumber);
    // Whether it means the server did not answer: no connection could be made, the connection is gone, or the
    // server refused for now (IsServerBusyError).
    static bool IsNoAnswerError(int32_t errorNumber);
    // "<message> (errcode:<n>)", or "" for the number 0.
    static std::string FormatError(const char* message, int32_t errorNumber);

private:
    // Keeps the handle's error; `since` (when the call began) tells a time-out from another loss.
    void KeepError(int32_t* errorNumber, std::string* errorText,
                   std::chrono::steady_clock::time_point since = std::chrono::steady_clock::time_point());

    MYSQL* m_mysql = nullptr;
    bool m_connected = false;
    int32_t m_lastErrorNumber = 0;
    std::string m_lastErrorText;
    std::string m_host;
    uint32_t m_port = 0;
    std::string m_user;
    std::string m_password;
    std::string m_database;
    uint32_t m_readWriteTimeout = GetDefaultReadWriteTimeout();
};
