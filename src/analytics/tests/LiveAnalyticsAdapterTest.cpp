// The live path end to end against the analytics-server fixture: every analytics part reaches the received
// callback, keep-alive parts do not, the Digest challenge is answered, a fixture that goes away and comes
// back on the same port is read again, and Stop returns promptly; plain and TLS.
#include "analytics/live/LiveAnalyticsAdapter.h"
#include "QelTestSupport.h"
#include "HostilePeer.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "analytics/records/VAR.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"

#include "../../tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using ReceiveThread = CLiveAnalyticsAdapter::CLiveVARReceiveThread;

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
           db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate"}}) &&
           db.Insert("TBL_Camera", {{"no", "6"}, {"name", "Yard"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "5"}, {"ChannelNo", "1"}, {"Enable", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "12"}, {"QelID", "1"}, {"DeviceID", "6"}, {"ChannelNo", "2"}, {"Enable", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "21"}, {"QelID", "2"}, {"DeviceID", "5"}, {"ChannelNo", "1"}, {"Enable", "1"}}) &&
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
        EXPECT_EQ(ReceiveThread::FindChannel(c.text, channel), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(channel, c.channel) << c.text;
        }
    }
    EXPECT_EQ(ReceiveThread::MakeStreamTarget(1, {1, 2, 5}),
              "/stream/meta.cgi?channel=1,2,5&linecross=1&linecross_group=1&crowd=1&waterlevel=1");
    EXPECT_EQ(ReceiveThread::MakeStreamTarget(3, {4}), "/stream/meta.cgi?channel=4");
}

TEST(LiveVARReceiveThread, PartHeadsSplitAtBlanksWithEmptyPiecesDropped)
{
    const struct {
        const char* head;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200},
        {"HTTP/1.1 401 Unauthorized\r\n", 401},
        {"--1234567890\r\nContent-Length: 4\r\n", 200},
        {"--1234567890 \r\nContent-Length: 4\r\n", 200},  // a trailing blank
        {" HTTP/1.1  200 OK\r\n", 200},                       // leading and doubled blanks
        {"\r\n--1234567890\r\n", 200},                        // the end of the previous body first
        {"--1234567890--\r\n", -1},
        {"HTTP/1.1\r\n", -1},
        {"   \r\n", -1},
        {"\r\n", -1},
    };
    for (const auto& c : cases) {
        std::string head = c.head;
        int64_t length = 0;
        EXPECT_EQ(ReceiveThread::ReadPartHead(head, length), c.status) << c.head;
    }
}

namespace {

// Records received per analytics device.
struct DeviceCounter {
    std::mutex lock;
    std::map<int32_t, int> records;
    static void Received(const VARMessage& message, void* context)
    {
        auto* self = static_cast<DeviceCounter*>(context);
        if (message.m_pVAR) {
            std::lock_guard<std::mutex> guard(self->lock);
            ++self->records[message.m_pVAR->m_nQelDeviceID];
        }
    }
    int Of(int32_t device)
    {
        std::lock_guard<std::mutex> guard(lock);
        return records[device];
    }
};

std::string AnalyticsPart(const std::string& padding = std::string())
{
    return R"({"T":"a","C":1,"S":"20240304091500123_0",)" + (padding.empty() ? "" : R"("P":")" + padding + R"(",)") +
           R"("N":[{"o":3,"t":7,"e":[1]}]})";
}

}  // namespace

