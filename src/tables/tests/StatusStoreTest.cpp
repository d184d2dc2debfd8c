// Status rows in the stores: writes through the database data service succeed without any SQL (checked in the
// test server's general log), lists of status tables give nothing, and deleting a configured row through a
// store takes its status rows along.
#include "TablesTestSupport.h"

#include "core/TextUtil.h"
#include "data/DataStore.h"
#include "entity/EntityFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::QueryFirstText;

namespace {

const char* const kStatusStoreTables[] = {"LTBL_DeviceStatus",    "LTBL_XunStatus",       "LTBL_QelStatus",
                                          "LTBL_QelGPUStatus", "LTBL_QelDeviceStatus", "LTBL_StorageStatus"};

// A status row with key 5 whose every text column holds the marker.
EntityPtr StatusStoreRow(const std::string& table, const std::string& marker)
{
    EntityPtr row = CreateEntity(table);
    if (!row) {
        return nullptr;
    }
    CKeyValueData record;
    for (const CColumnValue& value : row->GetColumnValues()) {
        record.Add(LowerText(value.GetName()), value.IsTextKind() ? marker : "5");
    }
    row->SetColumnValues(record);
    return row;
}

// A text that no other test or run writes into the shared log.
std::string StatusStoreMarker()
{
    std::random_device random;
    return "zem_status_rows_" + std::to_string(random()) + "_" + std::to_string(random());
}

// One statement of the general log: the connection's id and the text (continuation lines appended).
struct LoggedStatement {
    long connection = 0;
    std::string text;
};

// The statement a head line "[time]\t\t   <id> <Command>\t<argument>" starts, or nothing for any other line.
// Parsed by hand: a regular expression over the log's long lines recursed too deep and overflowed the stack.
std::optional<LoggedStatement> StatusStoreParseHead(const std::string& line)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isCommand = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ' ';
    };
    // The time (no tab), then a run of blanks that opens with a tab.
    size_t at = line.find('\t');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    while (at < line.size() && isSpace(line[at])) {
        ++at;
    }
    // The connection's id and one space.
    const size_t idBegin = at;
    while (at < line.size() && isDigit(line[at])) {
        ++at;
    }
    if (at == idBegin || at == line.size() || line[at] != ' ') {
        return std::nullopt;
    }
    const std::string id = line.substr(idBegin, at - idBegin);
    // The command, up to a tab or the end of the line; the argument after the tab, on this line only.
    const size_t commandBegin = at + 1;
    const size_t tab = line.find('\t', commandBegin);
    const size_t commandEnd = tab == std::string::npos ? line.size() : tab;
    if (commandEnd == commandBegin ||
        !std::all_of(line.begin() + commandBegin, line.begin() + commandEnd, isCommand)) {
        return std::nullopt;
    }
    std::string argument;
    if (tab != std::string::npos) {
        argument = line.substr(tab + 1);
        if (argument.find_first_of("\r\n") != std::string::npos) {
            return std::nullopt;
        }
    }
    return LoggedStatement{std::stol(id), line.substr(commandBegin, commandEnd - commandBegin) + " " + argument};
}

std::vector<LoggedStatement> StatusStoreReadLog(const std::string& path)
{
    std::ifstream file(path);
    std::vector<LoggedStatement> statements;
    std::string line;
    while (std::getline(file, line)) {
        if (std::optional<LoggedStatement> head = StatusStoreParseHead(line)) {
            statements.push_back(std::move(*head));
        } else if (!statements.empty()) {
            statements.back().text += "\n" + line;
        }
    }
    return statements;
}

}  // namespace

