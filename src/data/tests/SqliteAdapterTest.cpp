// What only the SQLite back end does: loading the library at run time, record sets and the closing of their
// connection, the schema read from a file the sqlite3 command line made, and its agreement with MariaDB.

#include "DataTestSupport.h"

#include "data/SqliteAdapter.h"
#include "data/SqliteWrapper.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using datatest::Backend;
using datatest::TestDatabase;
using SqlException = CSqliteWrapper::CSqlException;

namespace {

// A file made by the sqlite3 command line: a row-id key, an AUTOINCREMENT key, a composite key, NOT NULL,
// and a Korean text.
const char kSqliteCliScript[] =
    "CREATE TABLE TBL_Cli (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, note text, amount REAL);"
    "CREATE TABLE TBL_CliRowId (no integer primary key, label TEXT);"
    "CREATE TABLE TBL_CliPair (a INTEGER, b INTEGER, v TEXT, PRIMARY KEY (a, b));"
    "INSERT INTO TBL_Cli (name) VALUES ('한글 이름');";

// The same tables in MariaDB.
const char* const kSqliteCliMariaTables[] = {
    "CREATE TABLE TBL_Cli (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name TEXT NOT NULL, note TEXT, amount DOUBLE)",
    "CREATE TABLE TBL_CliRowId (no INT NOT NULL AUTO_INCREMENT PRIMARY KEY, label TEXT)",
    "CREATE TABLE TBL_CliPair (a INT NOT NULL, b INT NOT NULL, v TEXT, PRIMARY KEY (a, b))",
};

// table.column -> (primary, auto-increment) of the CLI tables.
std::map<std::string, std::pair<bool, bool>> SqliteKeyFlags(CDBSchema& schema)
{
    std::map<std::string, std::pair<bool, bool>> flags;
    for (const char* table : {"TBL_Cli", "TBL_CliRowId", "TBL_CliPair"}) {
        auto description = schema.GetTable(table);
        if (!description) {
            continue;
        }
        for (const std::string& column : description->GetColumnNames()) {
            auto c = description->GetColumn(column);
            flags[std::string(table) + "." + column] = {c->primary, c->autoIncrement};
        }
    }
    return flags;
}

struct SqliteCliFile {
    zemtest::TempDir dir;
    CSqliteAdapter adapter;

    bool Make()
    {
        return zemtest::RunProgram({"sqlite3", dir.Path() + "/cli.db", kSqliteCliScript}) == 0 &&
               adapter.Open(dir.Path(), 0, "cli.db", "", "");
    }
};

}  // namespace

TEST(SqliteAdapter, WithoutTheLibraryEveryOperationSaysNotInitialized)
{
    datatest::RegisterTables();
    zemtest::TempDir dir;
    CSqliteAdapter adapter;
    adapter.SetModulePath(dir.Path());
    EXPECT_FALSE(adapter.Open(dir.Path(), 0, "x.db", "", ""));
    EXPECT_FALSE(adapter.IsOpen());
    EntityMap entities;
    EXPECT_FALSE(adapter.GetEntityListEx("TBL_DataDevice", "SELECT * FROM TBL_DataDevice", entities));
    const DBErrorInfo error = adapter.GetLastError();
    EXPECT_EQ(error.HasError, 1);
    EXPECT_EQ(error.ErrorCode, 1);
    EXPECT_EQ(error.ErrorText, "Not initialized.");
    EXPECT_FALSE(adapter.Execute("SELECT 1"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.db"));
}

// The SQLite library runs inside the client: a module folder's copy is loaded only when nobody but this user or root
// could have put it there or changed it. One its group or others may write, or a link, is not loaded (every
// operation says "Not initialized.") and the log names the file and why; the same file as installed is loaded.
TEST(SqliteAdapter, AModuleAnotherUserCouldChangeIsNotLoaded)
{
    datatest::RegisterTables();
    zemtest::TempDir elsewhere;
    CSqliteWrapper probe;
    ASSERT_TRUE(probe.LoadModule(""));  // the system's copy
    std::string systemCopy;
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(std::string(folder) + "/" + CSqliteWrapper::kLibraryName, ec);
        if (!ec) {
            systemCopy = real.string();
            break;
        }
    }
    ASSERT_FALSE(systemCopy.empty());
    const std::string sound = zemtest::InstallCopy(systemCopy, elsewhere.Path(), CSqliteWrapper::kLibraryName);
    std::vector<zemtest::UntrustedLibrary> cases = zemtest::UntrustedLibraries(sound);
    cases.insert(cases.begin(), {"a copy as installed", [](const std::string&) {}, ""});
    for (const zemtest::UntrustedLibrary& c : cases) {
        SCOPED_TRACE(c.what);
        zemtest::TempDir dir;
        const std::string module = zemtest::InstallCopy(sound, dir.Path() + "/lib", CSqliteWrapper::kLibraryName);
        c.make(module);
        CSqliteAdapter adapter;
        adapter.SetModulePath(dir.Path() + "/lib");
        const bool opened = adapter.Open(dir.Path(), 0, "x.db", "", "");
        if (c.why.empty()) {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(adapter.Execute("CREATE TABLE t (x INTEGER)"));
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(adapter.GetLastError().ErrorText, "Not initialized.");
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.db"));
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                     "Error raised when load '" + module + "' library. the error is " + c.why)
                      .size(),
                  1u);
    }
}

