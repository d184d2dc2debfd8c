#pragma once
// The SQL conventions the SQL back ends share: the statements of lists, finds, counts, inserts, updates and
// deletes, the soft-delete filter, rows to entities, the kept schema and the last error. A back end supplies
// the connection: running a statement, reading rows, quoting a literal, its column operations and
// transactions.
//
// Rules every statement follows: table names must be plain SQL names (letters, digits, "_", "$", UTF-8
// letters, one "." between a database and a table); column names are written in backquotes; values are
// literals quoted by the back end's own rule (numbers bare only when they are plain decimal numbers). A failed
// statement is logged with its operation, table and key and the database's error, never with its values.

#include "core/Lock.h"
#include "data/DataAdapter.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CColumnValue;
class CPerformanceChecker;
struct LogSite;

class CSqlDataAdapter : public IDataAdapter, public IDBSchemaSource {
public:
    ~CSqlDataAdapter() override = default;
    CSqlDataAdapter(const CSqlDataAdapter&) = delete;
    CSqlDataAdapter& operator=(const CSqlDataAdapter&) = delete;

    std::string GetModulePath() override;
    void SetModulePath(const std::string& path) override;

    EntityPtr FindEntity(const std::string& table, const std::string& predicate) override;
    EntityPtr FindEntity(const std::string& table, const std::string& keyColumn, int32_t key) override;
    EntityPtr FindEntityEx(const std::string& table, const std::string& statement) override;

    bool AddEntity(CDBEntity& entity) override;
    bool AddEntityEx(CDBEntity& entity, const std::string& table) override;
    bool UpdateEntity(CDBEntity& entity, const std::vector<std::string>* columns) override;
    bool UpdateEntityEx(CDBEntity& entity, const std::string& table, const std::vector<std::string>* columns) override;
    bool UpdateEntity(CDBEntity& entity, const std::string& column) override;
    bool DeleteEntity(CDBEntity& entity, bool force) override;

    bool GetEntityList(const std::string& table, const SqlCondition& condition, const EntityListCallback& callback,
                       intptr_t userValue) override;
    bool GetEntityList(const std::string& table, EntityMap64& entities) override;
    bool GetEntityList(const std::string& table, EntityMap& entities) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap64& entities) override;
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, const EntityListCallback& callback,
                         intptr_t userValue) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap64& entities) override;
    bool GetEntityListEx(const std::string& table, const std::string& statement, EntityMap& entities) override;
    int32_t GetEntityCount(const std::string& table, const SqlCondition& condition) override;

    bool DropTable(const std::string& table) override;
    CDBSchema& GetDBSchema() override;
    void ResetDBSchema() override;
    bool Execute(const std::string& statement) override;
    bool ExecuteQuery(const std::string& statement, SqlColumnMap& columns, SqlRows& rows) override;
    int64_t GetLastInsertID() override;
    bool CreateDatabase(const std::string& createScriptPath, const std::string& initScriptPath) override;
    DBErrorInfo GetLastError() override;

    // Whether the text may stand as a table name in a statement: letters, digits, "_", "$" and bytes of
    // UTF-8 characters, with at most one "." between two such names; not empty.
    static bool IsSqlName(std::string_view name);
    // The column name in backquotes, a backquote inside doubled.
    static std::string QuoteName(std::string_view name);

