// Status rows in the stores: writes through the database data service succeed without any SQL (checked in the
// test server's general log), lists of status tables give nothing, and deleting a camera through a store takes
// its status row along.
#include "TablesTestSupport.h"

#include "core/TextUtil.h"
#include "data/DataStore.h"
#include "entity/EntityFactory.h"
#include "tables/devices/TBLCamera.h"
#include "tables/status/LTBLDeviceStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;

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

std::string StatusStoreQuery(IDataAdapter& adapter, const std::string& statement)
{
    SqlColumnMap columns;
    SqlRows rows;
    if (!adapter.ExecuteQuery(statement, columns, rows) || rows.empty() || rows[0].empty()) {
        return "<none>";
    }
    return rows[0][0];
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

std::vector<LoggedStatement> StatusStoreReadLog(const std::string& path)
{
    std::ifstream file(path);
    std::vector<LoggedStatement> statements;
    // "[time]\t\t   <id> <Command>\t<argument>"
    static const std::regex head(R"(^[^\t]*\t+\s*(\d+) ([A-Za-z_ ]+?)(\t(.*))?$)");
    std::string line;
    while (std::getline(file, line)) {
        std::smatch match;
        if (std::regex_match(line, match, head)) {
            statements.push_back({std::stol(match[1].str()), match[2].str() + " " + match[4].str()});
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
    const long connectionID = std::stol(StatusStoreQuery(adapter, "SELECT CONNECTION_ID()"));
    const std::string marker = StatusStoreMarker();
    ASSERT_EQ(StatusStoreQuery(adapter, "SELECT '" + marker + "_begin'"), marker + "_begin");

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

    ASSERT_EQ(StatusStoreQuery(adapter, "SELECT '" + marker + "_end'"), marker + "_end");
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

TEST_P(StatusStoreBackends, DeletingACameraDeletesItsStatusRow)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    CTBLCamera camera;
    camera.SetNameColumn("Gate");
    ASSERT_TRUE(store.AddEntity(camera));
    ASSERT_GT(camera.GetNo(), 0);
    CLTBLDeviceStatus status;
    status.SetDeviceID(camera.GetNo());
    ASSERT_TRUE(store.AddEntity(status));
    CLTBLDeviceStatus other;
    other.SetDeviceID(camera.GetNo() + 100);
    ASSERT_TRUE(store.AddEntity(other));
    ASSERT_EQ(store.GetRelatedEntities("TBL_Camera", camera.GetNo(), "LTBL_DeviceStatus", "DeviceID").size(), 1u);

    EntityPtr cached = store.GetEntity("TBL_Camera", camera.GetNo());
    ASSERT_NE(cached, nullptr);
    ASSERT_TRUE(store.DeleteEntity(*cached));
    EXPECT_EQ(store.GetEntity("LTBL_DeviceStatus", camera.GetNo()), nullptr);
    EXPECT_NE(store.GetEntity("LTBL_DeviceStatus", camera.GetNo() + 100), nullptr);
    EXPECT_TRUE(db.ReadBack("TBL_Camera").empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StatusStoreBackends, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
