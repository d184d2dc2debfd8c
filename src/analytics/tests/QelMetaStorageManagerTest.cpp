// The analytics databases' day index against real MariaDB databases: table layouts per day, the action
// tables' IsProcessed column, the stored-function check, unreachable databases, the loopback address rule,
// the latest database and the once-a-day refresh.
#include "analytics/search/QelMetaStorageManager.h"
#include "core/StringCipher.h"

#include "../../data/tests/DataTestSupport.h"
#include "../../tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

namespace {

SystemTime Day(int year, int month, int day)
{
    SystemTime t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = 12;
    return t;
}

// An analytics database of the test's own holding the named tables (with a column or two each).
struct AnalyticsDb {
    explicit AnalyticsDb(const zemtest::MariaDbService& server) : db(datatest::Backend::MariaDB, server) {}
    bool Open(const std::vector<std::string>& tables, bool withFunction)
    {
        if (!db.Open()) {
            return false;
        }
        for (const auto& table : tables) {
            const bool action = table.rfind("TBL_QelEventActionHistory", 0) == 0;
            const std::string columns = action && table.find("_P") != std::string::npos ? "(IsProcessed INT)"
                                                                                          : "(QelMetaID BIGINT)";
            std::string name = table;
            if (const size_t p = name.find("_P"); p != std::string::npos) {
                name.erase(p);
            }
            if (!db.Adapter().Execute("CREATE TABLE `" + name + "` " + columns)) {
                return false;
            }
        }
        return !withFunction ||
               db.Adapter().Execute("CREATE FUNCTION sum_of_matched_letters(a VARCHAR(64), b VARCHAR(64)) "
                                    "RETURNS INT DETERMINISTIC RETURN 0");
    }
    datatest::TestDatabase db;
};

bool InsertDatabaseRow(tablestest::TablesDatabase& config, int id, const std::string& name,
                       const std::string& address, int port, const zemtest::MariaDbService& server)
{
    return config.Insert("TBL_QelDatabase", {{"QelDatabaseID", std::to_string(id)}, {"DBName", name},
                                             {"Address", address}, {"Port", std::to_string(port)},
                                             {"LoginID", server.user},
                                             {"Password", AriaEncryptString(server.password)}});
}

}  // namespace

TEST(QelMetaStorageManager, TableNamesGiveDayKeys)
{
    struct Case {
        const char* name;
        const char* base;
        int32_t day;
    } cases[] = {
        {"TBL_QelMeta_20201008", "TBL_QelMeta", 20201008},
        {"TBL_QelMeta_20201008_13", "TBL_QelMeta", 20201008},
        {"TBL_QelEventActionHistory_20201231", "TBL_QelEventActionHistory", 20201231},
        {"TBL_QelMeta", "TBL_QelMeta", 0},
        {"TBLQelMeta20201008", "TBL_QelMeta", 0},
        // Read the one way the day tables are read everywhere: eight digits of a calendar date.
        {"TBL_QelMeta_2020abcd", "TBL_QelMeta", 0},
        {"TBL_QelMeta_20201332", "TBL_QelMeta", 0},
        {"TBL_QelMeta_20201008_24", "TBL_QelMeta", 0},
        {"TBL_QelMetaObject_20201008", "TBL_QelMeta", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CQelMetaStorageManager::DateKeyOfTableName(c.name, c.base), c.day) << c.name;
    }
    EXPECT_EQ(CQelMetaStorageManager::MakeDateKey(Day(2020, 10, 8)), 20201008);
}

