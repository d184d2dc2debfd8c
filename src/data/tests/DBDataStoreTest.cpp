// The database data service and its connections against the test MariaDB server: thread-bound connections,
// transactions on connections of their own, local and unknown tables, and the list forms.

#include "DataTestSupport.h"

#include "data/DBDataStore.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataStatus.h"

#include <gtest/gtest.h>

#include <thread>

using datatest::Backend;
using datatest::MariaCli;
using datatest::TestDatabase;

namespace {

struct ServiceFixture {
    TestDatabase db;
    CDBDataStore service;

    explicit ServiceFixture(const zemtest::MariaDbService& server) : db(Backend::MariaDB, server) {}
    bool Open()
    {
        const zemtest::MariaDbService& server = *db.Server();
        return db.Open() && db.CreateTables() &&
               service.Open(server.address.host, server.address.port, db.Name(), server.user, server.password);
    }
};

CTBLDataDevice ServiceDevice(const std::string& name)
{
    CTBLDataDevice device;
    device.SetNameColumn(name);
    return device;
}

}  // namespace

TEST(DBDataStore, ConnectionsAreBoundToTheThreadsThatMadeThem)
{
    ZEM_REQUIRE_MARIADB(server);
    ServiceFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    CDBConnectionManager& manager = f.service.GetConnectionManager();
    const DBConnectionPtr defaultConnection = f.service.GetConnection(0);
    ASSERT_NE(defaultConnection, nullptr);
    EXPECT_TRUE(f.service.IsOpen());

    int32_t numbers[2] = {0, 0};
    int32_t seenAsOwn[2] = {-1, -1};
    bool openOnThread[2] = {false, false};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            numbers[t] = f.service.GetConnectionID();
            const DBConnectionPtr own = manager.GetConnection(0);
            seenAsOwn[t] = own ? own->GetNumber() : 0;
            openOnThread[t] = f.service.IsOpen(0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(numbers[0], 0);
    EXPECT_GT(numbers[1], 0);
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[0], defaultConnection->GetNumber());
    EXPECT_EQ(seenAsOwn[0], numbers[0]);
    EXPECT_EQ(seenAsOwn[1], numbers[1]);
    EXPECT_TRUE(openOnThread[0] && openOnThread[1]);
    // The threads have ended: their connections are closed and forgotten; the default one stays.
    EXPECT_EQ(manager.GetConnection(numbers[0]), nullptr);
    EXPECT_EQ(manager.GetConnection(numbers[1]), nullptr);
    EXPECT_EQ(manager.GetConnectionCount(), 1u);

    // A thread without a connection of its own gets none from the manager, and the default from the service.
    std::thread([&] {
        EXPECT_EQ(manager.GetConnection(0), nullptr);
        EXPECT_EQ(f.service.GetConnection(0), defaultConnection);
        EXPECT_TRUE(f.service.IsOpen());
    }).join();
    // The default connection outlives the thread that opened it.
    std::thread([&] {
        CDBDataStore other;
        EXPECT_TRUE(other.Open(server.address.host, server.address.port, f.db.Name(), server.user, server.password));
        std::thread([&] { EXPECT_TRUE(other.IsOpen()); }).join();
    }).join();

    // Connection 0 is the thread's lowest-numbered one.
    const int32_t first = f.service.GetConnectionID();
    const int32_t second = f.service.GetConnectionID();
    ASSERT_LT(first, second);
    EXPECT_EQ(manager.GetConnection(0)->GetNumber(), defaultConnection->GetNumber());
    f.service.Close(defaultConnection->GetNumber());
    EXPECT_EQ(manager.GetConnection(0)->GetNumber(), first);
    f.service.Close(first);
    EXPECT_EQ(manager.GetConnection(0)->GetNumber(), second);
    EXPECT_FALSE(f.service.IsOpen(first));
    f.service.Close(12345678);  // not registered: nothing
}

