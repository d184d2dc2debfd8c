// The RTSP client against the scripted server of malformed and rare replies.

#include "RtspStreamClient.h"
#include "RtspTestSupport.h"
#include "TestServices.h"

#include "core/Base64.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace {

// A path of its own for one test: "/<scenario>/<random tag>".
std::string ScriptedPath(const std::string& scenario)
{
    std::random_device random;
    return "/" + scenario + "/" + std::to_string(random()) + std::to_string(random());
}

std::vector<std::string> ScriptedEvents(const zemtest::RtspService& rtsp, const std::string& path)
{
    std::vector<std::string> events;
    std::ifstream in(rtsp.scriptedLog);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, path.size() + 1, path + " ") == 0) {
            events.push_back(line.substr(path.size() + 1));
        }
    }
    return events;
}

bool ScriptedWaitForEvent(const zemtest::RtspService& rtsp, const std::string& path, const std::string& event)
{
    for (int i = 0; i < 100; ++i) {
        for (const auto& e : ScriptedEvents(rtsp, path)) {
            if (e == event) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool ScriptedWaitFor(const std::function<bool()>& done, int timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct ScriptedClient {
    ScriptedClient(const zemtest::RtspService& rtsp, const std::string& scenario, int transport = VDL_TRANSPORT_TCP,
                   bool credentials = false)
        : path(ScriptedPath(scenario))
    {
        options.url = "rtsp://" + rtsp.scripted.host + ":" + std::to_string(rtsp.scripted.port) + path;
        options.transport = transport;
        if (credentials) {
            options.user = "scripted";
            options.password = "scripted-pass";
        }
    }
    CRtspStreamClient& Make()
    {
        client = std::make_unique<CRtspStreamClient>(options);
        client->SetHandler([this](const VDL_STREAM_DATA& r) { collector.Take(r); });
        return *client;
    }

    std::string path;
    RtspClientOptions options;
    rtsptest::CRecordCollector collector;
    std::unique_ptr<CRtspStreamClient> client;
};

struct PlayCase {
    const char* scenario;
    int transport;
    bool credentials;
    bool digest;
};

void PrintTo(const PlayCase& c, std::ostream* out)
{
    *out << c.scenario;
}

class RtspScriptedPlayTest : public ::testing::TestWithParam<PlayCase> {};

// Replies that are unusual but valid: the stream plays, with the strongest authentication offered.
TEST_P(RtspScriptedPlayTest, Plays)
{
    ZEM_REQUIRE_RTSP(rtsp);
    const PlayCase& c = GetParam();
    ScriptedClient s(rtsp, c.scenario, c.transport, c.credentials);
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(s.collector.WaitForFrames(20, 10000));
    EXPECT_EQ(client.GetOpenParams().digest, c.digest ? 1 : 0);
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);
    EXPECT_TRUE(ScriptedWaitForEvent(rtsp, s.path, "teardown"));
    for (const auto& e : ScriptedEvents(rtsp, s.path)) {
        // A keep-alive while playing is the client's due when the frames come slowly (a busy machine).
        if (e != "keep-alive") {
            EXPECT_EQ(e, "teardown");  // no Basic sent, no CSeq out of order, no bad tunnel request
        }
    }
    auto frames = s.collector.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.front().key);
    EXPECT_EQ(frames.front().width, 64);
}

INSTANTIATE_TEST_SUITE_P(Scripted, RtspScriptedPlayTest,
                         ::testing::Values(PlayCase{"play", VDL_TRANSPORT_TCP, false, false},
                                           PlayCase{"play", VDL_TRANSPORT_HTTP, false, false},
                                           PlayCase{"clnoblank", VDL_TRANSPORT_TCP, false, false},
                                           PlayCase{"twochallenges", VDL_TRANSPORT_TCP, true, true},
                                           PlayCase{"sha256", VDL_TRANSPORT_TCP, true, true},
                                           PlayCase{"empty401", VDL_TRANSPORT_TCP, true, true},
                                           PlayCase{"tunneldigest", VDL_TRANSPORT_HTTP, true, true}),
                         [](const auto& info) {
                             return std::string(info.param.scenario) +
                                    (info.param.transport == VDL_TRANSPORT_HTTP ? "Tunnel" : "");
                         });

TEST(RtspScripted, OversizedHeaderFailsTheOpen)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "bigheader");
    EXPECT_FALSE(s.Make().Open());
}

TEST(RtspScripted, DigestWithoutCredentialsFailsTheOpen)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "twochallenges");
    EXPECT_FALSE(s.Make().Open());
    EXPECT_TRUE(ScriptedEvents(rtsp, s.path).empty());
}

// A packet lost between frames drops the broken frame and what follows up to the next key frame; no reconnect.
TEST(RtspScripted, SequenceGapBetweenFramesWaitsForTheNextKeyFrame)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "seqgapstart");
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    // Frames 0-11, then 20-49 (frame 12 lost its start, 13-19 are not key frames).
    EXPECT_TRUE(s.collector.WaitForFrames(42, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);
    auto frames = s.collector.Frames();
    ASSERT_EQ(frames.size(), 42u);
    EXPECT_TRUE(frames[0].key);
    EXPECT_FALSE(frames[11].key);
    EXPECT_TRUE(frames[12].key);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sequence, static_cast<uint8_t>(i));
    }
}

// A packet lost inside a frame ends the stream: the receiver asks for a reconnect.
TEST(RtspScripted, SequenceGapInsideAFrameAsksForReconnect)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "seqgap");
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(ScriptedWaitFor([&] { return client.GetReconnectRequests() == 1; }, 15000));
    EXPECT_TRUE(s.collector.WaitForFrames(12, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.Close();
    EXPECT_EQ(s.collector.Frames().size(), 12u) << "frames 0-11, none after the gap";
}

TEST(RtspScripted, ReplyBodyInsideTheStreamIsSkipped)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "replybody");
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(s.collector.WaitForFrames(50, 10000));
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);
}

