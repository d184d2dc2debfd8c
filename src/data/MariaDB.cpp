#include "data/MariaDB.h"

#include "core/TextUtil.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <mysql.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<uint32_t> g_defaultReadWriteTimeout{CMariaDB::kDefaultReadWriteTimeoutSeconds};

void MariaResetOutputs(int32_t* errorNumber, std::string* errorText)
{
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    if (errorText != nullptr) {
        errorText->clear();
    }
}

}  // namespace

// ---- CMariaResult

CMariaResult::~CMariaResult()
{
    Reset(nullptr);
}

void CMariaResult::Reset(MYSQL_RES* result)
{
    if (m_result != nullptr) {
        mysql_free_result(m_result);
    }
    m_result = result;
    m_columns.clear();
    m_values.clear();
    m_rowCount = 0;
    if (result == nullptr) {
        return;
    }
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < count; ++i) {
        m_columns[LowerText(std::string_view(fields[i].name, fields[i].name_length))] = static_cast<int>(i);
    }
    m_values.resize(count);
    m_rowCount = mysql_num_rows(result);
}

bool CMariaResult::Next()
{
    if (m_result == nullptr) {
        return false;
    }
    MYSQL_ROW row = mysql_fetch_row(m_result);
    if (row == nullptr) {
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(m_result);
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (row[i] == nullptr) {
            m_values[i].clear();
        } else {
            m_values[i].assign(row[i], lengths[i]);
        }
    }
    return true;
}

// ---- CMariaDB

CMariaDB::~CMariaDB()
{
    Close();
}

void CMariaDB::SetDefaultReadWriteTimeout(uint32_t seconds)
{
    g_defaultReadWriteTimeout = std::max<uint32_t>(seconds, 1);
}

uint32_t CMariaDB::GetDefaultReadWriteTimeout()
{
    return g_defaultReadWriteTimeout.load();
}

void CMariaDB::SetReadWriteTimeout(uint32_t seconds)
{
    m_readWriteTimeout = std::max<uint32_t>(seconds, 1);
}

std::string CMariaDB::FormatError(const char* message, int32_t errorNumber)
{
    if (errorNumber == 0) {
        return std::string();
    }
    return FormatText("%s (errcode:%d)", message != nullptr ? message : "", errorNumber);
}

bool CMariaDB::IsConnectionLostError(int32_t errorNumber)
{
    return errorNumber == CR_SERVER_GONE_ERROR || errorNumber == CR_SERVER_LOST ||
           errorNumber == CR_SERVER_LOST_EXTENDED;
}

bool CMariaDB::IsServerBusyError(int32_t errorNumber)
{
    switch (errorNumber) {
    case ER_CON_COUNT_ERROR:            // 1040 "Too many connections"
    case ER_OUT_OF_RESOURCES:           // 1041 "Out of memory."
    case ER_SERVER_SHUTDOWN:            // 1053 "Server shutdown in progress"
    case ER_CANT_CREATE_THREAD:         // 1135 "Can't create a new thread ..."
    case ER_TOO_MANY_USER_CONNECTIONS:  // 1203 more than 'max_user_connections'
    case ER_USER_LIMIT_REACHED:         // 1226 a resource such as 'max_connections_per_hour' used up
    case ER_CONNECTION_KILLED:          // 1927 "Connection was killed" (a server going down ends its connections)
        return true;
    default:
        return false;
    }
}

bool CMariaDB::IsNoAnswerError(int32_t errorNumber)
{
    return errorNumber == CR_CONNECTION_ERROR || errorNumber == CR_CONN_HOST_ERROR ||
           IsConnectionLostError(errorNumber) || IsServerBusyError(errorNumber);
}

void CMariaDB::GetError(int32_t* errorNumber, std::string* errorText) const
{
    const int32_t number = m_mysql != nullptr ? static_cast<int32_t>(mysql_errno(m_mysql)) : 0;
    if (errorNumber != nullptr) {
        *errorNumber = number;
    }
    if (errorText != nullptr) {
        *errorText = FormatError(m_mysql != nullptr ? mysql_error(m_mysql) : "", number);
    }
}

void CMariaDB::KeepError(int32_t* errorNumber, std::string* errorText, std::chrono::steady_clock::time_point since)
{
    GetError(&m_lastErrorNumber, &m_lastErrorText);
    // The library says only that the connection was lost: say when it was the time-out that ended it.
    const auto waited = std::chrono::steady_clock::now() - since;
    if (m_lastErrorNumber == CR_SERVER_LOST && since != std::chrono::steady_clock::time_point() &&
        waited >= std::chrono::seconds(m_readWriteTimeout) - std::chrono::milliseconds(200)) {
        m_lastErrorText = FormatError(
            FormatText("The server did not answer within %u s: %s", m_readWriteTimeout, mysql_error(m_mysql)).c_str(),
            m_lastErrorNumber);
    }
    if (errorNumber != nullptr) {
        *errorNumber = m_lastErrorNumber;
    }
    if (errorText != nullptr) {
        *errorText = m_lastErrorText;
    }
}