TEST(DBDataStore, RollbackLeavesNoRowAndCommitKeepsIt)
{
    ZEM_REQUIRE_MARIADB(server);
    ServiceFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();

    const int32_t rolledBack = f.service.BeginTransaction();
    ASSERT_GT(rolledBack, 0);
    CTBLDataDevice first = ServiceDevice("rolled back");
    ASSERT_TRUE(f.service.AddEntity(first, rolledBack));
    EXPECT_GT(first.GetKey(), 0);
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataDevice"), "0");  // not committed yet
    EXPECT_TRUE(f.service.RollbackTransaction(rolledBack));
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataDevice"), "0");
    EXPECT_FALSE(f.service.IsOpen(rolledBack));

    const int32_t committed = f.service.BeginTransaction();
    ASSERT_GT(committed, 0);
    EXPECT_NE(committed, rolledBack);
    CTBLDataDevice second = ServiceDevice("committed");
    ASSERT_TRUE(f.service.AddEntity(second, committed));
    EXPECT_TRUE(f.service.CommitTransaction(committed));
    EXPECT_EQ(MariaCli(f.db, "SELECT Name FROM TBL_DataDevice"), "committed");
    EXPECT_FALSE(f.service.IsOpen(committed));
    // The number is gone: a second commit finds no connection.
    EXPECT_FALSE(f.service.CommitTransaction(committed));
    EXPECT_FALSE(datatest::LogLinesWith("ERROR - Can't find '" + std::to_string(committed) + "' connection.").empty());
    EXPECT_FALSE(f.service.CommitTransaction(0));
    CTBLDataDevice third = ServiceDevice("unknown transaction");
    EXPECT_FALSE(f.service.AddEntity(third, 987654));
}

TEST(DBDataStore, ConnectionThatCannotBeginIsClosed)
{
    datatest::RegisterTables();
    CDBDataStore service;
    // Nothing listens: the open was not answered, and may succeed later.
    bool unanswered = false;
    EXPECT_FALSE(service.Open("127.0.0.1", zemtest::FreeTcpPort(), "nothing", "user", "password", &unanswered));
    EXPECT_TRUE(unanswered);
    EXPECT_FALSE(service.IsOpen());
    CDBConnectionManager& manager = service.GetConnectionManager();
    ASSERT_EQ(manager.GetConnectionCount(), 1u);  // the default one stays registered
    EXPECT_EQ(service.BeginTransaction(), 0);
    EXPECT_EQ(manager.GetConnectionCount(), 1u);
    EXPECT_EQ(manager.GetConnection(0), service.GetConnection(0));
}

TEST(DBDataStore, LocalRowsAndUnknownTablesNeverReachTheDatabase)
{
    datatest::RegisterTables();
    CDBDataStore service;  // not even open
    CTBLDataStatus status;
    status.SetStatusID(3);
    EXPECT_TRUE(service.AddEntity(status));
    EXPECT_TRUE(service.UpdateEntity(status));
    EXPECT_TRUE(service.DeleteEntityEx(status, true));

    EntityMap kept{{1, nullptr}};
    EXPECT_TRUE(service.GetEntityList("LTBL_DataStatus", std::nullopt, kept));
    EXPECT_FALSE(service.GetEntityList("TBL_NoSuchTable", std::nullopt, kept));
    EXPECT_EQ(kept.size(), 1u);
    int calls = 0;
    EXPECT_FALSE(service.GetEntityList("TBL_NoSuchTable", std::nullopt,
                                       [&](const EntityPtr&, intptr_t) { return ++calls > 0; }, 0));
    EXPECT_EQ(calls, 0);
    CTBLDataDevice device = ServiceDevice("nowhere");
    EXPECT_FALSE(service.AddEntity(device));
    EXPECT_EQ(service.GetEntityCount("TBL_DataDevice", std::nullopt), 0);
    EXPECT_EQ(service.FindEntity("TBL_DataDevice", "DeviceID", 1), nullptr);
}

