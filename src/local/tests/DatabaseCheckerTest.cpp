// The database checker: the table of queue items (what each one drops or calls back), the order of a burst, the
// refresh of the client row by the clock, and, against a MariaDB server of the test's own that is killed and
// started again, the loss and the return of the database published to subscribers, the next store operation
// succeeding, and every statement reported as committed still there.

#include "tables/tests/TablesTestSupport.h"

#include "PrivateMariaDb.h"
#include "core/StringCipher.h"
#include "local/DatabaseChecker.h"
#include "local/GlobalLocalInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/client/ClientDataStore.h"
#include "tables/events/TBLUserLog.h"
#include "tables/servers/TBLClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

constexpr int32_t kCheckerAlice = 2;

bool SeedCheckerUsers(TablesDatabase& db)
{
    return db.Insert("TBL_User", {{"no", "2"}, {"id", "alice"}, {"password", "alice-pw"}, {"camera_list", "1"},
                                  {"IsDeleted", "0"}}) &&
           db.Insert("TBL_User", {{"no", "3"}, {"id", "bob"}, {"password", "bob-pw"}, {"IsDeleted", "0"}}) &&
           db.Insert("TBL_Camera", {{"no", "1"}, {"name", "cam"}, {"device_type", "NVR"}, {"IsDeleted", "0"}}) &&
           db.Insert("TBL_QelDatabase", {{"QelDatabaseID", "1"}, {"DBName", "qel"}, {"Address", "10.0.0.1"},
                                         {"Port", "4406"}, {"LoginID", "qel"}, {"Size", "10"}});
}

// The analytics database row as it was seeded.
const char* const kCheckerQelReset = "UPDATE TBL_QelDatabase SET Address = '10.0.0.1', Size = 10";
const char* const kCheckerQelMoved = "UPDATE TBL_QelDatabase SET Address = '10.0.0.9'";

// The local settings of alice's login.
void SetCheckerLogin(CGlobalLocalInfo& info)
{
    info.Update([](LocalInfoValues& values) {
        values.LoginUserNo = kCheckerAlice;
        values.ConnectionInfo.UserLoginID = "alice";
        values.ConnectionInfo.UserPW = AriaEncryptString("alice-pw");
    });
}

// The callback codes received, and the topics published, in order.
struct CheckerHeard {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> codes;
    std::vector<std::string> topics;

    static void Callback(void* user, int32_t code)
    {
        auto* heard = static_cast<CheckerHeard*>(user);
        std::lock_guard<std::mutex> hold(heard->lock);
        heard->codes.push_back(code);
    }
    static void Published(const PublishedMessage& message)
    {
        auto* heard = static_cast<CheckerHeard*>(message.context);
        std::lock_guard<std::mutex> hold(heard->lock);
        heard->topics.push_back(message.topic);
        heard->changed.notify_all();
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
    bool WaitForTopic(const std::string& topic, size_t count, std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, timeout, [&] {
            return static_cast<size_t>(std::count(topics.begin(), topics.end(), topic)) >= count;
        });
    }
};

// A checker on alice's store with the callback registered, driven pass by pass.
struct CheckerFixture {
    CClientDataStore store;
    CGlobalLocalInfo info;
    CheckerHeard heard;
    CDatabaseChecker checker;

    explicit CheckerFixture(TablesDatabase& db, bool withCallback = true)
    {
        store.SetDataService(&db.Service());
        store.SetCurrentUserID(kCheckerAlice);
        SetCheckerLogin(info);
        checker.SetDataStore(&store);
        checker.SetLocalInfo(&info);
        if (withCallback) {
            checker.SetCallback(&CheckerHeard::Callback, &heard);
        }
    }
    // Queues the item and handles it.
    void Handle(const std::optional<std::string>& item)
    {
        checker.Check(item);
        checker.DoJob();
    }
    // Runs `passes` passes; those that find nothing queued neither wait nor ask the database.
    void RunPasses(int passes)
    {
        checker.SetProbe([] { return true; });
        checker.SetTickSource([] { return std::chrono::steady_clock::time_point(); });
        for (int i = 0; i < passes; ++i) {
            checker.DoJob();
        }
    }
};

}  // namespace

