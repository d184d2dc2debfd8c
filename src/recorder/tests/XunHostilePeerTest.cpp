// The recorder clients against the hostile peer: replies cut short or badly framed are failures for the system
// information and the manual trigger; the status stream takes empty lines before a part and gives a body that
// comes a byte now and then one limit; a metadata upload the recorder refuses is tried again only after pauses.
// Each case ends within its limit, and the next good exchange works.

#include "RecorderTestSupport.h"

#include "HostilePeer.h"
#include "core/FileUtil.h"
#include "net/HttpServerInfo.h"
#include "net/Sock.h"
#include "recorder/XunDataAdapter.h"
#include "recorder/XunMetaPusher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using recordertest::AdapterSettings;
using recordertest::RecorderStore;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A good system information reply, as a recorder sends it.
std::string InformationReply()
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<System><Information>"
                             "<Version>hostile-1.0</Version><MaxChannel>8</MaxChannel><MAC>00:00:00:00:00:01</MAC>"
                             "<OS>Linux</OS></Information></System>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

TEST(XunHostilePeer, RepliesThatAreNotWholeAreFailures)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    zemtest::TempDir dir;
    const std::string good = dir.Path() + "/good";
    const std::string reply = InformationReply();
    ASSERT_TRUE(WriteDataToFile(good, reply.data(), reply.size()));
    for (const zemtest::HostileReplyCase& c : zemtest::kNotWholeReplies) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.params);
        // The first exchange is hostile, the ones after it good.
        const int port = zemtest::HostileServe(hostile, c.scenario, std::string(c.params) + " times=1 limit=0 good=" + good);
        ASSERT_GT(port, 0);
        RecorderStore store;
        store.AddRecorder(1, "127.0.0.1", port, 0, "op", "pw");
        CXunSysteminformation information;
        information.SetVersion("kept");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CXunDataAdapter::GetSystemInformation(&store.Store(), 1, information));
        EXPECT_LT(SecondsSince(start), zemtest::kDeadlineSlackS);
        EXPECT_EQ(information.GetVersion(), "kept");
        ASSERT_TRUE(CXunDataAdapter::GetSystemInformation(&store.Store(), 1, information));
        EXPECT_EQ(information.GetVersion(), "hostile-1.0");

        // The manual trigger probes once, then asks: the hostile answer is the second connection's.
        const int trigger = zemtest::HostileServe(hostile, c.scenario, std::string(c.params) + " times=2 limit=0 good=" + good);
        EXPECT_FALSE(CXunDataAdapter::SetManualTrigger("127.0.0.1", static_cast<uint16_t>(trigger), 1, "panic", 1, 0,
                                                       "op", "pw"));
    }
}

TEST(XunHostilePeer, StatusStreamPartsAndTheirLimit)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    zemtest::TempDir dir;
    const std::string body = dir.Path() + "/part";
    const std::string part = "<EventStream><StartDate>20240315</StartDate></EventStream>" + std::string(66, ' ');
    ASSERT_EQ(part.size(), 124u);
    ASSERT_TRUE(WriteDataToFile(body, part.data(), part.size()));
    struct Case {
        const char* what;
        std::string params;
        int partResult;
    } cases[] = {
        {"an empty line before each boundary", "lead=0d0a0d0a count=2", 1},
        {"a single CR LF before each boundary", "lead=0d0a count=2", 1},
        {"a body of 124 bytes, one every 2 s", "drip=body interval=2", -1},
    };
    constexpr int kTimeoutS = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = zemtest::HostileServe(hostile, "parts", "body=" + body + " " + c.params);
        ASSERT_GT(port, 0);
        RecorderStore store;
        store.AddRecorder(1, "127.0.0.1", port, 0, "op", "pw");
        CSecureSock conn;
        ASSERT_TRUE(CXunDataAdapter::RequestSystemStatus(&store.Store(), 1, 1, false, conn));
        std::atomic<bool> running{true};
        std::string buffer;
        EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&store.Store(), 1, 0, kTimeoutS, conn, buffer, running), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&store.Store(), 1, 0, kTimeoutS, conn, buffer, running),
                  c.partResult);
        EXPECT_LT(SecondsSince(start),
                  sock::BodyTimeLimitMs(kTimeoutS * 1000, static_cast<int64_t>(part.size())) / 1000.0 +
                      zemtest::kDeadlineSlackS);
        if (c.partResult == 1) {
            EXPECT_EQ(buffer, part);
            EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&store.Store(), 1, 0, kTimeoutS, conn, buffer, running), 1);
            EXPECT_EQ(buffer, part);
        }
    }
}

// A recorder that answers every upload with a Digest challenge: the first text costs an open (two
// connections), and the next open waits 10 s, so the many texts put meanwhile cost nothing; the queue keeps
// at most its limit and counts what it drops.
TEST(XunHostilePeer, ARefusedUploadIsTriedAgainOnlyAfterAPause)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const int port = zemtest::HostileServe(hostile, "refuse");
    ASSERT_GT(port, 0);
    CXunMetaPusher::CXunMetaClient client("127.0.0.1", static_cast<uint16_t>(port), "op", "pw", 10);
    ASSERT_TRUE(client.Start());
    const auto start = std::chrono::steady_clock::now();
    int dropped = 0;
    for (int i = 0; SecondsSince(start) < 3; ++i) {
        if (!client.Put("text " + std::to_string(i))) {
            ++dropped;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    client.StopAndJoin();
    EXPECT_EQ(zemtest::HostileConnections(hostile, port), 2);
    EXPECT_LE(client.GetQueuedCount(), static_cast<int>(CXunMetaPusher::CXunMetaClient::kQueueLimit));
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(client.GetDroppedCount(), static_cast<uint64_t>(dropped));
}
