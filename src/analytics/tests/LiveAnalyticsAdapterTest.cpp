// The live path end to end against the analytics-server fixture: every analytics part reaches the received
// callback, keep-alive parts do not, the Digest challenge is answered, a fixture that goes away and comes
// back on the same port is read again, and Stop returns promptly; plain and TLS.
#include "analytics/live/LiveAnalyticsAdapter.h"
#include "QelTestSupport.h"

#include "../../tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Counter {
    std::atomic<int> records{0};
    std::atomic<int> channel1{0};  // records of the device on channel 1
    static void Received(const VARMessage& message, void* context)
    {
        auto* self = static_cast<Counter*>(context);
        self->records.fetch_add(1);
        if (message.m_pVAR && message.m_pVAR->m_nQelDeviceID == 11) {
            self->channel1.fetch_add(1);
        }
    }
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Analytics server 1 on the fixture's port with devices 11 and 12 on channels 1 and 2, and a deleted server 2.
bool SeedServer(tablestest::TablesDatabase& db, int port, bool tls)
{
    return db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}, {"AuthType", "3"},
                                 {"Addr", "127.0.0.1"}, {"WebPort", std::to_string(port)},
                                 {"SecureWebPort", std::to_string(port)}, {"UseSecure", tls ? "1" : "0"}}) &&
           db.Insert("TBL_Qel", {{"QelID", "2"}, {"Name", "gone"}, {"Type", "1"}, {"IsDeleted", "1"}}) &&
           db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"ChannelNo", "1"}}) &&
           db.Insert("TBL_QelDevice", {{"QelDeviceID", "12"}, {"QelID", "1"}, {"ChannelNo", "2"}}) &&
           db.Insert("TBL_QelDevice", {{"QelDeviceID", "21"}, {"QelID", "2"}, {"ChannelNo", "1"}}) &&
           db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "71"}, {"QelDeviceID", "11"}, {"ClassList", "3"}}) &&
           db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "72"}, {"QelDeviceID", "12"}, {"ClassList", "3"}});
}

// An analytics part of the channel, as a JSON string of the fixture's settings.
std::string AnalyticsPart(int channel, int serial)
{
    return "\"{\\\"T\\\":\\\"a\\\",\\\"C\\\":" + std::to_string(channel) +
           ",\\\"S\\\":\\\"20240304091500123_" + std::to_string(serial) +
           "\\\",\\\"N\\\":[{\\\"o\\\":3,\\\"t\\\":7,\\\"e\\\":[1]}]}\"";
}

// `count` analytics parts alternating between channels 1 and 2, a keep-alive after every third; each body
// followed by a CR LF when `crlf` is set. The parts are written back to back, so that one read takes several.
std::string MetaSettings(bool tls, int webPort, int count, bool crlf = true)
{
    std::string parts;
    for (int i = 0; i < count; ++i) {
        parts += std::string(parts.empty() ? "" : ",") + AnalyticsPart(1 + i % 2, i);
        if (i % 3 == 2) {
            parts += ",\"{\\\"T\\\":\\\"h\\\"}\"";
        }
    }
    return std::string("{\"auth\":\"digest\",\"tls\":") + (tls ? "true" : "false") +
           (webPort ? ",\"web_port\":" + std::to_string(webPort) : std::string()) +
           ",\"meta\":{\"crlf\":" + (crlf ? "true" : "false") + ",\"parts\":[" + parts +
           "]}}";
}

}  // namespace

class LiveAnalyticsAdapterTest : public ::testing::TestWithParam<bool> {};

