#include "data/SqliteWrapper.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

// The loaded library and its entry points, bound by name on first use. Shared by the wrapper and every
// connection and record set made through it, so it is unloaded only after the last of them.
struct CSqliteWrapper::Library {
    void* handle = nullptr;
    std::mutex lock;
    std::map<std::string, void*, std::less<>> functions;

    ~Library()
    {
        if (handle != nullptr) {
            UnloadTrustedLibrary(handle);
        }
    }

    // The entry point by its exact name, bound once and kept; raises "Not found function pointer." when the
    // library lacks it.
    void* Find(const char* name)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = functions.find(name);
        if (it == functions.end()) {
            void* address = dlsym(handle, name);
            if (address == nullptr) {
                WriteLogLevel(ZEM_LOG_SITE("CSqliteWrapper::GetFunction"), 1,
                              "ERROR - Error raised when get '%s' function pointer.\r\n", name);
                throw CSqlException(1, "Not found function pointer.");
            }
            it = functions.emplace(name, address).first;
        }
        return it->second;
    }
    template <class F>
    F* Bind(const char* name)
    {
        return reinterpret_cast<F*>(Find(name));
    }
};

// One open database. Closing it (sqlite3_close_v2) leaves the handle to the library until its last statement
// is finalized; `open` tells record sets that it may no longer be used.
struct CSqliteWrapper::Connection {
    std::shared_ptr<Library> library;
    sqlite3* db = nullptr;
    bool open = true;
};

#define ZEM_SQLITE(library, function) ((library).Bind<decltype(::function)>(#function))

namespace {

std::string SqliteQuoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// True for a file that starts as every SQLite database does, and for a file that is empty or not there
// (SQLite makes a new database of it); false for what is no regular file (a FIFO is not waited on).
bool SqliteHasDatabaseHeader(const std::string& path)
{
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    SmallFileRead outcome = SmallFileRead::Read;
    const int fd = OpenSmallFile(path, std::numeric_limits<size_t>::max(), true, outcome);
    if (fd < 0) {
        return outcome != SmallFileRead::Refused;
    }
    char start[sizeof(kHeader)] = {};
    ssize_t got = 0;
    while ((got = ::read(fd, start, sizeof(start))) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return got == 0 || (got == static_cast<ssize_t>(sizeof(start)) && std::memcmp(start, kHeader, sizeof(kHeader)) == 0);
}

}  // namespace

std::string CSqliteWrapper::CSqlException::GetDisplayText() const
{
    if (m_message.empty()) {
        return std::to_string(m_code);
    }
    return FormatText("%s (%d)", m_message.c_str(), m_code);
}

// ---- Record sets

CSqliteWrapper::CSqlRecordSet::CSqlRecordSet(std::shared_ptr<Connection> connection, sqlite3_stmt* statement)
    : m_connection(std::move(connection)), m_statement(statement)
{
}

CSqliteWrapper::CSqlRecordSet::CSqlRecordSet(CSqlRecordSet&& other) noexcept
    : m_connection(std::move(other.m_connection)),
      m_statement(other.m_statement),
      m_columnNames(std::move(other.m_columnNames)),
      m_namesLoaded(other.m_namesLoaded),
      m_atEnd(other.m_atEnd)
{
    other.m_statement = nullptr;
}

CSqliteWrapper::CSqlRecordSet& CSqliteWrapper::CSqlRecordSet::operator=(CSqlRecordSet&& other) noexcept
{
    if (this != &other) {
        Finalize();
        m_connection = std::move(other.m_connection);
        m_statement = other.m_statement;
        m_columnNames = std::move(other.m_columnNames);
        m_namesLoaded = other.m_namesLoaded;
        m_atEnd = other.m_atEnd;
        other.m_statement = nullptr;
    }
    return *this;
}

CSqliteWrapper::CSqlRecordSet::~CSqlRecordSet()
{
    Finalize();
}

void CSqliteWrapper::CSqlRecordSet::Finalize()
{
    if (m_statement != nullptr && m_connection) {
        try {
            ZEM_SQLITE(*m_connection->library, sqlite3_finalize)(m_statement);
        } catch (const CSqlException&) {
            // Logged by the binding; a library without finalize cannot free the statement anyway.
        }
    }
    m_statement = nullptr;
}

CSqliteWrapper::Connection& CSqliteWrapper::CSqlRecordSet::Use()
{
    if (m_statement == nullptr || !m_connection || !m_connection->open) {
        throw CSqlException(1, "Not initialized");
    }
    return *m_connection;
}

bool CSqliteWrapper::CSqlRecordSet::MoveNext()
{
    Connection& connection = Use();
    if (m_atEnd) {
        return false;
    }
    const int result = ZEM_SQLITE(*connection.library, sqlite3_step)(m_statement);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        m_atEnd = true;
        return false;
    }
    throw CSqlException(result, ZEM_SQLITE(*connection.library, sqlite3_errmsg)(connection.db));
}

