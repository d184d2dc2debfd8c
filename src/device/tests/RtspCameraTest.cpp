// RTSP cameras through the device-layer front against GStreamer's RTSP server: live video on the
// delivery thread, several openers, and the loss and return of the connection.

#include "ScopedEnv.h"
#include "VdlTestSupport.h"
#include "TestServices.h"

#include "device/VDL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using vdltest::COwner;

VDL_DEVICE_INFO CameraInfo(const std::string& key, const zemtest::HostPort& at, const std::string& path,
                           int32_t transport = VDL_TRANSPORT_TCP)
{
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_RTSP_CAMERA);
    CopyVdlText(info.address, at.host);
    info.port = static_cast<uint16_t>(at.port);
    info.streamCount = 1;
    CopyVdlText(info.streamPath[0], path);
    info.transport[0] = transport;
    return info;
}

int64_t CameraOpenArg(uint32_t streamId, uint32_t channel)
{
    return static_cast<int64_t>((streamId << 24) | channel);
}

// A GStreamer RTSP server of the test's own, which it may stop and start again on the same port.
class CCameraTestServer {
public:
    CCameraTestServer(const std::string& media, const std::string& logFolder) : m_media(media), m_log(logFolder)
    {
        for (int& port : m_ports) {
            port = zemtest::FreeTcpPort();
        }
    }
    bool Start()
    {
        std::vector<std::string> argv = {"/usr/bin/python3", ZEM_GST_RTSP_SERVER, m_media};
        for (int port : m_ports) {
            argv.push_back(std::to_string(port));
        }
        return m_process.Start(argv, m_log + "/gst-" + std::to_string(++m_starts) + ".log") &&
               zemtest::WaitForTcpPort(m_ports[0], 30000);
    }
    void Stop() { m_process.Stop(); }
    zemtest::HostPort Address() const { return zemtest::HostPort{"127.0.0.1", m_ports[0]}; }

private:
    // The protected mounts' login, read by the server at each start.
    zemtest::ScopedEnv m_user{"ZEM_RTSP_USER", "camera-test"};
    zemtest::ScopedEnv m_password{"ZEM_RTSP_PASSWORD", "camera-test-pass"};
    std::string m_media;
    std::string m_log;
    int m_ports[4] = {};
    int m_starts = 0;
    zemtest::ChildProcess m_process;
};

struct CameraCase {
    const char* name;
    bool digest;
    int32_t transport;
};

void PrintTo(const CameraCase& c, std::ostream* out)
{
    *out << c.name;
}

class RtspCameraPlayTest : public ::testing::TestWithParam<CameraCase> {};

// Live video arrives on the stream's delivery thread with the opener's stream id and channel.
TEST_P(RtspCameraPlayTest, LiveOpenDeliversVideoOnTheDeliveryThread)
{
    ZEM_REQUIRE_RTSP(rtsp);
    const CameraCase& c = GetParam();
    COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    VDL_DEVICE_INFO info = CameraInfo("cam-live", c.digest ? rtsp.digest : rtsp.open, "h264", c.transport);
    if (c.digest) {
        CopyVdlText(info.user, rtsp.user);
        CopyVdlText(info.password, rtsp.password);
    }
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    ASSERT_EQ(vdl.Command("cam-live", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(3, 7), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) >= 10; }, 30000));
    vdl.Close();
    owner.Close();

    const auto records = owner.Records();
    bool firstVideo = true;
    for (const auto& r : records) {
        if (r.kind != VDL_KIND_VIDEO) {
            continue;
        }
        EXPECT_EQ(r.thread, "CRTPLive-cam-li");  // "CRTPLive-cam-live" cut to 15 bytes
        EXPECT_EQ(r.streamId, 3u);
        EXPECT_EQ(r.channel, 7u);
        EXPECT_EQ(r.codec, VDL_CODEC_H264);
        if (firstVideo) {
            EXPECT_TRUE(r.key);
            firstVideo = false;
        }
    }
    EXPECT_EQ(owner.LateCalls(), 0);  // nothing after Close
    EXPECT_EQ(owner.CountDone(VDL_CMD_LIVE_OPEN_VID), 1u);
    EXPECT_EQ(owner.Dones().front().result, VDL_RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraPlayTest,
                         ::testing::Values(CameraCase{"Tcp", false, VDL_TRANSPORT_TCP},
                                           CameraCase{"HttpTunnel", false, VDL_TRANSPORT_HTTP},
                                           CameraCase{"DigestFromTheDescription", true, VDL_TRANSPORT_TCP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtspCamera, TwoOpensAndOneCloseKeepTheStream)
{
    ZEM_REQUIRE_RTSP(rtsp);
    COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    VDL_DEVICE_INFO info = CameraInfo("cam-shared", rtsp.open, "bench");
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    ASSERT_EQ(vdl.Command("cam-shared", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(0, 1), 0, 0), 1);
    ASSERT_EQ(vdl.Command("cam-shared", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(0, 2), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) >= 5; }, 30000));

    ASSERT_EQ(vdl.Command("cam-shared", VDL_CMD_LIVE_CLOSE_VID, CameraOpenArg(0, 1), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_LIVE_CLOSE_VID) == 1; }, 10000));
    const size_t afterFirstClose = owner.CountKind(VDL_KIND_VIDEO);
    EXPECT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) >= afterFirstClose + 25; }, 30000))
        << "the stream stopped after one of two closes";

    ASSERT_EQ(vdl.Command("cam-shared", VDL_CMD_LIVE_CLOSE_VID, CameraOpenArg(0, 2), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_LIVE_CLOSE_VID) == 2; }, 20000));
    owner.Close();  // the second close tore the stream down: nothing may come any more
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(owner.LateCalls(), 0);
    for (const auto& done : owner.Dones()) {
        EXPECT_EQ(done.result, VDL_RESULT_OK) << done.code;
    }
    // The stream can be opened again (its records now count as late ones).
    vdl.Command("cam-shared", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(0, 3), 0, 0);
    EXPECT_TRUE(vdltest::WaitFor([&] { return owner.LateCalls() > 0; }, 30000));
    vdl.Close();
}