bool CMariaDB::Connect(const std::string& host, uint32_t port, const std::string& user, const std::string& password,
                       const std::string& database, int32_t* errorNumber, std::string* errorText)
{
    MariaResetOutputs(errorNumber, errorText);
    Close();
    m_mysql = mysql_init(nullptr);
    if (m_mysql == nullptr) {
        m_lastErrorNumber = CR_OUT_OF_MEMORY;
        m_lastErrorText = FormatError("The client library cannot make a connection.", m_lastErrorNumber);
        if (errorNumber != nullptr) {
            *errorNumber = m_lastErrorNumber;
        }
        if (errorText != nullptr) {
            *errorText = m_lastErrorText;
        }
        return false;
    }
    // The client library must not reconnect by itself: a reconnection inside a transaction would carry on in
    // autocommit and leave half the transaction committed.
    my_bool reconnect = 0;
    const unsigned int timeout = kConnectTimeoutSeconds;
    // The configured port is the server: "localhost" must not turn into the default socket.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(m_mysql, MYSQL_OPT_RECONNECT, &reconnect);
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A server that stops answering (frozen, or a link that went silent) fails the statement instead of
    // holding it, and the adapter's lock, for as long as it likes.
    const unsigned int readWrite = m_readWriteTimeout;
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &readWrite);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &readWrite);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, kCharacterSet);
    mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    if (mysql_real_connect(m_mysql, host.c_str(), user.c_str(), password.c_str(),
                           database.empty() ? nullptr : database.c_str(), port, nullptr, 0) == nullptr) {
        KeepError(errorNumber, errorText);
        Close();
        return false;
    }
    m_connected = true;
    m_lastErrorNumber = 0;
    m_lastErrorText.clear();
    SetParameters(host, port, user, password, database);
    return true;
}

void CMariaDB::SetParameters(const std::string& host, uint32_t port, const std::string& user,
                             const std::string& password, const std::string& database)
{
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_database = database;
}

void CMariaDB::Close()
{
    if (m_mysql != nullptr) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
    m_connected = false;
}

bool CMariaDB::Query(std::string_view statement, int32_t* errorNumber, std::string* errorText)
{
    MariaResetOutputs(errorNumber, errorText);
    if (m_mysql == nullptr) {
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    if (mysql_real_query(m_mysql, statement.data(), statement.size()) == 0) {
        return true;
    }
    KeepError(errorNumber, errorText, started);
    return false;
}

bool CMariaDB::StoreResult(CMariaResult& result, int32_t* errorNumber, std::string* errorText)
{
    MariaResetOutputs(errorNumber, errorText);
    result.Reset(nullptr);
    if (m_mysql == nullptr) {
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    MYSQL_RES* stored = mysql_store_result(m_mysql);
    if (stored == nullptr && mysql_field_count(m_mysql) != 0) {
        KeepError(errorNumber, errorText, started);
        return false;
    }
    result.Reset(stored);
    return true;
}

bool CMariaDB::FetchRows(CKeyValueData::KeyIndex& columns, std::vector<std::vector<std::string>>& rows,
                         int32_t* errorNumber, std::string* errorText)
{
    MariaResetOutputs(errorNumber, errorText);
    if (m_mysql == nullptr) {
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    MYSQL_RES* stored = mysql_store_result(m_mysql);
    if (stored == nullptr) {
        KeepError(errorNumber, errorText, started);
        return false;
    }
    CMariaResult result;
    result.Reset(stored);
    bool first = true;
    while (result.Next()) {
        if (first) {
            for (const auto& [name, position] : result.GetColumns()) {
                columns[name] = position;
            }
            first = false;
        }
        rows.push_back(result.GetValues());
    }
    return true;
}

bool CMariaDB::FetchTable(std::vector<std::string>& cells, int32_t& rowCount, int32_t& columnCount,
                          int32_t* errorNumber, std::string* errorText)
{
    CKeyValueData::KeyIndex columns;
    std::vector<std::vector<std::string>> rows;
    rowCount = 0;
    columnCount = 0;
    if (!FetchRows(columns, rows, errorNumber, errorText)) {
        return false;
    }
    rowCount = static_cast<int32_t>(rows.size());
    if (rows.empty()) {
        return true;
    }
    columnCount = static_cast<int32_t>(rows.front().size());
    cells.clear();
    cells.reserve(rows.size() * rows.front().size());
    for (auto& row : rows) {
        for (auto& cell : row) {
            cells.push_back(std::move(cell));
        }
    }
    return true;
}

int64_t CMariaDB::GetInsertID(std::string* errorText)
{
    if (errorText != nullptr) {
        errorText->clear();
    }
    if (m_mysql == nullptr) {
        return 0;
    }
    const uint64_t id = mysql_insert_id(m_mysql);
    if (id == 0) {
        KeepError(nullptr, errorText);
    }
    return static_cast<int64_t>(id);
}

std::string CMariaDB::EscapeText(std::string_view text) const
{
    std::string out(text.size() * 2 + 1, '\0');
    // Twice the length plus one always holds the escaped text.
    const unsigned long length = mysql_real_escape_string(m_mysql, out.data(), text.data(), text.size());
    out.resize(length);
    return out;
}

bool CMariaDB::IsAlive() const
{
    if (m_mysql == nullptr) {
        return false;
    }
    const my_socket socket = mysql_get_socket(m_mysql);
    if (socket < 0) {
        return false;
    }
    // An idle connection has nothing to read: readable means the server closed it or reported an error.
    pollfd descriptor{socket, POLLIN, 0};
    return poll(&descriptor, 1, 0) <= 0;
}
