// The metadata stream clients and their receiver against the fixture's streams in each server's framing (the
// own multipart stream, XunAI's, OGQ's big-endian frames), the keep-alive rule, a peer that closes, and the
// recorder's batching and load rule.
#include "QelTestSupport.h"

#include "analytics/live/QelMetaReceiver.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace qeltest;

namespace {

// What the receiver's callbacks were given, in order.
struct Collected {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> order;  // "record" / "counts"
    std::vector<std::unique_ptr<CVAR>> records;
    std::vector<META_COUNT_KEY> keys;

    void Attach(CQelMetaReceiver& receiver)
    {
        receiver.SetRecordCallback([this](std::unique_ptr<CVAR>& record) {
            std::lock_guard hold(lock);
            order.push_back("record");
            records.push_back(std::move(record));
            changed.notify_all();
            return 1;
        });
        receiver.SetCountCallback([this](std::unique_ptr<META_COUNT_MAP>& counts) {
            std::lock_guard hold(lock);
            order.push_back("counts");
            for (const auto& [key, lines] : *counts) {
                keys.push_back(key);
            }
            changed.notify_all();
            return 0;
        });
    }
    void WaitFor(size_t records_, size_t keys_)
    {
        std::unique_lock hold(lock);
        changed.wait_for(hold, std::chrono::seconds(10),
                         [&] { return records.size() >= records_ && keys.size() >= keys_; });
    }
};

META_CLIENT_PARM Entry(int kind, int port, int32_t serverID, int32_t authType = 3)
{
    META_CLIENT_PARM entry;
    entry.nEntryValue = 0;
    entry.nServerID = serverID;
    entry.nServerKind = kind;
    entry.nAuthType = authType;
    entry.strAddress = "127.0.0.1";
    entry.nPort = static_cast<uint16_t>(port);
    entry.strLoginID = "qeladmin";
    entry.strPassword = "qel-pass";
    return entry;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

size_t Connects(const std::vector<FixtureRecord>& records)
{
    return std::count_if(records.begin(), records.end(), [](const FixtureRecord& r) { return r.event == "connect"; });
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

TEST(QelMetaClientTest, ParserPoolSizeFollowsChannels)
{
    const std::pair<size_t, int> cases[] = {{0, 2}, {19, 2}, {20, 3}, {39, 3}, {45, 4}};
    for (const auto& [channels, threads] : cases) {
        EXPECT_EQ(CQelMetaClientBase::ParserCountFor(channels), threads) << channels;
    }
}

TEST(QelMetaClientTest, EventKindCodesIgnoreCase)
{
    EXPECT_EQ(XunAIEventKindCode("intrusion"), 100009);
    EXPECT_EQ(XunAIEventKindCode("Loitering"), 100004);
    EXPECT_EQ(XunAIEventKindCode("Fall"), -1);
    EXPECT_EQ(OGQEventKindCode("Helmet"), 100008);
    EXPECT_EQ(OGQEventKindCode("HANDACTION"), 100006);
    EXPECT_EQ(OGQEventKindCode("intrusion"), -1);
}

TEST(QelMetaClientTest, ServerTextNamesKind)
{
    META_CLIENT_PARM entry = Entry(2, 9000, 1);
    EXPECT_EQ(entry.GetServerText(), "OGQ 127.0.0.1:9000");
    entry.nServerKind = 3;
    EXPECT_EQ(entry.GetServerText(), "Tovarin 127.0.0.1:9000");
}

TEST(QelMetaClientTest, FrameHeaderIsBigEndianAndBounded)
{
    const unsigned char header[16] = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 9, 9, 9, 9};
    uint32_t kind = 0;
    uint32_t length = 0;
    EXPECT_TRUE(CQelMetaClientOGQ::ReadFrameHeader(header, kind, length));
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(length, 256u);
    const unsigned char huge[16] = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0x10, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(CQelMetaClientOGQ::ReadFrameHeader(huge, kind, length));  // 1 MiB: no room after the header
}

TEST(QelMetaClientTest, OwnStreamGivesRecordsAndCounts)
{
    ZEM_REQUIRE_QEL(fixture);
    const std::string parts[] = {
        R"({"T":"a","w":1920,"h":1080,"C":3,"S":"20201008123456789","DO":[]})",
        R"({"T":"h"})",
        R"({"T":"c","AC":[{"C":1,"P":[{"I":0,"C":[{"o":1,"FC":4,"BC":5}]}]},{"C":4,"P":[{"I":0,"C":[{"o":2,"FC":1,"BC":0}]}]}]})",
        R"({"T":"a","w":1920,"h":1080,"C":-1,"S":"20201008123456790"})",
        R"({"T":"a","w":640,"h":480,"C":2,"S":"20201008123457000"})",
    };
    std::string list;
    for (const std::string& part : parts) {
        list += (list.empty() ? "" : ",") + JsonString(part);
    }
    FixtureSession session(fixture, R"({"auth": "digest", "meta": {"parts": [)" + list + R"(]}})");
    ASSERT_TRUE(session.IsOpen());
    Collected got;
    {
        CQelMetaReceiver receiver;
        got.Attach(receiver);
        ASSERT_TRUE(receiver.Run());
        META_CLIENT_PARM entry = Entry(1, session.WebPort(), 7);
        entry.nThumbnailMode = 1;
        entry.vecChannels = {1, 2, 3};
        ASSERT_TRUE(receiver.AddServer(entry, [](CQelMetaClientBase& client) {
            client.SetThumbnail(true, 5);
            client.SetChannelList(true);
        }));
        got.WaitFor(2, 2);
        receiver.Close();
    }
    ASSERT_EQ(got.records.size(), 2u);
    std::vector<int32_t> channels;
    for (const auto& record : got.records) {
        channels.push_back(record->GetChannel());
        EXPECT_EQ(record->m_nQelID, 7);
        EXPECT_EQ(record->m_nSourceQelKey, 0);
    }
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(got.keys, (std::vector<META_COUNT_KEY>{{0, 7, 1}, {0, 7, 4}}));

    std::vector<FixtureRecord> records = session.Records();
    auto request = std::find_if(records.begin(), records.end(),
                                [](const FixtureRecord& r) { return r.target == "/stream/meta.cgi" && r.user == "qeladmin"; });
    ASSERT_NE(request, records.end());
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body.substr(0, request->body.find("\r\n")),
              "thumbnail=1&thumbnail_interval=5&linecross=1&linecross_group=1&crowd=1&waterlevel=1"
              "&thumbnail_creation_mode=2&channel=1,2,3");
}

TEST(QelMetaClientTest, XunAIEventsGetKindCodes)
{
    ZEM_REQUIRE_QEL(fixture);
    const std::string part =
        R"({"T":"a","C":2,"S":"20201008123456789","N":[{"o":[10],"tid":5,"rid":2,"evt":"intrusion"},)"
        R"({"o":[70],"tid":3,"rid":1,"evt":"Loitering"},{"o":[50],"tid":4,"rid":1,"evt":"Fall"}]})";
    FixtureSession session(fixture, R"({"auth": "none", "meta": {"parts": [)" + JsonString(part) + "]}}");
    ASSERT_TRUE(session.IsOpen());
    Collected got;
    {
        CQelMetaReceiver receiver;
        got.Attach(receiver);
        ASSERT_TRUE(receiver.Run());
        ASSERT_TRUE(receiver.AddServer(Entry(3, session.WebPort(), 9, 0)));
        got.WaitFor(1, 0);
        receiver.Close();
    }
    ASSERT_EQ(got.records.size(), 1u);
    std::vector<VAREvent> events;
    got.records[0]->GetEvents(events);
    std::vector<int32_t> kinds;
    for (const VAREvent& event : events) {
        kinds.push_back(event.m_nEventKind);
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int32_t>{-1, 100004, 100009}));
    EXPECT_EQ(got.records[0]->m_nQelID, 9);
    std::vector<FixtureRecord> records = session.Records();
    auto request = std::find_if(records.begin(), records.end(),
                                [](const FixtureRecord& r) { return r.target.rfind("/stream/meta.cgi", 0) == 0; });
    ASSERT_NE(request, records.end());
    EXPECT_EQ(request->body.substr(0, request->body.find("\r\n")), "thumbnail=0");
}