TEST(SqliteAdapter, OpensTheFileInTheFolder)
{
    zemtest::TempDir dir;
    CSqliteAdapter adapter;
    ASSERT_TRUE(adapter.Open(dir.Path(), 3306, "local.db", "ignored", "ignored"));
    EXPECT_TRUE(adapter.IsOpen());
    EXPECT_TRUE(adapter.Execute("CREATE TABLE t (x INTEGER)"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/local.db"));
    adapter.Close();
    EXPECT_FALSE(adapter.IsOpen());
    // A folder that cannot hold the file fails with the library's code.
    EXPECT_FALSE(adapter.Open(dir.Path() + "/missing", 0, "local.db", "", ""));
    EXPECT_EQ(adapter.GetLastError().ErrorCode, 14);
    EXPECT_EQ(adapter.GetLastError().ErrorText, "Open Failed");
}

TEST(SqliteWrapper, RecordSetsOutliveNeitherTheirConnectionNorTheLibrary)
{
    zemtest::TempDir dir;
    std::optional<CSqliteWrapper::CSqlRecordSet> kept;
    {
        CSqliteWrapper client;
        ASSERT_TRUE(client.LoadModule(""));
        client.Open(dir.Path() + "/rs.db");
        client.Execute("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
        kept.emplace(client.Query("SELECT x FROM t"));
        ASSERT_TRUE(kept->MoveNext());
        client.Close();
        EXPECT_FALSE(client.IsOpen());
        // The set may not read a closed connection.
        try {
            kept->MoveNext();
            ADD_FAILURE() << "no exception";
        } catch (const SqlException& error) {
            EXPECT_EQ(error.GetCode(), 1);
            EXPECT_EQ(error.GetMessage(), "Not initialized");
        }
        // The connection closes a second time without harm; the wrapper goes before the set.
        client.Close();
    }
    EXPECT_THROW(kept->GetColumnNames(), SqlException);
    kept.reset();
}

TEST(SqliteWrapper, RecordSetReading)
{
    zemtest::TempDir dir;
    CSqliteWrapper client;
    EXPECT_THROW(client.Open(dir.Path() + "/r.db"), SqlException);
    EXPECT_THROW(client.GetFunction("sqlite3_libversion"), SqlException);
    ASSERT_TRUE(client.LoadModule(""));
    // Entry points by name: bound once, the same address again; a name the library lacks raises.
    void* version = client.GetFunction("sqlite3_libversion");
    EXPECT_NE(version, nullptr);
    EXPECT_EQ(client.GetFunction("sqlite3_libversion"), version);
    try {
        client.GetFunction("sqlite3_no_such_function");
        ADD_FAILURE() << "no exception";
    } catch (const SqlException& error) {
        EXPECT_EQ(error.GetCode(), 1);
        EXPECT_EQ(error.GetMessage(), "Not found function pointer.");
    }
    EXPECT_THROW(client.Execute("SELECT 1"), SqlException);
    client.Open(dir.Path() + "/r.db");
    EXPECT_EQ(client.Execute("CREATE TABLE t (Id INTEGER, Name TEXT); INSERT INTO t VALUES (1, NULL);"
                             "INSERT INTO t VALUES (2, 'b'); UPDATE t SET Id = Id + 10"),
              2);

    CSqliteWrapper::CSqlRecordSet rows = client.Query("SELECT Id, Name AS DisplayName FROM t ORDER BY Id");
    CKeyValueData::KeyIndex indexes{{"stale", 9}};
    rows.GetColumnIndexes(indexes);
    EXPECT_EQ(indexes, (CKeyValueData::KeyIndex{{"displayname", 1}, {"id", 0}}));
    std::vector<std::string> values{"stale", "stale", "stale"};
    ASSERT_TRUE(rows.MoveNext());
    rows.GetRowValues(values);
    EXPECT_EQ(values, (std::vector<std::string>{"11", ""}));
    ASSERT_TRUE(rows.MoveNext());
    rows.GetRowValues(values);
    EXPECT_EQ(values, (std::vector<std::string>{"12", "b"}));
    EXPECT_FALSE(rows.MoveNext());
    EXPECT_FALSE(rows.MoveNext());

    // A statement without rows still has its column names.
    CSqliteWrapper::CSqlRecordSet none = client.Query("SELECT Id, Name FROM t WHERE 0");
    EXPECT_FALSE(none.MoveNext());
    EXPECT_EQ(none.GetColumnNames(), (std::vector<std::string>{"Id", "Name"}));

    try {
        client.Query("SELEKT 1");
        ADD_FAILURE() << "no exception";
    } catch (const SqlException& error) {
        EXPECT_EQ(error.GetCode(), 1);
        EXPECT_EQ(error.GetDisplayText(), error.GetMessage() + " (1)");
        EXPECT_NE(error.GetMessage().find("syntax error"), std::string::npos);
    }
    EXPECT_EQ(SqlException(5, "").GetDisplayText(), "5");
    // A prepared statement is the caller's to finalize; a statement the library refuses raises.
    sqlite3_stmt* prepared = client.Prepare("SELECT Id FROM t");
    ASSERT_NE(prepared, nullptr);
    reinterpret_cast<int (*)(sqlite3_stmt*)>(client.GetFunction("sqlite3_finalize"))(prepared);
    EXPECT_THROW(client.Prepare("SELEKT 1"), SqlException);
    EXPECT_TRUE(client.ColumnExists("t", "Name"));
    EXPECT_FALSE(client.ColumnExists("t", "Other"));
    EXPECT_FALSE(client.ColumnExists("missing", "Name"));
}

TEST(SqliteAdapter, SchemaOfAFileMadeByTheCommandLine)
{
    SqliteCliFile file;
    ASSERT_TRUE(file.Make()) << file.adapter.GetLastError().ErrorText;
    CDBSchema& schema = file.adapter.GetDBSchema();
    EXPECT_EQ(schema.GetAdapterType(), "SQLITE");
    EXPECT_EQ(schema.GetName(), "cli.db");
    // The catalogue's own sequence table comes with the AUTOINCREMENT table.
    EXPECT_TRUE(schema.HasTable("sqlite_sequence"));
    const std::map<std::string, std::pair<bool, bool>> expected = {
        {"TBL_Cli.id", {true, true}},          {"TBL_Cli.name", {false, false}},
        {"TBL_Cli.note", {false, false}},      {"TBL_Cli.amount", {false, false}},
        {"TBL_CliRowId.no", {true, true}},     {"TBL_CliRowId.label", {false, false}},
        {"TBL_CliPair.a", {true, false}},      {"TBL_CliPair.b", {true, false}},
        {"TBL_CliPair.v", {false, false}},
    };
    EXPECT_EQ(SqliteKeyFlags(schema), expected);
    EXPECT_FALSE(schema.GetTable("TBL_Cli")->GetColumn("name")->nullable);
    EXPECT_EQ(schema.GetTable("TBL_Cli")->GetColumn("note")->type, "text");

    // The rows the client hands over for a table, as the schema reads them.
    CSqliteWrapper client;
    ASSERT_TRUE(client.LoadModule(""));
    client.Open(file.dir.Path() + "/cli.db");
    CKeyValueData::KeyIndex keys;
    std::vector<std::vector<std::string>> rows;
    client.GetTableColumns("TBL_CliRowId", keys, rows);
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"no", "integer", "yes", "pri", "", "auto_increment"},
                                                           {"label", "text", "yes", "", "", ""}}));

    // The Korean text the command line stored reads back as the same UTF-8 bytes.
    SqlColumnMap columns;
    SqlRows values;
    ASSERT_TRUE(file.adapter.ExecuteQuery("SELECT name, hex(name) FROM TBL_Cli", columns, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0][0], "한글 이름");
    EXPECT_EQ(values[0][1], datatest::HexOf("한글 이름"));
}

