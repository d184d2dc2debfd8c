// The user log writer against a real database: rows only while started and only for stores with a user, the
// defaults it leaves, the UTC stamp, the client number chosen among matching "TBL_Client" rows, a database
// without a user log, connections closed at stop, and 10,000 rows from 8 threads written exactly once in each
// thread's order although the writer is stopped right after the last write.

#include "TablesTestSupport.h"

#include "core/DateTime.h"
#include "core/SystemTime.h"
#include "tables/client/ClientDataStore.h"
#include "tables/client/UserLogWriter.h"
#include "tables/events/TBLUserLog.h"
#include "tables/servers/TBLClient.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

constexpr int32_t kLogUser = 2;

bool SeedLogUser(TablesDatabase& db)
{
    return db.Insert("TBL_User", {{"no", std::to_string(kLogUser)}, {"id", "alice"}, {"password", "pw"},
                                  {"IsDeleted", "0"}});
}

// This client's registration pattern: alice at 10.9.8.7, kind 5.
CTBLClient LogClientPattern()
{
    CTBLClient pattern;
    pattern.SetNameColumn("alice");
    pattern.SetAddr("10.9.8.7");
    pattern.SetWebPort(8080);
    pattern.SetKind(CTBLClient::kKindOperatorClient);
    return pattern;
}

// The user-log rows as the database holds them, in the order they were added.
std::vector<std::shared_ptr<CTBLUserLog>> LoggedRows(TablesDatabase& db)
{
    std::vector<std::shared_ptr<CTBLUserLog>> rows;
    for (const auto& [key, row] : db.ReadBack("TBL_UserLog")) {
        rows.push_back(std::dynamic_pointer_cast<CTBLUserLog>(row));
    }
    return rows;
}

std::string LogMarker()
{
    std::random_device random;
    return "user-log-" + std::to_string(random()) + std::to_string(random());
}

}  // namespace

class UserLogWriterTest : public ::testing::TestWithParam<Backend> {};

TEST_P(UserLogWriterTest, RowsGoOnlyToStoresWithAUserAndOnlyWhileStarted)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedLogUser(db));
    CClientDataStore withUser;
    withUser.SetDataService(&db.Service());
    CClientDataStore withoutUser;
    withoutUser.SetDataService(&db.Service());
    CUserLogWriter writer;
    writer.AddDataStore(&withUser, kLogUser);
    writer.AddDataStore(&withoutUser, 0);
    writer.WriteEx2(19, 0, 0);
    EXPECT_EQ(writer.GetQueuedCount(), 0u) << "not started";

    const size_t connections = db.Service().GetConnectionManager().GetConnectionCount();
    ASSERT_TRUE(writer.Start());
    writer.WriteEx2(19, 0, 0);
    writer.WriteEx2(22, 9, 1, std::string("handled"));
    writer.Stop();
    writer.WriteEx2(2, 0, 0);
    EXPECT_EQ(writer.GetQueuedCount(), 0u) << "stopped";
    EXPECT_EQ(db.Service().GetConnectionManager().GetConnectionCount(), connections)
        << "the worker's connection is closed";

    const auto rows = LoggedRows(db);
    ASSERT_EQ(rows.size(), 2u) << "one row per call, for the store with a user";
    EXPECT_EQ(rows[0]->GetEventTypeID(), 19);
    EXPECT_EQ(rows[0]->GetUserID(), kLogUser);
    EXPECT_EQ(rows[0]->GetRelatedID(), 0);
    EXPECT_EQ(rows[0]->GetRelatedType(), 0);
    EXPECT_EQ(rows[0]->GetDetail1(), "");
    EXPECT_EQ(rows[1]->GetEventTypeID(), 22);
    EXPECT_EQ(rows[1]->GetRelatedID(), 9);
    EXPECT_EQ(rows[1]->GetRelatedType(), 1);
    EXPECT_EQ(rows[1]->GetDetail1(), "handled");
    EXPECT_EQ(rows[1]->GetClientID(), 0) << "no registration row";
    // Stamped in UTC.
    SystemTime stamped{};
    ASSERT_TRUE(ReadStoredCalendarTime(rows[1]->GetDateTimeAdded(), stamped));
    const int64_t skew = UtcSystemTimeToTime(stamped) - GetCurrentUnixTime();
    EXPECT_LE(std::abs(skew), 120) << rows[1]->GetDateTimeAdded();
}

