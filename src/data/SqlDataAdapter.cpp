#include "data/SqlDataAdapter.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PerformanceChecker.h"
#include "core/TextUtil.h"
#include "data/SqlWhereClause.h"
#include "entity/DBEntity.h"
#include "entity/EntityFactory.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SqlNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// The entity's key as the WHERE clause writes it: 64 bits when the table has 64-bit keys.
std::string SqlKeyText(const CDBEntity& entity)
{
    return entity.HasInt64Key() ? std::to_string(entity.GetKey64()) : std::to_string(entity.GetKey());
}

bool SqlIsGeneratedKey(const CDBEntity& entity, const CColumnValue& value)
{
    return entity.IsAutoIncrementKey() && EqualsNoCase(value.GetName(), entity.GetKeyColumnName());
}

}  // namespace

CSqlDataAdapter::CSqlDataAdapter(const char* className) : m_className(className)
{
}

bool CSqlDataAdapter::IsSqlName(std::string_view name)
{
    size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        return IsSqlName(name.substr(0, dot)) && name.substr(dot + 1).find('.') == std::string_view::npos &&
               IsSqlName(name.substr(dot + 1));
    }
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!SqlNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string CSqlDataAdapter::QuoteName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    for (char c : name) {
        out += c;
        if (c == '`') {
            out += '`';
        }
    }
    out += '`';
    return out;
}

std::string CSqlDataAdapter::StatementWord(std::string_view statement)
{
    size_t i = 0;
    while (i < statement.size() && static_cast<unsigned char>(statement[i]) <= ' ') {
        ++i;
    }
    std::string word;
    while (i < statement.size() && word.size() < 24 &&
           ((statement[i] >= 'a' && statement[i] <= 'z') || (statement[i] >= 'A' && statement[i] <= 'Z'))) {
        word += statement[i++];
    }
    return word.empty() ? "statement" : UpperText(word);
}

CKeyValueData CSqlDataAdapter::MakeRecord(const SqlColumnMap& columns, const std::vector<std::string>& values)
{
    CKeyValueData record;
    for (const auto& [name, position] : columns) {
        record.Add(name, static_cast<size_t>(position) < values.size() ? values[static_cast<size_t>(position)] : "");
    }
    return record;
}

std::string CSqlDataAdapter::Describe(std::string_view word, std::string_view table)
{
    std::string text(word);
    text += " on ";
    text += IsSqlName(table) ? table : std::string_view("a name that is not an SQL name");
    return text;
}

std::string CSqlDataAdapter::MaskQuoted(std::string_view message)
{
    // A syntax error quotes the rest of the statement ("near '<text>' at line <n>"), values and their own
    // quotes included, cut at any length: everything up to the last "' at line" is one quoted part.
    static constexpr std::string_view kNear = "near '";
    static constexpr std::string_view kAtLine = "' at line";
    const size_t near = message.find(kNear);
    const size_t atLine = near == std::string_view::npos ? near : message.rfind(kAtLine);
    if (atLine != std::string_view::npos && atLine >= near + kNear.size()) {
        return MaskQuoted(message.substr(0, near)) + "near '...' at line" +
               MaskQuoted(message.substr(atLine + kAtLine.size()));
    }
    std::string out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        const char quote = message[i];
        // A quote opens a quoted part only after a blank or a sign, so "doesn't" stays as it is.
        const bool opens = (quote == '\'' || quote == '"' || quote == '`') &&
                           (i == 0 || !std::isalnum(static_cast<unsigned char>(message[i - 1])));
        out += quote;
        if (!opens) {
            continue;
        }
        // The part ends at the same quote followed by the end, a blank or a sign. A doubled quote and one after
        // a backslash are quotes inside the part; a part that never ends runs to the end of the message.
        size_t end = i + 1;
        for (; end < message.size(); ++end) {
            if (message[end] == '\\') {
                ++end;
                continue;
            }
            if (message[end] != quote) {
                continue;
            }
            if (end + 1 < message.size() && message[end + 1] == quote) {
                ++end;
                continue;
            }
            if (end + 1 == message.size() || !std::isalnum(static_cast<unsigned char>(message[end + 1]))) {
                break;
            }
        }
        out += "...";
        if (end < message.size()) {
            out += quote;
        }
        i = end;
    }
    return out;
}