TEST(QelMetaStorageManager, LoadsDayIndexOfEveryReachableDatabase)
{
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    AnalyticsDb first(server);
    ASSERT_TRUE(first.Open({"TBL_QelMeta_20201008", "TBL_QelMeta_20201008_00", "TBL_QelMeta_20201009_00",
                            "TBL_QelMeta_20201009_01", "TBL_QelMetaObject_20201010", "TBL_QelMeta_2020100",
                            "TBL_QelMeta_202010080", "TBL_QelMeta_2020abcd", "TBL_QelEventActionHistory_20201008_P",
                            "TBL_QelEventActionHistory_20201009"},
                           true))
        << first.db.Error();
    AnalyticsDb second(server);
    ASSERT_TRUE(second.Open({"TBL_QelMeta_20201009", "TBL_QelMeta_20201011_00"}, false)) << second.db.Error();

    // The first row names the configuration database's machine by a loopback name in capitals.
    ASSERT_TRUE(InsertDatabaseRow(config, 1, first.db.Name(), "LOCALHOST", server.address.port, server));
    ASSERT_TRUE(InsertDatabaseRow(config, 2, second.db.Name(), server.address.host, server.address.port, server));
    // Nothing listens on port 1.
    ASSERT_TRUE(InsertDatabaseRow(config, 3, "nothing", "127.0.0.1", 1, server));

    SystemTime now = Day(2020, 10, 12);
    CQelMetaStorageManager manager;
    manager.SetClock([&now] { return now; });
    // Before the load the first row of the store, resolved, is the latest database.
    ASSERT_TRUE(manager.Open({{0, &config.Store()}}, false));
    EXPECT_TRUE(manager.Open({{0, &config.Store()}}, false));  // a second call does nothing
    ASSERT_TRUE(manager.IsDateInfoLoaded());

    const std::map<int32_t, int32_t> metaDays{{20201008, 0}, {20201009, 1}, {20201011, 1}};
    EXPECT_EQ(manager.GetDateInfo(0), metaDays);
    EXPECT_EQ(manager.GetCurrentDate(), 20201008);  // the first recorded day
    const std::map<int32_t, int32_t> actionDays{{20201008, 1}, {20201009, 0}};
    EXPECT_EQ(manager.GetDateInfo(1), actionDays);

    const auto storages = manager.GetStorages();
    ASSERT_EQ(storages.size(), 2u);
    EXPECT_EQ(storages.at({0, 1})->m_pDatabase->GetAddress(), config.Service().GetAddress());
    EXPECT_EQ(storages.at({0, 2})->m_mapMetaDays, (std::map<int32_t, int32_t>{{20201009, 0}, {20201011, 1}}));
    const auto unreachable = manager.GetUnreachableDatabases();
    ASSERT_EQ(unreachable.size(), 1u);
    EXPECT_EQ(unreachable[0]->GetQelDatabaseID(), 3);

    // The second database lacks the stored function.
    EXPECT_FALSE(manager.HasStoredFunction());
    auto latest = manager.GetLatestDatabase();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->GetDBName(), second.db.Name());

    auto adapters = manager.CreateSearchAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_TRUE(adapters.count(MakeQelStorageKey(0, 1)) && adapters.count(MakeQelStorageKey(0, 2)));
    CQelMetaStorageManager::ReleaseSearchAdapters(adapters);
    EXPECT_TRUE(adapters.empty());
    EXPECT_EQ(manager.GetStore(0), &config.Store());
    EXPECT_EQ(manager.GetStore(1), nullptr);

    // A day created later shows after the date changes, not the same day.
    ASSERT_TRUE(first.db.Adapter().Execute("CREATE TABLE TBL_QelMeta_20201012 (QelMetaID BIGINT)"));
    EXPECT_EQ(manager.GetDateInfo(0).count(20201012), 0u);
    now = Day(2020, 10, 13);
    EXPECT_EQ(manager.GetDateInfo(0).count(20201012), 1u);
}

TEST(QelMetaStorageManager, BackgroundLoadChecksFunctionOnceLoaded)
{
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    AnalyticsDb only(server);
    ASSERT_TRUE(only.Open({"TBL_QelMeta_20201008_00"}, true)) << only.db.Error();
    ASSERT_TRUE(InsertDatabaseRow(config, 5, only.db.Name(), server.address.host, server.address.port, server));

    CQelMetaStorageManager manager;
    auto early = manager.GetLatestDatabase();  // no store yet
    EXPECT_FALSE(early);
    ASSERT_TRUE(manager.Open({{0, &config.Store()}}, true));
    ASSERT_TRUE(zemtest::WaitUntil([&] { return manager.IsDateInfoLoaded() && manager.HasStoredFunction(); }, 20000));
    EXPECT_EQ(manager.GetDateInfo(0), (std::map<int32_t, int32_t>{{20201008, 1}}));
    EXPECT_EQ(manager.GetCurrentDate(), 20201008);  // selected on the loader thread before the check
}