// Metadata servers of the hostile peer, all at once on one adapter: a refusal, a close and a part over the
// limit are asked again with pauses doubling from the first (500 ms here, to keep the test short; a few
// connections, one log line for the refusal);
// a server that refuses twice and then streams is read; a part after an empty line and a large part on a
// slow link arrive.
TEST(LiveVARReceiveThread, HostileMetadataServers)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    zemtest::TempDir dir;
    const std::string small = dir.Path() + "/small";
    const std::string large = dir.Path() + "/large";
    const std::string good = dir.Path() + "/good";
    const std::string part = AnalyticsPart();
    const std::string big = AnalyticsPart(std::string(396 * 1024, 'p'));
    ASSERT_TRUE(WriteDataToFile(small, part.data(), part.size()));
    ASSERT_TRUE(WriteDataToFile(large, big.data(), big.size()));
    const std::string stream = "HTTP/1.1 200 OK\r\n\r\n--1234567890\r\nContent-Length: " + std::to_string(part.size()) +
                               "\r\n\r\n" + part;
    ASSERT_TRUE(WriteDataToFile(good, stream.data(), stream.size()));

    struct Server {
        const char* what;
        const char* scenario;
        std::string params;
        bool refusing;  // never streams: its connections are counted
        int records;    // the records that must arrive
        int port = 0;
    } servers[] = {
        {"a refusal", "refuse", "", true, 0},
        {"a close", "close", "", true, 0},
        {"a part over 16 MiB", "parts", "body=" + small + " length=17000000", true, 0},
        {"two refusals, then a stream", "refuse", "times=2 good=" + good, false, 1},
        {"an empty line before each boundary", "parts", "body=" + small + " lead=0d0a0d0a count=3", false, 3},
        {"396 KB at 100 KB/s", "parts", "body=" + large + " rate=100000", false, 1},
    };
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    int key = 0;
    for (Server& server : servers) {
        server.port = zemtest::HostileServe(hostile, server.scenario, server.params);
        ASSERT_GT(server.port, 0) << server.what;
        ++key;
        const std::string qel = std::to_string(key);
        const std::string device = std::to_string(10 * key);
        ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", qel}, {"Name", server.what}, {"Type", "1"}, {"AuthType", "0"},
                                          {"Addr", "127.0.0.1"}, {"WebPort", std::to_string(server.port)},
                                          {"SecureWebPort", std::to_string(server.port)}, {"UseSecure", "0"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", device}, {"name", server.what}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", device}, {"QelID", qel}, {"DeviceID", device},
                                                {"ChannelNo", "1"}, {"Enable", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelClassGroup",
                              {{"QelClassGroupID", std::to_string(100 + key)}, {"QelDeviceID", device}, {"ClassList", "3"}}));
    }
    const std::string logPath = GetDefaultLogger() != nullptr ? GetDefaultLogger()->GetFilePath() : std::string();
    // With the files it rolls into: a log shared by test processes may roll at midnight while this test runs.
    const size_t logBefore = logPath.empty() ? 0 : zemtest::ReadLog(logPath).size();

    DeviceCounter counter;
    CLiveAnalyticsAdapter adapter;
    adapter.SetCallbacks({&counter, DeviceCounter::Received, nullptr});
    adapter.SetLogin("qeladmin", "qel-pass");
    adapter.SetRetryFirstMs(500);
    ASSERT_TRUE(adapter.Open(db.Store()));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(adapter.Start());
    EXPECT_TRUE(WaitFor(
        [&] {
            for (size_t i = 0; i < std::size(servers); ++i) {
                if (counter.Of(10 * static_cast<int32_t>(i + 1)) < servers[i].records) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(30)));
    for (size_t i = 0; i < std::size(servers); ++i) {
        EXPECT_GE(counter.Of(10 * static_cast<int32_t>(i + 1)), servers[i].records) << servers[i].what;
    }
    // At least 4 s after the start (the slow part alone takes that): the tries at 0, 0, 0.5, 1.5 and 3.5 s,
    // and no more before 7.5 s.
    std::this_thread::sleep_for(std::chrono::seconds(4) - (std::chrono::steady_clock::now() - start));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("counted_at_ms", static_cast<int>(elapsed * 1000));  // the counts below are read under 7 s
    for (const Server& server : servers) {
        if (server.refusing && elapsed < 7) {
            const int connections = zemtest::HostileConnections(hostile, server.port);
            EXPECT_GE(connections, 3) << server.what;
            // Only a count read in full before the try at 7.5 s (the fixture may answer slowly on a busy machine).
            if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(7400)) {
                EXPECT_LE(connections, 5) << server.what;
            }
        }
    }
    const auto stopStart = std::chrono::steady_clock::now();
    adapter.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(3));
    if (!logPath.empty()) {
        const std::string all = zemtest::ReadLog(logPath);
        ASSERT_GE(all.size(), logBefore) << "the log lost lines while the test ran";
        const std::string log = all.substr(logBefore);
        size_t refusals = 0;
        for (size_t at = log.find("error code received (401)"); at != std::string::npos;
             at = log.find("error code received (401)", at + 1)) {
            ++refusals;
        }
        EXPECT_EQ(refusals, 2u) << "one line for each refusing server";
    }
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