// ---- Last error and logging

void CSqlDataAdapter::SetLastError(int32_t code, std::string text)
{
    CScopedLock lock(m_errorLock);
    m_lastError.HasError = code != 0 ? 1 : 0;
    m_lastError.ErrorCode = code;
    m_lastError.ErrorText = std::move(text);
}

void CSqlDataAdapter::ClearLastError()
{
    SetLastError(0, std::string());
}

DBErrorInfo CSqlDataAdapter::LastError() const
{
    CScopedLock lock(m_errorLock);
    return m_lastError;
}

DBErrorInfo CSqlDataAdapter::GetLastError()
{
    return LastError();
}

void CSqlDataAdapter::ReportFailure(const char* operation, const std::string& what)
{
    const std::string function = std::string(m_className) + "::" + operation;
    WriteFailureLine(LogSite{__FILE__, function.c_str(), __LINE__, nullptr}, what);
}

void CSqlDataAdapter::Refuse(const char* operation, const std::string& what, const char* reason)
{
    SetLastError(kDBErrorRefused, reason);
    ReportFailure(operation, what);
}

bool CSqlDataAdapter::CheckName(std::string_view name, const char* operation, const std::string& what)
{
    if (IsSqlName(name)) {
        return true;
    }
    Refuse(operation, what, "A table or column name is not a plain SQL name.");
    return false;
}

// ---- Module path and schema

std::string CSqlDataAdapter::GetModulePath()
{
    CScopedLock lock(m_lock);
    return m_modulePath;
}

void CSqlDataAdapter::SetModulePath(const std::string& path)
{
    CScopedLock lock(m_lock);
    m_modulePath = path;
}

CDBSchema& CSqlDataAdapter::GetDBSchema()
{
    CScopedLock lock(m_lock);
    EnsureDBSchema();
    return m_schema;
}

void CSqlDataAdapter::ResetDBSchema()
{
    CScopedLock lock(m_lock);
    m_schemaState = SchemaState::NotLoaded;
}

void CSqlDataAdapter::MarkSchemaStale()
{
    m_schemaState = SchemaState::NotLoaded;
}

bool CSqlDataAdapter::EnsureDBSchema()
{
    if (m_schemaState == SchemaState::Loaded) {
        return true;
    }
    bool loaded = false;
    if (EnsureReady()) {
        loaded = m_schema.Load(*this, GetAdapterType(), GetSchemaName());
    } else {
        WriteUnreachableSchemaLine();
        // Tables of an earlier database must not be taken for this one's.
        m_schema.Clear();
    }
    m_schemaState = loaded ? SchemaState::Loaded : SchemaState::Failed;
    if (!loaded) {
        const std::string function = std::string(m_className) + "::GetDBSchema";
        WriteLogLevel(LogSite{__FILE__, function.c_str(), __LINE__, nullptr}, 1,
                      "ERROR - Error raised while load database schema.\r\n");
    }
    return loaded;
}

std::shared_ptr<CDBTableSchema> CSqlDataAdapter::FindTableSchema(const std::string& table, bool& known)
{
    const bool whole = EnsureDBSchema();
    std::shared_ptr<CDBTableSchema> description = m_schema.GetTable(table);
    known = description != nullptr || whole;
    return description;
}

// ---- Literals

std::string CSqlDataAdapter::Literal(const CColumnValue& value)
{
    if (!value.IsTextKind() && CColumnValue::IsPlainNumber(value.GetValue())) {
        return value.GetValue();
    }
    return QuoteLiteral(value.GetValue());
}

std::string CSqlDataAdapter::Assignment(const CColumnValue& value)
{
    return QuoteName(value.GetName()) + " = " + Literal(value);
}

// ---- Rows to entities

