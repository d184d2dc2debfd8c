#pragma once
// The schema of a database as an adapter reads it: tables by lower-case name, each with its columns by
// lower-case name.

#include "core/Lock.h"
#include "entity/KeyValueData.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CDBColumnSchema {
    std::string name;  // as the database reports it
    std::string type;  // the declared type text
    bool nullable = false;
    bool primary = false;
    bool autoIncrement = false;
};

class CDBTableSchema {
public:
    explicit CDBTableSchema(std::string name) : m_name(std::move(name)) {}
    CDBTableSchema(const CDBTableSchema&) = delete;
    CDBTableSchema& operator=(const CDBTableSchema&) = delete;

    // The name as it was added.
    const std::string& GetName() const { return m_name; }
    // An adapter holds it while it adds the columns of the table.
    CLock& GetLock() { return m_lock; }

    // Whether the table has the column, compared in lower case.
    bool HasColumn(std::string_view name) const;
    // Builds a column description from one column's record, under the table's lock:
    //   name from "field", type text from "type";
    //   nullable when "null" equals "yes" in any case, or (no "null") the number under "isnullable";
    //   primary when "key" equals "pri" in any case, or (no "key") the number under "isprimary";
    //   auto-increment when "extra" contains "auto_increment" in any case, or (no "extra") the number
    //   under "isautoincrement";
    // a missing key leaves the flag false and the text empty. The description replaces one of the same
    // lower-case name; a new name is appended to the column-name list.
    void AddColumn(const CKeyValueData& column);
    std::optional<CDBColumnSchema> GetColumn(std::string_view name) const;
    // Lower-case column names in the order they were added.
    std::vector<std::string> GetColumnNames() const;

private:
    mutable CLock m_lock;
    std::string m_name;
    std::map<std::string, CDBColumnSchema, std::less<>> m_columns;
    std::vector<std::string> m_columnNames;
};

// What a back end offers to read its schema. The adapters implement it over their connections.
class IDBSchemaSource {
public:
    virtual ~IDBSchemaSource() = default;
    // Appends the names of the database's tables.
    virtual bool GetTableNames(std::vector<std::string>& names) = 0;
    // One record per column of the table, with the keys "field", "type", "null", "key", "default" and
    // "extra" (or "isnullable", "isprimary" and "isautoincrement" for the flags).
    virtual bool GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns) = 0;
};

class CDBSchema {
public:
    CDBSchema() = default;
    CDBSchema(const CDBSchema&) = delete;
    CDBSchema& operator=(const CDBSchema&) = delete;

    // "MARIADB", "SQLITE" or "REMOTEDB".
    void SetAdapterType(std::string type);
    std::string GetAdapterType() const;
    // The database name.
    void SetName(std::string name);
    std::string GetName() const;

    // Removes every table; the type and the name stay.
    void Clear();
    // A new, empty description under the lower-cased name, replacing one of that name; the description
    // keeps the name as given.
    std::shared_ptr<CDBTableSchema> AddTable(const std::string& name);
    // The description of the lower-cased name, or none.
    std::shared_ptr<CDBTableSchema> GetTable(std::string_view name) const;
    bool HasTable(std::string_view name) const;
    // Every table, in ascending lower-case name.
    std::vector<std::shared_ptr<CDBTableSchema>> GetTables() const;

    // Empties the schema, sets its type and name, and reads every table of the source with its columns.
    // Stops at the first failure and returns false; the tables read until then stay.
    bool Load(IDBSchemaSource& source, const std::string& adapterType, const std::string& name);

private:
    mutable std::mutex m_lock;
    std::string m_adapterType;
    std::string m_name;
    std::map<std::string, std::shared_ptr<CDBTableSchema>, std::less<>> m_tables;
};
