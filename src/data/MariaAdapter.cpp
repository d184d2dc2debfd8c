#include "data/MariaAdapter.h"

#include "core/Log.h"
#include "core/PerformanceChecker.h"
#include "core/Tick.h"
#include "core/TextUtil.h"
#include "entity/ColumnValue.h"

#include <errmsg.h>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether a TCP connection to the host and port can be made within the time; the connection is closed at
// once. A port outside 1 to 65535 fails at once (not the other port its low 16 bits would name).
bool MariaPortAnswers(const std::string& host, int32_t port, int timeoutMs)
{
    if (port <= 0 || port > 65535) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return false;
    }
    const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(timeoutMs);
    bool answered = false;
    for (addrinfo* a = addresses; a != nullptr && !answered; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd descriptor{fd, POLLOUT, 0};
            int ready = 0;
            do {
                const uint64_t now = GetTickCount64();
                const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
                ready = poll(&descriptor, 1, left);
            } while (ready < 0 && errno == EINTR);
            int error = 0;
            socklen_t length = sizeof(error);
            answered = ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        close(fd);
        if (GetTickCount64() >= deadline) {
            break;
        }
    }
    freeaddrinfo(addresses);
    return answered;
}

// The pieces of a script between blank lines (CR LF or LF line ends); pieces of white space only are dropped.
std::vector<std::string> MariaSplitAtBlankLines(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string piece;
    auto flush = [&] {
        if (piece.find_first_not_of(" \t\r\n") != std::string::npos) {
            pieces.push_back(piece);
        }
        piece.clear();
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            flush();
        } else {
            piece.append(text, start, next - start);
        }
        start = next;
    }
    flush();
    return pieces;
}

// The text escaped for a LIKE pattern: "\", "%" and "_" match only themselves.
std::string MariaLikeEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

CMariaAdapter::CMariaAdapter() : CSqlDataAdapter("CMariaAdapter")
{
}

CMariaAdapter::~CMariaAdapter()
{
    Close();
}

// ---- Connection

bool CMariaAdapter::Open(const std::string& address, int32_t port, const std::string& database,
                         const std::string& login, const std::string& password)
{
    CScopedLock lock(GetLock());
    if (m_connection) {
        m_connection->Close();
    } else {
        m_connection = std::make_unique<CMariaDB>();
    }
    m_connection->SetParameters(address, static_cast<uint32_t>(port), login, password, database);
    m_inTransaction = false;
    MarkSchemaStale();
    if (login.empty()) {
        SetLastError(kDBErrorRefused, "No database login was given.");
        WriteLogLevel(ZEM_LOG_SITE("CMariaAdapter::Open"), 1,
                      "ERROR - Can't open '%s:%d' database without a login.\r\n", address.c_str(), port);
        return false;
    }
    if (!Connect()) {
        WriteLogLevel(ZEM_LOG_SITE("CMariaAdapter::Open"), 1, "ERROR - Can't open '%s:%d' database. the error is %s\r\n",
                      address.c_str(), port, MaskQuoted(LastError().ErrorText).c_str());
        return false;
    }
    ClearLastError();
    return true;
}

void CMariaAdapter::SetReadWriteTimeout(uint32_t seconds)
{
    CScopedLock lock(GetLock());
    m_readWriteTimeout = seconds;
}

bool CMariaAdapter::Connect()
{
    CMariaDB& connection = *m_connection;
    connection.Close();
    connection.SetReadWriteTimeout(m_readWriteTimeout);
    if (connection.GetUser().empty()) {
        SetLastError(kDBErrorRefused, "No database login was given.");
        return false;
    }
    // The port as it was given (a negative one is shown so).
    const int32_t port = static_cast<int32_t>(connection.GetPort());
    if (!MariaPortAnswers(connection.GetHost(), port, kReachabilityTimeoutMs)) {
        SetLastError(CR_CONN_HOST_ERROR,
                     CMariaDB::FormatError(
                         FormatText("Can't connect to server on '%s:%d'", connection.GetHost().c_str(), port).c_str(),
                         CR_CONN_HOST_ERROR));
        return false;
    }
    // Copies: a successful Connect keeps what it is given.
    const std::string host = connection.GetHost();
    const std::string user = connection.GetUser();
    const std::string password = connection.GetPassword();
    const std::string database = connection.GetDatabase();
    int32_t number = 0;
    std::string text;
    if (!connection.Connect(host, connection.GetPort(), user, password, database, &number, &text)) {
        SetLastError(number, text);
        return false;
    }
    return true;
}