const std::vector<std::string>& CSqliteWrapper::CSqlRecordSet::GetColumnNames()
{
    Connection& connection = Use();
    if (!m_namesLoaded) {
        m_columnNames.clear();
        const int count = ZEM_SQLITE(*connection.library, sqlite3_column_count)(m_statement);
        auto columnName = ZEM_SQLITE(*connection.library, sqlite3_column_name);
        for (int i = 0; i < count; ++i) {
            const char* name = columnName(m_statement, i);
            m_columnNames.emplace_back(name != nullptr ? name : "");
        }
        m_namesLoaded = true;
    }
    return m_columnNames;
}

void CSqliteWrapper::CSqlRecordSet::GetColumnIndexes(CKeyValueData::KeyIndex& indexes)
{
    indexes.clear();
    const std::vector<std::string>& names = GetColumnNames();
    for (size_t i = 0; i < names.size(); ++i) {
        indexes[LowerText(names[i])] = static_cast<int>(i);
    }
}

void CSqliteWrapper::CSqlRecordSet::GetRowValues(std::vector<std::string>& values)
{
    Connection& connection = Use();
    Library& library = *connection.library;
    const int count = ZEM_SQLITE(library, sqlite3_column_count)(m_statement);
    auto columnText = ZEM_SQLITE(library, sqlite3_column_text);
    auto columnBytes = ZEM_SQLITE(library, sqlite3_column_bytes);
    values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const unsigned char* text = columnText(m_statement, i);
        if (text == nullptr) {
            values[static_cast<size_t>(i)].clear();
        } else {
            values[static_cast<size_t>(i)].assign(reinterpret_cast<const char*>(text),
                                                  static_cast<size_t>(columnBytes(m_statement, i)));
        }
    }
}

// ---- The wrapper

CSqliteWrapper::~CSqliteWrapper()
{
    try {
        Close();
    } catch (const CSqlException&) {
        // A library without sqlite3_close_v2: logged by the binding.
    }
}

namespace {

// The system's copy of a library named by its soname: the file that name gives in the folder of the C library, where
// the system keeps its libraries (the name is a link to the versioned file beside it). "" with `why` when there is
// none or the link leads out of that folder.
std::string SystemLibraryFile(const char* name, std::string& why)
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &info) == 0 || info.dli_fname == nullptr) {
        why = "the system's library folder is not known";
        return {};
    }
    const std::string folder = GetFolderOfPath(info.dli_fname);
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(AppendPath(folder, name), ec);
    if (ec) {
        why = "no such file in " + folder;
        return {};
    }
    if (real.parent_path() != std::filesystem::canonical(folder, ec)) {
        why = "its name in " + folder + " leads to " + real.string();
        return {};
    }
    return AppendPath(folder, real.filename().string());
}

}  // namespace

bool CSqliteWrapper::LoadModule(const std::string& folder)
{
    if (m_library) {
        return true;
    }
    m_moduleFolder = folder;
    // Code run inside the client: only a file nobody but this user or root could have put there or changed.
    std::string file = folder.empty() ? std::string(kLibraryName) : AppendPath(folder, kLibraryName);
    std::string why;
    void* handle = nullptr;
    if (folder.empty()) {
        file = SystemLibraryFile(kLibraryName, why);
    }
    if (!file.empty() && why.empty()) {
        handle = LoadTrustedLibrary(GetFolderOfPath(file), GetFileNameOfPath(file), &why);
    }
    if (handle == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CSqliteWrapper::LoadModule"), 1,
                      "ERROR - Error raised when load '%s' library. the error is %s\r\n",
                      (file.empty() ? std::string(kLibraryName) : file).c_str(), why.c_str());
        return false;
    }
    m_library = std::make_shared<Library>();
    m_library->handle = handle;
    return true;
}

CSqliteWrapper::Library& CSqliteWrapper::UseLibrary()
{
    if (!m_library) {
        throw CSqlException(1, "Not initialized.");
    }
    return *m_library;
}

void CSqliteWrapper::CheckOpen()
{
    UseLibrary();
    if (!m_connection) {
        throw CSqlException(1, "Not opened.");
    }
}

void CSqliteWrapper::Open(const std::string& path)
{
    Library& library = UseLibrary();
    Close();
    // A file that is there must be a database: SQLite itself would only find out at the first statement, and
    // might write into a damaged one.
    if (!SqliteHasDatabaseHeader(path)) {
        throw CSqlException(SQLITE_NOTADB, "The file is not an SQLite database.");
    }
    sqlite3* db = nullptr;
    const int result = ZEM_SQLITE(library, sqlite3_open)(path.c_str(), &db);
    if (result != SQLITE_OK) {
        if (db != nullptr) {
            ZEM_SQLITE(library, sqlite3_close_v2)(db);
        }
        throw CSqlException(result, "Open Failed");
    }
    ZEM_SQLITE(library, sqlite3_busy_timeout)(db, kBusyTimeoutMs);
    m_connection = std::make_shared<Connection>();
    m_connection->library = m_library;
    m_connection->db = db;
    m_databasePath = path;
    std::string verdict;
    try {
        CSqlRecordSet rows = Query("PRAGMA quick_check(1)");
        std::vector<std::string> values;
        if (rows.MoveNext()) {
            rows.GetRowValues(values);
        }
        verdict = values.empty() ? std::string("no answer") : values[0];
    } catch (const CSqlException& error) {
        verdict = error.GetMessage();
    }
    if (verdict != "ok") {
        Close();
        throw CSqlException(SQLITE_CORRUPT, "The database file is damaged: " + verdict);
    }
}