TEST(QelMetaClientTest, OgqFramesMapCamerasAndEvents)
{
    ZEM_REQUIRE_QEL(fixture);
    auto event = [](int camera, const char* name, const char* time) {
        return JsonString(std::string(R"({"cameraId":)") + std::to_string(camera) + R"(,"eventName":")" + name +
                          R"(","status":"START","startTime":)" + time + R"(,"time":)" + time +
                          R"(,"boxCount":0,"boxes":[],"image":""})");
    };
    const std::string frames = "[1, " + event(12, "fire", "1602128090.5") + "], [2, \"\"], [2, " +
                               event(99, "fire", "1602128091.5") + "], [2, " + event(12, "invasion", "1602128092.5") +
                               "], [2, " + event(13, "Helmet", "1602128093.5") + "]";
    FixtureSession session(fixture, R"({"ogq": {"frames": [)" + frames + "]}}");
    ASSERT_TRUE(session.IsOpen());
    Collected got;
    {
        CQelMetaReceiver receiver;
        got.Attach(receiver);
        ASSERT_TRUE(receiver.Run());
        META_CLIENT_PARM entry = Entry(2, session.OgqPort(), 4);
        entry.nEntryValue = 2;
        entry.mapCameraKeys = {{12, 5}, {13, 6}};
        ASSERT_TRUE(receiver.AddServer(entry));
        got.WaitFor(2, 0);
        receiver.Close();
    }
    ASSERT_EQ(got.records.size(), 2u);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const auto& record : got.records) {
        seen.emplace_back(record->GetChannel(), record->m_nEventKindCode);
        EXPECT_EQ(record->m_nQelID, 4);
        EXPECT_EQ(record->m_nSourceQelKey, 2);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{5, 100003}, {6, 100008}}));
    EXPECT_FALSE(LogLinesWith("Not found device channel no with key=99").empty());
}

