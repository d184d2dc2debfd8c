// The status handler against the fixture's status stream: over TLS with Digest, the administrator-setup reply,
// polling, a reconnect request, a part that is no XML, and a fixture killed and started again.
#include "QelTestSupport.h"

#include "analytics/servers/QelStatusHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace qeltest;

namespace {

struct Heard {
    std::string topic;
    std::pair<int32_t, int32_t> server;
    int32_t cpu = -1;  // of a status record
};

// Collects what the handler publishes.
class Listener {
public:
    explicit Listener(CQelStatusHandler& handler) { handler.Subscribe(&Listener::OnMessage, this, 0); }

    // Waits up to 20 s until the messages satisfy the test; a copy of them then.
    std::vector<Heard> WaitFor(const std::function<bool(const std::vector<Heard>&)>& done)
    {
        std::unique_lock hold(m_lock);
        m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return done(m_heard); });
        return m_heard;
    }
    std::vector<Heard> All()
    {
        std::lock_guard hold(m_lock);
        return m_heard;
    }

private:
    static void OnMessage(const PublishedMessage& message)
    {
        auto* self = static_cast<Listener*>(message.context);
        Heard heard{message.topic, *reinterpret_cast<const std::pair<int32_t, int32_t>*>(message.first)};
        if (message.topic == "MSG_STATUS_RECEIVED") {
            heard.cpu = reinterpret_cast<const CQelStatusStream*>(message.second)->GetTotals().GetCPU();
        }
        std::lock_guard hold(self->m_lock);
        self->m_heard.push_back(heard);
        self->m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Heard> m_heard;
};

size_t Count(const std::vector<Heard>& heard, const std::string& topic)
{
    size_t n = 0;
    for (const Heard& h : heard) {
        n += h.topic == topic ? 1 : 0;
    }
    return n;
}

std::vector<std::string> Topics(const std::vector<Heard>& heard)
{
    std::vector<std::string> topics;
    for (const Heard& h : heard) {
        topics.push_back(h.topic);
    }
    return topics;
}

// Server 1 of the sample configuration at the port, plain or over TLS with Digest.
CQelMemoryConfig StoreAt(int port, bool secure)
{
    CQelMemoryConfig store = MakeSampleConfig();
    CTBLQel& row = store.servers[0];
    row.SetUseSecure((secure) ? 1 : 0);
    row.SetWebPort(port);
    row.SetSecureWebPort(port);
    row.SetAuthType(secure ? 3 : 0);
    return store;
}

// A handler watching server 1 of the configuration under the key "qel-1", and what it publishes.
struct HandlerRig {
    HandlerRig(int port, bool secure, int checkPeriodMs, int32_t statusInterval = 5)
        : store(StoreAt(port, secure)), listener(handler)
    {
        handler.AddDataStore(store);
        handler.RegisterServer("qel-1", store.GetSourceID(), 1, statusInterval);
        handler.CheckPeriod = checkPeriodMs;
    }
    CQelMemoryConfig store;
    CQelStatusHandler handler;
    Listener listener;
};

TEST(QelStatusHandlerTest, StatusStreamOverTls)
{
    ZEM_REQUIRE_QEL(fixture);
    ScopedTestCa ca;
    FixtureSession session(fixture, R"({"auth": "digest", "tls": true, "status": {"parts": 3, "after": "hold"}})");
    ASSERT_TRUE(session.IsOpen());
    HandlerRig rig(session.WebPort(), true, 100);
    CQelStatusHandler& handler = rig.handler;
    Listener& listener = rig.listener;
    CQelMemoryConfig& store = rig.store;
    handler.WithChannels = true;
    ASSERT_TRUE(handler.Start("qel-1"));
    std::vector<Heard> heard =
        listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_STATUS_RECEIVED") >= 3; });
    handler.Stop();
    heard = listener.All();
    ASSERT_EQ(Topics(heard), (std::vector<std::string>{"MSG_CONNECTED", "MSG_STATUS_RECEIVED",
                                                       "MSG_STATUS_RECEIVED", "MSG_STATUS_RECEIVED"}));
    for (const Heard& h : heard) {
        EXPECT_EQ(h.server, std::make_pair(store.GetSourceID(), 1));
    }
    EXPECT_EQ(heard[1].cpu, 10);
    EXPECT_EQ(heard[3].cpu, 12);
    std::shared_ptr<CQelStatusStream> latest = handler.GetLatestStatus("qel-1");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->GetTotals().GetCPU(), 12);
    EXPECT_EQ(latest->GetChannels().count(1), 1u);

    // The request went with the channels over TLS, answered with Digest.
    std::vector<FixtureRecord> records = session.Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].auth, "challenge");
    EXPECT_EQ(records[1].auth, "ok");
    EXPECT_EQ(records[1].body, "polling=0&fulltext=1&status=1&analysis=0&interval=5&channel=1,2,3,4\r\n\r\n");
}