// What the live analytics are opened from, read again after another program wrote the database: the same text
// when nothing they take changed (so a reload keeps their streams), another when a server (its address, port,
// login kind, secure connection, kind or face recognition), a device, its camera's name, its classes, a region or
// line, the rule it names or a rule the managers keep (its classes or type) changed. Priorities and schedules are read at each record.
TEST(LiveAnalyticsAdapterConfiguration, ChangesWithWhatTheStreamsAndRulesAreOpenedFrom)
{
    const struct {
        const char* what;
        std::vector<std::string> statements;
        bool changes;
    } cases[] = {
        {"nothing", {}, false},
        {"the name of a camera without analytics", {"UPDATE TBL_Camera SET name = 'Yard' WHERE no = 6"}, false},
        {"a region's priority", {"UPDATE TBL_QelROI SET Priority = 3 WHERE QelROIID = 41"}, false},
        {"the address of a deleted server", {"UPDATE TBL_Qel SET Addr = '10.0.0.9' WHERE QelID = 2"}, false},
        {"the server's port", {"UPDATE TBL_Qel SET WebPort = 7081 WHERE QelID = 1"}, true},
        {"the server's address", {"UPDATE TBL_Qel SET Addr = '127.0.0.2' WHERE QelID = 1"}, true},
        {"the server's login kind", {"UPDATE TBL_Qel SET AuthType = 1 WHERE QelID = 1"}, true},
        {"a secure connection on the same port",
         {"UPDATE TBL_Qel SET UseSecure = 1, SecureWebPort = 7080 WHERE QelID = 1"}, true},
        // The recording server's AI analysis takes its channel from the camera: the same one here.
        {"the server's kind",
         {"UPDATE TBL_Camera SET xun_channel = 1 WHERE no = 5", "UPDATE TBL_Qel SET Type = 3 WHERE QelID = 1"}, true},
        {"the server's face recognition", {"UPDATE TBL_Qel SET UseFR = 1 WHERE QelID = 1"}, true},
        {"a device's channel", {"UPDATE TBL_QelDevice SET ChannelNo = 4 WHERE QelDeviceID = 11"}, true},
        {"a device's classes", {"UPDATE TBL_QelClassGroup SET ClassList = '3,5' WHERE QelClassGroupID = 71"}, true},
        {"the camera's name", {"UPDATE TBL_Camera SET name = 'Gate 2' WHERE no = 5"}, true},
        {"a region's number", {"UPDATE TBL_QelROI SET ROINumber = 2 WHERE QelROIID = 41"}, true},
        {"a region's rule", {"UPDATE TBL_QelIntelligentEvent SET ClassList = '1' WHERE QelIntelligentEventID = 31"},
         true},
        {"a rule's type", {"UPDATE TBL_QelIntelligentEvent SET Type = 4 WHERE QelIntelligentEventID = 31"}, true},
        {"a region's rule, for one alike",
         {"UPDATE TBL_QelROI SET QelIntelligentEventID = 32 WHERE QelROIID = 41"}, true},
        {"a line's number", {"UPDATE TBL_QelLineCross SET Number = 2 WHERE QelLineCrossID = 51"}, true},
        {"a new device",
         {"INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, ChannelNo, Enable) VALUES (12, 1, 6, 2, 1)"}, true},
        {"a new device that is disabled",
         {"INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, ChannelNo, Enable) VALUES (12, 1, 6, 2, 0)"},
         false},
        {"a new device on an unknown camera",
         {"INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, ChannelNo, Enable) VALUES (12, 1, 9, 2, 1)"},
         false},
        {"the device disabled", {"UPDATE TBL_QelDevice SET Enable = 0 WHERE QelDeviceID = 11"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
        // Server 1 with device 11 on camera 5 (its classes, and a region with a rule, beside a rule alike); the
        // deleted server 2 with device 21 on camera 6.
        ASSERT_TRUE(
            db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}, {"AuthType", "3"},
                                  {"Addr", "127.0.0.1"}, {"WebPort", "7080"}}) &&
            db.Insert("TBL_Qel", {{"QelID", "2"}, {"Name", "gone"}, {"Type", "1"}, {"IsDeleted", "1"}}) &&
            db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "5"}, {"ChannelNo", "1"},
                                        {"Enable", "1"}}) &&
            db.Insert("TBL_QelDevice", {{"QelDeviceID", "21"}, {"QelID", "2"}, {"DeviceID", "6"}, {"ChannelNo", "1"},
                                        {"Enable", "1"}}) &&
            db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate"}}) &&
            db.Insert("TBL_Camera", {{"no", "6"}, {"name", "Aisle"}}) &&
            db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "71"}, {"QelDeviceID", "11"}, {"ClassList", "3"}}) &&
            db.Insert("TBL_QelIntelligentEvent",
                      {{"QelIntelligentEventID", "31"}, {"Name", "Intrusion"}, {"ClassList", "3"}}) &&
            db.Insert("TBL_QelIntelligentEvent",
                      {{"QelIntelligentEventID", "32"}, {"Name", "Intrusion"}, {"ClassList", "3"}}) &&
            db.Insert("TBL_QelROI", {{"QelROIID", "41"}, {"QelDeviceID", "11"}, {"ROINumber", "1"}, {"Type", "1"},
                                     {"QelIntelligentEventID", "31"}, {"Priority", "1"}}) &&
            db.Insert("TBL_QelLineCross", {{"QelLineCrossID", "51"}, {"QelDeviceID", "11"}, {"Number", "1"},
                                           {"QelIntelligentEventID", "31"}}));
        CDataStore& store = db.Store();
        const std::string before = CLiveAnalyticsAdapter::DescribeConfiguration(store);
        ASSERT_NE(before.find("roi 41 number 1"), std::string::npos) << before;
        ASSERT_NE(before.find("line 51 number 1"), std::string::npos) << before;
        for (const std::string& statement : c.statements) {
            ASSERT_TRUE(db.Adapter().Execute(statement)) << statement;
        }
        // Read again as a reload does: every row a new object.
        CDataStore::ReloadedTables tables = store.ReadCachedTablesAgain();
        store.SwapInTables(tables);
        const std::string after = CLiveAnalyticsAdapter::DescribeConfiguration(store);
        EXPECT_EQ(after != before, c.changes) << before << "---\n" << after;
    }
}