bool CSqlDataAdapter::ReadEntities(const char* operation, const std::string& table, const std::string& statement,
                                   CPerformanceChecker* checker, const std::function<bool(EntityPtr&&)>& deliver)
{
    const std::string what = Describe(StatementWord(statement), table);
    // One entity is made before the statement runs, so that a table without an entity class fails at once.
    EntityPtr spare = CreateEntity(table);
    if (!spare) {
        Refuse(operation, what, "No entity class is registered for the table.");
        return false;
    }
    if (!EnsureReady()) {
        ReportFailure(operation, what);
        return false;
    }
    const bool ran = RunQuery(
        statement,
        [&](const SqlColumnMap& columns, const std::vector<std::string>& values) {
            EntityPtr entity = spare ? std::move(spare) : CreateEntity(table);
            if (!entity) {
                return false;
            }
            entity->SetColumnValues(CKeyValueData(columns, values));
            return deliver(std::move(entity));
        },
        checker);
    if (!ran) {
        ReportFailure(operation, what);
        return false;
    }
    ClearLastError();
    return true;
}

EntityPtr CSqlDataAdapter::FindEntity(const std::string& table, const std::string& predicate)
{
    CScopedLock lock(m_lock);
    if (!CheckName(table, "FindEntityEx", Describe("SELECT", table))) {
        return nullptr;
    }
    return FindEntityEx(table, "SELECT * FROM " + table + " WHERE " + predicate);
}

EntityPtr CSqlDataAdapter::FindEntity(const std::string& table, const std::string& keyColumn, int32_t key)
{
    return FindEntity(table, QuoteName(keyColumn) + " = " + std::to_string(key));
}

EntityPtr CSqlDataAdapter::FindEntityEx(const std::string& table, const std::string& statement)
{
    CScopedLock lock(m_lock);
    EntityPtr found;
    ReadEntities("FindEntityEx", table, statement, nullptr, [&](EntityPtr&& entity) {
        found = std::move(entity);
        return false;
    });
    return found;
}

bool CSqlDataAdapter::ListByTable(const std::string& table, const SqlCondition& condition, ListForm form,
                                  const std::function<bool(EntityPtr&&)>& deliver)
{
    const char* operation = form == ListForm::CallbackByTable ? "GetEntityList" : "GetEntityListEx";
    const std::string what = Describe("SELECT", table);
    if (!CheckName(table, operation, what)) {
        return false;
    }
    std::string statement = "SELECT * FROM " + table;
    if (condition) {
        if (!condition->empty()) {
            statement += ' ';
            statement += *condition;
        }
    } else {
        bool known = false;
        std::shared_ptr<CDBTableSchema> description = FindTableSchema(table, known);
        if (!known) {
            // Without the schema the soft-deleted rows could not be told apart.
            ReportFailure(operation, what);
            return false;
        }
        if (description && description->HasColumn("isdeleted")) {
            statement += " WHERE ";
            statement += kSqlNotDeleted;
        }
    }
    return ListByStatement(table, statement, form, deliver);
}

bool CSqlDataAdapter::ListByStatement(const std::string& table, const std::string& statement, ListForm form,
                                      const std::function<bool(EntityPtr&&)>& deliver)
{
    CPerformanceChecker checker(GetListTimerName(form, table));
    const char* operation = form == ListForm::CallbackByTable ? "GetEntityList" : "GetEntityListEx";
    return ReadEntities(operation, table, statement, &checker, deliver);
}

namespace {

std::function<bool(EntityPtr&&)> SqlDeliverTo(EntityMap& entities)
{
    return [&entities](EntityPtr&& entity) {
        const int32_t key = entity->GetKey();
        entities.insert_or_assign(key, std::move(entity));
        return true;
    };
}

std::function<bool(EntityPtr&&)> SqlDeliverTo(EntityMap64& entities)
{
    return [&entities](EntityPtr&& entity) {
        const int64_t key = entity->GetKey64();
        entities.insert_or_assign(key, std::move(entity));
        return true;
    };
}

std::function<bool(EntityPtr&&)> SqlDeliverTo(const EntityListCallback& callback, intptr_t userValue)
{
    return [&callback, userValue](EntityPtr&& entity) { return !callback || callback(entity, userValue); };
}

}  // namespace

bool CSqlDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition,
                                    const EntityListCallback& callback, intptr_t userValue)
{
    CScopedLock lock(m_lock);
    return ListByTable(table, condition, ListForm::CallbackByTable, SqlDeliverTo(callback, userValue));
}

bool CSqlDataAdapter::GetEntityList(const std::string& table, EntityMap64& entities)
{
    return GetEntityList(table, std::nullopt, entities);
}