TEST(SqliteAdapter, SchemaOfACommandLineFileAgreesWithMariaDB)
{
    ZEM_REQUIRE_MARIADB(server);
    SqliteCliFile file;
    ASSERT_TRUE(file.Make()) << file.adapter.GetLastError().ErrorText;
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open()) << db.Error();
    for (const char* statement : kSqliteCliMariaTables) {
        ASSERT_TRUE(db.Adapter().Execute(statement)) << db.Adapter().GetLastError().ErrorText;
    }
    db.Adapter().ResetDBSchema();
    const auto maria = SqliteKeyFlags(db.Adapter().GetDBSchema());
    EXPECT_EQ(maria.size(), 9u);
    EXPECT_EQ(maria, SqliteKeyFlags(file.adapter.GetDBSchema()));
}

// Opening refuses what is not a sound database with a clear error, and leaves the adapter usable.
TEST(SqliteAdapter, OpenRefusesAFileThatIsNotASoundDatabase)
{
    zemtest::TempDir dir;
    const std::string good = "good.db";
    {
        CSqliteAdapter maker;
        ASSERT_TRUE(maker.Open(dir.Path(), 0, good, "", ""));
        ASSERT_TRUE(maker.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        ASSERT_TRUE(maker.BeginTrans());
        for (int i = 0; i < 2000; ++i) {
            ASSERT_TRUE(maker.Execute("INSERT INTO t (v) VALUES ('" + std::string(100, 'a' + i % 26) + "')"));
        }
        ASSERT_TRUE(maker.CommitTrans());
    }
    const std::string sound = zemtest::ReadFile(dir.Path() + "/" + good);
    ASSERT_GT(sound.size(), 8u * 4096u);
    std::mt19937 noise(7);
    std::string damaged = sound;
    for (size_t i = 2 * 4096; i < 6 * 4096; ++i) {
        damaged[i] = static_cast<char>(noise());
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        const char* error;
    } cases[] = {
        {"text.db", "just some text, not a database\n", false, "The file is not an SQLite database."},
        {"short.db", "SQLite", false, "The file is not an SQLite database."},
        {"noise.db", damaged, false, "The database file is damaged: "},
        {"empty.db", "", true, ""},
        {"copy.db", sound, true, ""},
    };
    CSqliteAdapter adapter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.Path() + "/" + c.name, std::ios::binary) << c.bytes;
        EXPECT_EQ(adapter.Open(dir.Path(), 0, c.name, "", ""), c.opens);
        EXPECT_EQ(adapter.IsOpen(), c.opens);
        EXPECT_EQ(adapter.GetLastError().ErrorText.compare(0, std::strlen(c.error), c.error), 0)
            << adapter.GetLastError().ErrorText;
        if (!c.opens) {
            // Nothing was written into the file that was refused.
            EXPECT_FALSE(adapter.Execute("INSERT INTO t (v) VALUES ('x')"));
            EXPECT_EQ(zemtest::ReadFile(dir.Path() + "/" + c.name), c.bytes);
        }
    }
    ASSERT_TRUE(adapter.Open(dir.Path(), 0, good, "", ""));
    EXPECT_TRUE(adapter.Execute("INSERT INTO t (v) VALUES ('x')"));
}

// A database file that is no regular file (a FIFO nobody writes to, a link to /dev/zero) is refused at once with
// the same clear error and left as it is. Opened in a child with a time limit: a reader caught in the FIFO would
// never come back.
TEST(SqliteAdapter, OpenRefusesAFifoOrALinkToADeviceAtOnce)
{
    zemtest::TempDir dir;
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
        mode_t kind;
    } cases[] = {
        {"fifo.db", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO},
        {"zero.db", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }, S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + "/" + c.name;
        ASSERT_TRUE(c.make(path));
        // 0: refused as no database; 1: opened; 2: refused with another error.
        const int result = zemtest::RunInChild(
            [&dir, &c] {
                CSqliteAdapter adapter;
                if (adapter.Open(dir.Path(), 0, c.name, "", "")) {
                    return 1;
                }
                return adapter.GetLastError().ErrorText.rfind("The file is not an SQLite database.", 0) == 0 ? 0 : 2;
            },
            20000);
        EXPECT_EQ(result, 0) << (result < 0 ? "still opening after 20 s" : "");
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind) << "left as it is";
    }
}