TEST(DatabaseCheckerTest, EachQueueItemDropsItsTableOrCallsBack)
{
    // item, a change another client made first, the callback codes, whether the cached camera table and user
    // table are read again afterwards.
    struct ItemCase {
        std::optional<std::string> item;
        const char* change;
        std::vector<int32_t> codes;
        bool camerasReloaded;
        bool usersReloaded;
    };
    const ItemCase cases[] = {
        {"All", "", {0}, false, false},
        {"aLL", "", {0}, false, false},
        {std::nullopt, "", {0}, false, false},
        {"TBL_User", "UPDATE TBL_User SET password = 'changed' WHERE no = 2", {0}, false, false},
        {"TBL_User", "UPDATE TBL_User SET id = 'alicia' WHERE no = 2", {0}, false, false},
        {"TBL_User", "UPDATE TBL_User SET password = 'changed' WHERE no = 3", {}, false, true},
        {"TBL_User", "", {}, false, true},
        {"tbl_user", "UPDATE TBL_User SET password = 'changed' WHERE no = 2", {}, false, false},
        // The analytics database settings: a reconnect only when they changed; its size is no setting.
        {"TBL_QelDatabase", "", {}, false, false},
        {"TBL_QelDatabase", "UPDATE TBL_QelDatabase SET Size = 99", {}, false, false},
        {"TBL_QelDatabase", kCheckerQelMoved, {1}, false, false},
        {"tbl_qeldatabase", "UPDATE TBL_QelDatabase SET Port = 4407", {1}, false, false},
        {"TBL_Camera", "", {}, true, false},
        {"Exit", "", {}, false, false},
    };
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedCheckerUsers(db));
    for (const ItemCase& c : cases) {
        const std::string label = c.item.value_or("(none)") + " after '" + c.change + "'";
        ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET id = 'alice', password = 'alice-pw' WHERE no = 2"));
        ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET password = 'bob-pw' WHERE no = 3"));
        ASSERT_TRUE(db.Adapter().Execute(kCheckerQelReset));
        CheckerFixture fixture(db);
        // The settings the client connected with.
        ASSERT_EQ(fixture.store.GetEntityCount("TBL_QelDatabase"), 1);
        EntityPtr camera = fixture.store.GetEntity("TBL_Camera", 1);
        EntityPtr user = fixture.store.GetEntity("TBL_User", kCheckerAlice);
        ASSERT_TRUE(camera && user);
        if (*c.change != '\0') {
            ASSERT_TRUE(db.Adapter().Execute(c.change)) << label;
        }
        fixture.Handle(c.item);
        EXPECT_EQ(fixture.heard.Codes(), c.codes) << label;
        EXPECT_EQ(fixture.store.GetEntity("TBL_Camera", 1) != camera, c.camerasReloaded) << label;
        EXPECT_EQ(fixture.store.GetEntity("TBL_User", kCheckerAlice) != user, c.usersReloaded) << label;
    }
}

TEST(DatabaseCheckerTest, PasswordsStoredEncryptedAreComparedInPlainText)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(db.Insert("TBL_SystemSettings", {{"Category", "1"}, {"Key", "PasswordEncrypted"}, {"Setting", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_User", {{"no", "2"}, {"id", "alice"}, {"password", AriaEncryptString("alice-pw")},
                                       {"IsDeleted", "0"}}));
    CheckerFixture fixture(db);
    ASSERT_TRUE(fixture.store.GetPasswordEncrypted());
    fixture.Handle("TBL_User");
    EXPECT_TRUE(fixture.heard.Codes().empty()) << "the same password";
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_User SET password = '" + AriaEncryptString("new-pw") + "'"));
    fixture.Handle("TBL_User");
    EXPECT_EQ(fixture.heard.Codes(), (std::vector<int32_t>{0}));
}

TEST(DatabaseCheckerTest, ABurstIsHandledInOrderAndAMissingCallbackIsLogged)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedCheckerUsers(db));
    CheckerFixture fixture(db);
    CheckerFixture silent(db, false);
    ASSERT_EQ(fixture.store.GetEntityCount("TBL_QelDatabase"), 1);
    ASSERT_EQ(silent.store.GetEntityCount("TBL_QelDatabase"), 1);
    ASSERT_TRUE(db.Adapter().Execute(kCheckerQelMoved));
    fixture.checker.Check("TBL_QelDatabase");
    fixture.checker.Check("All");
    fixture.checker.Check("TBL_User");
    for (int i = 0; i < 3; ++i) {
        fixture.checker.DoJob();
    }
    EXPECT_EQ(fixture.heard.Codes(), (std::vector<int32_t>{1, 0}));

    const std::string failure = "failed to apply changed settings!";
    const size_t failures = datatest::LogLinesWith(failure).size();
    silent.Handle("All");
    silent.Handle("TBL_QelDatabase");
    EXPECT_EQ(datatest::LogLinesWith(failure).size(), failures + 2);
}