bool CSqlDataAdapter::GetEntityList(const std::string& table, EntityMap& entities)
{
    return GetEntityList(table, std::nullopt, entities);
}

bool CSqlDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap64& entities)
{
    CScopedLock lock(m_lock);
    entities.clear();
    return ListByTable(table, condition, ListForm::MapByTable, SqlDeliverTo(entities));
}

bool CSqlDataAdapter::GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities)
{
    CScopedLock lock(m_lock);
    entities.clear();
    return ListByTable(table, condition, ListForm::MapByTable, SqlDeliverTo(entities));
}

bool CSqlDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement,
                                      const EntityListCallback& callback, intptr_t userValue)
{
    CScopedLock lock(m_lock);
    return ListByStatement(table, statement, ListForm::CallbackByStatement, SqlDeliverTo(callback, userValue));
}

bool CSqlDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement, EntityMap64& entities)
{
    CScopedLock lock(m_lock);
    entities.clear();
    return ListByStatement(table, statement, ListForm::MapByStatement, SqlDeliverTo(entities));
}

bool CSqlDataAdapter::GetEntityListEx(const std::string& table, const std::string& statement, EntityMap& entities)
{
    CScopedLock lock(m_lock);
    entities.clear();
    return ListByStatement(table, statement, ListForm::MapByStatement, SqlDeliverTo(entities));
}

int32_t CSqlDataAdapter::GetEntityCount(const std::string& table, const SqlCondition& condition)
{
    CScopedLock lock(m_lock);
    const char* operation = "GetEntityCount";
    const std::string what = Describe("COUNT", table);
    if (!CheckName(table, operation, what)) {
        return 0;
    }
    std::string statement = "SELECT COUNT(*) FROM " + table;
    if (condition) {
        statement += ' ';
        statement += *condition;
    }
    if (!EnsureReady()) {
        ReportFailure(operation, what);
        return 0;
    }
    int32_t count = 0;
    const bool ran = RunQuery(
        statement,
        [&count](const SqlColumnMap&, const std::vector<std::string>& values) {
            count = values.empty() ? 0 : CColumnValue::ParseInt(values[0]);
            return false;
        },
        nullptr);
    if (!ran) {
        ReportFailure(operation, what);
        return 0;
    }
    ClearLastError();
    return count;
}

// ---- Writes

bool CSqlDataAdapter::AddEntity(CDBEntity& entity)
{
    return AddEntityEx(entity, entity.GetTableName());
}

bool CSqlDataAdapter::PrepareWrite(const char* operation, const char* word, const std::string& table,
                                   const CDBEntity* keyed, WriteTarget& target)
{
    target.what = Describe(word, table);
    if (keyed != nullptr && keyed->HasKeyColumn()) {
        target.what += " key " + SqlKeyText(*keyed);
        target.keyCondition = QuoteName(keyed->GetKeyColumnName()) + " = " + SqlKeyText(*keyed);
    }
    if (!CheckName(table, operation, target.what)) {
        return false;
    }
    if (!EnsureReady()) {
        ReportFailure(operation, target.what);
        return false;
    }
    bool known = false;
    target.description = FindTableSchema(table, known);
    if (!known) {
        // Without the schema neither the columns nor a soft delete could be told.
        ReportFailure(operation, target.what);
        return false;
    }
    return true;
}

namespace {

// Whether an INSERT or UPDATE writes the column: not a key the database generates, a column of the table,
// and not an empty date or time (the column's default stays).
bool SqlWrites(const CDBEntity& entity, const CColumnValue& value, const CDBTableSchema& description)
{
    return !SqlIsGeneratedKey(entity, value) && description.HasColumn(value.GetName()) && !value.IsEmptyTimeValue();
}

void SqlAppend(std::string& list, const char* separator, const std::string& item)
{
    if (!list.empty()) {
        list += separator;
    }
    list += item;
}

}  // namespace

