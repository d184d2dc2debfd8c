// The MariaDB adapter against a server that stops answering (frozen with SIGSTOP), and what the log
// keeps of the database's messages.

#include "DataTestSupport.h"

#include "data/MariaAdapter.h"
#include "data/SqlDataAdapter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using datatest::Backend;
using datatest::TestDatabase;

namespace {

using Clock = std::chrono::steady_clock;

bool TimeoutWaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The second test server of scripts/services.sh: durable commits, and only tests that freeze it use it.
std::optional<zemtest::MariaDbService> FindDurableMariaDb()
{
    auto address = zemtest::Env("ZEM_TEST_MARIADB_DURABLE");
    auto user = zemtest::Env("ZEM_TEST_MARIADB_DURABLE_USER");
    auto password = zemtest::Env("ZEM_TEST_MARIADB_DURABLE_PASSWORD");
    auto pidFile = zemtest::Env("ZEM_TEST_MARIADB_DURABLE_PID_FILE");
    if (!address || !user || !password || !pidFile) {
        return std::nullopt;
    }
    auto hostPort = zemtest::ParseHostPort(*address);
    if (!hostPort) {
        return std::nullopt;
    }
    return zemtest::MariaDbService{*hostPort, *user, *password};
}

int EnvSeconds(const char* name, int fallback)
{
    auto text = zemtest::Env(name);
    return text ? std::max(std::atoi(text->c_str()), 1) : fallback;
}

// Holds the server's freeze lock: the builds' test runs may share the server, one freeze at a time.
// Thaws the server when it goes, whatever the test did.
class CFreezer {
public:
    explicit CFreezer(const std::string& pidFile)
    {
        std::ifstream(pidFile) >> m_pid;
        m_lock = ::open((pidFile + ".freeze-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_lock >= 0) {
            ::flock(m_lock, LOCK_EX);
        }
        Thaw();  // a test that died frozen left it so
    }
    ~CFreezer()
    {
        Thaw();
        if (m_lock >= 0) {
            ::close(m_lock);
        }
    }
    bool Valid() const { return m_pid > 0 && m_lock >= 0; }
    void Freeze() { ::kill(m_pid, SIGSTOP); }
    void Thaw()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
        }
    }

private:
    pid_t m_pid = 0;
    int m_lock = -1;
};

struct Call {
    Clock::time_point start;
    Clock::time_point end;
    bool ok = false;
    std::string error;
};

// The configured time-out is 2 s here (ZEM_TEST_MARIADB_TIMEOUT_S) and the server is frozen 5 s
// (ZEM_TEST_MARIADB_FREEZE_S; 45 with a 30 s time-out shows the default at full length).
TEST(MariaTimeout, FrozenServerFailsTheStatementInTimeAndLosesNoCommittedRow)
{
    ZEM_REQUIRE_SERVICE(server, FindDurableMariaDb, "ZEM_TEST_MARIADB_DURABLE");
    const int timeoutS = EnvSeconds("ZEM_TEST_MARIADB_TIMEOUT_S", 2);
    const int freezeS = EnvSeconds("ZEM_TEST_MARIADB_FREEZE_S", 5);
    CFreezer freezer(*zemtest::Env("ZEM_TEST_MARIADB_DURABLE_PID_FILE"));
    ASSERT_TRUE(freezer.Valid());
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open()) << db.Error();
    ASSERT_TRUE(db.Adapter().Execute("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20))"));

    EXPECT_EQ(CMariaDB::GetDefaultReadWriteTimeout(), CMariaDB::kDefaultReadWriteTimeoutSeconds);
    CMariaAdapter adapter;
    adapter.SetReadWriteTimeout(static_cast<uint32_t>(timeoutS));
    ASSERT_TRUE(adapter.Open(server.address.host, server.address.port, db.Name(), server.user, server.password));

    // Rows in transactions of three and on their own, each noted once the adapter reported it committed.
    std::mutex lock;
    std::vector<Call> calls;
    std::vector<int> committed;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int next = 1; !stop; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            const int rows = next % 2 == 0 ? 3 : 1;
            Call call;
            call.start = Clock::now();
            bool ok = rows == 1 || adapter.BeginTrans();
            for (int i = 0; ok && i < rows; ++i) {
                ok = adapter.Execute("INSERT INTO t (id, v) VALUES (" + std::to_string(next + i) + ", 'row')");
            }
            if (rows > 1 && ok) {
                ok = adapter.CommitTrans();
            }
            call.end = Clock::now();
            call.ok = ok;
            call.error = ok ? std::string() : adapter.GetLastError().ErrorText;
            if (rows > 1 && !ok) {
                adapter.RollbackTrans();  // ends the transaction the lost connection took with it
            }
            std::lock_guard guard(lock);
            calls.push_back(call);
            for (int i = 0; ok && i < rows; ++i) {
                committed.push_back(next + i);
            }
            next += rows;
        }
    });
    auto countCommitted = [&] {
        std::lock_guard guard(lock);
        return committed.size();
    };
    EXPECT_TRUE(TimeoutWaitUntil([&] { return countCommitted() >= 30; }, 20000));
    const auto frozen = Clock::now();
    freezer.Freeze();
    std::this_thread::sleep_for(std::chrono::seconds(freezeS));
    freezer.Thaw();
    const auto thawed = Clock::now();
    const size_t before = countCommitted();
    EXPECT_TRUE(TimeoutWaitUntil([&] { return countCommitted() >= before + 30; }, 30000));
    stop = true;
    writer.join();

    // The call that met the frozen server failed within the time-out, saying so.
    const Call* firstFailure = nullptr;
    const Call* firstAfterThaw = nullptr;
    for (const Call& call : calls) {
        if (firstFailure == nullptr && !call.ok && call.end > frozen) {
            firstFailure = &call;
        }
        if (firstAfterThaw == nullptr && call.start > thawed) {
            firstAfterThaw = &call;
        }
    }
    ASSERT_NE(firstFailure, nullptr);
    EXPECT_LE(std::chrono::duration<double>(firstFailure->end - frozen).count(), timeoutS + 1.0);
    EXPECT_NE(firstFailure->error.find("did not answer within " + std::to_string(timeoutS) + " s"), std::string::npos)
        << firstFailure->error;

    // After the thaw the next statement succeeds.
    ASSERT_NE(firstAfterThaw, nullptr);
    EXPECT_TRUE(firstAfterThaw->ok) << firstAfterThaw->error;

    // Every row reported committed is stored.
    std::set<int> stored;
    SqlColumnMap columns;
    SqlRows rows;
    ASSERT_TRUE(db.Adapter().ExecuteQuery("SELECT id FROM t", columns, rows));
    for (const auto& row : rows) {
        stored.insert(std::atoi(row[0].c_str()));
    }
    size_t missing = 0;
    for (int id : committed) {
        missing += stored.count(id) == 0 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0u) << "of " << committed.size();
}

