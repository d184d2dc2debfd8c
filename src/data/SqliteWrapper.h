#pragma once
// One connection to one SQLite database file. The SQLite library is not linked: it is loaded at run time
// ("libsqlite3.so.0" from a folder, or through the system's library search) and each entry point is bound by
// name on first use. Texts pass as UTF-8 both ways.
//
// Every failure raises CSqliteWrapper::CSqlException (code and message), which the SQLite adapter catches.
// A record set keeps the connection's library and handle alive (the connection is closed with
// sqlite3_close_v2, which waits for the last statement); after Close its operations raise instead of
// reading a closed connection.

#include "entity/KeyValueData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

class CSqliteWrapper {
    struct Library;
    struct Connection;

public:
    static constexpr const char* kLibraryName = "libsqlite3.so.0";
    static constexpr int32_t kBusyTimeoutMs = 60000;

    class CSqlException {
    public:
        CSqlException(int32_t code, std::string message) : m_code(code), m_message(std::move(message)) {}
        // The library's result code, or 1 for the client's own failures.
        int32_t GetCode() const { return m_code; }
        const std::string& GetMessage() const { return m_message; }
        // "<message> (<code>)", or "<code>" without a message.
        std::string GetDisplayText() const;

    private:
        int32_t m_code;
        std::string m_message;
    };

    // The rows of one statement, read one at a time.
    class CSqlRecordSet {
    public:
        CSqlRecordSet(CSqlRecordSet&& other) noexcept;
        CSqlRecordSet& operator=(CSqlRecordSet&& other) noexcept;
        ~CSqlRecordSet();
        CSqlRecordSet(const CSqlRecordSet&) = delete;
        CSqlRecordSet& operator=(const CSqlRecordSet&) = delete;

        // Moves to the next row (the first call to the first row); false, again and again, past the last.
        bool MoveNext();
        // Replaces the map by the result's column names in lower case -> their positions.
        void GetColumnIndexes(CKeyValueData::KeyIndex& indexes);
        // The result's column names; known also when there is no row.
        const std::vector<std::string>& GetColumnNames();
        // Replaces the texts by the current row's, one per column; NULL is an empty text.
        void GetRowValues(std::vector<std::string>& values);

    private:
        friend class CSqliteWrapper;
        CSqlRecordSet(std::shared_ptr<Connection> connection, sqlite3_stmt* statement);
        // The connection, or a raise of "Not initialized" when the set has no statement or its connection
        // was closed.
        Connection& Use();
        void Finalize();

        std::shared_ptr<Connection> m_connection;
        sqlite3_stmt* m_statement = nullptr;
        std::vector<std::string> m_columnNames;
        bool m_namesLoaded = false;
        bool m_atEnd = false;
    };

    CSqliteWrapper() = default;
    virtual ~CSqliteWrapper();
    CSqliteWrapper(const CSqliteWrapper&) = delete;
    CSqliteWrapper& operator=(const CSqliteWrapper&) = delete;

    // Loads the library once: "<folder>/libsqlite3.so.0", or the bare name for an empty folder. False with a
    // log line when it cannot be loaded; a later call may try again.
    bool LoadModule(const std::string& folder);
    bool IsLoaded() const { return m_library != nullptr; }
    // The library's entry point of that exact name, bound on first use and kept. Raises "Not initialized."
    // without the library and "Not found function pointer." (logged) when it lacks the name.
    void* GetFunction(const std::string& name);
    // Opens (or creates) the file; busy time-out 60000 ms. Raises "Open Failed" with the library's code, and
    // refuses a file that is not a database (no SQLite header) or fails the quick integrity check.
    void Open(const std::string& path);
    // Closes the connection; nothing without one. Statements still held by record sets keep it until they go.
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }
    // Raises "Not initialized." without the library and "Not opened." without a connection.
    void CheckOpen();
    // Runs the statements of the text (separated by ";"); the number of rows the last one changed.
    int32_t Execute(const std::string& sql);
    // The statement prepared on the connection; the caller finalizes it (Query hands it to a record set).
    sqlite3_stmt* Prepare(const std::string& sql);
    // The rows of one statement, positioned before the first.
    CSqlRecordSet Query(const std::string& sql);
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    // Appends the names of the catalogue's tables.
    void GetTableNames(std::vector<std::string>& names);
    // The table's columns as rows under the keys field, type, null, key, default and extra.
    void GetTableColumns(const std::string& table, CKeyValueData::KeyIndex& keys,
                         std::vector<std::vector<std::string>>& rows);
    bool ColumnExists(const std::string& table, const std::string& column);
    int64_t GetLastInsertRowId();
    const std::string& GetDatabasePath() const { return m_databasePath; }

private:
    Library& UseLibrary();

    std::shared_ptr<Library> m_library;
    std::shared_ptr<Connection> m_connection;
    std::string m_moduleFolder;
    std::string m_databasePath;
};
