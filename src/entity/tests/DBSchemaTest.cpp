#include "entity/DBSchema.h"
#include "entity/tests/TBLSampleDevice.h"
#include "entity/tests/TBLSampleMember.h"

#include "TestServices.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <sqlite3.h>

#include <random>

namespace {

CKeyValueData SchemaRecord(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CKeyValueData record;
    for (const auto& [key, value] : pairs) {
        record.Add(key, value);
    }
    return record;
}

struct SchemaFlags {
    bool nullable;
    bool primary;
    bool autoIncrement;
    bool operator==(const SchemaFlags& o) const
    {
        return nullable == o.nullable && primary == o.primary && autoIncrement == o.autoIncrement;
    }
};

std::ostream& operator<<(std::ostream& out, const SchemaFlags& f)
{
    return out << "{null " << f.nullable << ", pri " << f.primary << ", auto " << f.autoIncrement << "}";
}

// The schema source of a MariaDB connection: SHOW TABLES and SHOW COLUMNS.
class MariaSchemaSource : public IDBSchemaSource {
public:
    MariaSchemaSource(MYSQL* mysql, std::string database) : m_mysql(mysql), m_database(std::move(database)) {}

    bool GetTableNames(std::vector<std::string>& names) override
    {
        std::vector<CKeyValueData> rows;
        if (!Query("SHOW TABLES FROM `" + m_database + "`", rows)) {
            return false;
        }
        for (const CKeyValueData& row : rows) {
            names.push_back(row.Values()[0]);
        }
        return true;
    }

    bool GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns) override
    {
        return Query("SHOW COLUMNS FROM `" + table + "`", columns);
    }

private:
    bool Query(const std::string& sql, std::vector<CKeyValueData>& rows)
    {
        if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0) {
            return false;
        }
        MYSQL_RES* result = mysql_store_result(m_mysql);
        if (result == nullptr) {
            return false;
        }
        unsigned count = mysql_num_fields(result);
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            CKeyValueData record;
            for (unsigned i = 0; i < count; ++i) {
                std::string key = fields[i].name;
                for (char& c : key) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                record.Add(key, row[i] != nullptr ? row[i] : "");
            }
            rows.push_back(std::move(record));
        }
        mysql_free_result(result);
        return true;
    }

    MYSQL* m_mysql;
    std::string m_database;
};

// The schema source of an SQLite file: the catalogue and PRAGMA table_info, with the "is..." flags.
class SqliteSchemaSource : public IDBSchemaSource {
public:
    explicit SqliteSchemaSource(sqlite3* db) : m_db(db) {}

    bool GetTableNames(std::vector<std::string>& names) override
    {
        return Each("SELECT name FROM sqlite_master WHERE type = 'table'",
                    [&](sqlite3_stmt* s) { names.emplace_back(Text(s, 0)); });
    }

    bool GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns) override
    {
        int keyColumns = 0;
        std::vector<std::tuple<std::string, std::string, bool, int>> info;
        bool ok = Each("PRAGMA table_info(\"" + table + "\")", [&](sqlite3_stmt* s) {
            info.emplace_back(Text(s, 1), Text(s, 2), sqlite3_column_int(s, 3) != 0, sqlite3_column_int(s, 5));
            keyColumns += sqlite3_column_int(s, 5) > 0 ? 1 : 0;
        });
        for (const auto& [name, type, notNull, pk] : info) {
            // A single INTEGER PRIMARY KEY is the row id, which SQLite assigns itself.
            bool rowId = pk > 0 && keyColumns == 1 && (type == "INTEGER" || type == "integer");
            CKeyValueData record;
            record.Add("field", name);
            record.Add("type", type);
            record.Add("isnullable", notNull ? "0" : "1");
            record.Add("isprimary", pk > 0 ? "1" : "0");
            record.Add("isautoincrement", rowId ? "1" : "0");
            columns.push_back(std::move(record));
        }
        return ok;
    }

private:
    template <class F>
    bool Each(const std::string& sql, F f)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            f(statement);
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }
    static std::string Text(sqlite3_stmt* s, int i)
    {
        const unsigned char* text = sqlite3_column_text(s, i);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }

    sqlite3* m_db;
};