TEST(QelStatusHandlerTest, AdministratorSetupRequired)
{
    ZEM_REQUIRE_QEL(fixture);
    for (const char* kind : {"need_sync", "unauthorized"}) {
        SCOPED_TRACE(kind);
        FixtureSession session(fixture, std::string(R"({"auth": "none", "status": {"kind": ")") + kind + "\"}}");
        ASSERT_TRUE(session.IsOpen());
        HandlerRig rig(session.WebPort(), false, 60000);
        CQelStatusHandler& handler = rig.handler;
        Listener& listener = rig.listener;
        ASSERT_TRUE(handler.Start("qel-1"));
        listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_CONNECT_FAILED") >= 1; });
        handler.Stop();
        if (std::string(kind) == "need_sync") {
            EXPECT_EQ(Topics(listener.All()),
                      (std::vector<std::string>{"MSG_NEED_TO_SYNCHRONIZE", "MSG_CONNECT_FAILED"}));
        } else {
            EXPECT_EQ(Topics(listener.All()), (std::vector<std::string>{"MSG_CONNECT_FAILED"}));
        }
    }
}

// Polling: each check reads one status, then the next check follows after the period.
TEST(QelStatusHandlerTest, PollingReadsOneStatusPerCheck)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none"})");
    ASSERT_TRUE(session.IsOpen());
    HandlerRig rig(session.WebPort(), false, 50);
    CQelStatusHandler& handler = rig.handler;
    Listener& listener = rig.listener;
    handler.Polling = true;
    handler.Mode = CQelStatusHandler::kModeAnalysis;
    ASSERT_TRUE(handler.Start("qel-1"));
    listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_STATUS_RECEIVED") >= 2; });
    handler.Stop();
    std::vector<std::string> topics = Topics(listener.All());
    ASSERT_GE(topics.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(topics.begin(), topics.begin() + 4),
              (std::vector<std::string>{"MSG_CONNECTED", "MSG_STATUS_RECEIVED", "MSG_CONNECTED",
                                        "MSG_STATUS_RECEIVED"}));
    std::vector<FixtureRecord> records = session.Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].body, "polling=1&fulltext=0&status=0&client=0&analysis=1\r\n\r\n");
}

TEST(QelStatusHandlerTest, ReconnectRequestReopensTheStream)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none", "status": {"parts": 100000, "interval_ms": 30}})");
    ASSERT_TRUE(session.IsOpen());
    HandlerRig rig(session.WebPort(), false, 50);
    CQelStatusHandler& handler = rig.handler;
    Listener& listener = rig.listener;
    // Between checks a request is dropped.
    handler.RequestReconnect("qel-1");
    ASSERT_TRUE(handler.Start("qel-1"));
    listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_STATUS_RECEIVED") >= 2; });
    EXPECT_EQ(Count(listener.All(), "MSG_CONNECTED"), 1u);
    handler.RequestReconnect("qel-1");
    std::vector<Heard> heard = listener.WaitFor([](const std::vector<Heard>& h) {
        return Count(h, "MSG_CONNECTED") >= 2 && h.back().topic == "MSG_STATUS_RECEIVED";
    });
    handler.Stop();
    EXPECT_EQ(Count(heard, "MSG_CONNECTED"), 2u);
    EXPECT_EQ(Count(heard, "MSG_CONNECT_FAILED"), 0u);
}

