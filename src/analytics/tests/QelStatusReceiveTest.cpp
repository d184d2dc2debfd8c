// The status stream's requests and the reader of its replies and parts, against scripted peers.
#include "QelTestSupport.h"

#include "analytics/servers/QelTovarinAdapter.h"
#include "net/MyHttp.h"
#include "HostilePeer.h"
#include "core/FileUtil.h"
#include "core/RetryLog.h"

#include <chrono>

#include <gtest/gtest.h>

using namespace qeltest;

namespace {

struct Receive {
    int result;
    int32_t error;
    std::string buffer;  // what the buffer holds afterwards; "*" for "not checked"
};

struct StreamCase {
    const char* name;
    std::string answer;
    std::vector<Receive> receives;
};

TEST(QelStatusReceiveTest, RepliesAndParts)
{
    const std::string part120(120, 'p');
    const std::string body40(40, 'e');
    const StreamCase cases[] = {
        {"a 200 reply, then a part", "HTTP/1.1 200 OK\r\n\r\n--1234567890\r\nContent-Type: text/xml\r\nContent-Length: 120\r\n\r\n" + part120,
         {{0, 0, "HTTP/1.1 200 OK\r\n\r\n"}, {1, 0, part120}}},
        {"a part on its own", "--1234567890\r\nContent-Length: 3\r\n\r\nabc", {{1, 0, "abc"}}},
        {"an error reply with a body", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 40\r\n\r\n" + body40,
         {{-1, 401, body40}}},
        {"one word other than the boundary", "HELLO\r\nContent-Length: 0\r\n\r\n", {{-1, kQelErrorNotBoundary, "*"}}},
        {"a first line of blanks", "   \r\nContent-Length: 0\r\n\r\n", {{-1, kQelErrorBadHeader, "*"}}},
        {"a part longer than any status", "--1234567890\r\nContent-Length: 99999999\r\n\r\nxyz",
         {{-1, kQelErrorBody, "*"}}},
        // Empty lines before a part are no head: the part after them is read whole.
        {"an empty line before a part", "HTTP/1.1 200 OK\r\n\r\n\r\n\r\n--1234567890\r\nContent-Length: 3\r\n\r\nabc",
         {{0, 0, "HTTP/1.1 200 OK\r\n\r\n"}, {1, 0, "abc"}}},
        {"a CR LF after each body",
         "--1234567890\r\nContent-Length: 3\r\n\r\nabc\r\n--1234567890\r\nContent-Length: 3\r\n\r\ndef\r\n",
         {{1, 0, "abc"}, {1, 0, "def"}}},
        {"a status that is no whole number", "HTTP/1.1 200junk OK\r\n\r\n", {{-1, kQelErrorBadHeader, "*"}}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer);
        CQelMemoryConfig store = MakeSampleConfig();
        store.servers[0].SetWebPort(peer.Port());
        store.servers[0].SetAuthType(0);
        store.servers[0].SetAccessUser("");
        store.servers[0].SetAccessPassword("");
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelTovarinAdapter adapter(row);
        CMyHttp connection;
        int32_t error = -1;
        ASSERT_TRUE(adapter.RequestSystemStatus(&store, row, &error, 5, true, true, connection));
        EXPECT_EQ(error, 0);
        std::string buffer;
        for (const Receive& expect : c.receives) {
            error = 0;
            EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), expect.result);
            EXPECT_EQ(error, expect.error);
            if (expect.buffer != "*") {
                EXPECT_EQ(buffer, expect.buffer);
            }
        }
        // Polling asks for no interval; the channels of the server's devices go along.
        EXPECT_NE(peer.Request().find("\r\n\r\npolling=1&fulltext=1&status=1&analysis=0&channel=1,2,3,4\r\n\r\n"),
                  std::string::npos)
            << peer.Request();
    }
}

// The hostile peer's status streams: a part after an empty line arrives, a part whose body comes a byte now
// and then fails within the part's limit, and the next stream on the same server is read.
TEST(QelStatusReceiveTest, HostilePeerParts)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    zemtest::TempDir dir;
    const std::string body = dir.Path() + "/part";
    const std::string part(124, 's');
    ASSERT_TRUE(WriteDataToFile(body, part.data(), part.size()));
    struct Case {
        const char* what;
        std::string params;
        int partResult;
        double seconds;  // the limit of the part's read
    } cases[] = {
        {"an empty line before the boundary", "lead=0d0a0d0a count=2", 1, 3},
        {"a body a byte every 2 s", "drip=body interval=2", -1, 3 + 124.0 / sock::kMinBodyBytesPerSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = zemtest::HostileServe(hostile, "parts", "body=" + body + " " + c.params);
        ASSERT_GT(port, 0);
        CQelMemoryConfig store = MakeSampleConfig();
        store.servers[0].SetWebPort(port);
        store.servers[0].SetAuthType(0);
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelTovarinAdapter adapter(row);
        CMyHttp connection;
        int32_t error = -1;
        ASSERT_TRUE(adapter.RequestSystemStatus(&store, row, &error, 5, true, true, connection));
        std::string buffer;
        EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), c.partResult);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  c.seconds + zemtest::kDeadlineSlackS);
        if (c.partResult == 1) {
            EXPECT_EQ(buffer, part);
            EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), 1);
            EXPECT_EQ(buffer, part);
        } else {
            EXPECT_EQ(error, kQelErrorBody);
        }
    }
}

