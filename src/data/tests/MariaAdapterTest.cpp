// What only the MariaDB back end does: the reachability test, reconnection outside transactions only, the
// server's error texts, accounts, table lists, and the client connection's own edges.

#include "DataTestSupport.h"

#include "data/MariaAdapter.h"
#include "data/MariaDB.h"
#include "data/tests/TBLDataDevice.h"

#include "BusyMariaDb.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

using datatest::Backend;
using datatest::TestDatabase;

namespace {

// The test database with its tables, and a second adapter on it through a proxy that the test can stop.
struct MariaProxyFixture {
    TestDatabase db;
    datatest::TcpProxy proxy;
    CMariaAdapter adapter;

    explicit MariaProxyFixture(const zemtest::MariaDbService& server)
        : db(Backend::MariaDB, server), proxy(server.address.host, server.address.port)
    {
    }
    bool Open()
    {
        const zemtest::MariaDbService& server = *db.Server();
        return db.Open() && db.CreateTables() && proxy.Start() &&
               adapter.Open("127.0.0.1", proxy.Port(), db.Name(), server.user, server.password);
    }
};

bool MariaAddDevice(IDataAdapter& adapter, const std::string& name)
{
    CTBLDataDevice device;
    device.SetNameColumn(name);
    return adapter.AddEntity(device);
}

}  // namespace

TEST(MariaAdapter, OpenWithoutALoginIsRefused)
{
    CMariaAdapter adapter;
    EXPECT_FALSE(adapter.Open("127.0.0.1", zemtest::FreeTcpPort(), "zem", "", "secret"));
    EXPECT_FALSE(adapter.IsOpen());
    EXPECT_EQ(adapter.GetLastError().ErrorCode, kDBErrorRefused);
    EXPECT_EQ(adapter.GetLastError().HasError, 1);
    EXPECT_FALSE(adapter.IsLastErrorUnanswered());
    EXPECT_FALSE(adapter.Execute("SELECT 1"));
}

TEST(MariaAdapter, OpenFailsAtTheReachabilityTestWhereNothingListens)
{
    // 65536 is no port: not the port 0 its low 16 bits name.
    for (int port : {zemtest::FreeTcpPort(), 0, -1, 65536, 65536 + 3306}) {
        SCOPED_TRACE(port);
        CMariaAdapter adapter;
        EXPECT_FALSE(adapter.Open("127.0.0.1", port, "zem", "user", "password"));
        EXPECT_FALSE(adapter.IsOpen());
        // The probe answered, not the client library (whose own time-out is 10 s).
        const DBErrorInfo error = adapter.GetLastError();
        EXPECT_EQ(error.ErrorCode, 2003);
        EXPECT_EQ(error.ErrorText, "Can't connect to server on '127.0.0.1:" + std::to_string(port) + "' (errcode:2003)");
        // Nothing was said about the request: the same call may succeed later.
        EXPECT_TRUE(adapter.IsLastErrorUnanswered());
        // Every later statement tries again, and fails the same way.
        EXPECT_FALSE(adapter.Execute("SELECT 1"));
        EXPECT_EQ(adapter.GetLastError().ErrorCode, 2003);
    }
}

// Port 65535 is a port like any other: the reachability test connects there, and the client library then
// meets a listener that is no database server.
TEST(MariaAdapter, PortSixtyFiveThousandFiveHundredThirtyFiveIsReached)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(65535);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
        close(listener);
        GTEST_SKIP() << "port 65535 is taken on this machine";
    }
    // Every connection is taken and closed at once, before any greeting.
    std::atomic<int> accepted{0};
    std::thread server([&] {
        for (;;) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            ++accepted;
            close(connection);
        }
    });
    CMariaAdapter adapter;
    EXPECT_FALSE(adapter.Open("127.0.0.1", 65535, "zem", "user", "password"));
    const DBErrorInfo error = adapter.GetLastError();
    EXPECT_EQ(error.HasError, 1);
    EXPECT_NE(error.ErrorCode, 2003) << error.ErrorText;  // not the reachability test's refusal
    EXPECT_GE(accepted.load(), 2);                        // the test, then the client library
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
}

TEST(MariaAdapter, WrongPasswordGivesTheServerError)
{
    ZEM_REQUIRE_MARIADB(server);
    CMariaAdapter adapter;
    EXPECT_FALSE(adapter.Open(server.address.host, server.address.port, "", server.user, server.password + "x"));
    const DBErrorInfo error = adapter.GetLastError();
    EXPECT_EQ(error.HasError, 1);
    EXPECT_EQ(error.ErrorCode, 1045);
    EXPECT_NE(error.ErrorText.find("Access denied"), std::string::npos);
    EXPECT_EQ(error.ErrorText.substr(error.ErrorText.size() - 15), " (errcode:1045)");
    // A refusal is an answer; so is a database the server does not have.
    EXPECT_FALSE(adapter.IsLastErrorUnanswered());
    EXPECT_FALSE(adapter.Open(server.address.host, server.address.port, "no_such_database_here", server.user,
                              server.password));
    EXPECT_EQ(adapter.GetLastError().HasError, 1);
    EXPECT_FALSE(adapter.IsLastErrorUnanswered());
}

