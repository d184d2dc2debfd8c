// The failover history check against the test MariaDB server, with the clock fixed: the histories of the case
// table deleted or left by age and failover, their connection rows going along, the recording servers reported
// once each and only for rows the database really deleted, the hold counter, an unreachable database, and the
// check run by the manager's own worker.

#include "tables/tests/TablesTestSupport.h"

#include "core/DateTime.h"
#include "core/SystemTime.h"
#include "local/FailoverManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

constexpr int64_t kFailoverNow = 1700000000;

// One history of the case table: its key, the standing-in server, its age at the check (none: no added time),
// whether a failover row names it, and whether the check deletes it.
struct HistoryCase {
    int32_t key;
    int32_t targetXun;
    std::optional<int64_t> age;
    bool named;
    bool deleted;
};
const HistoryCase kHistoryCases[] = {
    {1, 4, 299, false, false},     // inside the grace time
    {2, 5, 300, false, true},      // just old enough
    {3, 4, -60, false, false},     // added after now
    {4, 6, std::nullopt, false, true},  // no time: counts as added at 0
    {5, 4, 100000, true, false},   // a failover names it
    {6, 5, 400, false, true},      // the same server again: reported once
    {7, 7, 10000, false, true},
};

std::string FailoverUtcText(int64_t seconds)
{
    return FormatSystemTimeText(ToUtcSystemTime(std::chrono::system_clock::from_time_t(seconds)), false);
}

bool SeedHistories(TablesDatabase& db)
{
    bool ok = true;
    for (const HistoryCase& c : kHistoryCases) {
        const std::string key = std::to_string(c.key);
        if (c.age) {
            ok = ok && db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", key}, {"XunID", "1"},
                                                           {"TargetXunID", std::to_string(c.targetXun)},
                                                           {"DateTimeAdded", FailoverUtcText(kFailoverNow - *c.age)},
                                                           {"IsDeleted", "0"}});
        } else {
            ok = ok && db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", key}, {"XunID", "1"},
                                                           {"TargetXunID", std::to_string(c.targetXun)},
                                                           {"IsDeleted", "0"}});
        }
        if (c.named) {
            ok = ok && db.Insert("TBL_Failovers", {{"XunID", "1"}, {"TargetXunID", std::to_string(c.targetXun)},
                                                   {"FailoverHistoryID", key}});
        }
        ok = ok && db.Insert("TBL_FailoverConnections", {{"FailoverConnectionID", std::to_string(100 + c.key)},
                                                         {"FailoverHistoryID", key}, {"DeviceID", "9"},
                                                         {"XunID", std::to_string(c.targetXun)},
                                                         {"XunChannel", "1"}, {"IsDeleted", "0"}});
    }
    return ok;
}

CLocalDatabase FailoverEntry(TablesDatabase& db, int port = 0)
{
    CDBConnectionManager& manager = db.Service().GetConnectionManager();
    CLocalDatabase entry;
    entry.SetDBKind("MARIADB");
    entry.SetAddress(manager.GetAddress());
    entry.SetPort(port != 0 ? port : manager.GetPort());
    entry.SetDatabaseName(manager.GetDatabaseName());
    entry.SetLoginID(manager.GetLoginID());
    entry.SetPassword(manager.GetPassword());
    return entry;
}

// What the owner was told.
struct FailoverHeard {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    int32_t code = -1;
    std::vector<int32_t> keys;
    intptr_t argument = -1;
    std::thread::id thread;

    static void Callback(int32_t code, const std::vector<int32_t>& keys, intptr_t argument, void* user)
    {
        auto* heard = static_cast<FailoverHeard*>(user);
        std::lock_guard<std::mutex> hold(heard->lock);
        ++heard->calls;
        heard->code = code;
        heard->keys = keys;
        heard->argument = argument;
        heard->thread = std::this_thread::get_id();
        heard->changed.notify_all();
    }
};

// A manager on the test database (or on another port of its server) with the clock at kFailoverNow and the owner's
// callback registered.
struct FailoverRun {
    CFailoverManager manager;
    FailoverHeard heard;

    explicit FailoverRun(TablesDatabase& db, int port = 0)
    {
        manager.SetDatabase(FailoverEntry(db, port));
        manager.SetClock([] { return kFailoverNow; });
        manager.SetCallback(&FailoverHeard::Callback, &heard);
    }
};

}  // namespace