void CMariaAdapter::Close()
{
    CScopedLock lock(GetLock());
    if (m_connection) {
        m_connection->Close();
        m_connection.reset();
    }
    // The server rolls back what a closed connection left open.
    m_inTransaction = false;
    MarkSchemaStale();
    // Without a connection there is no error to tell (a statement tried meanwhile keeps its refusal).
    ClearLastError();
}

bool CMariaAdapter::IsOpen()
{
    CScopedLock lock(GetLock());
    return m_connection && m_connection->IsConnected();
}

bool CMariaAdapter::IsLastErrorUnanswered()
{
    return CMariaDB::IsNoAnswerError(LastError().ErrorCode);
}

bool CMariaAdapter::EnsureReady()
{
    if (!m_connection) {
        SetLastError(kDBErrorRefused, "The database is not open.");
        return false;
    }
    if (m_connection->HasHandle()) {
        if (m_connection->IsAlive()) {
            return true;
        }
        m_connection->Close();
    }
    if (m_inTransaction) {
        SetLastError(CR_SERVER_LOST,
                     CMariaDB::FormatError("The connection was lost inside a transaction", CR_SERVER_LOST));
        return false;
    }
    return Connect();
}

bool CMariaAdapter::SendQuery(const std::string& statement)
{
    m_resultFailed = false;
    int32_t number = 0;
    std::string text;
    if (m_connection->Query(statement, &number, &text)) {
        return true;
    }
    SetLastError(number, text);
    if (CMariaDB::IsConnectionLostError(number)) {
        m_connection->Close();
    }
    return false;
}

bool CMariaAdapter::RunStatement(const std::string& statement)
{
    return RunQuery(statement, [](const SqlColumnMap&, const std::vector<std::string>&) { return false; }, nullptr);
}

bool CMariaAdapter::RunQuery(const std::string& statement, const RowSink& sink, CPerformanceChecker* checker)
{
    if (!SendQuery(statement)) {
        return false;
    }
    // Every result set is read whole (also one the caller drops), so an idle connection has nothing pending.
    CMariaResult result;
    int32_t number = 0;
    std::string text;
    if (!m_connection->StoreResult(result, &number, &text)) {
        SetLastError(number, text);
        m_resultFailed = true;
        if (CMariaDB::IsConnectionLostError(number)) {
            m_connection->Close();
        }
        return false;
    }
    const bool hasRows = result.GetRowCount() > 0;
    if (checker != nullptr && hasRows) {
        checker->Check();
    }
    while (result.Next() && sink(result.GetColumns(), result.GetValues())) {
    }
    if (checker != nullptr && hasRows) {
        checker->Check();
    }
    return true;
}

int64_t CMariaAdapter::ReadLastInsertID()
{
    return m_connection ? m_connection->GetInsertID(nullptr) : 0;
}

std::string CMariaAdapter::QuoteLiteral(std::string_view text)
{
    CScopedLock lock(GetLock());
    if (!m_connection || !m_connection->HasHandle()) {
        // Before a connection exists: the server's default rule.
        return CColumnValue::QuoteSqlText(text, SqlDialect::MariaDB);
    }
    return "'" + m_connection->EscapeText(text) + "'";
}

void CMariaAdapter::WriteFailureLine(const LogSite& site, const std::string& what)
{
    if (m_resultFailed) {
        WriteLogLevel(site, 1, "ERROR - Error raised while get query (%s) result. the error is %s\r\n", what.c_str(),
                      MaskQuoted(LastError().ErrorText).c_str());
    } else {
        WriteLogLevel(site, 1, "ERROR - Error raised while execute query (%s). the error is %s\r\n", what.c_str(),
                      MaskQuoted(LastError().ErrorText).c_str());
    }
}

