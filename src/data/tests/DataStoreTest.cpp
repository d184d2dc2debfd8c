// The cached store over the database data service, against the test MariaDB server: loads and versions,
// writes that reach the cache only after the database took them, partial updates, cascades in one
// transaction, store-local batches as database transactions, and a commit whose connection was killed.

#include "DataTestSupport.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataGroup.h"
#include "data/tests/TBLDataItem.h"
#include "data/tests/TBLDataRecord.h"
#include "data/tests/TBLDataStatus.h"
#include "data/tests/TableHold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using datatest::Backend;
using datatest::MakeDevice;
using datatest::MariaCli;
using datatest::TestDatabase;

namespace {

struct StoreFixture {
    TestDatabase db;
    CDBDataStore service;
    CDataStore store;

    explicit StoreFixture(const zemtest::MariaDbService& server) : db(Backend::MariaDB, server) {}
    // Opens the service on the server, or on `port` of 127.0.0.1 (a proxy) when given.
    bool Open(int port = 0)
    {
        const zemtest::MariaDbService& server = *db.Server();
        if (!db.Open() || !db.CreateTables()) {
            return false;
        }
        store.SetDataService(&service);
        return port == 0 ? service.Open(server.address.host, server.address.port, db.Name(), server.user,
                                        server.password)
                         : service.Open("127.0.0.1", port, db.Name(), server.user, server.password);
    }
    bool Seed(const std::string& statements) { return MariaCli(db, statements) != "<failed>"; }
};

// "key:name" of the cached devices, in key order.
std::string CachedDevices(IDataStore& store)
{
    std::ostringstream out;
    for (const auto& [key, entity] : store.GetEntityList("TBL_DataDevice")) {
        out << key << ":" << static_cast<CTBLDataDevice&>(*entity).GetNameColumn() << ";";
    }
    return out.str();
}

// The same read from the database by the command-line client.
std::string StoredDevices(const TestDatabase& db)
{
    return MariaCli(db, "SELECT GROUP_CONCAT(CONCAT(DeviceID, ':', Name, ';') ORDER BY DeviceID SEPARATOR '') "
                        "FROM TBL_DataDevice WHERE IsDeleted = 0 OR IsDeleted IS NULL");
}

}  // namespace

TEST(DataStore, LoadGivesVersionOneAndUpdatesChangeTheCachedObject)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554), (2, 'two', 80)"));

    EXPECT_EQ(f.store.GetTableVersion("TBL_DataDevice"), 0);
    auto first = std::static_pointer_cast<CTBLDataDevice>(f.store.GetEntity("TBL_DataDevice", 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetOwner(), &f.store);
    EXPECT_EQ(f.store.GetTableVersion("TBL_DataDevice"), 1);
    EXPECT_EQ(f.store.GetEntityCount("TBL_DataDevice"), 2);
    EXPECT_EQ(datatest::LogLinesWith("INFO - Load 'TBL_DataDevice' Entity List.").size() > 0, true);

    // An update through the store changes the very object every holder has, and raises the version.
    ASSERT_TRUE(f.store.UpdateEntity(*MakeDevice(1, "uno", 554)));
    EXPECT_EQ(first->GetNameColumn(), "uno");
    EXPECT_EQ(f.store.GetTableVersion("TBL_DataDevice"), 2);
    EXPECT_EQ(MariaCli(f.db, "SELECT Name FROM TBL_DataDevice WHERE DeviceID = 1"), "uno");

    // A reload reads the table again and raises the version once more.
    ASSERT_TRUE(f.Seed("UPDATE TBL_DataDevice SET Name = 'outside' WHERE DeviceID = 2"));
    ASSERT_TRUE(f.store.LoadEntityList("TBL_DataDevice"));
    EXPECT_EQ(f.store.GetTableVersion("TBL_DataDevice"), 3);
    EXPECT_EQ(CachedDevices(f.store), "1:uno;2:outside;");

    // Adds and deletes follow the database; a second store has its own cache.
    auto added = MakeDevice(0, "three", 1);
    ASSERT_TRUE(f.store.AddEntity(*added));
    EXPECT_GT(added->GetKey(), 2);
    ASSERT_TRUE(f.store.DeleteEntity(*f.store.GetEntity("TBL_DataDevice", 2)));
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
    CDataStore second;
    second.SetDataService(&f.service);
    EXPECT_EQ(CachedDevices(second), CachedDevices(f.store));
    EXPECT_NE(second.GetEntity("TBL_DataDevice", 1), f.store.GetEntity("TBL_DataDevice", 1));

    // Rows of an uncached table only go to the database.
    CTBLDataRecord record;
    record.SetNote("log");
    ASSERT_TRUE(f.store.AddEntity(record));
    EXPECT_TRUE(f.store.GetEntityList("TBL_DataRecord").empty());
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataRecord"), "1");

    // Status rows live only in the store.
    CTBLDataStatus status;
    status.SetStatusID(4);
    ASSERT_TRUE(f.store.AddEntity(status));
    ASSERT_NE(f.store.GetEntity("LTBL_DataStatus", 4), nullptr);
}