TEST(QelMetaClientTest, SilentServerIsReconnectedOnce)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none", "meta": {"parts": [], "after": "hold"}})");
    ASSERT_TRUE(session.IsOpen());
    CQelMetaReceiver receiver;
    ASSERT_TRUE(receiver.Run());
    ASSERT_TRUE(receiver.AddServer(Entry(1, session.WebPort(), 21, 0),
                                   [](CQelMetaClientBase& client) { client.SetKeepAliveSeconds(1); }));
    std::vector<FixtureRecord> records =
        session.WaitRecords([](const std::vector<FixtureRecord>& r) { return Connects(r) >= 2; });
    receiver.Close();
    EXPECT_EQ(Connects(records), 2u);
    EXPECT_FALSE(LogLinesWith("CQelMetaClientTovarin(Tovarin 127.0.0.1:" + std::to_string(session.WebPort()) +
                              ") has expired keep alive time 1 seconds.")
                     .empty());
}

TEST(QelMetaClientTest, ClosedPeerCostsNoCpu)
{
    ZEM_REQUIRE_QEL(fixture);
    struct Case {
        const char* settings;
        int kind;
    };
    const Case cases[] = {
        {R"({"auth": "none", "meta": {"parts": [], "after": "close"}})", 1},
        {R"({"auth": "none", "meta": {"status": 401}})", 1},
        {R"({"ogq": {"frames": [], "after": "close"}})", 2},
    };
    for (const Case& c : cases) {
        FixtureSession session(fixture, c.settings);
        ASSERT_TRUE(session.IsOpen());
        CQelMetaReceiver receiver;
        ASSERT_TRUE(receiver.Run());
        const int port = c.kind == 2 ? session.OgqPort() : session.WebPort();
        ASSERT_TRUE(receiver.AddServer(Entry(c.kind, port, 30 + c.kind, 0)));
        session.WaitRecords([](const std::vector<FixtureRecord>& r) { return Connects(r) >= 1; });
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Reconnects about once a second; a spin would burn the whole wait.
        std::vector<FixtureRecord> records =
            session.WaitRecords([](const std::vector<FixtureRecord>& r) { return Connects(r) >= 3; });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - before;
        receiver.Close();
        EXPECT_GE(Connects(records), 3u) << c.settings;
        EXPECT_LT(cpu, wall * 0.25) << c.settings;
    }
    EXPECT_FALSE(LogLinesWith("Error raised when request message to qel (401)").empty());
}

TEST(QelMetaReceiverTest, CountsGoBeforeRecords)
{
    Collected got;
    CQelMetaReceiver receiver;
    got.Attach(receiver);
    auto record = std::make_unique<CVAR>();
    record->SetChannel(1);
    ASSERT_TRUE(receiver.PutRecord(std::move(record)));
    auto counts = std::make_unique<META_COUNT_MAP>();
    (*counts)[META_COUNT_KEY(0, 7, 1)] = {};
    ASSERT_TRUE(receiver.PutCounts(std::move(counts)));
    ASSERT_TRUE(receiver.Run());
    got.WaitFor(1, 1);
    std::lock_guard hold(got.lock);
    ASSERT_GE(got.order.size(), 2u);
    EXPECT_EQ(got.order[0], "counts");
    EXPECT_EQ(got.order[1], "record");
}