void CMariaAdapter::WriteUnreachableSchemaLine()
{
    // The statement of the load could not run: said as its own failure, then by the schema's line.
    ReportFailure("LoadDBSchema", "SHOW TABLES");
}

std::vector<std::string> CMariaAdapter::SplitScript(const std::string& text)
{
    return MariaSplitAtBlankLines(text);
}

std::string CMariaAdapter::GetSchemaName()
{
    return m_connection ? m_connection->GetDatabase() : std::string();
}

std::string CMariaAdapter::GetListTimerName(ListForm form, const std::string& table)
{
    if (form == ListForm::MapByTable || form == ListForm::MapByStatement) {
        return "GetEntityList - " + table;
    }
    return "GetEntityList";
}

// ---- Transactions

bool CMariaAdapter::BeginTrans()
{
    CScopedLock lock(GetLock());
    if (m_inTransaction) {
        // START TRANSACTION would commit the open one.
        Refuse("BeginTrans", "START TRANSACTION", "A transaction is open already.");
        return false;
    }
    if (!RunReported("BeginTrans", "START TRANSACTION", "START TRANSACTION")) {
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool CMariaAdapter::FinishTransaction(const char* operation, const char* statement)
{
    CScopedLock lock(GetLock());
    if (!m_inTransaction) {
        Refuse(operation, statement, "No transaction is open.");
        return false;
    }
    const bool done = EnsureReady() && RunStatement(statement);
    m_inTransaction = false;
    if (!done) {
        ReportFailure(operation, statement);
        return false;
    }
    ClearLastError();
    return true;
}

bool CMariaAdapter::CommitTrans()
{
    return FinishTransaction("CommitTrans", "COMMIT");
}

bool CMariaAdapter::RollbackTrans()
{
    return FinishTransaction("RollbackTrans", "ROLLBACK");
}

// ---- Schema

bool CMariaAdapter::GetTableNames(std::vector<std::string>& names)
{
    const std::string database = GetSchemaName();
    const std::string statement = database.empty() ? "SHOW TABLES" : "SHOW TABLES FROM " + QuoteName(database);
    if (!RunQuery(statement,
                  [&](const SqlColumnMap&, const std::vector<std::string>& values) {
                      if (!values.empty()) {
                          names.push_back(values[0]);
                      }
                      return true;
                  },
                  nullptr)) {
        ReportFailure("LoadDBSchema", "SHOW TABLES");
        return false;
    }
    return true;
}

bool CMariaAdapter::GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns)
{
    if (!RunQuery("SHOW COLUMNS FROM " + QuoteName(table),
                  [&](const SqlColumnMap& names, const std::vector<std::string>& values) {
                      columns.push_back(MakeRecord(names, values));
                      return true;
                  },
                  nullptr)) {
        ReportFailure("LoadDBSchema", Describe("SHOW COLUMNS", table));
        return false;
    }
    return true;
}

bool CMariaAdapter::GetTableList(const std::string& database, std::vector<std::string>& tables)
{
    CScopedLock lock(GetLock());
    CPerformanceChecker checker("GetTableList");
    const std::string what = "SHOW TABLES";
    if (!EnsureReady() ||
        !RunQuery("SHOW TABLES FROM " + QuoteName(database),
                  [&](const SqlColumnMap&, const std::vector<std::string>& values) {
                      tables.insert(tables.end(), values.begin(), values.end());
                      return true;
                  },
                  &checker)) {
        ReportFailure("GetTableList", what);
        return false;
    }
    ClearLastError();
    return true;
}

// ---- Tables and columns

bool CMariaAdapter::TrimTable(const std::string& table, int32_t keep, const std::string& orderColumn, bool descending)
{
    CScopedLock lock(GetLock());
    const std::string what = Describe("DELETE", table);
    if (!CheckName(table, "TrimTable", what) || (!orderColumn.empty() && !CheckName(orderColumn, "TrimTable", what))) {
        return false;
    }
    if (keep < 0) {
        Refuse("TrimTable", what, "The number of rows to keep is negative.");
        return false;
    }
    std::string statement = "DELETE FROM " + table;
    if (!orderColumn.empty()) {
        statement += FormatText(" WHERE %s not in( SELECT * FROM (SELECT %s FROM %s ORDER BY %s %s LIMIT %d)r)",
                                orderColumn.c_str(), orderColumn.c_str(), table.c_str(), orderColumn.c_str(),
                                descending ? "DESC" : "ASC", keep);
    }
    return RunReported("TrimTable", what, statement, LogsGivenStatementFailures());
}

bool CMariaAdapter::AddField(const std::string& table, const std::string& column, const std::string& type,
                             const std::string& after)
{
    const std::string place = after.empty() ? "FIRST" : "AFTER " + QuoteName(after);
    return RunTableChange("AddField", "ALTER", table,
                          "ALTER TABLE " + table + " ADD COLUMN " + QuoteName(column) + " " + type + " " + place + "\r\n");
}

bool CMariaAdapter::ModifyField(const std::string& table, const std::string& column, const std::string& type)
{
    return RunTableChange("ModifyField", "ALTER", table,
                          "ALTER TABLE " + table + "\r\nMODIFY COLUMN " + QuoteName(column) + " " + type + "\r\n");
}

bool CMariaAdapter::ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                                const std::string& type)
{
    return RunTableChange("ChangeField", "ALTER", table,
                          "ALTER TABLE " + table + "\r\nCHANGE COLUMN " + QuoteName(column) + " " + QuoteName(newColumn) +
                              " " + type + "\r\n");
}