const std::string* const kSchemaTables[] = {&CTBLSampleDeviceBase::TableName(), &CTBLSampleMemberBase::TableName()};

std::map<std::string, SchemaFlags> SchemaFlagsOf(const CDBSchema& schema)
{
    std::map<std::string, SchemaFlags> flags;
    for (const std::string* table : kSchemaTables) {
        auto description = schema.GetTable(*table);
        if (!description) {
            continue;
        }
        for (const std::string& column : description->GetColumnNames()) {
            auto c = description->GetColumn(column);
            flags[*table + "." + column] = {c->nullable, c->primary, c->autoIncrement};
        }
    }
    return flags;
}

}  // namespace

TEST(DBSchema, AddColumnFromEitherForm)
{
    struct Case {
        CKeyValueData record;
        const char* name;
        const char* type;
        SchemaFlags flags;
    };
    const Case cases[] = {
        {SchemaRecord({{"field", "no"}, {"type", "int(11)"}, {"null", "NO"}, {"key", "PRI"}, {"extra", "auto_increment"}}),
         "no", "int(11)", {false, true, true}},
        {SchemaRecord({{"field", "Name"}, {"type", "text"}, {"null", "Yes"}, {"key", ""}, {"extra", ""}}),
         "Name", "text", {true, false, false}},
        {SchemaRecord({{"field", "t"}, {"null", "yes"}, {"key", "pri"}, {"extra", "AUTO_INCREMENT on update"}}),
         "t", "", {true, true, true}},
        {SchemaRecord({{"field", "MUL"}, {"null", "no"}, {"key", "MUL"}, {"extra", "DEFAULT_GENERATED"}}),
         "MUL", "", {false, false, false}},
        {SchemaRecord({{"field", "id"}, {"type", "integer"}, {"isnullable", "0"}, {"isprimary", "1"}, {"isautoincrement", "1"}}),
         "id", "integer", {false, true, true}},
        {SchemaRecord({{"field", "v"}, {"isnullable", "1"}, {"isprimary", "0"}, {"isautoincrement", "0"}}),
         "v", "", {true, false, false}},
        // The text key wins over the number key; a missing key leaves the flag off.
        {SchemaRecord({{"field", "w"}, {"null", "no"}, {"isnullable", "1"}}), "w", "", {false, false, false}},
        {SchemaRecord({}), "", "", {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDBTableSchema table("T");
        table.AddColumn(c.record);
        auto column = table.GetColumn(c.name);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->name, c.name);
        EXPECT_EQ(column->type, c.type);
        EXPECT_EQ((SchemaFlags{column->nullable, column->primary, column->autoIncrement}), c.flags);
    }
}

TEST(DBSchema, TablesAndColumnsByLowerCaseName)
{
    CDBSchema schema;
    schema.SetAdapterType("MARIADB");
    schema.SetName("zem");
    auto camera = schema.AddTable("TBL_Camera");
    camera->AddColumn(SchemaRecord({{"field", "IsDeleted"}, {"type", "int"}}));
    camera->AddColumn(SchemaRecord({{"field", "no"}, {"type", "int"}}));
    camera->AddColumn(SchemaRecord({{"field", "ISDELETED"}, {"type", "tinyint"}}));
    EXPECT_TRUE(camera->HasColumn("isdeleted"));
    EXPECT_TRUE(camera->HasColumn("IsDeleted"));
    EXPECT_FALSE(camera->HasColumn("name"));
    EXPECT_EQ(camera->GetColumnNames(), (std::vector<std::string>{"isdeleted", "no"}));
    EXPECT_EQ(camera->GetColumn("isdeleted")->type, "tinyint");
    EXPECT_TRUE(schema.HasTable("tbl_camera"));
    EXPECT_EQ(schema.GetTable("TBL_CAMERA")->GetName(), "TBL_Camera");
    EXPECT_EQ(schema.GetTable("TBL_Other"), nullptr);

    // A table of the same lower-case name replaces the earlier one.
    schema.AddTable("tbl_camera");
    EXPECT_FALSE(schema.GetTable("TBL_Camera")->HasColumn("no"));
    schema.Clear();
    EXPECT_FALSE(schema.HasTable("TBL_Camera"));
    EXPECT_EQ(schema.GetAdapterType(), "MARIADB");
    EXPECT_EQ(schema.GetName(), "zem");
}

TEST(DBSchema, LoadStopsAtTheFirstFailure)
{
    class Failing : public IDBSchemaSource {
    public:
        bool GetTableNames(std::vector<std::string>& names) override
        {
            names = {"A", "B", "C"};
            return true;
        }
        bool GetTableColumns(const std::string& table, std::vector<CKeyValueData>& columns) override
        {
            columns.push_back(SchemaRecord({{"field", "x"}}));
            return table != "B";
        }
    } source;
    CDBSchema schema;
    schema.AddTable("Old");
    EXPECT_FALSE(schema.Load(source, "SQLITE", "file.db"));
    EXPECT_EQ(schema.GetAdapterType(), "SQLITE");
    EXPECT_EQ(schema.GetName(), "file.db");
    EXPECT_FALSE(schema.HasTable("Old"));
    EXPECT_TRUE(schema.GetTable("A")->HasColumn("x"));
    EXPECT_TRUE(schema.HasTable("B"));
    EXPECT_FALSE(schema.HasTable("C"));
}

TEST(DBSchema, MariaDbAndSqliteAgreeOnTheFlags)
{
    ZEM_REQUIRE_MARIADB(server);
    zemtest::TempDir dir;

    // SQLite file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.Path() + "/schema.db").c_str(), &db), SQLITE_OK);
    for (const std::string* table : kSchemaTables) {
        const std::string& sql = *table == CTBLSampleDeviceBase::TableName()
                                     ? CTBLSampleDeviceBase::CreateStatement(SqlDialect::SQLite)
                                     : CTBLSampleMemberBase::CreateStatement(SqlDialect::SQLite);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    SqliteSchemaSource sqliteSource(db);
    CDBSchema sqliteSchema;
    ASSERT_TRUE(sqliteSchema.Load(sqliteSource, "SQLITE", "schema.db"));
    sqlite3_close(db);

    // MariaDB database of its own.
    MYSQL* mysql = mysql_init(nullptr);
    ASSERT_NE(mysql_real_connect(mysql, server.address.host.c_str(), server.user.c_str(), server.password.c_str(),
                                 nullptr, static_cast<unsigned>(server.address.port), nullptr, 0),
              nullptr)
        << mysql_error(mysql);
    std::string database = "zem_entity_" + std::to_string(std::random_device()());
    auto run = [&](const std::string& sql) { return mysql_real_query(mysql, sql.data(), sql.size()) == 0; };
    ASSERT_TRUE(run("CREATE DATABASE `" + database + "`")) << mysql_error(mysql);
    ASSERT_TRUE(run("USE `" + database + "`"));
    EXPECT_TRUE(run(CTBLSampleDeviceBase::CreateStatement(SqlDialect::MariaDB))) << mysql_error(mysql);
    EXPECT_TRUE(run(CTBLSampleMemberBase::CreateStatement(SqlDialect::MariaDB))) << mysql_error(mysql);
    MariaSchemaSource mariaSource(mysql, database);
    CDBSchema mariaSchema;
    bool loaded = mariaSchema.Load(mariaSource, "MARIADB", database);
    run("DROP DATABASE `" + database + "`");
    mysql_close(mysql);
    ASSERT_TRUE(loaded);

    std::map<std::string, SchemaFlags> maria = SchemaFlagsOf(mariaSchema);
    std::map<std::string, SchemaFlags> sqlite = SchemaFlagsOf(sqliteSchema);
    EXPECT_EQ(maria.size(), 17u);
    EXPECT_EQ(maria, sqlite);
    EXPECT_EQ(maria["TBL_SampleDevice.deviceid"], (SchemaFlags{false, true, true}));
    EXPECT_EQ(maria["TBL_SampleDevice.isdeleted"], (SchemaFlags{false, false, false}));
    EXPECT_EQ(maria["TBL_SampleDevice.name"], (SchemaFlags{true, false, false}));
    EXPECT_EQ(maria["TBL_SampleMember.group_no"], (SchemaFlags{false, true, false}));
    EXPECT_EQ(maria["TBL_SampleMember._order_"], (SchemaFlags{true, false, false}));
}