// A server with no room for another connection, or going down, refuses for now: that is no answer (the same open
// may work a while later), unlike a refusal of the login. Once the server takes connections again the open works.
TEST(MariaAdapter, AServerBusyOrGoingDownIsNoAnswerUntilItTakesConnectionsAgain)
{
    ZEM_REQUIRE_MARIADB(server);
    const struct {
        int code;
        bool unanswered;
    } cases[] = {
        {1040, true},  // too many connections
        {1041, true},  // out of memory
        {1053, true},  // shutdown in progress
        {1135, true},  // no thread for the connection
        {1203, true},  // max_user_connections
        {1226, true},  // max_connections_per_hour
        {1927, true},  // connection killed
        {1045, false}, // access denied: an answer
        {1049, false}, // unknown database: an answer
    };
    zemtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string busyFile = dir.Path() + "/busy-" + std::to_string(c.code);
        std::ofstream(busyFile) << "busy\n";
        zemtest::BusyMariaDb stand;
        ASSERT_TRUE(stand.Start(dir.Path(), server.address, {c.code}, 0, busyFile));
        CMariaAdapter adapter;
        EXPECT_FALSE(adapter.Open("127.0.0.1", stand.Port(), "", server.user, server.password));
        EXPECT_EQ(adapter.GetLastError().ErrorCode, c.code) << adapter.GetLastError().ErrorText;
        EXPECT_EQ(adapter.IsLastErrorUnanswered(), c.unanswered);
        std::remove(busyFile.c_str());
        EXPECT_TRUE(adapter.Open("127.0.0.1", stand.Port(), "", server.user, server.password))
            << adapter.GetLastError().ErrorText;
        EXPECT_TRUE(adapter.Execute("SELECT 1"));
        EXPECT_GE(stand.Relayed(), 1u);
    }
}

TEST(MariaAdapter, NextOperationSucceedsOnceTheServerIsBack)
{
    ZEM_REQUIRE_MARIADB(server);
    MariaProxyFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error() << f.adapter.GetLastError().ErrorText;
    ASSERT_TRUE(MariaAddDevice(f.adapter, "before"));

    f.proxy.Stop();
    EXPECT_EQ(f.adapter.GetEntityCount("TBL_DataDevice", std::nullopt), 0);
    EXPECT_TRUE(f.adapter.GetLastError().HasError);
    EXPECT_TRUE(f.adapter.IsLastErrorUnanswered()) << f.adapter.GetLastError().ErrorText;
    EXPECT_FALSE(f.adapter.IsOpen());

    ASSERT_TRUE(f.proxy.Start());
    EXPECT_EQ(f.adapter.GetEntityCount("TBL_DataDevice", std::nullopt), 1) << f.adapter.GetLastError().ErrorText;
    EXPECT_TRUE(f.adapter.IsOpen());

    // The same when nothing ran while the server was away: the dropped connection is noticed before the
    // next statement is sent.
    f.proxy.Stop();
    ASSERT_TRUE(f.proxy.Start());
    EXPECT_TRUE(MariaAddDevice(f.adapter, "after")) << f.adapter.GetLastError().ErrorText;
    EXPECT_EQ(f.adapter.GetEntityCount("TBL_DataDevice", std::nullopt), 2);
}

TEST(MariaAdapter, NeverReconnectsInsideATransaction)
{
    ZEM_REQUIRE_MARIADB(server);
    MariaProxyFixture f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error() << f.adapter.GetLastError().ErrorText;
    ASSERT_TRUE(f.adapter.BeginTrans());
    EXPECT_FALSE(f.adapter.BeginTrans());
    ASSERT_TRUE(MariaAddDevice(f.adapter, "inside"));

    f.proxy.Stop();
    ASSERT_TRUE(f.proxy.Start());
    // The transaction went with the connection: nothing may run as if it were still open.
    EXPECT_FALSE(MariaAddDevice(f.adapter, "would be autocommitted"));
    EXPECT_EQ(f.adapter.GetLastError().ErrorCode, 2013);
    EXPECT_FALSE(f.adapter.CommitTrans());

    // After the transaction ended the adapter connects again; neither row is there.
    EXPECT_EQ(f.adapter.GetEntityCount("TBL_DataDevice", std::nullopt), 0) << f.adapter.GetLastError().ErrorText;
    EXPECT_EQ(f.db.Adapter().GetEntityCount("TBL_DataDevice", std::nullopt), 0);
}