// A status table's rows live in the store alone; the step of the table they follow files them (on another
// thread) while a load of the status table may have begun. Here they are filed when that load asks its
// condition, before its read: the load keeps them, it does not put the source's empty list in their place.
TEST(DataStore, StatusRowsFiledWhileTheirTableLoadsAreKept)
{
    class StatusFiledWhileLoading : public CDataStore {
    protected:
        SqlCondition LoadCondition(const std::string& table) override
        {
            if (table == "LTBL_DataStatus" && !m_filed) {
                m_filed = true;
                FileEmptyList(table);
                EditCachedRows(table, [this](EntityMap& rows) {
                    auto status = std::make_shared<CTBLDataStatus>();
                    status->SetStatusID(7);
                    status->SetOwner(this);
                    rows.emplace(7, std::move(status));
                    return true;
                });
            }
            return CDataStore::LoadCondition(table);
        }

    private:
        bool m_filed = false;
    };
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    StatusFiledWhileLoading store;
    store.SetDataService(&f.service);
    const EntityMap rows = store.GetEntityList("LTBL_DataStatus");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 7);
    EXPECT_NE(store.GetEntity("LTBL_DataStatus", 7), nullptr);
}

TEST(DataStore, UpdateWithColumnListWritesOnlyThoseColumns)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554)"));
    auto cached = std::static_pointer_cast<CTBLDataDevice>(f.store.GetEntity("TBL_DataDevice", 1));
    ASSERT_NE(cached, nullptr);
    // Another client changes the port meanwhile.
    ASSERT_TRUE(f.Seed("UPDATE TBL_DataDevice SET port = 999 WHERE DeviceID = 1"));

    const ColumnList nameOnly{"Name"};
    ASSERT_TRUE(f.store.UpdateEntity(*MakeDevice(1, "renamed", 554), &nameOnly));
    EXPECT_EQ(MariaCli(f.db, "SELECT CONCAT(Name, ',', port) FROM TBL_DataDevice"), "renamed,999");
    EXPECT_EQ(cached->GetNameColumn(), "renamed");
    EXPECT_EQ(cached->GetPort(), 554);  // the cache was not told of the other client's change

    // The same inside a transaction.
    const int32_t batch = f.store.CreateTransactionID();
    const ColumnList portOnly{"port"};
    ASSERT_TRUE(f.store.UpdateEntity(*MakeDevice(1, "ignored", 1000), &portOnly, batch));
    EXPECT_EQ(cached->GetPort(), 554);
    ASSERT_TRUE(f.store.CommitTransaction(batch));
    EXPECT_EQ(MariaCli(f.db, "SELECT CONCAT(Name, ',', port) FROM TBL_DataDevice"), "renamed,1000");
    EXPECT_EQ(cached->GetNameColumn(), "renamed");
    EXPECT_EQ(cached->GetPort(), 1000);
}

