#pragma once
// The one interface through which the program reaches a database back end, and the factory that makes an
// adapter from a connection's kind text.
//
// Adapters work in entities: finds and lists make entities of the table through the entity factory and fill
// them from the rows; writes build INSERT, UPDATE and DELETE statements from the entity's column values.
// Every operation takes the adapter's own (re-entrant) lock, so one adapter may be shared by threads; list
// callbacks run on the calling thread with that lock held.
//
// Conditions: a list or count condition is a tail clause written by the caller with its own keywords
// ("WHERE `kind` = 3"); std::nullopt means no condition (lists then hide soft-deleted rows), an empty text
// means every row. Condition texts and whole statements are SQL: build values into them with QuoteLiteral.

#include "entity/DBSchema.h"
#include "entity/EntityTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDBEntity;

// The type texts the adapters report.
inline constexpr const char* kAdapterTypeMariaDB = "MARIADB";
inline constexpr const char* kAdapterTypeSqlite = "SQLITE";
inline constexpr const char* kAdapterTypeRemote = "REMOTEDB";

// The last error of an adapter.
struct DBErrorInfo {
    int32_t HasError = 0;   // 1 when ErrorCode is not 0
    int32_t ErrorCode = 0;  // the back end's error number, or kDBErrorRefused
    std::string ErrorText;  // MariaDB: "<message> (errcode:<n>)"; SQLite: the message
};

// The error code of a call the adapter refused before anything reached the database (not open, a name that
// is not an SQL name, a table the schema does not know, an operation the back end does not offer).
constexpr int32_t kDBErrorRefused = -1;

// A tail condition of a list or count: none, empty (every row) or a clause.
using SqlCondition = std::optional<std::string>;
// Result column name in lower case -> position.
using SqlColumnMap = CKeyValueData::KeyIndex;
// Rows of texts in column order; NULL reads as an empty text.
using SqlRows = std::vector<std::vector<std::string>>;
// Receives each listed entity (which it may keep) and the caller's value; false stops the listing, which
// still reports success.
using EntityListCallback = std::function<bool(const EntityPtr& entity, intptr_t userValue)>;

class IDataAdapter {
public:
    virtual ~IDataAdapter() = default;

    // "MARIADB", "SQLITE" or "REMOTEDB".
    virtual std::string GetAdapterType() const = 0;
    // MariaDB: server address, port, database, login and password; a login is required.
    // SQLite: the folder and the file name of the database file; port, login and password are not used.
    virtual bool Open(const std::string& address, int32_t port, const std::string& database,
                      const std::string& login, const std::string& password) = 0;
    // Closes the connection and forgets the loaded schema. The adapter may be opened again.
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // The folder a back end loads its client library from ("" = the system's library search).
    virtual std::string GetModulePath() = 0;
    virtual void SetModulePath(const std::string& path) = 0;

    // One transaction at a time per adapter. Commit and rollback report whether the database did it; after a
    // lost connection inside a transaction every statement fails until one of them ends it.
    virtual bool BeginTrans() = 0;
    virtual bool CommitTrans() = 0;
    virtual bool RollbackTrans() = 0;