// The rows changed after the load (one moved to another database, one gone; one that did not open at the load
// still does not): a reload makes the storages those of the rows as they are now, and tells searchers to make
// their adapters again. A new row whose database does not open changes nothing.
TEST(QelMetaStorageManager, AReloadFollowsTheRowsAsTheyAreNow)
{
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    AnalyticsDb first(server);
    ASSERT_TRUE(first.Open({"TBL_QelMeta_20201008"}, true)) << first.db.Error();
    AnalyticsDb second(server);
    ASSERT_TRUE(second.Open({"TBL_QelMeta_20201009"}, true)) << second.db.Error();
    AnalyticsDb moved(server);
    ASSERT_TRUE(moved.Open({"TBL_QelMeta_20201010_00"}, false)) << moved.db.Error();
    ASSERT_TRUE(InsertDatabaseRow(config, 1, first.db.Name(), server.address.host, server.address.port, server));
    ASSERT_TRUE(InsertDatabaseRow(config, 2, second.db.Name(), server.address.host, server.address.port, server));
    ASSERT_TRUE(InsertDatabaseRow(config, 3, "nothing", "127.0.0.1", 1, server));

    CQelMetaStorageManager manager;
    EXPECT_FALSE(manager.Reload()) << "nothing to read again before it was opened";
    ASSERT_TRUE(manager.Open({{0, &config.Store()}}, false));
    EXPECT_EQ(manager.GetDateInfo(0), (std::map<int32_t, int32_t>{{20201008, 0}, {20201009, 0}}));
    EXPECT_TRUE(manager.HasStoredFunction());
    const uint64_t generation = manager.GetGeneration();

    ASSERT_TRUE(config.Adapter().Execute("UPDATE TBL_QelDatabase SET DBName = '" + moved.db.Name() +
                                         "' WHERE QelDatabaseID = 1"));
    ASSERT_TRUE(config.Adapter().Execute("DELETE FROM TBL_QelDatabase WHERE QelDatabaseID = 2"));
    config.Store().UnloadEntityList("TBL_QelDatabase");  // as a reconnect empties the cache
    ASSERT_TRUE(manager.Reload());

    const auto storages = manager.GetStorages();
    ASSERT_EQ(storages.size(), 1u);
    EXPECT_EQ(storages.at({0, 1})->m_pDatabase->GetDBName(), moved.db.Name());
    EXPECT_EQ(manager.GetDateInfo(0), (std::map<int32_t, int32_t>{{20201010, 1}}));
    const auto unreachable = manager.GetUnreachableDatabases();
    ASSERT_EQ(unreachable.size(), 1u);
    EXPECT_EQ(unreachable[0]->GetQelDatabaseID(), 3);
    EXPECT_FALSE(manager.HasStoredFunction()) << "checked again: the moved database lacks the function";
    auto latest = manager.GetLatestDatabase();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->GetDBName(), moved.db.Name());
    EXPECT_GT(manager.GetGeneration(), generation);
    auto adapters = manager.CreateSearchAdapters();
    EXPECT_EQ(adapters.size(), 1u);
    CQelMetaStorageManager::ReleaseSearchAdapters(adapters);

    // A new row whose database does not open: nothing is read again.
    ASSERT_TRUE(InsertDatabaseRow(config, 4, "nothing either", "127.0.0.1", 1, server));
    config.Store().UnloadEntityList("TBL_QelDatabase");
    const uint64_t reloaded = manager.GetGeneration();
    EXPECT_FALSE(manager.Reload());
    EXPECT_EQ(manager.GetStorages(), storages);
    EXPECT_EQ(manager.GetGeneration(), reloaded);
}