TEST(DataStore, CascadesDeleteAndSetZeroAndStopOnCycles)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    // Group 1 is its own parent, 2 is a child of 1, 3 and 4 are each other's parent.
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataGroup (GroupID, Name, ParentID) VALUES (1, 'self', 1), (2, 'child', 1), "
                       "(3, 'a', 4), (4, 'b', 3), (5, 'other', 0);"
                       "INSERT INTO TBL_DataItem (ItemID, GroupID, OtherGroupID, Name) VALUES "
                       "(10, 2, 0, 'in child'), (11, 5, 1, 'linked to self'), (12, 5, 2, 'linked to child'), "
                       "(13, 5, 3, 'linked to a'), (14, 4, 0, 'in b')"));
    auto item11 = std::static_pointer_cast<CTBLDataItem>(f.store.GetEntity("TBL_DataItem", 11));
    ASSERT_NE(item11, nullptr);

    ASSERT_TRUE(f.store.DeleteEntity(*f.store.GetEntity("TBL_DataGroup", 1)));
    EXPECT_EQ(MariaCli(f.db, "SELECT GROUP_CONCAT(GroupID ORDER BY GroupID) FROM TBL_DataGroup"), "3,4,5");
    // Items are soft-deleted (the table has IsDeleted); the links to the deleted groups are now 0.
    EXPECT_EQ(MariaCli(f.db, "SELECT GROUP_CONCAT(CONCAT(ItemID, ':', OtherGroupID, ':', IsDeleted) ORDER BY ItemID) "
                             "FROM TBL_DataItem"),
              "10:0:1,11:0:0,12:0:0,13:3:0,14:0:0");
    EXPECT_EQ(f.store.GetEntity("TBL_DataGroup", 1), nullptr);
    EXPECT_EQ(f.store.GetEntity("TBL_DataGroup", 2), nullptr);
    EXPECT_EQ(f.store.GetEntity("TBL_DataItem", 10), nullptr);
    EXPECT_EQ(item11->GetOtherGroupID(), 0);
    EXPECT_EQ(item11->GetNameColumn(), "linked to self");

    // A cycle: deleting 3 deletes 4 (its child), whose child 3 is already being deleted.
    ASSERT_TRUE(f.store.DeleteEntityEx(*f.store.GetEntity("TBL_DataGroup", 3), true));
    EXPECT_EQ(MariaCli(f.db, "SELECT GROUP_CONCAT(GroupID ORDER BY GroupID) FROM TBL_DataGroup"), "5");
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataItem WHERE ItemID = 14"), "0");  // physical
    EXPECT_EQ(f.store.GetEntityCount("TBL_DataGroup"), 1);
    EXPECT_EQ(static_cast<CTBLDataItem&>(*f.store.GetEntity("TBL_DataItem", 13)).GetOtherGroupID(), 0);
}

TEST(DataStore, FailedCascadeChangesNothing)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.db.Adapter().Execute("CREATE TRIGGER TBL_DataGroup_Locked BEFORE DELETE ON TBL_DataGroup FOR EACH ROW "
                                       "BEGIN IF OLD.Name = 'locked' THEN SIGNAL SQLSTATE '45000' "
                                       "SET MESSAGE_TEXT = 'locked'; END IF; END"))
        << f.db.Adapter().GetLastError().ErrorText;
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataGroup (GroupID, Name, ParentID) VALUES (1, 'locked', 0), (2, 'sub', 1);"
                       "INSERT INTO TBL_DataItem (ItemID, GroupID, OtherGroupID, Name) VALUES (10, 1, 0, 'x'), "
                       "(11, 2, 1, 'y')"));
    ASSERT_EQ(f.store.GetEntityCount("TBL_DataItem"), 2);
    const int32_t versionBefore = f.store.GetTableVersion("TBL_DataItem");
    EXPECT_FALSE(f.store.DeleteEntity(*f.store.GetEntity("TBL_DataGroup", 1)));
    // The children's changes went with the failed delete of their parent.
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataGroup"), "2");
    EXPECT_EQ(MariaCli(f.db, "SELECT GROUP_CONCAT(CONCAT(ItemID, ':', OtherGroupID, ':', IsDeleted) ORDER BY ItemID) "
                             "FROM TBL_DataItem"),
              "10:0:0,11:1:0");
    EXPECT_NE(f.store.GetEntity("TBL_DataGroup", 2), nullptr);
    EXPECT_NE(f.store.GetEntity("TBL_DataItem", 10), nullptr);
    EXPECT_EQ(static_cast<CTBLDataItem&>(*f.store.GetEntity("TBL_DataItem", 11)).GetOtherGroupID(), 1);
    EXPECT_EQ(f.store.GetTableVersion("TBL_DataItem"), versionBefore);
    // No transaction was left open holding the rows the cascade changed: another connection changes them
    // at once (a lock still held would make it wait out its one second and fail).
    EXPECT_EQ(MariaCli(f.db, "SET SESSION innodb_lock_wait_timeout = 1; "
                             "UPDATE TBL_DataItem SET Name = 'free' WHERE ItemID IN (10, 11); SELECT ROW_COUNT()"),
              "2");
    EXPECT_EQ(MariaCli(f.db, "SET SESSION innodb_lock_wait_timeout = 1; DELETE FROM TBL_DataGroup WHERE GroupID = 2; "
                             "SELECT ROW_COUNT()"),
              "1");
}