// Changed analytics database settings become those the client works with only once their reconnect succeeded:
// the same notice again asks nothing while the reconnect runs, asks again after it failed (or when nobody
// could reconnect), and nothing after it succeeded.
TEST(DatabaseCheckerTest, AnalyticsDatabaseSettingsAreTheClientsOnlyAfterTheirReconnectSucceeded)
{
    enum class Step { Notice, Failed, Connected, MoveBack, Register };
    struct Case {
        Step step;
        size_t codes;  // the code-1 callbacks heard so far
    };
    const Case steps[] = {
        {Step::Notice, 0},     // heard by nobody: logged
        {Step::Register, 0},
        {Step::Notice, 1},
        {Step::Notice, 1},     // the reconnect runs
        {Step::Failed, 1},
        {Step::Notice, 2},     // tried again
        {Step::Notice, 2},
        {Step::Connected, 2},
        {Step::Notice, 2},     // the settings are the client's
        {Step::MoveBack, 2},
        {Step::Notice, 3},     // and going back is a change too
    };
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedCheckerUsers(db));
    ASSERT_TRUE(db.Adapter().Execute(kCheckerQelReset));
    CheckerFixture fixture(db, false);
    ASSERT_EQ(fixture.store.GetEntityCount("TBL_QelDatabase"), 1);
    ASSERT_TRUE(db.Adapter().Execute(kCheckerQelMoved));
    const size_t failures = datatest::LogLinesWith("failed to apply changed settings!").size();
    int index = 0;
    for (const Case& c : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (c.step) {
        case Step::Notice:
            fixture.Handle("TBL_QelDatabase");
            break;
        case Step::Failed:
            fixture.checker.ReconnectEnded(false);
            break;
        case Step::Connected:
            fixture.checker.ReconnectEnded(true);
            break;
        case Step::MoveBack:
            ASSERT_TRUE(db.Adapter().Execute(kCheckerQelReset));
            break;
        case Step::Register:
            fixture.checker.SetCallback(&CheckerHeard::Callback, &fixture.heard);
            break;
        }
        EXPECT_EQ(fixture.heard.Codes(), std::vector<int32_t>(c.codes, 1));
    }
    EXPECT_EQ(datatest::LogLinesWith("failed to apply changed settings!").size(), failures + 1);
}

// Notices that wait are one: the same name again is the one already queued, "All" stands for every table name
// queued with it (not for the analytics database, which needs more than a reload), and a flood of names becomes
// one "All". One line is logged per notice queued.
TEST(DatabaseCheckerTest, NoticesWaitingAreCoalesced)
{
    struct FloodCase {
        const char* label;
        std::vector<std::string> notices;
        std::vector<int32_t> codes;
        bool camerasReloaded;
        std::vector<std::string> logged;  // the "update - " lines, in order
    };
    std::vector<std::string> thousandAll(1000, "All");
    std::vector<std::string> manyNames;
    for (int i = 0; i < 1000; ++i) {
        manyNames.push_back("TBL_Name" + std::to_string(i));
    }
    const FloodCase cases[] = {
        {"a thousand All", thousandAll, {0}, false, {"All"}},
        {"a table again", {"TBL_Camera", "TBL_Camera", "TBL_Camera"}, {}, true, {"TBL_Camera"}},
        {"All covers the tables", {"TBL_Camera", "All", "TBL_Camera", "TBL_User", "All"}, {0}, false,
         {"TBL_Camera", "All"}},
        {"the analytics database beside All", {"TBL_QelDatabase", "All", "TBL_QelDatabase", "All"}, {1, 0}, false,
         {"TBL_QelDatabase", "All"}},
        {"a thousand names", manyNames, {0}, false, {}},
    };
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedCheckerUsers(db));
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(db.Adapter().Execute(kCheckerQelReset));
        CheckerFixture fixture(db);
        ASSERT_EQ(fixture.store.GetEntityCount("TBL_QelDatabase"), 1);
        ASSERT_TRUE(db.Adapter().Execute(kCheckerQelMoved));
        EntityPtr camera = fixture.store.GetEntity("TBL_Camera", 1);
        ASSERT_TRUE(camera);
        const size_t logBefore = datatest::LogLinesWith("update - ").size();
        for (const std::string& notice : c.notices) {
            fixture.checker.Check(notice);
        }
        fixture.RunPasses(static_cast<int>(c.notices.size()) + 1);
        EXPECT_EQ(fixture.heard.Codes(), c.codes);
        EXPECT_EQ(fixture.store.GetEntity("TBL_Camera", 1) != camera, c.camerasReloaded);
        const std::vector<std::string> lines = datatest::LogLinesWith("update - ");
        ASSERT_GE(lines.size(), logBefore);
        const size_t logged = lines.size() - logBefore;
        if (c.logged.empty()) {
            // A flood: a bounded number of lines, the last one the "All" that stands for the rest.
            EXPECT_LE(logged, 300u);
            EXPECT_NE(lines.back().find("update - All"), std::string::npos);
        } else {
            ASSERT_EQ(logged, c.logged.size());
            for (size_t i = 0; i < logged; ++i) {
                EXPECT_NE(lines[logBefore + i].find("update - " + c.logged[i]), std::string::npos) << lines[logBefore + i];
            }
        }
    }
}