// The system's own metadata track reaches the owner as text records on the delivery thread.
TEST(RtspCamera, OwnMetadataReachesTheOwnerAsText)
{
    ZEM_REQUIRE_RTSP(rtsp);
    COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    const std::string path = "metadata/" + std::to_string(std::random_device{}());
    VDL_DEVICE_INFO info = CameraInfo("cam-meta", rtsp.scripted, path);
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    ASSERT_EQ(vdl.Command("cam-meta", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(2, 9), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_META) >= 3; }, 30000));
    vdl.Close();
    int index = 9;  // the server's items count 9, 19, 29 ...
    for (const auto& r : owner.Records()) {
        if (r.kind == VDL_KIND_META) {
            EXPECT_EQ(r.text, "<Meta Version=\"1\"><Item Type=\"4\" Index=\"" + std::to_string(index) + "\"/></Meta>");
            index += 10;
            EXPECT_EQ(r.channel, 9u);
            EXPECT_EQ(r.thread, "CRTPLive-cam-me");
        }
    }
}

// A camera whose encoder is a live source and that offers the ONVIF back-channel, as cameras do. Its server
// refuses the start position of the session's PLAY (GStreamer's answers 503 and leaves that session broken): a
// new session without it plays at once, so that every open shows video within 2 s, not after the 5 s retry.
TEST(RtspCamera, ALiveSourceShowsVideoWithinTwoSecondsInEverySession)
{
    ZEM_REQUIRE_RTSP(rtsp);
#if defined(__SANITIZE_THREAD__)
    const auto limit = std::chrono::seconds(20);  // the sanitizer slows everything several times over
#else
    const auto limit = std::chrono::seconds(2);
#endif
    COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    VDL_DEVICE_INFO info = CameraInfo("cam-live-source", rtsp.open, "live");
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    for (int session = 1; session <= 4; ++session) {
        SCOPED_TRACE(session);
        const size_t before = owner.CountKind(VDL_KIND_VIDEO);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(vdl.Command("cam-live-source", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(0, 1), 0, 0), 1);
        ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) > before; }, 30000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
        // The stream is torn down: the next open is a session of its own.
        ASSERT_EQ(vdl.Command("cam-live-source", VDL_CMD_LIVE_CLOSE_VID, CameraOpenArg(0, 1), 0, 0), 1);
        ASSERT_TRUE(vdltest::WaitFor(
            [&] { return owner.CountDone(VDL_CMD_LIVE_CLOSE_VID) == static_cast<size_t>(session); }, 20000));
    }
    vdl.Close();
    for (const auto& r : owner.Records()) {
        if (r.kind == VDL_KIND_VIDEO) {
            EXPECT_EQ(r.codec, VDL_CODEC_H264);
        }
    }
}

// The server goes away: one loss record after the time-out; it comes back: the camera reconnects by
// itself and reports the end of the loss before the first new frame.
TEST(RtspCamera, ReconnectsWhenTheServerComesBack)
{
    ZEM_REQUIRE_RTSP(rtsp);
    zemtest::TempDir dir;
    CCameraTestServer server(rtsp.media, dir.Path());
    ASSERT_TRUE(server.Start());
    COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    VDL_DEVICE_INFO info = CameraInfo("cam-reconnect", server.Address(), "bench");
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    ASSERT_EQ(vdl.Command("cam-reconnect", VDL_CMD_LIVE_OPEN_VID, CameraOpenArg(1, 4), 0, 0), 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) >= 10; }, 30000));

    server.Stop();
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO_LOSS) == 1; }, 30000));
    const size_t framesBefore = owner.CountKind(VDL_KIND_VIDEO);

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountKind(VDL_KIND_VIDEO) >= framesBefore + 10; }, 30000));
    vdl.Close();

    std::vector<COwner::Record> losses;
    size_t firstNewFrame = 0;
    size_t restoredAt = 0;
    const auto records = owner.Records();
    size_t videos = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind == VDL_KIND_VIDEO_LOSS) {
            losses.push_back(records[i]);
            if (records[i].value == 0) {
                restoredAt = i;
            }
        } else if (records[i].kind == VDL_KIND_VIDEO && ++videos == framesBefore + 1) {
            firstNewFrame = i;
        }
    }
    ASSERT_EQ(losses.size(), 2u);
    EXPECT_EQ(losses[0].value, 1);
    EXPECT_EQ(losses[1].value, 0);
    EXPECT_LT(restoredAt, firstNewFrame);
    for (const auto& loss : losses) {
        EXPECT_EQ(loss.streamId, 1u);
        EXPECT_EQ(loss.channel, 4u);
        EXPECT_EQ(loss.thread, "CRTPLive-cam-re");
    }
}

}  // namespace