protected:
    // `className` names the call site of the log lines ("CMariaAdapter").
    explicit CSqlDataAdapter(const char* className);

    // ---- What a back end supplies. Each runs with the adapter lock held and keeps its error on failure.
    // Makes the connection usable (reconnecting where the back end may); false when it is not.
    virtual bool EnsureReady() = 0;
    // Runs a statement; rows it returns are dropped.
    virtual bool RunStatement(const std::string& statement) = 0;
    // Runs a statement and hands each row to the sink with the lower-case column map; the sink's false stops
    // the reading. A statement without rows succeeds. The checker, when given, may take intermediate times.
    using RowSink = std::function<bool(const SqlColumnMap& columns, const std::vector<std::string>& values)>;
    virtual bool RunQuery(const std::string& statement, const RowSink& sink, CPerformanceChecker* checker) = 0;
    // The key the connection's last INSERT generated; 0 when none.
    virtual int64_t ReadLastInsertID() = 0;
    // Writes the error line of a failed statement: `what` names it (operation word, table, key), the kept
    // last error says why.
    virtual void WriteFailureLine(const LogSite& site, const std::string& what) = 0;
    // The statements of a script file, in order.
    virtual std::vector<std::string> SplitScript(const std::string& text) = 0;
    // The name the schema carries (the database, or the file).
    virtual std::string GetSchemaName() = 0;
    enum class ListForm { CallbackByTable, MapByTable, CallbackByStatement, MapByStatement };
    // The performance checker's name for a list.
    virtual std::string GetListTimerName(ListForm form, const std::string& table) = 0;

    // ---- For the back ends.
    CLock& GetLock() { return m_lock; }
    // The last error is guarded by a lock of its own, taken inside the statement lock (never the other way
    // round): reading it never waits for a running statement.
    DBErrorInfo LastError() const;
    void SetLastError(int32_t code, std::string text);
    void ClearLastError();
    // Logs the failure of the operation through the back end's error line.
    void ReportFailure(const char* operation, const std::string& what);
    // Keeps a refusal as the last error (kDBErrorRefused) and logs it.
    void Refuse(const char* operation, const std::string& what, const char* reason);
    // Refuses and returns false when the name is not an SQL name.
    bool CheckName(std::string_view name, const char* operation, const std::string& what);
    // Forgets the schema after a change of the database's tables.
    void MarkSchemaStale();
    // Makes the connection ready and runs the statement; a failure is logged as the operation's (unless
    // `logged` is false: it is kept as the last error alone), a success clears the last error.
    bool RunReported(const char* operation, const std::string& what, const std::string& statement,
                     bool logged = true);
    // A statement that changes the table's columns or drops it: checks the table name, runs the statement and
    // forgets the schema after it ran. A failed statement is logged when the back end logs the failures of
    // the statements given whole (LogsGivenStatementFailures).
    bool RunTableChange(const char* operation, const char* word, const std::string& table,
                        const std::string& statement);
    // Whether Execute, DropTable and the column operations write a line of their own when their statement
    // fails (else the failure is told by the result and the last error alone).
    virtual bool LogsGivenStatementFailures() const = 0;
    // Writes the line of a statement of the named script ("create", "initialize") that failed; the kept last
    // error says why. Nothing by default.
    virtual void WriteScriptFailureLine(const char* name);
    // Writes what a schema load that could not reach the database tells beside the schema's own line. Nothing
    // by default.
    virtual void WriteUnreachableSchemaLine() {}
    // The first word of a statement (letters only), to name it in a log line without its values.
    static std::string StatementWord(std::string_view statement);
    // "<word> on <table>" for a log line; a table text that is no SQL name is not repeated.
    static std::string Describe(std::string_view word, std::string_view table);
    // A database message for a log line: every quoted part ('...', "..." or `...`, with quotes inside it
    // doubled or escaped) masked, since the database quotes values in some of its messages; the statement text
    // a syntax error quotes after "near" is masked whole.
    static std::string MaskQuoted(std::string_view message);
    // A record that owns a copy of the row under its column names.
    static CKeyValueData MakeRecord(const SqlColumnMap& columns, const std::vector<std::string>& values);
    // Reads a script file whole; false with a log line when it cannot be read.
    bool ReadSqlFile(const std::string& path, std::string& text);

private:
    enum class SchemaState { NotLoaded, Loaded, Failed };

    // Loads the schema unless it is loaded; a failed load is tried again. True when it is loaded whole.
    bool EnsureDBSchema();
    // The table's description. `known` is false when the schema could not be read whole and does not list
    // the table: nothing can be said of the table then.
    std::shared_ptr<CDBTableSchema> FindTableSchema(const std::string& table, bool& known);
    // What a write of a row needs: the statement named for the log, the key condition and the table.
    struct WriteTarget {
        std::string what;
        std::string keyCondition;  // "`<key column>` = <key>"; empty for a row without a key column
        std::shared_ptr<CDBTableSchema> description;  // none when the schema, read whole, lacks the table
    };
    // Names the write (with the key of `keyed` when given), checks the table name, makes the connection ready
    // and finds the table's description; false (logged) when the write cannot go on.
    bool PrepareWrite(const char* operation, const char* word, const std::string& table, const CDBEntity* keyed,
                      WriteTarget& target);
    // The value as a literal: text kinds quoted, numbers bare when they are plain numbers.
    std::string Literal(const CColumnValue& value);
    // "`name` = <literal>".
    std::string Assignment(const CColumnValue& value);
    // The statement's rows as entities of the table, each handed to `deliver` until it returns false.
    bool ReadEntities(const char* operation, const std::string& table, const std::string& statement,
                      CPerformanceChecker* checker, const std::function<bool(EntityPtr&&)>& deliver);
    bool ListByTable(const std::string& table, const SqlCondition& condition, ListForm form,
                     const std::function<bool(EntityPtr&&)>& deliver);
    bool ListByStatement(const std::string& table, const std::string& statement, ListForm form,
                         const std::function<bool(EntityPtr&&)>& deliver);
    bool RunScript(const std::string& path, const char* name);

    const char* m_className;
    // The statement lock. Statements given whole, scripts and the column operations take it too: the
    // connection they run on may otherwise be closed or replaced under them by another thread's Close or Open.
    CLock m_lock;
    mutable CLock m_errorLock;
    DBErrorInfo m_lastError;
    SchemaState m_schemaState = SchemaState::NotLoaded;
    CDBSchema m_schema;
    std::string m_modulePath;
};