TEST(QelStatusReceiveTest, AnOpenConnectionIsUsedAsItIs)
{
    ScriptedPeer peer("HTTP/1.1 200 OK\r\n\r\n");
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetAuthType(0);
    // The row points nowhere: only the connection that is already open can carry the request.
    store.servers[0].SetWebPort(zemtest::FreeTcpPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    CMyHttp connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", peer.Port(), 2, false));
    int32_t error = -1;
    ASSERT_TRUE(QelTovarinAdapter(row).RequestAnalysisStatus(&store, row, &error, 9, false, false, connection));
    std::string buffer;
    EXPECT_EQ(QelTovarinAdapter(row).ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), 0);
    EXPECT_NE(peer.Request().find("polling=0&fulltext=0&status=0&client=0&analysis=1&interval=9"), std::string::npos);
}

TEST(QelStatusReceiveTest, StoppingEndsTheWait)
{
    ScriptedPeer peer("HTTP/1.1 200 OK\r\n\r\n--1234567890\r\nContent-Le");
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetWebPort(peer.Port());
    store.servers[0].SetAuthType(0);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    QelTovarinAdapter adapter(row);
    CMyHttp connection;
    ASSERT_TRUE(adapter.RequestSystemStatus(&store, row, nullptr, 5, false, false, connection));
    std::string buffer;
    int32_t error = 0;
    EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 60, connection, buffer, nullptr), 0);
    // A part head that never completes: the stop test ends the wait.
    int asked = 0;
    EXPECT_EQ(adapter.ReceiveStatus(&store, row, &error, 60, connection, buffer, [&] { return ++asked > 3; }), -1);
    EXPECT_EQ(error, kQelErrorNoHeader);
}

// A server away is told once for the run of failed checks (then once more as an error); a 503 reply is one more
// failure of that run, not its end; a status ends it and that is told once.
TEST(QelStatusReceiveTest, FailuresAreToldOnceAndOnlyAStatusEndsThem)
{
    int64_t now = 0;
    CRetryLog::SetClockOfNamed([&now] { return now; });
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetNameColumn("Away" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    store.servers[0].SetWebPort(zemtest::FreeTcpPort());  // nobody there yet
    store.servers[0].SetAuthType(0);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    QelTovarinAdapter adapter(row);
    const std::string display = "[" + row.GetDisplayName() + "] ";
    const std::string away = display + "Error raised when check activity for qel.";
    const std::string refused = display + "Error raised when request message to xun (503)";
    const std::string back = "INFO - " + display + "The status comes again.";
    int32_t error = 0;
    std::string buffer;
    const auto check = [&](const std::string& answer) {
        ScriptedPeer peer(answer, row.GetWebPort());
        CMyHttp connection;
        return adapter.RequestSystemStatus(&store, row, &error, 5, false, false, connection)
                   ? adapter.ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr)
                   : -2;
    };
    const auto connectFails = [&] {
        CMyHttp connection;
        return adapter.RequestSystemStatus(&store, row, &error, 5, false, false, connection);
    };

    for (int i = 0; i < 3; ++i, now += 1000) {
        EXPECT_FALSE(connectFails());
        EXPECT_EQ(error, kQelErrorNotConnected);
    }
    EXPECT_EQ(LogLinesWith("WARNING - " + away).size(), 1u);
    now = CRetryLog::kErrorAfterMs;
    EXPECT_FALSE(connectFails());
    EXPECT_FALSE(connectFails());
    EXPECT_EQ(LogLinesWith("ERROR - " + away).size(), 1u);

    const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy";
    EXPECT_EQ(check(busy), -1);
    EXPECT_EQ(error, 503);
    EXPECT_EQ(check(busy), -1);
    EXPECT_EQ(LogLinesWith(refused).size(), 1u);
    EXPECT_EQ(LogLinesWith("ERROR - " + refused).size(), 1u) << "the 503 went on the run of errors";
    EXPECT_TRUE(LogLinesWith(back).empty());

    EXPECT_EQ(check("HTTP/1.1 200 OK\r\n\r\n"), 0);
    EXPECT_EQ(check("HTTP/1.1 200 OK\r\n\r\n"), 0);
    EXPECT_EQ(LogLinesWith(back).size(), 1u);
    CRetryLog::SetClockOfNamed({});
}

}  // namespace