// While a database of a changed row does not open, a reload changes nothing and says so: the searches keep
// their databases, and the row stays changed for the next reload, which goes through once it opens. A database
// whose row did not change keeps its storage and days when it does not answer at a reload.
TEST(QelMetaStorageManager, AReloadGoesThroughOnlyOnceTheChangedDatabasesOpen)
{
    ZEM_REQUIRE_MARIADB(server);
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    AnalyticsDb first(server);
    ASSERT_TRUE(first.Open({"TBL_QelMeta_20201008"}, true)) << first.db.Error();
    AnalyticsDb second(server);
    ASSERT_TRUE(second.Open({"TBL_QelMeta_20201009"}, true)) << second.db.Error();
    // The first is reached through a relay, the second at first directly.
    datatest::TcpProxy firstRelay(server.address.host, server.address.port);
    ASSERT_TRUE(firstRelay.Start());
    datatest::TcpProxy secondRelay(server.address.host, server.address.port);
    ASSERT_TRUE(secondRelay.Start());
    secondRelay.Stop();
    ASSERT_TRUE(InsertDatabaseRow(config, 1, first.db.Name(), server.address.host, firstRelay.Port(), server));
    ASSERT_TRUE(InsertDatabaseRow(config, 2, second.db.Name(), server.address.host, server.address.port, server));
    CQelMetaStorageManager manager;
    ASSERT_TRUE(manager.Open({{0, &config.Store()}}, false));
    const auto loaded = manager.GetStorages();
    ASSERT_EQ(loaded.size(), 2u);
    const uint64_t generation = manager.GetGeneration();
    const std::map<int32_t, int32_t> bothDays{{20201008, 0}, {20201009, 0}};
    ASSERT_EQ(manager.GetDateInfo(0), bothDays);

    // The second moves behind a relay that is down.
    const auto moveSecond = [&config](int port) {
        config.Store().UnloadEntityList("TBL_QelDatabase");
        return config.Adapter().Execute("UPDATE TBL_QelDatabase SET Port = " + std::to_string(port) +
                                        " WHERE QelDatabaseID = 2");
    };
    ASSERT_TRUE(moveSecond(secondRelay.Port()));
    EXPECT_FALSE(manager.Reload());
    EXPECT_EQ(manager.GetStorages(), loaded);
    EXPECT_EQ(manager.GetGeneration(), generation);
    auto latest = manager.GetLatestDatabase();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->GetPort(), server.address.port);
    auto adapters = manager.CreateSearchAdapters();
    EXPECT_EQ(adapters.size(), 2u);
    CQelMetaStorageManager::ReleaseSearchAdapters(adapters);

    // The relay comes up: the same rows go through.
    ASSERT_TRUE(secondRelay.Start());
    ASSERT_TRUE(manager.Reload());
    EXPECT_EQ(manager.GetStorages().at({0, 2})->m_pDatabase->GetPort(), secondRelay.Port());
    EXPECT_GT(manager.GetGeneration(), generation);
    EXPECT_EQ(manager.GetDateInfo(0), bothDays);

    // The first, unchanged, does not answer while the second moves back: it keeps its storage and days.
    const auto firstStorage = manager.GetStorages().at({0, 1});
    firstRelay.Stop();
    ASSERT_TRUE(moveSecond(server.address.port));
    ASSERT_TRUE(manager.Reload());
    const auto storages = manager.GetStorages();
    ASSERT_EQ(storages.size(), 2u);
    EXPECT_EQ(storages.at({0, 1}), firstStorage);
    EXPECT_EQ(storages.at({0, 2})->m_pDatabase->GetPort(), server.address.port);
    EXPECT_EQ(manager.GetDateInfo(0), bothDays);
    ASSERT_EQ(manager.GetUnreachableDatabases().size(), 1u);
    EXPECT_EQ(manager.GetUnreachableDatabases()[0]->GetQelDatabaseID(), 1);
    // Back up, it is searched again.
    ASSERT_TRUE(firstRelay.Start());
    adapters = manager.CreateSearchAdapters();
    EXPECT_EQ(adapters.size(), 2u);
    CQelMetaStorageManager::ReleaseSearchAdapters(adapters);
}

TEST(QelMetaStorageManager, NoDatabaseGivesEmptyIndex)
{
    TABLES_OPEN_DATABASE(config, tablestest::Backend::MariaDB);
    CQelMetaStorageManager manager;
    ASSERT_TRUE(manager.Open({{0, &config.Store()}}, false));
    EXPECT_TRUE(manager.IsDateInfoLoaded());
    EXPECT_TRUE(manager.GetDateInfo(0).empty());
    EXPECT_TRUE(manager.CreateSearchAdapters().empty());
    EXPECT_FALSE(manager.HasStoredFunction());
    EXPECT_FALSE(manager.GetLatestDatabase());
}