TEST(DatabaseCheckerTest, TheClientRowIsRefreshedAfterMoreThan299SecondsOrWhenTheClockGoesBack)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    ASSERT_TRUE(SeedCheckerUsers(db));
    CheckerFixture fixture(db);
    std::atomic<int64_t> now{1000000};
    fixture.checker.SetClock([&now] { return now.load(); });
    // Start keeps the client's address, port and version; the passes are then driven here, one by one.
    ASSERT_TRUE(fixture.checker.Start("10.9.8.7", 8080, "2.0"));
    ASSERT_TRUE(fixture.checker.Stop());

    auto version = [&] { return db.QueryText("SELECT Version FROM TBL_Client"); };
    fixture.checker.OnIdle();
    EXPECT_EQ(version(), "2.0") << "refreshed at the first idle pass";
    EXPECT_EQ(db.QueryText("SELECT CONCAT(addr, ':', web_port, ':', kind, ':', isonline) FROM TBL_Client"),
              "10.9.8.7:8080:5:1");
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Client SET Version = 'stale'"));
    now += 299;
    fixture.checker.OnIdle();
    EXPECT_EQ(version(), "stale");
    now += 1;
    fixture.checker.OnIdle();
    EXPECT_EQ(version(), "2.0");
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Client SET Version = 'stale'"));
    now -= 10;  // the clock set back
    fixture.checker.OnIdle();
    EXPECT_EQ(version(), "2.0");
    EXPECT_FALSE(fixture.checker.IsDatabaseLost());
}

