#include "entity/DBSchema.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"

namespace {

// The flag from the text key when the record has it, else from the number under the fallback key.
bool DBSchemaReadFlag(const CKeyValueData& column, std::string_view textKey, std::string_view numberKey,
                      bool (*test)(const std::string&))
{
    if (const std::string* text = column.FindValue(textKey)) {
        return test(*text);
    }
    if (const std::string* number = column.FindValue(numberKey)) {
        return CColumnValue::ParseInt(*number) != 0;
    }
    return false;
}

}  // namespace

bool CDBTableSchema::HasColumn(std::string_view name) const
{
    CScopedLock lock(m_lock);
    return m_columns.find(LowerText(name)) != m_columns.end();
}

void CDBTableSchema::AddColumn(const CKeyValueData& column)
{
    CDBColumnSchema description;
    if (const std::string* field = column.FindValue("field")) {
        description.name = *field;
    }
    if (const std::string* type = column.FindValue("type")) {
        description.type = *type;
    }
    description.nullable = DBSchemaReadFlag(column, "null", "isnullable",
                                            [](const std::string& text) { return EqualsNoCase(text, "yes"); });
    description.primary = DBSchemaReadFlag(column, "key", "isprimary",
                                           [](const std::string& text) { return EqualsNoCase(text, "pri"); });
    description.autoIncrement = DBSchemaReadFlag(column, "extra", "isautoincrement", [](const std::string& text) {
        return LowerText(text).find("auto_increment") != std::string::npos;
    });

    std::string key = LowerText(description.name);
    CScopedLock lock(m_lock);
    auto [it, added] = m_columns.insert_or_assign(key, std::move(description));
    if (added) {
        m_columnNames.push_back(it->first);
    }
}

std::optional<CDBColumnSchema> CDBTableSchema::GetColumn(std::string_view name) const
{
    CScopedLock lock(m_lock);
    auto it = m_columns.find(LowerText(name));
    if (it == m_columns.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::string> CDBTableSchema::GetColumnNames() const
{
    CScopedLock lock(m_lock);
    return m_columnNames;
}

void CDBSchema::SetAdapterType(std::string type)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_adapterType = std::move(type);
}

std::string CDBSchema::GetAdapterType() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_adapterType;
}

void CDBSchema::SetName(std::string name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = std::move(name);
}

std::string CDBSchema::GetName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_name;
}

void CDBSchema::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_tables.clear();
}

std::shared_ptr<CDBTableSchema> CDBSchema::AddTable(const std::string& name)
{
    auto table = std::make_shared<CDBTableSchema>(name);
    std::lock_guard<std::mutex> lock(m_lock);
    m_tables.insert_or_assign(LowerText(name), table);
    return table;
}

std::shared_ptr<CDBTableSchema> CDBSchema::GetTable(std::string_view name) const
{
    std::string key = LowerText(name);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tables.find(key);
    return it == m_tables.end() ? nullptr : it->second;
}

bool CDBSchema::HasTable(std::string_view name) const
{
    return GetTable(name) != nullptr;
}

std::vector<std::shared_ptr<CDBTableSchema>> CDBSchema::GetTables() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::shared_ptr<CDBTableSchema>> tables;
    tables.reserve(m_tables.size());
    for (const auto& entry : m_tables) {
        tables.push_back(entry.second);
    }
    return tables;
}

bool CDBSchema::Load(IDBSchemaSource& source, const std::string& adapterType, const std::string& name)
{
    Clear();
    SetAdapterType(adapterType);
    SetName(name);
    std::vector<std::string> tableNames;
    if (!source.GetTableNames(tableNames)) {
        return false;
    }
    for (const std::string& tableName : tableNames) {
        std::shared_ptr<CDBTableSchema> table = AddTable(tableName);
        std::vector<CKeyValueData> columns;
        if (!source.GetTableColumns(tableName, columns)) {
            return false;
        }
        CScopedLock lock(table->GetLock());
        for (const CKeyValueData& column : columns) {
            table->AddColumn(column);
        }
    }
    return true;
}