class CMaskView : public CSqlDataAdapter {
public:
    using CSqlDataAdapter::MaskQuoted;
};

TEST(MaskQuoted, NoQuotedValueReachesTheLog)
{
    struct Case {
        const char* message;
        const char* masked;
    } cases[] = {
        {"Duplicate entry 'SECRET' for key 'PRIMARY'", "Duplicate entry '...' for key '...'"},
        {"Table 'db.t' doesn't exist", "Table '...' doesn't exist"},
        // Quotes inside quotes: the statement a syntax error quotes, values and all.
        {"You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
         "version for the right syntax to use near ''SECRET' FROM t' at line 1",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
         "version for the right syntax to use near '...' at line 1"},
        {"syntax to use near 'WHERE a = 'SEC\\'RET' AND b = \"SE'CRET\"' at line 3", "syntax to use near '...' at line 3"},
        // Escaped and doubled quotes inside a value.
        {"Duplicate entry 'it\\'s SECRET' for key 'k'", "Duplicate entry '...' for key '...'"},
        {"Duplicate entry 'it''s SECRET' for key 'k'", "Duplicate entry '...' for key '...'"},
        // Double quotes and backticks, with the other quotes inside.
        {"Unknown column \"SE'CRET\" in 'field list'", "Unknown column \"...\" in '...'"},
        {"Incorrect table name `SE\"CR'ET`", "Incorrect table name `...`"},
        // A quote closes only before a blank, a sign or the end; one that never closes runs to the end.
        {"Data too long for 'SECRET'x' value", "Data too long for '...' value"},
        {"unrecognized token: \"'SECRET\"", "unrecognized token: \"...\""},
        {"near 'SECRET cut short", "near '..."},
        {"no quotes at all", "no quotes at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMaskView::MaskQuoted(c.message), c.masked) << c.message;
    }
}

// The failing statements' messages through the log, on both back ends.
TEST(MaskQuoted, FailedStatementsLogNoValue)
{
    ZEM_REQUIRE_MARIADB(server);
    std::random_device random;
    const std::string secret = "SECRET" + std::to_string(random());
    for (Backend backend : {Backend::MariaDB, Backend::SQLite}) {
        TestDatabase db(backend, server);
        ASSERT_TRUE(db.Open()) << db.Error();
        IDataAdapter& a = db.Adapter();
        ASSERT_TRUE(a.Execute("CREATE TABLE t (k VARCHAR(80) PRIMARY KEY)"));
        ASSERT_TRUE(a.Execute("INSERT INTO t (k) VALUES ('" + secret + "')"));
        const std::string statements[] = {
            "SELECT * FROM WHERE k = '" + secret + "'",
            "SELECT * FROM WHERE k = 'it\\'s " + secret + "'",
            "SELECT * FROM WHERE k = 'it''s " + secret + "' OR k = \"" + secret + "\"",
            "SELECT * FROM WHERE `" + secret + "` = 1",
            "INSERT INTO t (k) VALUES ('" + secret + "')",
            "SELECT '" + secret,
        };
        for (const std::string& statement : statements) {
            EXPECT_FALSE(a.Execute(statement)) << statement;
        }
        EXPECT_NE(a.GetLastError().ErrorText, "");
    }
    EXPECT_TRUE(datatest::LogLinesWith(secret).empty());
}

}  // namespace