TEST(DataStore, RolledBackBatchChangesNeitherDatabaseNorCache)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554)"));
    auto cached = std::static_pointer_cast<CTBLDataDevice>(f.store.GetEntity("TBL_DataDevice", 1));
    ASSERT_NE(cached, nullptr);
    const int32_t version = f.store.GetTableVersion("TBL_DataDevice");

    const int32_t batch = f.store.CreateTransactionID();
    auto added = MakeDevice(0, "batch", 1);
    ASSERT_TRUE(f.store.AddEntity(*added, batch));
    cached->SetNameColumn("edited in place");  // a caller changing the cached row itself
    ASSERT_TRUE(f.store.UpdateEntity(*cached, batch));
    EXPECT_EQ(f.store.GetEntity("TBL_DataDevice", added->GetKey()), nullptr);
    EXPECT_TRUE(f.store.RollbackTransaction(batch));
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataDevice"), "1");
    EXPECT_EQ(CachedDevices(f.store), "1:one;");
    EXPECT_EQ(cached->GetNameColumn(), "one");
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
    EXPECT_GE(f.store.GetTableVersion("TBL_DataDevice"), version);

    const int32_t committed = f.store.CreateTransactionID();
    ASSERT_TRUE(f.store.AddEntity(*MakeDevice(0, "kept", 2), committed));
    ASSERT_TRUE(f.store.UpdateEntity(*MakeDevice(1, "changed", 554), committed));
    EXPECT_EQ(CachedDevices(f.store), "1:one;");
    ASSERT_TRUE(f.store.CommitTransaction(committed));
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
    EXPECT_EQ(cached->GetNameColumn(), "changed");

    // A direct update that the database refuses takes back what the caller changed in the cached row.
    cached->SetNameColumn("never stored");
    const ColumnList noColumn{"NoSuchColumn"};
    EXPECT_FALSE(f.store.UpdateEntity(*cached, &noColumn));
    EXPECT_EQ(cached->GetNameColumn(), "changed");
}

// A batch its caller neither commits nor rolls back ends with the store's Clear or the store itself: its
// database transaction is rolled back, and the rows it held are free again.
TEST(DataStore, AnAbandonedBatchIsRolledBackByClearAndByTheStoresEnd)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554)"));
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "Clear" : "the store's end");
        auto store = std::make_unique<CDataStore>();
        store->SetDataService(&f.service);
        ASSERT_NE(store->GetEntity("TBL_DataDevice", 1), nullptr);
        const int32_t batch = store->CreateTransactionID();
        ASSERT_TRUE(store->UpdateEntity(*MakeDevice(1, "abandoned", 554), batch));
        if (clear) {
            store->Clear();
        } else {
            store.reset();
        }
        // Another client takes the row at once (a lock still held would fail this after 1 s).
        EXPECT_EQ(MariaCli(f.db, "SET SESSION innodb_lock_wait_timeout = 1; "
                                 "SELECT Name FROM TBL_DataDevice WHERE DeviceID = 1 FOR UPDATE"),
                  "one");
    }
}

TEST(DataStore, FailedCommitLeavesTheCacheEqualToTheDatabase)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    datatest::TcpProxy proxy(server.address.host, server.address.port);
    ASSERT_TRUE(proxy.Start());
    ASSERT_TRUE(f.Open(proxy.Port())) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554), (2, 'two', 554)"));
    ASSERT_EQ(CachedDevices(f.store), "1:one;2:two;");

    const int32_t transaction = f.store.BeginTransaction();
    ASSERT_GT(transaction, 0);
    ASSERT_TRUE(f.store.UpdateEntity(*MakeDevice(1, "lost", 554), transaction));
    ASSERT_TRUE(f.store.AddEntity(*MakeDevice(0, "lost too", 1), transaction));
    ASSERT_TRUE(f.store.DeleteEntity(*MakeDevice(2, "two", 554), transaction));
    // The connection dies mid-transaction; the proxy comes back for the connections made afterwards.
    proxy.Stop();
    ASSERT_TRUE(proxy.Start());
    EXPECT_FALSE(f.store.CommitTransaction(transaction));
    EXPECT_EQ(StoredDevices(f.db), "1:one;2:two;");
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
    EXPECT_FALSE(f.service.IsOpen(transaction));
}