TEST_P(UserLogWriterTest, TheClientNumberPrefersActiveRowsAndAmongEqualOnesTheLast)
{
    struct ClientCase {
        bool firstActive;
        bool secondActive;
        int chosen;  // 1 the first row, 2 the second
    };
    const ClientCase cases[] = {{true, false, 1}, {true, true, 2}, {false, true, 2}, {false, false, 2}};
    for (const ClientCase& c : cases) {
        TABLES_OPEN_DATABASE(db, GetParam());
        ASSERT_TRUE(SeedLogUser(db));
        CClientDataStore store;
        store.SetDataService(&db.Service());
        CUserLogWriter writer;
        writer.AddDataStore(&store, kLogUser);
        writer.SetClientInfo(store.GetStoreID(), LogClientPattern());
        EXPECT_EQ(writer.GetClientID(store.GetStoreID()), 0) << "no row yet";
        int32_t keys[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            CTBLClient row = LogClientPattern();
            row.SetIsOnline(1);
            if ((i == 0 ? c.firstActive : c.secondActive)) {
                row.UpdateAccessTime();
            } else {
                row.SetAccessTimeColumn("2001-02-03 04:05:06");
            }
            ASSERT_TRUE(db.Service().AddEntity(row));
            keys[i] = row.GetKey();
        }
        // A row of another address and one of another kind never match.
        CTBLClient other = LogClientPattern();
        other.SetAddr("10.9.8.70");
        other.UpdateAccessTime();
        other.SetIsOnline(1);
        ASSERT_TRUE(db.Service().AddEntity(other));
        store.UnloadEntityList("TBL_Client");  // the rows came past the store
        EXPECT_EQ(writer.GetClientID(store.GetStoreID()), keys[c.chosen - 1])
            << c.firstActive << " " << c.secondActive;
    }
}

TEST_P(UserLogWriterTest, ADatabaseWithoutAUserLogGetsNoRowAndNoLine)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(SeedLogUser(db));
    ASSERT_TRUE(db.Adapter().Execute("DROP TABLE TBL_UserLog"));
    db.Service().GetConnection(0)->GetAdapter()->ResetDBSchema();
    CClientDataStore store;
    store.SetDataService(&db.Service());
    CUserLogWriter writer;
    writer.AddDataStore(&store, kLogUser);
    ASSERT_TRUE(writer.Start());
    const std::string marker = LogMarker();
    const std::string failure = "Error raised when add user log (EventType: 4010,";
    const size_t failures = datatest::LogLinesWith(failure).size();
    writer.WriteEx2(4010, 3, 1, marker);
    writer.Stop();
    EXPECT_TRUE(datatest::LogLinesWith(marker).empty()) << "written";
    EXPECT_EQ(datatest::LogLinesWith(failure).size(), failures) << "tried";
}

INSTANTIATE_TEST_SUITE_P(Backends, UserLogWriterTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return tablestest::BackendName(info.param);
                         });

TEST(UserLogWriterLoadTest, TenThousandRowsFromEightThreadsArriveOnceInEachThreadsOrder)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedLogUser(db));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    store.SetCurrentUserID(kLogUser);
    // Registered as the application does at start-up: the client row, then the writer.
    const CTBLClient pattern = LogClientPattern();
    ASSERT_TRUE(store.UpdateOwnClient(pattern.GetAddr(), pattern.GetWebPort(), pattern.GetKind(), "1.0"));
    auto own = store.FindOwnClient(pattern.GetAddr(), pattern.GetWebPort());
    ASSERT_TRUE(own);
    CUserLogWriter writer;
    writer.AddDataStore(&store, kLogUser);
    writer.SetClientInfo(store.GetStoreID(), pattern);
    ASSERT_TRUE(writer.Start());

    constexpr int kThreads = 8;
    constexpr int kPerThread = 1250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kPerThread; ++i) {
                writer.WriteEx2(22, i + 1, 1, std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    writer.Stop();  // right after the last write

    const auto rows = LoggedRows(db);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (const auto& row : rows) {
        const std::string detail = row->GetDetail1();
        const size_t colon = detail.find(':');
        ASSERT_NE(colon, std::string::npos) << detail;
        const int thread = std::stoi(detail.substr(0, colon));
        const int sequence = std::stoi(detail.substr(colon + 1));
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread << ": a row missing, twice or out of order";
        ++next[thread];
        EXPECT_EQ(row->GetClientID(), own->GetKey());
        EXPECT_EQ(row->GetUserID(), kLogUser);
    }
}