namespace {

void NoRecord(const VARMessage&, void*) {}

// The receive threads of this process that run now (their names cut to 15 characters by the system).
int RunningReceiveThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("CLiveVARReceive", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Server 1 (own kind, plain on 7080, secure on 7443, outside port 9080 when the outside address applies) with
// devices on cameras 5 and 6 and one each disabled, deleted and on an unknown camera; server 2 of the recording
// server's kind on recorder 8; server 3 of that kind without its recorder; server 4 of Type 2.
bool SeedServers(tablestest::TablesDatabase& db)
{
    return db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "own"}, {"Type", "1"}, {"AuthType", "3"},
                                 {"Addr", "10.0.0.1"}, {"WebPort", "7080"}, {"SecureWebPort", "7443"},
                                 {"UseSecure", "1"}, {"UseFR", "1"}, {"UseExternalAddress", "1"},
                                 {"ExternalAddress", "203.0.113.1"}, {"ExternalPort", "9080"}}) &&
           db.Insert("TBL_Qel", {{"QelID", "2"}, {"Name", "xun ai"}, {"Type", "3"}, {"AuthType", "3"},
                                 {"Addr", "10.0.0.2"}, {"WebPort", "7081"}, {"UseSecure", "1"}, {"UseFR", "1"},
                                 {"XunID", "8"}}) &&
           db.Insert("TBL_Qel", {{"QelID", "3"}, {"Name", "orphan"}, {"Type", "3"}, {"XunID", "9"}}) &&
           db.Insert("TBL_Qel", {{"QelID", "4"}, {"Name", "inference"}, {"Type", "2"}, {"Addr", "10.0.0.4"}}) &&
           db.Insert("TBL_Xun", {{"no", "8"}, {"name", "recorder"}, {"addr", "10.0.0.8"}, {"web_port", "8088"}}) &&
           db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate"}, {"xun_channel", "3"}}) &&
           db.Insert("TBL_Camera", {{"no", "6"}, {"name", "Yard"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "5"}, {"ChannelNo", "1"}, {"Enable", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "12"}, {"QelID", "1"}, {"DeviceID", "6"}, {"ChannelNo", "2"}, {"Enable", "0"}}) &&
           db.Insert("TBL_QelDevice", {{"QelDeviceID", "13"}, {"QelID", "1"}, {"DeviceID", "6"}, {"ChannelNo", "3"},
                                       {"Enable", "1"}, {"IsDeleted", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "14"}, {"QelID", "1"}, {"DeviceID", "99"}, {"ChannelNo", "4"}, {"Enable", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "15"}, {"QelID", "1"}, {"DeviceID", "6"}, {"ChannelNo", "5"}, {"Enable", "1"}}) &&
           db.Insert("TBL_QelDevice",
                     {{"QelDeviceID", "21"}, {"QelID", "2"}, {"DeviceID", "5"}, {"ChannelNo", "1"}, {"Enable", "1"}});
}