TEST(DataStore, ForwardedQueriesAreOwnedButNotCached)
{
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port, IsDeleted) VALUES (1, 'one', 1, 0), "
                       "(2, 'deleted', 1, 1)"));
    EXPECT_EQ(f.store.GetTypeName(), "DataStore");
    EXPECT_EQ(f.store.GetDisplayName(), "DataStore" + std::to_string(f.store.GetStoreID()) + " (" +
                                            f.service.GetDisplayName() + ")");
    EntityMap all;
    ASSERT_TRUE(f.store.QueryEntityList("TBL_DataDevice", std::nullopt, all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(1)->GetOwner(), &f.store);
    EXPECT_EQ(f.store.GetTableVersion("TBL_DataDevice"), 0);  // nothing was cached
    EXPECT_EQ(f.store.GetEntityCount("TBL_DataDevice", std::string()), 2);
    EXPECT_EQ(f.store.GetEntityCount("TBL_DataDevice"), 1);

    // FindEntity by key column answers from the cache, FindEntityByKey from the database.
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (3, 'late', 1)"));
    EXPECT_EQ(f.store.FindEntity("TBL_DataDevice", "DeviceID", 3), nullptr);
    EXPECT_NE(f.store.FindEntityByKey("TBL_DataDevice", "DeviceID", 3), nullptr);
    EXPECT_TRUE(f.store.DeleteEntityByKey("TBL_DataDevice", "DeviceID", 1));
    EXPECT_EQ(f.store.GetEntity("TBL_DataDevice", 1), nullptr);
    EXPECT_FALSE(f.store.DeleteEntityByKey("TBL_DataDevice", "DeviceID", 1));
    f.store.UnloadEntityList("TBL_DataDevice");
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
}

// A load that waits on the database (another client holds its table) holds up nothing else of the store: the
// cached tables are read, another table is loaded on its first use, its related rows grouped, cached rows cloned,
// a table unloaded and the store cleared, each at once. The waiting load then files the table as the database
// has it (read again after the clear it missed).
TEST(DataStore, ALoadWaitingOnTheDatabaseHoldsUpNoOtherTable)
{
    // The hold ends once the cases have run; its time is only a bound, long enough that a busy machine (the
    // ThreadSanitizer tree beside other tests) still runs every case inside it.
    constexpr auto kHold = std::chrono::milliseconds(20000);
    // What waited for the held table's load would take the rest of the hold; the store's own work, on a machine
    // busy with other tests, a few hundred milliseconds at most.
    constexpr auto kAtOnce = std::chrono::milliseconds(5000);
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554), (2, 'two', 554);"
                       "INSERT INTO TBL_DataGroup (GroupID, Name, ParentID) VALUES (1, 'g1', 0), (2, 'g2', 0);"
                       "INSERT INTO TBL_DataItem (ItemID, GroupID, OtherGroupID, Name) VALUES (1, 1, 0, 'a'), "
                       "(2, 1, 0, 'b'), (3, 2, 0, 'c')"));
    ASSERT_EQ(f.store.GetEntityCount("TBL_DataGroup"), 2);
    const std::string loadLine = "INFO - Load 'TBL_DataDevice' Entity List.";
    const size_t loadsBefore = datatest::LogLinesWith(loadLine).size();

    datatest::TableHold hold(f.db.OpenAnother(), {"TBL_DataDevice"}, kHold);
    ASSERT_TRUE(hold.Held());
    size_t devices = 0;
    std::thread loader([&] {
        f.service.GetConnectionID();  // a worker's connection of its own, as the database checker's
        devices = f.store.GetEntityList("TBL_DataDevice").size();
    });
    for (int i = 0; i < 1000 && datatest::LogLinesWith(loadLine).size() == loadsBefore; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const struct {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"a cached table", [&] { return f.store.GetEntityCount("TBL_DataGroup") == 2; }},
        {"another table's first use", [&] { return f.store.GetEntityList("TBL_DataItem").size() == 3; }},
        {"related rows",
         [&] { return f.store.GetRelatedEntities("TBL_DataGroup", 1, "TBL_DataItem", "GroupID").size() == 2; }},
        {"clones of cached rows",
         [&] {
             EntityMap clones;
             return f.store.GetEntityList("TBL_DataGroup", std::nullopt, clones) && clones.size() == 2;
         }},
        {"an unload",
         [&] {
             f.store.UnloadEntityList("TBL_DataItem");
             return f.store.GetTableVersion("TBL_DataItem") > 0;
         }},
        {"a clear",
         [&] {
             f.store.Clear();
             return f.store.GetEntityCount("TBL_DataGroup") == 2;
         }},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.run()) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << c.what;
    }
    EXPECT_FALSE(hold.Released()) << "the cases ran after the hold: a busy machine, or they waited for it";
    hold.ReleaseNow();
    loader.join();
    EXPECT_EQ(devices, 2u);
    EXPECT_EQ(CachedDevices(f.store), StoredDevices(f.db));
}