bool CSqlDataAdapter::AddEntityEx(CDBEntity& entity, const std::string& table)
{
    CScopedLock lock(m_lock);
    const char* operation = "AddEntityEx";
    WriteTarget target;
    if (!PrepareWrite(operation, "INSERT", table, nullptr, target)) {
        return false;
    }
    if (!target.description) {
        Refuse(operation, target.what, "The table is not in the database schema.");
        return false;
    }
    std::string names;
    std::string values;
    for (const CColumnValue& value : entity.GetColumnValues()) {
        if (!SqlWrites(entity, value, *target.description)) {
            continue;
        }
        SqlAppend(names, ", ", QuoteName(value.GetName()));
        SqlAppend(values, ", ", Literal(value));
    }
    if (!RunReported(operation, target.what, "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")")) {
        return false;
    }
    if (entity.HasKeyColumn() && entity.IsAutoIncrementKey()) {
        const int64_t key = ReadLastInsertID();
        if (entity.HasInt64Key()) {
            entity.SetKey64(key);
        } else {
            entity.SetKey(static_cast<int32_t>(key));
        }
    }
    ClearLastError();
    return true;
}

bool CSqlDataAdapter::UpdateEntity(CDBEntity& entity, const std::vector<std::string>* columns)
{
    return UpdateEntityEx(entity, entity.GetTableName(), columns);
}

bool CSqlDataAdapter::UpdateEntity(CDBEntity& entity, const std::string& column)
{
    const std::vector<std::string> columns{column};
    return UpdateEntityEx(entity, entity.GetTableName(), &columns);
}

bool CSqlDataAdapter::UpdateEntityEx(CDBEntity& entity, const std::string& table,
                                     const std::vector<std::string>* columns)
{
    CScopedLock lock(m_lock);
    const char* operation = "UpdateEntityEx";
    WriteTarget target;
    if (!PrepareWrite(operation, "UPDATE", table, &entity, target)) {
        return false;
    }
    std::string where = target.keyCondition;
    if (where.empty() && entity.HasCompositeKey()) {
        // A row without a key column is addressed by its two key columns.
        where = Assignment(entity.GetCompositeKeyValue1()) + " AND " + Assignment(entity.GetCompositeKeyValue2());
    }
    if (where.empty()) {
        Refuse(operation, target.what, "The row has no key to address it.");
        return false;
    }
    if (!target.description) {
        Refuse(operation, target.what, "The table is not in the database schema.");
        return false;
    }
    std::string assignments;
    for (const CColumnValue& value : entity.GetColumnValues()) {
        if (!SqlWrites(entity, value, *target.description)) {
            continue;
        }
        if (columns != nullptr) {
            bool listed = false;
            for (const std::string& name : *columns) {
                listed = listed || EqualsNoCase(name, value.GetName());
            }
            if (!listed) {
                continue;
            }
        }
        SqlAppend(assignments, ", ", Assignment(value));
    }
    if (assignments.empty()) {
        Refuse(operation, target.what, "No column of the row is to be updated.");
        return false;
    }
    return RunReported(operation, target.what, "UPDATE " + table + " SET " + assignments + " WHERE " + where);
}

bool CSqlDataAdapter::DeleteEntity(CDBEntity& entity, bool force)
{
    CScopedLock lock(m_lock);
    const char* operation = "DeleteEntity";
    const std::string& table = entity.GetTableName();
    WriteTarget target;
    if (!PrepareWrite(operation, "DELETE", table, &entity, target)) {
        return false;
    }
    const std::shared_ptr<CDBTableSchema>& description = target.description;
    std::string where = target.keyCondition;
    if (where.empty() && description) {
        // A row without a key column is found by all its values.
        for (const CColumnValue& value : entity.GetColumnValues()) {
            if (description->HasColumn(value.GetName()) && !value.IsEmptyTimeValue()) {
                SqlAppend(where, " AND ", Assignment(value));
            }
        }
    }
    if (where.empty()) {
        Refuse(operation, target.what, "The row has no key to address it.");
        return false;
    }
    const bool soft = !force && description && description->HasColumn("isdeleted");
    return RunReported(operation, target.what,
                       soft ? "UPDATE " + table + " SET `IsDeleted` = 1 WHERE " + where
                            : "DELETE FROM " + table + " WHERE " + where);
}

// ---- Statements given whole, tables and scripts