std::vector<int32_t> DeviceKeys(CLiveAnalyticsAdapter& adapter, int32_t server)
{
    std::vector<int32_t> keys;
    for (const auto& device : adapter.GetServerDevices(server)) {
        keys.push_back(device->GetKey());
    }
    return keys;
}

}  // namespace

// Which servers and devices the adapter opens, how it reaches each server, and its pool's size.
TEST(LiveAnalyticsAdapterOpen, ServersDevicesAddressesAndParsers)
{
    const struct {
        const char* what;
        bool outside;     // the client is in the analytics outside-address mode
        int parserCount;  // the MetaParserCount setting
        const char* server1;
        int parsers;
    } cases[] = {
        {"inside", false, 0, "server 1 10.0.0.1:7443 secure 1 auth 3 kind 1 face 1\n", 4},  // two per server
        {"outside: no TLS, on the outside port", true, 5, "server 1 203.0.113.1:9080 secure 0 auth 3 kind 1 face 1\n",
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
        ASSERT_TRUE(SeedServers(db));
        CTBLQel::SetExternalAddressMode(c.outside);
        CLiveAnalyticsAdapter adapter;
        int context = 0;
        adapter.SetCallbacks({&context, NoRecord, nullptr});
        adapter.SetParserCount(c.parserCount);
        ASSERT_TRUE(adapter.Open(db.Store()));
        const std::string described = CLiveAnalyticsAdapter::DescribeConfiguration(db.Store());
        CTBLQel::SetExternalAddressMode(false);
        EXPECT_EQ(adapter.GetServerCount(), 2);  // not the one without its recorder, nor Type 2
        EXPECT_NE(described.find(c.server1), std::string::npos) << described;
        // The recording server's analysis: at the recorder, without TLS, the login in the query, no faces.
        EXPECT_NE(described.find("server 2 10.0.0.8:8088 secure 0 auth 1 kind 3 face 0\n"), std::string::npos)
            << described;
        // Enabled devices on known cameras only.
        EXPECT_EQ(DeviceKeys(adapter, 1), (std::vector<int32_t>{11, 15}));
        EXPECT_EQ(DeviceKeys(adapter, 2), (std::vector<int32_t>{21}));
        EXPECT_TRUE(DeviceKeys(adapter, 3).empty());
        adapter.SetRetryFirstMs(60000);
        ASSERT_TRUE(adapter.Start());
        EXPECT_EQ(adapter.GetParserCount(), c.parsers);
        adapter.Stop();
        EXPECT_EQ(adapter.GetParserCount(), 0);
        EXPECT_NE(adapter.GetReceiveThread(1), nullptr);  // kept for the next Start
        adapter.Close();
        EXPECT_EQ(adapter.GetServerCount(), 0);
    }
}

TEST(LiveAnalyticsAdapterOpen, WithoutCallbacksNothingOpensAndWithoutServersThePoolTakesItsDefault)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    CLiveAnalyticsAdapter adapter;
    EXPECT_FALSE(adapter.Open(db.Store()));
    int context = 0;
    adapter.SetCallbacks({&context, nullptr, nullptr});
    EXPECT_FALSE(adapter.Open(db.Store()));
    adapter.SetCallbacks({&context, NoRecord, nullptr});
    ASSERT_TRUE(adapter.Open(db.Store()));
    ASSERT_TRUE(adapter.Start());
    EXPECT_EQ(adapter.GetParserCount(), 2 * static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(adapter.GetServerCount(), 0);
    EXPECT_TRUE(adapter.GetConnectedServerIds().empty());
    EXPECT_FALSE(adapter.IsServerConnected(7));
    EXPECT_EQ(adapter.GetAdapterType(), 0);
    EXPECT_TRUE(adapter.AddRecord(std::make_shared<CVAR>()));
    adapter.Stop();
}

// A second Start without Stop makes the parser pool anew and stops and starts each thread again, on the same
// object; a Stop and Close that come while Start is still starting threads (the owner's user interface runs
// while Start works beside it) leave no thread running and nothing pointing into the emptied map.
TEST(LiveAnalyticsAdapterStart, RestartsItsThreadsAndStopsThoseAStopOvertook)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    constexpr int kServers = 300;
    for (int key = 1; key <= kServers; ++key) {
        const std::string text = std::to_string(key);
        // A port nothing listens on: each thread only tries to connect, once a minute.
        ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", text}, {"Name", "qel " + text}, {"Type", "1"},
                                          {"Addr", "127.0.0.1"}, {"WebPort", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", text}, {"name", "camera " + text}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", text}, {"QelID", text}, {"DeviceID", text},
                                                {"ChannelNo", "1"}, {"Enable", "1"}}));
    }
    int context = 0;
    {
        CLiveAnalyticsAdapter adapter;
        adapter.SetCallbacks({&context, NoRecord, nullptr});
        adapter.SetRetryFirstMs(60000);
        adapter.SetParserCount(2);
        ASSERT_TRUE(adapter.Open(db.Store()));
        ASSERT_TRUE(adapter.Start());
        const auto first = adapter.GetReceiveThread(1);
        ASSERT_NE(first, nullptr);
        const auto manager = first->GetAnalyticsManager(1);
        ASSERT_NE(manager, nullptr);
        adapter.SetParserCount(3);
        ASSERT_TRUE(adapter.Start());
        EXPECT_EQ(adapter.GetReceiveThread(1), first);
        // Started again: its channels opened anew, beside a pool made anew.
        EXPECT_NE(first->GetAnalyticsManager(1), manager);
        EXPECT_EQ(adapter.GetParserCount(), 3);
        // (A thread that has ended may still show for a moment.)
        EXPECT_TRUE(WaitFor([] { return RunningReceiveThreads() == kServers; }, std::chrono::seconds(5)));
        adapter.Stop();
        adapter.Close();
        EXPECT_TRUE(WaitFor([] { return RunningReceiveThreads() == 0; }, std::chrono::seconds(5)));
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CLiveAnalyticsAdapter adapter;
        adapter.SetCallbacks({&context, NoRecord, nullptr});
        adapter.SetRetryFirstMs(60000);
        adapter.SetParserCount(2);
        ASSERT_TRUE(adapter.Open(db.Store()));
        std::thread starter([&] { adapter.Start(); });
        // As soon as the first thread runs, while the others are still being started.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RunningReceiveThreads() == 0 && std::chrono::steady_clock::now() < until) {
        }
        adapter.Stop();
        adapter.Close();
        starter.join();
        // A thread left running would try again in a minute: none shows after a few seconds.
        EXPECT_TRUE(WaitFor([] { return RunningReceiveThreads() == 0; }, std::chrono::seconds(5)))
            << RunningReceiveThreads() << " still run";
        EXPECT_EQ(adapter.GetServerCount(), 0);
    }
}