TEST(MariaAdapter, ChangePasswordOfEveryHostEntry)
{
    ZEM_REQUIRE_MARIADB(server);
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open()) << db.Error();
    IDataAdapter& admin = db.Adapter();
    const std::string account = "zt_" + std::to_string(std::random_device()());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        ASSERT_TRUE(admin.Execute("CREATE USER '" + account + "'@'" + host + "' IDENTIFIED BY 'old'"));
    }
    const std::string password = "n'e\"w\\pw -- 한";
    EXPECT_TRUE(admin.ChangePassword(account, password)) << admin.GetLastError().ErrorText;

    CMariaAdapter login;
    EXPECT_TRUE(login.Open(server.address.host, server.address.port, "", account, password))
        << login.GetLastError().ErrorText;
    CMariaAdapter oldLogin;
    EXPECT_FALSE(oldLogin.Open(server.address.host, server.address.port, "", account, "old"));

    EXPECT_FALSE(admin.ChangePassword(account + "_nobody", "x"));
    EXPECT_FALSE(admin.ChangePassword("", "x"));
    ASSERT_TRUE(admin.BeginTrans());
    EXPECT_FALSE(admin.ChangePassword(account, "inside a transaction"));
    EXPECT_TRUE(admin.RollbackTrans());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        admin.Execute("DROP USER '" + account + "'@'" + host + "'");
    }
}

TEST(MariaAdapter, GetTableListAppendsTheTables)
{
    ZEM_REQUIRE_MARIADB(server);
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open() && db.CreateTables()) << db.Error();
    std::vector<std::string> tables{"kept"};
    ASSERT_TRUE(db.Adapter().GetTableList(db.Name(), tables));
    std::sort(tables.begin() + 1, tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"kept", "TBL_DataDevice", "TBL_DataGroup", "TBL_DataItem",
                                                "TBL_DataMember", "TBL_DataRecord", "TBL_DataWide"}));
    EXPECT_FALSE(db.Adapter().GetTableList(db.Name() + "_missing", tables));
    EXPECT_EQ(tables.size(), 7u);
}

TEST(MariaDB, ClientConnectionEdges)
{
    ZEM_REQUIRE_MARIADB(server);
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open()) << db.Error();
    const uint32_t port = static_cast<uint32_t>(server.address.port);

    CMariaDB connection;
    int32_t number = -1;
    std::string text = "stale";
    EXPECT_FALSE(connection.Connect(server.address.host, port, server.user, "wrong", "", &number, &text));
    EXPECT_EQ(number, 1045);
    EXPECT_EQ(text, connection.GetLastErrorText());
    EXPECT_FALSE(connection.HasHandle());
    // A closed connection sends nothing and keeps its last error.
    EXPECT_FALSE(connection.Query("SELECT 1", &number, &text));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(connection.GetLastErrorNumber(), 1045);

    ASSERT_TRUE(connection.Connect(server.address.host, port, server.user, server.password, db.Name(), &number, &text));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_TRUE(connection.IsAlive());

    CKeyValueData::KeyIndex columns;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(connection.Query("SHOW TABLES FROM `" + db.Name() + "`", nullptr, nullptr));
    ASSERT_TRUE(connection.FetchRows(columns, rows, nullptr, nullptr));
    EXPECT_TRUE(columns.empty());
    EXPECT_TRUE(rows.empty());

    ASSERT_TRUE(connection.Query("SELECT NULL AS DateTimeAdded, 'x' AS Other UNION ALL SELECT '', 'y'", nullptr, nullptr));
    ASSERT_TRUE(connection.FetchRows(columns, rows, nullptr, nullptr));
    EXPECT_EQ(columns, (CKeyValueData::KeyIndex{{"datetimeadded", 0}, {"other", 1}}));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"", "x"}, {"", "y"}}));

    std::vector<std::string> cells;
    int32_t rowCount = -1;
    int32_t columnCount = -1;
    ASSERT_TRUE(connection.Query("SELECT 1, 2 UNION ALL SELECT 3, 4", nullptr, nullptr));
    ASSERT_TRUE(connection.FetchTable(cells, rowCount, columnCount, nullptr, nullptr));
    EXPECT_EQ(rowCount, 2);
    EXPECT_EQ(columnCount, 2);
    EXPECT_EQ(cells, (std::vector<std::string>{"1", "2", "3", "4"}));

    EXPECT_FALSE(connection.Query("SELEKT", &number, &text));
    EXPECT_EQ(number, 1064);
    EXPECT_TRUE(connection.HasHandle());
    ASSERT_TRUE(connection.Query("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, v INT)", nullptr, nullptr));
    ASSERT_TRUE(connection.Query("INSERT INTO t (v) VALUES (1), (2)", nullptr, nullptr));
    EXPECT_EQ(connection.GetInsertID(nullptr), 1);
    EXPECT_EQ(connection.EscapeText("a'b\\c\"d"), "a\\'b\\\\c\\\"d");
    connection.Close();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.GetInsertID(nullptr), 0);
}