TEST(QelMetaRecorderTest, BusyStateRule)
{
    struct Case {
        bool busyNow;
        int busy;
        int workers;
        bool next;
    };
    const Case cases[] = {
        {false, 7, 8, true}, {false, 6, 8, false}, {true, 4, 8, true}, {true, 3, 8, false}, {false, 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CQelMetaRecorder::NextBusyState(c.busyNow, c.busy, c.workers), c.next)
            << c.busyNow << " " << c.busy << "/" << c.workers;
    }
}

namespace {

class CollectingWriter : public IQelMetaRecordWriter {
public:
    void Write(META_RECORDER_PARM& batch) override
    {
        std::lock_guard hold(lock);
        for (auto& record : batch.vVAR) {
            written.emplace_back(batch.nMetaRecorderID, record->GetChannel());
        }
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, int32_t>> written;
};

}  // namespace

TEST(QelMetaRecorderTest, BatchesGoToWorkersUnderRecorderIDs)
{
    auto writer = std::make_shared<CollectingWriter>();
    CQelMetaRecorder recorder(writer, {5}, 2);
    recorder.SetPassPause(std::chrono::milliseconds(20));
    for (int channel = 1; channel <= 3; ++channel) {
        auto record = std::make_unique<CVAR>();
        record->SetChannel(channel);
        ASSERT_TRUE(recorder.PutRecord(std::move(record)));
    }
    ASSERT_TRUE(recorder.Run());
    {
        std::unique_lock hold(writer->lock);
        writer->changed.wait_for(hold, std::chrono::seconds(10), [&] { return writer->written.size() >= 3; });
        EXPECT_EQ(writer->written, (std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {5, 2}, {5, 3}}));
    }
    recorder.Close();
    // The ID came back to the free list.
    EXPECT_EQ(recorder.TakeRecorderID(), 5);
    EXPECT_EQ(recorder.TakeRecorderID(), 0);
}

// Seven of eight workers held in their writes: the recorder turns busy, and a pass while busy still
// hands a new record to the eighth.
TEST(QelMetaRecorderTest, ABusyPassStillBatches)
{
    struct HeldWriter : IQelMetaRecordWriter {
        void Write(META_RECORDER_PARM& batch) override
        {
            std::unique_lock hold(lock);
            ++entered;
            changed.notify_all();
            if (batch.nMetaRecorderID != 8) {
                changed.wait(hold, [&] { return released; });
            } else {
                eighth = true;
            }
        }
        std::mutex lock;
        std::condition_variable changed;
        int entered = 0;
        bool released = false;
        bool eighth = false;
    };
    auto writer = std::make_shared<HeldWriter>();
    CQelMetaRecorder recorder(writer, {1, 2, 3, 4, 5, 6, 7, 8}, 8);
    recorder.SetPassPause(std::chrono::milliseconds(10));
    ASSERT_TRUE(recorder.Run());
    const auto put = [&](int channel) {
        auto record = std::make_unique<CVAR>();
        record->SetChannel(channel);
        return recorder.PutRecord(std::move(record));
    };
    for (int channel = 1; channel <= 7; ++channel) {
        ASSERT_TRUE(put(channel));
        std::unique_lock hold(writer->lock);
        ASSERT_TRUE(writer->changed.wait_for(hold, std::chrono::seconds(10), [&] { return writer->entered == channel; }));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!recorder.IsBusyState() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(recorder.IsBusyState());
    ASSERT_TRUE(put(8));
    {
        std::unique_lock hold(writer->lock);
        EXPECT_TRUE(writer->changed.wait_for(hold, std::chrono::seconds(10), [&] { return writer->eighth; }));
        EXPECT_TRUE(recorder.IsBusyState());
        writer->released = true;
        writer->changed.notify_all();
    }
    recorder.Close();
}

TEST(QelMetaRecorderTest, WithoutFreeIDRecordsWait)
{
    auto writer = std::make_shared<CollectingWriter>();
    CQelMetaRecorder recorder(writer, {}, 2);
    recorder.SetPassPause(std::chrono::milliseconds(20));
    ASSERT_TRUE(recorder.Run());
    auto record = std::make_unique<CVAR>();
    record->SetChannel(1);
    ASSERT_TRUE(recorder.PutRecord(std::move(record)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.ReturnRecorderID(8);
    std::unique_lock hold(writer->lock);
    writer->changed.wait_for(hold, std::chrono::seconds(10), [&] { return !writer->written.empty(); });
    EXPECT_EQ(writer->written, (std::vector<std::pair<int32_t, int32_t>>{{8, 1}}));
}