bool CMariaAdapter::DropField(const std::string& table, const std::string& column)
{
    return RunTableChange("DropField", "ALTER", table,
                          "ALTER TABLE " + table + "\r\nDROP COLUMN " + QuoteName(column) + "\r\n");
}

bool CMariaAdapter::CheckField(const std::string& table, const std::string& column)
{
    CScopedLock lock(GetLock());
    const std::string what = Describe("SHOW COLUMNS", table);
    if (!CheckName(table, "CheckField", what) || !EnsureReady()) {
        return false;
    }
    bool found = false;
    const std::string statement = "SHOW COLUMNS FROM " + table + " LIKE " + QuoteLiteral(MariaLikeEscape(column));
    if (!RunQuery(statement,
                  [&found](const SqlColumnMap&, const std::vector<std::string>&) {
                      found = true;
                      return false;
                  },
                  nullptr)) {
        ReportFailure("CheckField", what);
        return false;
    }
    ClearLastError();
    return found;
}

bool CMariaAdapter::ChangePassword(const std::string& account, const std::string& newPassword)
{
    CScopedLock lock(GetLock());
    const char* operation = "ChangePassword";
    const std::string what = "ALTER USER";
    if (m_inTransaction) {
        Refuse(operation, what, "A password cannot be changed inside a transaction.");
        return false;
    }
    if (account.empty() || !EnsureReady()) {
        if (account.empty()) {
            SetLastError(kDBErrorRefused, "No account was given.");
        }
        ReportFailure(operation, what);
        return false;
    }
    std::vector<std::string> hosts;
    bool changed =
        RunQuery("SELECT Host FROM mysql.user WHERE User = " + QuoteLiteral(account),
                 [&hosts](const SqlColumnMap&, const std::vector<std::string>& values) {
                     hosts.push_back(values.empty() ? std::string() : values[0]);
                     return true;
                 },
                 nullptr);
    if (changed && hosts.empty()) {
        SetLastError(kDBErrorRefused, "The account does not exist.");
        changed = false;
    }
    for (size_t i = 0; changed && i < hosts.size(); ++i) {
        changed = RunStatement("ALTER USER " + QuoteLiteral(account) + "@" + QuoteLiteral(hosts[i]) + " IDENTIFIED BY " +
                               QuoteLiteral(newPassword));
    }
    if (!changed) {
        WriteLogLevel(ZEM_LOG_SITE("CMariaAdapter::ChangePassword"), 1,
                      "ERROR - Error raised when change '%s' user password. the error is %s\r\n", account.c_str(),
                      MaskQuoted(LastError().ErrorText).c_str());
        return false;
    }
    ClearLastError();
    return true;
}