TEST(FailoverManagerTest, StaleHistoriesGoWithTheirConnectionsAndTheirServersAreReportedOnce)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedHistories(db));
    FailoverRun run(db);
    CFailoverManager& manager = run.manager;
    FailoverHeard& heard = run.heard;
    manager.OnCheckDataValidation();

    for (const HistoryCase& c : kHistoryCases) {
        const std::string key = std::to_string(c.key);
        EXPECT_EQ(db.QueryText("SELECT IsDeleted FROM TBL_FailoverHistories WHERE FailoverHistoryID = " + key),
                  c.deleted ? "1" : "0")
            << "history " << key;
        EXPECT_EQ(db.QueryText("SELECT IsDeleted FROM TBL_FailoverConnections WHERE FailoverHistoryID = " + key),
                  c.deleted ? "1" : "0")
            << "connection of history " << key;
    }
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.code, CFailoverManager::kCodeHistoriesRemoved);
    EXPECT_EQ(heard.keys, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(heard.argument, 0);

    // Nothing stale is left: the next check tells nobody.
    manager.OnCheckDataValidation();
    EXPECT_EQ(heard.calls, 1);
}

TEST(FailoverManagerTest, AHistoryTheDatabaseKeptIsNotReported)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", "8"}, {"XunID", "1"}, {"TargetXunID", "9"},
                                                    {"DateTimeAdded", FailoverUtcText(kFailoverNow - 1000)},
                                                    {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_FailoverHistories", {{"FailoverHistoryID", "10"}, {"XunID", "1"}, {"TargetXunID", "11"},
                                                    {"DateTimeAdded", FailoverUtcText(kFailoverNow - 1000)},
                                                    {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_FailoverConnections", {{"FailoverConnectionID", "108"}, {"FailoverHistoryID", "8"},
                                                      {"DeviceID", "9"}, {"IsDeleted", "0"}}));
    // The database refuses to change history 8.
    ASSERT_TRUE(db.Adapter().Execute(
        "CREATE TRIGGER keep_history BEFORE UPDATE ON TBL_FailoverHistories FOR EACH ROW "
        "IF OLD.FailoverHistoryID = 8 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'; END IF"));
    FailoverRun run(db);
    CFailoverManager& manager = run.manager;
    FailoverHeard& heard = run.heard;
    manager.OnCheckDataValidation();
    EXPECT_EQ(db.QueryText("SELECT IsDeleted FROM TBL_FailoverHistories WHERE FailoverHistoryID = 8"), "0");
    EXPECT_EQ(db.QueryText("SELECT IsDeleted FROM TBL_FailoverConnections WHERE FailoverHistoryID = 8"), "0")
        << "the connection rows stay with their history";
    EXPECT_EQ(db.QueryText("SELECT IsDeleted FROM TBL_FailoverHistories WHERE FailoverHistoryID = 10"), "1");
    EXPECT_EQ(heard.keys, (std::vector<int32_t>{11}));
}

TEST(FailoverManagerTest, WhileHeldTheCheckDeletesButTellsNobody)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedHistories(db));
    FailoverRun run(db);
    CFailoverManager& manager = run.manager;
    FailoverHeard& heard = run.heard;
    manager.SetHoldCounter(1);
    manager.OnCheckDataValidation();
    EXPECT_EQ(db.Count("TBL_FailoverHistories", "IsDeleted = 1"), 4);
    EXPECT_EQ(heard.calls, 0);
}

TEST(FailoverManagerTest, AnUnreachableDatabaseIsLoggedAndNothingHappens)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedHistories(db));
    FailoverRun run(db, zemtest::FreeTcpPort());
    CFailoverManager& manager = run.manager;
    FailoverHeard& heard = run.heard;
    const std::string failure = "ERROR - Error raised when connect to database.";
    const size_t failures = datatest::LogLinesWith(failure).size();
    manager.OnCheckDataValidation();
    EXPECT_EQ(datatest::LogLinesWith(failure).size(), failures + 1);
    EXPECT_EQ(db.Count("TBL_FailoverHistories", "IsDeleted = 1"), 0);
    EXPECT_EQ(heard.calls, 0);
}

TEST(FailoverManagerTest, TheWorkerChecksAtOnceWhenStarted)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedHistories(db));
    FailoverRun run(db);
    CFailoverManager& manager = run.manager;
    FailoverHeard& heard = run.heard;
    ASSERT_TRUE(manager.Start());
    {
        std::unique_lock<std::mutex> hold(heard.lock);
        ASSERT_TRUE(heard.changed.wait_for(hold, std::chrono::seconds(30), [&] { return heard.calls > 0; }));
        EXPECT_NE(heard.thread, std::this_thread::get_id());
    }
    manager.Stop();  // the next check, ten minutes away, is not waited for
    EXPECT_EQ(heard.keys, (std::vector<int32_t>{5, 6, 7}));
}