TEST_P(LiveAnalyticsAdapterTest, StreamsRecordsReconnectsAndStops)
{
    const bool tls = GetParam();
    const auto control = qeltest::FindQelFixture();
    if (!control) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_QEL"));
    }
    qeltest::ScopedTestCa ca(tls);
    constexpr int kParts = 60;
    auto session = std::make_unique<qeltest::FixtureSession>(*control, MetaSettings(tls, 0, kParts));
    ASSERT_TRUE(session->IsOpen());
    const int port = session->WebPort();

    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    ASSERT_TRUE(SeedServer(db, port, tls));

    Counter counter;
    CLiveAnalyticsAdapter adapter;
    adapter.SetCallbacks({&counter, Counter::Received, nullptr});
    adapter.SetLogin("qeladmin", "qel-pass");
    ASSERT_TRUE(adapter.Open(db.Store()));
    EXPECT_EQ(adapter.GetServerDevices(2).size(), 0u);  // the deleted server is left out
    ASSERT_TRUE(adapter.Start());
    ASSERT_TRUE(WaitFor([&] { return counter.records.load() >= kParts; }, std::chrono::seconds(20)));
    EXPECT_EQ(counter.channel1.load(), kParts / 2);
    EXPECT_TRUE(adapter.IsServerConnected(1));

    const auto records = session->WaitRecords(2);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].auth, "challenge");  // the 401 is answered
    EXPECT_EQ(records[1].auth, "ok");
    EXPECT_EQ(records[1].target.substr(0, records[1].target.find('&', records[1].target.find("channel="))),
              "/stream/meta.cgi?channel=1,2");
    EXPECT_NE(records[1].target.find("&linecross=1&linecross_group=1&crowd=1&waterlevel=1"), std::string::npos);

    // The fixture goes away and comes back on the same port, now without a CR LF after the bodies: the
    // stream is read again.
    session.reset();
    session = std::make_unique<qeltest::FixtureSession>(*control, MetaSettings(tls, port, 4, false));
    ASSERT_TRUE(session->IsOpen());
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return counter.records.load() >= kParts + 4; }, std::chrono::seconds(20)));
    const auto reconnected = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back);
    RecordProperty("reconnect_ms", static_cast<int>(reconnected.count()));
    // A closed stream is asked for again at once, a refused one every 1 s: at most one pause, the rest is
    // the handshakes, which a loaded machine may stretch.
    EXPECT_LT(reconnected.count(), 3000);

    const auto stopStart = std::chrono::steady_clock::now();
    adapter.Stop();
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopStart);
    RecordProperty("stop_ms", static_cast<int>(stopped.count()));
    EXPECT_LT(stopped.count(), 2000);
    EXPECT_FALSE(adapter.IsServerConnected(1));
    EXPECT_EQ(counter.records.load(), kParts + 4);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, LiveAnalyticsAdapterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

TEST(LiveVARReceiveThread, ChannelsAndTargets)
{
    struct Case {
        const char* text;
        bool found;
        int32_t channel;
    };
    const Case cases[] = {
        {R"({"T":"a","C":12,"S":"x"})", true, 12},
        {R"({"T":"a","C":,"S":"x"})", false, 0},
        {R"({"T":"a","C":12})", false, 0},
        {R"({"T":"a","C":12345678901234567890,"S":"x"})", false, 0},
        {R"({"T":"a","C":x1,"S":"x"})", false, 0},
        {R"({"T":"a"})", false, 0},
    };
    for (const Case& c : cases) {
        int32_t channel = 0;
        EXPECT_EQ(CLiveVARReceiveThread::FindChannel(c.text, channel), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(channel, c.channel) << c.text;
        }
    }
    EXPECT_EQ(CLiveVARReceiveThread::MakeStreamTarget(1, {1, 2, 5}),
              "/stream/meta.cgi?channel=1,2,5&linecross=1&linecross_group=1&crowd=1&waterlevel=1");
    EXPECT_EQ(CLiveVARReceiveThread::MakeStreamTarget(3, {4}), "/stream/meta.cgi?channel=4");
}

// A part whose head is an error status instead of the boundary ends the stream: its body is not read as a record,
// and the stream is asked for again.
TEST(LiveAnalyticsAdapterErrors, AnErrorPartInsideTheStreamIsNotReadAndTheStreamIsAskedAgain)
{
    const auto control = qeltest::FindQelFixture();
    if (!control) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_QEL"));
    }
    const std::string settings = "{\"auth\":\"digest\",\"meta\":{\"after\":\"close\",\"parts\":[" +
                                 AnalyticsPart(1, 0) + ",{\"status\":500,\"text\":" + AnalyticsPart(2, 1) + "}]}}";
    qeltest::FixtureSession session(*control, settings);
    ASSERT_TRUE(session.IsOpen());
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    ASSERT_TRUE(SeedServer(db, session.WebPort(), false));

    Counter counter;
    CLiveAnalyticsAdapter adapter;
    adapter.SetCallbacks({&counter, Counter::Received, nullptr});
    adapter.SetLogin("qeladmin", "qel-pass");
    ASSERT_TRUE(adapter.Open(db.Store()));
    ASSERT_TRUE(adapter.Start());
    // One good part per connection: three of them are three streams.
    EXPECT_TRUE(WaitFor([&] { return counter.channel1.load() >= 3; }, std::chrono::seconds(20)));
    adapter.Stop();
    EXPECT_EQ(counter.records.load(), counter.channel1.load()) << "the error part's record was read";
}