// Broken framing ends the receiver, which asks the session device for a reconnect.
TEST(RtspScripted, BrokenFramingAsksForReconnect)
{
    ZEM_REQUIRE_RTSP(rtsp);
    for (const char* scenario : {"truncated", "garbage", "bigother"}) {
        ScriptedClient s(rtsp, scenario);
        CRtspStreamClient& client = s.Make();
        ASSERT_TRUE(client.Open()) << scenario;
        EXPECT_TRUE(ScriptedWaitFor([&] { return client.GetReconnectRequests() == 1; }, 15000)) << scenario;
        // The frames before the break may still be on their way through the delivery thread.
        EXPECT_TRUE(s.collector.WaitForFrames(5, 5000)) << scenario;
        client.Close();
        EXPECT_EQ(client.GetReconnectRequests(), 1) << scenario;
    }
}

TEST(RtspScripted, CameraTimeExtensionStampsTheFrames)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "cameratime");
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(s.collector.WaitForFrames(10, 10000));
    client.Close();
    for (const auto& f : s.collector.Frames()) {
        EXPECT_EQ(f.time.wYear, 2021);
        EXPECT_EQ(f.time.wMonth, 2);
        EXPECT_EQ(f.time.wDay, 3);
        EXPECT_EQ(f.time.wHour, 4);
        EXPECT_EQ(f.time.wMinute, 5);
        EXPECT_EQ(f.time.wSecond, 6);
        EXPECT_EQ(f.milliseconds, 789);
        EXPECT_EQ(f.flags, 3);
        EXPECT_EQ(f.replayValue1, 0x1234);
        EXPECT_EQ(f.replayValue2, 1u);
    }
}

TEST(RtspScripted, OwnMetadataIsDeliveredAsText)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "metadata");
    s.options.metadata = true;
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(client.GetSession()->IsMetadataPresent());
    EXPECT_EQ(client.GetSession()->GetMetadataKind(), 2);
    EXPECT_TRUE(s.collector.WaitForFrames(50, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Close();
    auto texts = s.collector.Metadata();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "<Meta Version=\"1\"><Item Type=\"4\" Index=\"9\"/></Meta>");
}

// Credentials of the URL answer the Digest challenge; they never appear in a request line or a log.
TEST(RtspScripted, UrlCredentialsAreNeitherSentInTheClearNorLogged)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "twochallenges");
    s.options.url = "rtsp://scripted:scripted-pass@" + rtsp.scripted.host + ":" + std::to_string(rtsp.scripted.port) +
                    s.path;
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(s.collector.WaitForFrames(5, 10000));
    client.Close();
    EXPECT_TRUE(ScriptedWaitForEvent(rtsp, s.path, "teardown"));
    for (const auto& e : ScriptedEvents(rtsp, s.path)) {
        EXPECT_EQ(e, "teardown");
    }
    ASSERT_NE(GetDefaultLogger(), nullptr);
    const std::string text = zemtest::ReadLog(GetDefaultLogger()->GetFilePath());
    EXPECT_EQ(text.find("scripted-pass"), std::string::npos);
    EXPECT_EQ(text.find(Base64Encode("scripted:scripted-pass")), std::string::npos);
}

class RtspScriptedBackChannelTest : public ::testing::TestWithParam<int> {};

// Talk-back: the back-channel SETUP goes out after PLAY, its reply comes inside the stream, and the
// audio packets reach the camera (Base64 on POST in the tunnel).
TEST_P(RtspScriptedBackChannelTest, SendsTalkBackAudio)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ScriptedClient s(rtsp, "backchannel", GetParam());
    s.options.backChannel = true;
    CRtspStreamClient& client = s.Make();
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.GetOpenParams().backChannel, 1);
    CBaseRTSP* session = client.GetSession();
    EXPECT_EQ(session->GetBackChannelCodecId(), VDL_AUDIO_ULAW);
    EXPECT_EQ(session->GetRtpChannel(RtspMedia::BackChannel), -1);
    ASSERT_TRUE(client.StartBackChannel());
    ASSERT_TRUE(ScriptedWaitFor([&] { return session->GetRtpChannel(RtspMedia::BackChannel) == 6; }, 5000));
    std::vector<uint8_t> audio(1385, 0xff);
    EXPECT_FALSE(client.SendBackChannelAudio(audio.data(), 1385));
    EXPECT_TRUE(client.SendBackChannelAudio(audio.data(), 1384));
    EXPECT_TRUE(client.SendBackChannelAudio(audio.data(), 160));
    EXPECT_TRUE(ScriptedWaitForEvent(rtsp, s.path, "talk-back 1384"));
    EXPECT_TRUE(ScriptedWaitForEvent(rtsp, s.path, "talk-back 160"));
    EXPECT_TRUE(client.StopBackChannel());
    EXPECT_EQ(session->GetRtpChannel(RtspMedia::BackChannel), -1);
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);
    for (const auto& e : ScriptedEvents(rtsp, s.path)) {
        EXPECT_NE(e, "no-require");
        EXPECT_NE(e, "backchannel-setup-without-require");
        EXPECT_NE(e, "cseq-out-of-order");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripted, RtspScriptedBackChannelTest,
                         ::testing::Values(VDL_TRANSPORT_TCP, VDL_TRANSPORT_HTTP),
                         [](const auto& info) {
                             return std::string(info.param == VDL_TRANSPORT_TCP ? "Tcp" : "Tunnel");
                         });

}  // namespace