namespace {

// A source whose first list of a table is slow: it reads the rows at once (as a database read beginning then) and
// hands them over only when released, so that writes made meanwhile are missing from them.
class SlowListSource : public CDataStore {
public:
    bool GetEntityList(const std::string& table, const SqlCondition& condition, EntityMap& entities) override
    {
        const bool listed = CDataStore::GetEntityList(table, condition, entities);
        std::unique_lock hold(m_lock);
        if (table == m_slowTable && !m_released) {
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait_for(hold, std::chrono::seconds(20), [this] { return m_released; });
        }
        return listed;
    }
    void Slow(const std::string& table)
    {
        std::lock_guard hold(m_lock);
        m_slowTable = table;
        m_entered = false;
        m_released = false;
    }
    bool WaitEntered()
    {
        std::unique_lock hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [this] { return m_entered; });
    }
    void Release()
    {
        std::lock_guard hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_slowTable;
    bool m_entered = false;
    bool m_released = true;
};

}  // namespace

// A load of a table whose list is slow holds up no write of that table (an add, an update, a delete made meanwhile
// return at once, as on the user-interface thread they must), and the rows the load files have each write: the read
// began before them.
TEST(DataStore, AWriteDoesNotWaitForASlowLoadOfItsTableAndTheLoadFilesIt)
{
    constexpr auto kAtOnce = std::chrono::milliseconds(5000);
    ZEM_REQUIRE_MARIADB(server);
    StoreFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    ASSERT_TRUE(f.Seed("INSERT INTO TBL_DataDevice (DeviceID, Name, port) VALUES (1, 'one', 554), (2, 'two', 554)"));
    SlowListSource slow;
    slow.SetDataService(&f.service);
    CDataStore store;
    store.SetDataService(&slow);
    const struct {
        const char* what;
        std::function<bool()> write;
        std::string cached;  // afterwards, as the database has it
    } cases[] = {
        {"an update", [&] { return store.UpdateEntity(*MakeDevice(1, "renamed", 554)); }, "1:renamed;2:two;"},
        {"an add", [&] { return store.AddEntity(*MakeDevice(0, "three", 1)); }, "1:renamed;2:two;3:three;"},
        {"a delete", [&] { return store.DeleteEntity(*MakeDevice(2, "two", 554)); }, "1:renamed;3:three;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.UnloadEntityList("TBL_DataDevice");
        slow.UnloadEntityList("TBL_DataDevice");
        slow.Slow("TBL_DataDevice");
        std::string loaded;
        std::thread loader([&] {
            f.service.GetConnectionID();  // a worker's connection of its own
            store.GetEntityList("TBL_DataDevice");
            loaded = CachedDevices(store);
        });
        ASSERT_TRUE(slow.WaitEntered());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.write());
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << "the write waited for the load";
        slow.Release();
        loader.join();
        EXPECT_EQ(loaded, c.cached);
        EXPECT_EQ(CachedDevices(store), StoredDevices(f.db));
    }
}