void CSqliteWrapper::Close()
{
    if (!m_library || !m_connection) {
        return;
    }
    ZEM_SQLITE(*m_library, sqlite3_close_v2)(m_connection->db);
    m_connection->open = false;
    m_connection.reset();
}

int32_t CSqliteWrapper::Execute(const std::string& sql)
{
    CheckOpen();
    Library& library = *m_library;
    char* error = nullptr;
    const int result = ZEM_SQLITE(library, sqlite3_exec)(m_connection->db, sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        std::string message = error != nullptr ? error : ZEM_SQLITE(library, sqlite3_errmsg)(m_connection->db);
        ZEM_SQLITE(library, sqlite3_free)(error);
        throw CSqlException(result, std::move(message));
    }
    return ZEM_SQLITE(library, sqlite3_changes)(m_connection->db);
}

void* CSqliteWrapper::GetFunction(const std::string& name)
{
    return UseLibrary().Find(name.c_str());
}

sqlite3_stmt* CSqliteWrapper::Prepare(const std::string& sql)
{
    CheckOpen();
    Library& library = *m_library;
    sqlite3_stmt* statement = nullptr;
    const int result =
        ZEM_SQLITE(library, sqlite3_prepare_v2)(m_connection->db, sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        throw CSqlException(result, ZEM_SQLITE(library, sqlite3_errmsg)(m_connection->db));
    }
    return statement;
}

CSqliteWrapper::CSqlRecordSet CSqliteWrapper::Query(const std::string& sql)
{
    sqlite3_stmt* statement = Prepare(sql);
    return CSqlRecordSet(m_connection, statement);
}

void CSqliteWrapper::BeginTransaction()
{
    Execute("BEGIN TRANSACTION;");
}

void CSqliteWrapper::CommitTransaction()
{
    Execute("COMMIT TRANSACTION;");
}

void CSqliteWrapper::RollbackTransaction()
{
    Execute("ROLLBACK TRANSACTION;");
}

void CSqliteWrapper::GetTableNames(std::vector<std::string>& names)
{
    CSqlRecordSet rows = Query("SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> values;
    while (rows.MoveNext()) {
        rows.GetRowValues(values);
        if (!values.empty()) {
            names.push_back(values[0]);
        }
    }
}

void CSqliteWrapper::GetTableColumns(const std::string& table, CKeyValueData::KeyIndex& keys,
                                     std::vector<std::vector<std::string>>& rows)
{
    CSqlRecordSet probe = Query("SELECT * FROM " + SqliteQuoteIdentifier(table) + " LIMIT 1;");
    probe.MoveNext();
    // The statement knows its columns also when the table is empty.
    const std::vector<std::string> names = probe.GetColumnNames();
    keys.clear();
    rows.clear();
    keys = {{"field", 0}, {"type", 1}, {"null", 2}, {"key", 3}, {"default", 4}, {"extra", 5}};

    struct Described {
        bool found = false;
        std::string type;
        bool notNull = false;
        bool primary = false;
        bool autoIncrement = false;
    };
    auto metadata = ZEM_SQLITE(*m_library, sqlite3_table_column_metadata);
    std::vector<Described> described(names.size());
    int primaryColumns = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const char* type = nullptr;
        const char* collation = nullptr;
        int notNull = 0;
        int primary = 0;
        int autoIncrement = 0;
        Described& d = described[i];
        d.found = metadata(m_connection->db, nullptr, table.c_str(), names[i].c_str(), &type, &collation, &notNull,
                           &primary, &autoIncrement) == SQLITE_OK;
        if (d.found) {
            d.type = LowerText(type != nullptr ? type : "");
            d.notNull = notNull != 0;
            d.primary = primary != 0;
            d.autoIncrement = autoIncrement != 0;
            primaryColumns += d.primary ? 1 : 0;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const Described& d = described[i];
        // Only a table's one INTEGER PRIMARY KEY column is the row id, which SQLite assigns itself; columns of
        // a composite primary key are not.
        const bool rowId = d.primary && primaryColumns == 1 && d.type == "integer";
        rows.push_back({names[i], d.type, d.notNull ? "no" : "yes", d.primary ? "pri" : "", "",
                        d.autoIncrement || rowId ? "auto_increment" : ""});
    }
}

bool CSqliteWrapper::ColumnExists(const std::string& table, const std::string& column)
{
    CheckOpen();
    return ZEM_SQLITE(*m_library, sqlite3_table_column_metadata)(m_connection->db, nullptr, table.c_str(),
                                                                 column.c_str(), nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr) == SQLITE_OK;
}

int64_t CSqliteWrapper::GetLastInsertRowId()
{
    CheckOpen();
    return ZEM_SQLITE(*m_library, sqlite3_last_insert_rowid)(m_connection->db);
}