TEST(DBDataStore, ListsFindsAndDeletes)
{
    ZEM_REQUIRE_MARIADB(server);
    ServiceFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    EXPECT_EQ(f.service.GetTypeName(), "CDBDataStore");
    EXPECT_EQ(f.service.GetDisplayName(), server.address.host + ":" + std::to_string(server.address.port));
    EXPECT_EQ(f.service.GetAddress(), server.address.host);
    EXPECT_TRUE(f.service.GetDBSchema().HasTable("TBL_DataDevice"));

    CTBLDataDevice kept = ServiceDevice("kept");
    CTBLDataDevice gone = ServiceDevice("gone");
    ASSERT_TRUE(f.service.AddEntity(kept));
    ASSERT_TRUE(f.service.AddEntity(gone));
    ASSERT_TRUE(f.service.DeleteEntity(gone));  // soft

    EntityMap live;
    ASSERT_TRUE(f.service.GetEntityList("TBL_DataDevice", std::nullopt, live));
    EXPECT_EQ(live.size(), 1u);
    EntityMap all;
    ASSERT_TRUE(f.service.QueryEntityList("TBL_DataDevice", std::nullopt, all));
    EXPECT_EQ(all.size(), 2u);
    EntityMap64 all64;
    ASSERT_TRUE(f.service.QueryEntityList64("TBL_DataDevice", std::nullopt, all64));
    EXPECT_EQ(all64.size(), 2u);
    EXPECT_EQ(f.service.GetEntityCount("TBL_DataDevice", std::nullopt), 2);

    EXPECT_EQ(f.service.FindEntity("TBL_DataDevice", "", kept.GetKey()), nullptr);
    EXPECT_EQ(f.service.FindEntity("TBL_DataDevice", std::string()), nullptr);
    ASSERT_NE(f.service.FindEntityByKey("TBL_DataDevice", "DeviceID", kept.GetKey()), nullptr);
    ASSERT_NE(f.service.FindEntity("TBL_DataDevice", "`Name` = 'kept'"), nullptr);
    ASSERT_NE(f.service.FindEntityEx("TBL_DataDevice", "SELECT * FROM TBL_DataDevice"), nullptr);

    EXPECT_TRUE(f.service.DeleteEntityByKey("TBL_DataDevice", "DeviceID", gone.GetKey()));
    EXPECT_FALSE(f.service.DeleteEntityByKey("TBL_DataDevice", "DeviceID", gone.GetKey()));
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataDevice"), "1");
}

TEST(DBDataStore, KindTextChoosesTheAdapter)
{
    datatest::RegisterTables();
    zemtest::TempDir folder;
    CDBDataStore sqlite("SqLite");
    bool unanswered = true;
    ASSERT_TRUE(sqlite.Open(folder.Path(), 0, "store.db", "", "", &unanswered));
    EXPECT_FALSE(unanswered);
    // A file that cannot be made is a refusal, not a database that did not answer.
    CDBDataStore refused("sqlite");
    unanswered = true;
    EXPECT_FALSE(refused.Open(folder.Path() + "/no-such-folder", 0, "store.db", "", "", &unanswered));
    EXPECT_FALSE(unanswered);
    ASSERT_NE(sqlite.GetConnection(0), nullptr);
    EXPECT_EQ(sqlite.GetConnection(0)->GetAdapter()->GetAdapterType(), "SQLITE");

    CDBDataStore maria("");
    EXPECT_EQ(maria.GetConnectionManager().GetDBKind(), "MARIADB");
    CDBDataStore unknown("mysql");
    EXPECT_FALSE(unknown.Open("127.0.0.1", 1, "x", "y", "z"));
    EXPECT_EQ(unknown.GetConnectionID(), 0);
    EXPECT_EQ(unknown.GetConnectionManager().GetConnectionCount(), 0u);
}