TEST(DatabaseCheckerTest, AKilledDatabaseIsReportedAndFollowedBackWithoutLosingACommittedStatement)
{
    zemtest::PrivateMariaDb server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    TablesDatabase db(Backend::MariaDB, server.Service());
    ASSERT_TRUE(db.Open()) << db.Error();
    ASSERT_TRUE(SeedCheckerUsers(db));
    CClientDataStore store;
    store.SetDataService(&db.Service());
    store.SetCurrentUserID(kCheckerAlice);
    CGlobalLocalInfo info;
    SetCheckerLogin(info);
    CheckerHeard heard;
    CDatabaseChecker checker;
    checker.SetDataStore(&store);
    checker.SetLocalInfo(&info);
    checker.Subscribe("test", &CheckerHeard::Published, &heard, 0);
    ASSERT_TRUE(checker.Start("10.9.8.7", 8080, "2.0"));

    // A writer adds log rows all along; the ones reported as written must all be there at the end.
    std::atomic<bool> writing{true};
    std::mutex committedLock;
    std::set<std::string> committed;
    std::atomic<int> refused{0};
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) {
            CTBLUserLog row;
            row.SetEventTypeID(22);
            row.SetUserID(kCheckerAlice);
            row.SetDetail1("row " + std::to_string(i));
            if (store.AddEntity(row)) {
                std::lock_guard<std::mutex> hold(committedLock);
                committed.insert(row.GetDetail1());
            } else {
                ++refused;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Kill();
    EXPECT_TRUE(heard.WaitForTopic(CDatabaseChecker::kTopicConnectionLost, 1, std::chrono::seconds(30)));
    EXPECT_TRUE(checker.IsDatabaseLost());
    ASSERT_TRUE(server.Start(&error)) << error;
    EXPECT_TRUE(heard.WaitForTopic(CDatabaseChecker::kTopicConnectionRestored, 1, std::chrono::seconds(60)));
    EXPECT_FALSE(checker.IsDatabaseLost());

    // The next store operation succeeds.
    CTBLUserLog marker;
    marker.SetEventTypeID(2);
    marker.SetDetail1("after the restart");
    EXPECT_TRUE(store.AddEntity(marker));
    store.UnloadEntityList("TBL_User");
    EXPECT_EQ(store.GetEntityCount("TBL_User"), 2);

    writing = false;
    writer.join();
    EXPECT_TRUE(checker.Stop());
    EXPECT_GT(refused.load(), 0) << "the writer did meet the outage";
    std::set<std::string> stored;
    for (const auto& [key, row] : db.ReadBack("TBL_UserLog")) {
        stored.insert(std::dynamic_pointer_cast<CTBLUserLog>(row)->GetDetail1());
    }
    EXPECT_EQ(stored.count("after the restart"), 1u);
    std::lock_guard<std::mutex> hold(committedLock);
    ASSERT_FALSE(committed.empty());
    for (const std::string& detail : committed) {
        EXPECT_EQ(stored.count(detail), 1u) << detail << " was reported as written";
    }
    EXPECT_EQ(std::count(heard.topics.begin(), heard.topics.end(), std::string(CDatabaseChecker::kTopicConnectionLost)),
              1)
        << "one loss, one notice";
}

// Two outages with a recovery between: the second starts its back-off at 2 s again, not where the first left it.
TEST(DatabaseCheckerTest, EachOutageStartsItsBackOffAfresh)
{
    TABLES_OPEN_DATABASE(db, Backend::MariaDB);
    CheckerFixture fixture(db);
    fixture.checker.Subscribe("test", &CheckerHeard::Published, &fixture.heard, 0);
    const auto base = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    auto now = base;
    bool answers = true;
    std::vector<int64_t> probedAt;  // seconds after the base
    fixture.checker.SetTickSource([&now] { return now; });
    fixture.checker.SetProbe([&] {
        probedAt.push_back(std::chrono::duration_cast<std::chrono::seconds>(now - base).count());
        return answers;
    });
    for (int second = 0; second <= 41; ++second, now += std::chrono::seconds(1)) {
        // Down from 5 s to 30 s, and again from 37 s.
        answers = second < 5 || (second >= 30 && second < 37);
        fixture.checker.OnIdle();
    }
    // Tests 2 s apart, then 2, 4, 8 and 16 s after failures; back at 36 s, lost again at 38 s, retried 2 s later.
    EXPECT_EQ(probedAt, (std::vector<int64_t>{0, 2, 4, 6, 8, 12, 20, 36, 38, 40}));
    EXPECT_TRUE(fixture.checker.IsDatabaseLost());
    std::lock_guard<std::mutex> hold(fixture.heard.lock);
    EXPECT_EQ(fixture.heard.topics,
              (std::vector<std::string>{CDatabaseChecker::kTopicConnectionLost,
                                        CDatabaseChecker::kTopicConnectionRestored,
                                        CDatabaseChecker::kTopicConnectionLost}));
}

// The probe keeps no row: a source that answers its statement with rows all the same (a list without end, as a
// broken management server streams one) is read up to the first row, which answers the probe.
TEST(DatabaseCheckerTest, TheProbeReadsNoFurtherThanTheFirstRowThatAnswersIt)
{
    // Rows of "TBL_Client" for any list asked, up to a million, for as long as the callback wants more.
    class EndlessSource : public CDataStore {
    public:
        bool GetEntityList(const std::string& table, const SqlCondition& /*condition*/,
                           const EntityListCallback& callback, intptr_t userValue) override
        {
            tables.push_back(table);
            for (int32_t key = 1; key <= 1000000; ++key) {
                auto row = std::make_shared<CTBLClient>();
                row->SetKey(key);
                ++handed;
                if (!callback(row, userValue)) {
                    break;
                }
            }
            return true;
        }
        std::vector<std::string> tables;
        int handed = 0;
    };
    EndlessSource source;
    CClientDataStore store;
    store.SetDataService(&source);
    CDatabaseChecker checker;
    checker.SetDataStore(&store);
    checker.OnIdle();
    EXPECT_EQ(source.tables, std::vector<std::string>{CTBLClient::TableName()});
    EXPECT_EQ(source.handed, 1);
    EXPECT_FALSE(checker.IsDatabaseLost());
}