bool CSqlDataAdapter::RunReported(const char* operation, const std::string& what, const std::string& statement,
                                   bool logged)
{
    CScopedLock lock(m_lock);
    if (!EnsureReady() || !RunStatement(statement)) {
        if (logged) {
            ReportFailure(operation, what);
        }
        return false;
    }
    ClearLastError();
    return true;
}

bool CSqlDataAdapter::RunTableChange(const char* operation, const char* word, const std::string& table,
                                     const std::string& statement)
{
    CScopedLock lock(m_lock);
    const std::string what = Describe(word, table);
    if (!CheckName(table, operation, what) || !RunReported(operation, what, statement, LogsGivenStatementFailures())) {
        return false;
    }
    MarkSchemaStale();
    return true;
}

bool CSqlDataAdapter::DropTable(const std::string& table)
{
    return RunTableChange("DropTable", "DROP", table, "DROP TABLE IF EXISTS " + table);
}

bool CSqlDataAdapter::Execute(const std::string& statement)
{
    return RunReported("Execute", StatementWord(statement), statement, LogsGivenStatementFailures());
}

bool CSqlDataAdapter::ExecuteQuery(const std::string& statement, SqlColumnMap& columns, SqlRows& rows)
{
    CScopedLock lock(m_lock);
    bool first = true;
    const bool ran = EnsureReady() && RunQuery(
                                          statement,
                                          [&](const SqlColumnMap& names, const std::vector<std::string>& values) {
                                              if (first) {
                                                  columns = names;
                                                  first = false;
                                              }
                                              rows.push_back(values);
                                              return true;
                                          },
                                          nullptr);
    if (!ran) {
        ReportFailure("ExecuteQuery", StatementWord(statement));
        return false;
    }
    ClearLastError();
    return true;
}

int64_t CSqlDataAdapter::GetLastInsertID()
{
    CScopedLock lock(m_lock);
    return ReadLastInsertID();
}

bool CSqlDataAdapter::ReadSqlFile(const std::string& path, std::string& text)
{
    const std::string function = std::string(m_className) + "::ReadSqlFile";
    // A script is a regular file of a bounded size: a FIFO or a device in its place is refused, not waited on.
    SmallFileRead outcome = SmallFileRead::Read;
    const int fd = OpenSmallFile(path, kMaxReadFileSize, true, outcome);
    if (fd < 0) {
        const int openError = errno;
        WriteLogLevel(LogSite{__FILE__, function.c_str(), __LINE__, nullptr}, 1,
                      "ERROR - Error raised when open '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(openError));
        return false;
    }
    std::string data;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            data.append(buffer, static_cast<size_t>(got));
        }
    }
    const int readError = errno;
    close(fd);
    if (got < 0) {
        WriteLogLevel(LogSite{__FILE__, function.c_str(), __LINE__, nullptr}, 1,
                      "ERROR - Error raised when read data from '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(readError));
        return false;
    }
    // The text ends at its first zero byte.
    data.resize(std::strlen(data.c_str()));
    text = std::move(data);
    return true;
}

bool CSqlDataAdapter::RunScript(const std::string& path, const char* name)
{
    std::string text;
    if (!ReadSqlFile(path, text)) {
        const std::string function = std::string(m_className) + "::CreateDatabase";
        WriteLogLevel(LogSite{__FILE__, function.c_str(), __LINE__, nullptr}, 1,
                      "ERROR - Error raised when read sql file for %s\r\n", name);
        SetLastError(kDBErrorRefused, "The script file cannot be read.");
        return false;
    }
    if (!EnsureReady()) {
        WriteScriptFailureLine(name);
        return false;
    }
    for (const std::string& statement : SplitScript(text)) {
        if (!RunStatement(statement)) {
            WriteScriptFailureLine(name);
            return false;
        }
    }
    return true;
}

void CSqlDataAdapter::WriteScriptFailureLine(const char* /*name*/)
{
}

bool CSqlDataAdapter::CreateDatabase(const std::string& createScriptPath, const std::string& initScriptPath)
{
    CScopedLock lock(m_lock);
    // The scripts make tables: whatever happens, the schema is read again.
    MarkSchemaStale();
    if (!RunScript(createScriptPath, "create") || !RunScript(initScriptPath, "initialize")) {
        return false;
    }
    ClearLastError();
    return true;
}