TEST(QelStatusHandlerTest, PartThatIsNoXmlEndsTheStream)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none", "status": {"parts": 5, "garbage": true}})");
    ASSERT_TRUE(session.IsOpen());
    HandlerRig rig(session.WebPort(), false, 60000);
    CQelStatusHandler& handler = rig.handler;
    Listener& listener = rig.listener;
    ASSERT_TRUE(handler.Start("qel-1"));
    listener.WaitFor([](const std::vector<Heard>& h) { return !h.empty(); });
    // The stream is closed after the bad part: the fixture sees its client go.
    session.WaitRecords(1);
    handler.Stop();
    EXPECT_EQ(Topics(listener.All()), (std::vector<std::string>{"MSG_CONNECTED"}));
    EXPECT_FALSE(LogLinesWith("ERROR - Error raised when deserialize system data of xun (7/1).").empty());
    EXPECT_FALSE(handler.GetLatestStatus("qel-1"));
}

// A fixture of the test's own, killed while it streams and started again on the same ports.
TEST(QelStatusHandlerTest, KilledServerIsNoticedAndReconnected)
{
    // The test services' certificate for 127.0.0.1.
    ZEM_REQUIRE_HTTP(http);
    ScopedTestCa ca;
    const std::string& cert = http.certFile;
    const std::string& key = http.keyFile;
    const int controlPort = zemtest::FreeTcpPort();
    const int webPort = zemtest::FreeTcpPort();
    const zemtest::HostPort control{"127.0.0.1", controlPort};
    const std::string settings = R"({"auth": "digest", "tls": true, "web_port": )" + std::to_string(webPort) +
                                 R"(, "status": {"parts": 100000, "interval_ms": 50}})";
    auto startFixture = [&](zemtest::ChildProcess& process) {
        ASSERT_TRUE(process.Start({"/usr/bin/python3", ZEM_QEL_FIXTURE, "--control-port", std::to_string(controlPort),
                                   "--cert", cert, "--key", key}));
        ASSERT_TRUE(zemtest::WaitForTcpPort(controlPort, 20000));
    };

    zemtest::ChildProcess first;
    startFixture(first);
    auto session = std::make_unique<FixtureSession>(control, settings);
    ASSERT_TRUE(session->IsOpen());
    ASSERT_EQ(session->WebPort(), webPort);

    HandlerRig rig(webPort, true, 100, 2);
    CQelStatusHandler& handler = rig.handler;
    Listener& listener = rig.listener;
    ASSERT_TRUE(handler.Start("qel-1"));
    listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_STATUS_RECEIVED") >= 2; });

    first.Stop();
    std::vector<Heard> heard =
        listener.WaitFor([](const std::vector<Heard>& h) { return Count(h, "MSG_CONNECT_FAILED") >= 2; });
    EXPECT_GE(Count(heard, "MSG_CONNECT_FAILED"), 2u);
    session.reset();

    zemtest::ChildProcess second;
    startFixture(second);
    FixtureSession again(control, settings);
    ASSERT_TRUE(again.IsOpen());
    heard = listener.WaitFor([](const std::vector<Heard>& h) {
        return Count(h, "MSG_CONNECTED") >= 2 && h.back().topic == "MSG_STATUS_RECEIVED";
    });
    handler.Stop();
    EXPECT_EQ(Count(heard, "MSG_CONNECTED"), 2u);
    // The statuses after the restart come from the new stream, counted from its first part.
    EXPECT_EQ(heard.back().topic, "MSG_STATUS_RECEIVED");
    size_t connected = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].topic == "MSG_CONNECTED" && ++connected == 2) {
            ASSERT_LT(i + 1, heard.size());
            EXPECT_EQ(heard[i + 1].cpu, 10);
        }
    }
}

}  // namespace