TEST(StatusStore, WritesThroughTheDataServiceIssueNoSql)
{
    ZEM_REQUIRE_SERVICE(logPath, [] { return zemtest::Env("ZEM_TEST_MARIADB_GENERAL_LOG"); },
                        "ZEM_TEST_MARIADB_GENERAL_LOG");
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    CDBDataStore* service = &db.Service();
    // The calling thread's connection: the one every call below runs on.
    DBConnectionPtr connection = service->GetConnection(0);
    ASSERT_NE(connection, nullptr);
    IDataAdapter& adapter = *connection->GetAdapter();
    const long connectionID = std::stol(QueryFirstText(adapter, "SELECT CONNECTION_ID()"));
    const std::string marker = StatusStoreMarker();
    ASSERT_EQ(QueryFirstText(adapter, "SELECT '" + marker + "_begin'"), marker + "_begin");

    CDataStore& store = db.Store();
    for (const char* table : kStatusStoreTables) {
        SCOPED_TRACE(table);
        EntityPtr row = StatusStoreRow(table, marker);
        ASSERT_NE(row, nullptr);
        // The data service itself.
        EXPECT_TRUE(service->AddEntity(*row));
        EXPECT_TRUE(service->UpdateEntity(*row));
        const ColumnList columns = {row->GetKeyColumnName()};
        EXPECT_TRUE(service->UpdateEntity(*row, &columns));
        EXPECT_TRUE(service->DeleteEntity(*row));
        EXPECT_TRUE(service->DeleteEntityEx(*row, true));
        EntityMap listed;
        EXPECT_TRUE(service->GetEntityList(table, std::nullopt, listed));
        EXPECT_TRUE(listed.empty());
        EntityMap64 listed64;
        EXPECT_TRUE(service->GetEntityList64(table, SqlCondition(std::string()), listed64));
        EXPECT_TRUE(listed64.empty());

        // A cached store over it: the rows live in the cache only.
        EXPECT_EQ(store.GetEntityCount(table), 0);
        ASSERT_TRUE(store.AddEntity(*row));
        EntityPtr cached = store.GetEntity(table, 5);
        ASSERT_NE(cached, nullptr);
        row->SetColumnValues([] {
            CKeyValueData record;
            record.Add("version", "changed");
            record.Add("name", "changed");
            return record;
        }());
        EXPECT_TRUE(store.UpdateEntity(*row));
        EXPECT_TRUE(store.DeleteEntity(*cached));
        EXPECT_EQ(store.GetEntity(table, 5), nullptr);
    }

    ASSERT_EQ(QueryFirstText(adapter, "SELECT '" + marker + "_end'"), marker + "_end");
    // The server writes each statement to the log as it runs it; wait (bounded) until the end marker is there.
    std::vector<LoggedStatement> logged;
    for (int attempt = 0; attempt < 100; ++attempt) {
        logged = StatusStoreReadLog(logPath);
        bool ended = false;
        for (const LoggedStatement& statement : logged) {
            ended = ended || statement.text.find(marker + "_end") != std::string::npos;
        }
        if (ended) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Between the markers this connection ran nothing, and no connection ever saw the rows' texts.
    bool inside = false;
    bool sawEnd = false;
    std::vector<std::string> between;
    std::vector<std::string> withRowText;
    for (const LoggedStatement& statement : logged) {
        const bool begin = statement.text.find(marker + "_begin") != std::string::npos;
        const bool end = statement.text.find(marker + "_end") != std::string::npos;
        if (!begin && !end && statement.text.find(marker) != std::string::npos) {
            withRowText.push_back(statement.text);
        }
        if (begin) {
            inside = true;
            EXPECT_EQ(statement.connection, connectionID);
        } else if (end) {
            sawEnd = true;
            inside = false;
        } else if (inside && statement.connection == connectionID) {
            between.push_back(statement.text);
        }
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_TRUE(between.empty()) << between.front();
    EXPECT_TRUE(withRowText.empty()) << withRowText.front();
}

class StatusStoreBackends : public ::testing::TestWithParam<Backend> {};

// Deleting a configured row through a store deletes the status rows that name it, whatever their own keys.
TEST_P(StatusStoreBackends, DeletingAConfiguredRowDeletesItsStatusRows)
{
    const struct {
        const char* parent;
        const char* child;
        const char* link;
    } relations[] = {
        {"TBL_Camera", "LTBL_DeviceStatus", "DeviceID"},     {"TBL_Xun", "LTBL_XunStatus", "XunID"},
        {"TBL_Xun", "LTBL_StorageStatus", "XunID"},          {"TBL_Qel", "LTBL_QelStatus", "QelID"},
        {"TBL_Qel", "LTBL_QelGPUStatus", "QelID"},           {"TBL_QelDevice", "LTBL_QelDeviceStatus", "QelDeviceID"},
    };
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    for (const auto& relation : relations) {
        SCOPED_TRACE(std::string(relation.parent) + " -> " + relation.child);
        EntityPtr parent = CreateEntity(relation.parent);
        ASSERT_NE(parent, nullptr);
        ASSERT_TRUE(store.AddEntity(*parent));
        const int32_t key = parent->GetKey();
        ASSERT_GT(key, 0);
        // A status row keyed by the configured row, or two rows of their own keys that name it, and one row
        // of another configured row.
        const bool ownKeys = CreateEntity(relation.child)->GetKeyColumnName() != relation.link;
        const std::vector<std::pair<int32_t, int32_t>> rows =
            ownKeys ? std::vector<std::pair<int32_t, int32_t>>{{3, key}, {8, key}, {9, key + 100}}
                    : std::vector<std::pair<int32_t, int32_t>>{{key, key}, {key + 100, key + 100}};
        for (const auto& [rowKey, link] : rows) {
            EntityPtr row = CreateEntity(relation.child);
            CKeyValueData record;
            record.Add(LowerText(row->GetKeyColumnName()), std::to_string(rowKey));
            record.Add(LowerText(relation.link), std::to_string(link));
            row->SetColumnValues(record);
            ASSERT_TRUE(store.AddEntity(*row));
        }
        EntityPtr cached = store.GetEntity(relation.parent, key);
        ASSERT_NE(cached, nullptr);
        ASSERT_TRUE(store.DeleteEntity(*cached));
        for (const auto& [rowKey, link] : rows) {
            EXPECT_EQ(store.GetEntity(relation.child, rowKey) != nullptr, link != key) << rowKey;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StatusStoreBackends, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