    // First row of "SELECT * FROM <table> WHERE <predicate>"; none when there is no row or on failure.
    virtual EntityPtr FindEntity(const std::string& table, const std::string& predicate) = 0;
    // First row of "SELECT * FROM <table> WHERE `<keyColumn>` = <key>".
    virtual EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) = 0;
    // First row of the caller's statement, made an entity of the table.
    virtual EntityPtr FindEntityEx(const std::string& table, const std::string& statement) = 0;

    // INSERT of the entity into its own table (or the given one). A key the database generates is left out
    // and stored into the entity afterwards.
    virtual bool AddEntity(CDBEntity& entity) = 0;
    virtual bool AddEntityEx(CDBEntity& entity, const std::string& table) = 0;
    // UPDATE of the entity's row: every column, or only the listed ones (names compared without case). A list
    // naming none of the entity's columns fails and sends nothing.
    virtual bool UpdateEntity(CDBEntity& entity, const std::vector<std::string>* columns) = 0;
    virtual bool UpdateEntityEx(CDBEntity& entity, const std::string& table,
                                const std::vector<std::string>* columns) = 0;
    virtual bool UpdateEntity(CDBEntity& entity, const std::string& column) = 0;
    // Soft delete (IsDeleted = 1) when the table has IsDeleted and force is false, else the row is deleted.
    virtual bool DeleteEntity(CDBEntity& entity, bool force) = 0;

    // Lists of the table's rows: "SELECT * FROM <table>" plus the condition (see the top of this file).
    virtual bool GetEntityList(const std::string& table, const SqlCondition& condition,
                               const EntityListCallback& callback, intptr_t userValue) = 0;
    virtual bool GetEntityList(const std::string& table, EntityMap64& entities) = 0;
    virtual bool GetEntityList(const std::string& table, EntityMap& entities) = 0;
    // Map forms empty the map first; a later row with the same key replaces the earlier one.
    virtual bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap64& entities) = 0;
    virtual bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) = 0;
    // Lists of the caller's statement, made entities of the table.
    virtual bool GetEntityListEx(const std::string& table, const std::string& statement,
                                 const EntityListCallback& callback, intptr_t userValue) = 0;
    virtual bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap64& entities) = 0;
    virtual bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap& entities) = 0;
    // "SELECT COUNT(*) FROM <table>" plus the condition; no soft-delete filter. 0 on failure.
    virtual int32_t GetEntityCount(const std::string& table, const SqlCondition& condition) = 0;

    // Appends the database's table names to the list.
    virtual bool GetTableList(const std::string& database, std::vector<std::string>& tables) = 0;
    // Deletes every row but the first `keep` in the order of the column (every row when it is empty).
    virtual bool TrimTable(const std::string& table, int32_t keep, const std::string& orderColumn,
                           bool descending) = 0;
    virtual bool DropTable(const std::string& table) = 0;

    // The schema, loaded on first use and kept; a load that failed is tried again on the next use.
    virtual CDBSchema& GetDBSchema() = 0;
    virtual void ResetDBSchema() = 0;

    // Runs a statement given whole; any rows it returns are dropped.
    virtual bool Execute(const std::string& statement) = 0;
    // Runs a statement given whole. When it returns rows, the column map is replaced by its columns and the
    // rows are appended.
    virtual bool ExecuteQuery(const std::string& statement, SqlColumnMap& columns, SqlRows& rows) = 0;
    virtual int64_t GetLastInsertID() = 0;
    // Runs the creation script, then the initialisation script.
    virtual bool CreateDatabase(const std::string& createScriptPath, const std::string& initScriptPath) = 0;

    // Column operations. `after`: the column to follow, or "" for the first place.
    virtual bool AddField(const std::string& table, const std::string& column, const std::string& type,
                          const std::string& after) = 0;
    virtual bool ModifyField(const std::string& table, const std::string& column, const std::string& type) = 0;
    virtual bool ChangeField(const std::string& table, const std::string& column, const std::string& newColumn,
                             const std::string& type) = 0;
    virtual bool DropField(const std::string& table, const std::string& column) = 0;
    virtual bool CheckField(const std::string& table, const std::string& column) = 0;
    // Changes the password of a database account.
    virtual bool ChangePassword(const std::string& account, const std::string& newPassword) = 0;

    virtual DBErrorInfo GetLastError() = 0;
    // Whether the last error says that the database did not answer (it was not reached, or the connection was
    // lost or not answered in time) rather than anything about the request: tried again later, the same call
    // may succeed. False for a back end that cannot tell.
    virtual bool IsLastErrorUnanswered() { return false; }

    // The text as an SQL string literal of this back end, quotes included, for values a caller writes into a
    // condition or statement.
    virtual std::string QuoteLiteral(std::string_view text) = 0;
};

using DataAdapterPtr = std::unique_ptr<IDataAdapter>;

// The adapter the kind text names, compared without case: "" or "mariadb" -> MariaDB, "sqlite" -> SQLite,
// "remotedb" -> the remote adapter (when one was registered); none for anything else.
DataAdapterPtr CreateDataAdapter(std::string_view kind);
// Destroys the adapter (closing it) and empties the pointer; nothing for an empty pointer.
void ReleaseDataAdapter(DataAdapterPtr& adapter);

// The remote adapter lives with the management-server client, which registers its maker at start-up.
using DataAdapterCreator = DataAdapterPtr (*)();
void SetRemoteDataAdapterCreator(DataAdapterCreator creator);
