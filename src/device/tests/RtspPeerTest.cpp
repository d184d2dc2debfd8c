// The RTSP client against the real peer: GStreamer's RTSP server of scripts/services.sh.

#include "RtspStreamClient.h"
#include "RtspTestSupport.h"
#include "TestServices.h"

#include "net/SecureSock.h"

#include <gtest/gtest.h>

namespace {

std::string PeerUrl(const zemtest::HostPort& at, const std::string& path)
{
    return "rtsp://" + at.host + ":" + std::to_string(at.port) + path;
}

struct PeerMount {
    const char* path;
    const char* source;
    uint32_t codec;
};

void PrintTo(const PeerMount& mount, std::ostream* out)
{
    *out << mount.path;
}

class RtspMountTest : public ::testing::TestWithParam<PeerMount> {};

TEST_P(RtspMountTest, DeliveredAccessUnitsDecodeLikeTheSource)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    const PeerMount& mount = GetParam();
    const std::string source = rtsp.media + "/" + mount.source;
    const auto sourceMd5 = rtsptest::FrameMd5(source, nullptr);
    ASSERT_FALSE(sourceMd5.empty());

    rtsptest::CRecordCollector collector;
    RtspClientOptions options;
    options.url = PeerUrl(rtsp.open, mount.path);
    CRtspStreamClient client(options);
    client.SetHandler([&](const VDL_STREAM_DATA& r) { collector.Take(r); });
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.GetSession()->GetVideoCodecId(), mount.codec);
    EXPECT_TRUE(collector.WaitForFrames(sourceMd5.size(), 60000)) << collector.Frames().size();
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);

    auto frames = collector.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.front().key);
    zemtest::TempDir dir;
    const std::string dump = dir.Path() + "/dump";
    ASSERT_TRUE(rtsptest::WriteStream(dump, frames));
    const char* format = rtsptest::RawFormat(mount.codec);
    EXPECT_EQ(rtsptest::DecodeErrors(dump, format), "");
    const auto dumpMd5 = rtsptest::FrameMd5(dump, format);
    ASSERT_GE(dumpMd5.size(), sourceMd5.size());
    for (size_t i = 0; i < sourceMd5.size(); ++i) {
        ASSERT_EQ(dumpMd5[i], sourceMd5[i]) << "frame " << i;
    }
    int width = 0;
    int height = 0;
    int dumpWidth = 0;
    int dumpHeight = 0;
    ASSERT_TRUE(rtsptest::ProbeSize(source, nullptr, width, height));
    ASSERT_TRUE(rtsptest::ProbeSize(dump, format, dumpWidth, dumpHeight));
    EXPECT_EQ(dumpWidth, width);
    EXPECT_EQ(dumpHeight, height);
    EXPECT_EQ(frames.back().width, width);
    EXPECT_EQ(frames.back().height, height);
}

INSTANTIATE_TEST_SUITE_P(Mounts, RtspMountTest,
                         ::testing::Values(PeerMount{"/h264", "h264.mkv", VDL_CODEC_H264},
                                           PeerMount{"/h264slices", "h264slices.mkv", VDL_CODEC_H264},
                                           PeerMount{"/h264tiny", "h264tiny.mkv", VDL_CODEC_H264},
                                           PeerMount{"/h264big", "h264big.mkv", VDL_CODEC_H264},
                                           PeerMount{"/h265", "h265.mkv", VDL_CODEC_H265},
                                           PeerMount{"/mjpeg420", "mjpeg420.mkv", VDL_CODEC_MJPEG},
                                           PeerMount{"/mjpeg422", "mjpeg422.mkv", VDL_CODEC_MJPEG},
                                           PeerMount{"/mpeg4", "mpeg4.mkv", VDL_CODEC_MPEG4}),
                         [](const auto& info) { return std::string(info.param.path + 1); });

// GStreamer's ONVIF server with a live source refuses a PLAY that asks the back-channel and a start position: 503,
// the refusal the session device answers with a new session at once. The same PLAY without the position plays.
TEST(RtspPeerLiveSource, RefusesThePlayRangeAndPlaysWithoutIt)
{
    ZEM_REQUIRE_RTSP(rtsp);
    for (const bool range : {true, false}) {
        SCOPED_TRACE(range ? "with a range" : "without");
        VDL_DEVICE_INFO info;
        CopyVdlText(info.key, "live-source");
        info.type = VDL_DEV_RTSP_CAMERA;
        CBaseTCP session(info, nullptr);
        RTSP_OPEN_PARAMS params;
        params.address = rtsp.open.host;
        params.port = static_cast<uint16_t>(rtsp.open.port);
        params.url = PeerUrl(rtsp.open, "/live");
        params.tunnelPath = "/live";
        params.backChannel = 1;
        params.playRange = range;
        EXPECT_EQ(session.Open(params), !range);
        EXPECT_EQ(session.GetPlayRefusal(), range ? 503 : 0);
        EXPECT_EQ(params.backChannel, 1);
        session.Close(true);
    }
}

enum class PeerServer { Open, Basic, Digest, Plain, Tls };

struct PeerCase {
    const char* name;
    PeerServer server;
    int transport;
    bool credentials;
    bool backChannel;
};

void PrintTo(const PeerCase& c, std::ostream* out)
{
    *out << c.name;
}

class RtspPlayTest : public ::testing::TestWithParam<PeerCase> {};

// OPTIONS .. PLAY succeeds and frames arrive, for every authentication, transport and server kind.
TEST_P(RtspPlayTest, PlaysAndDelivers)
{
    ZEM_REQUIRE_RTSP(rtsp);
    const PeerCase& c = GetParam();
    const zemtest::HostPort& at = c.server == PeerServer::Basic    ? rtsp.basic
                                  : c.server == PeerServer::Digest ? rtsp.digest
                                  : c.server == PeerServer::Plain  ? rtsp.plain
                                  : c.server == PeerServer::Tls    ? rtsp.tls
                                                                   : rtsp.open;
    if (c.server == PeerServer::Tls) {
        CSecureSock::SetCaFile(rtsp.caFile);
    }
    rtsptest::CRecordCollector collector;
    RtspClientOptions options;
    options.url = PeerUrl(at, "/h264");
    options.transport = c.transport;
    options.backChannel = c.backChannel;
    if (c.credentials) {
        options.user = rtsp.user;
        options.password = rtsp.password;
    }
    CRtspStreamClient client(options);
    client.SetHandler([&](const VDL_STREAM_DATA& r) { collector.Take(r); });
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(collector.WaitForFrames(10, 20000));
    EXPECT_EQ(client.GetOpenParams().digest, c.server == PeerServer::Digest ? 1 : 0);
    EXPECT_EQ(client.GetSession()->IsDigestActive(), c.server == PeerServer::Digest);
    // Only the ONVIF servers offer the back-channel; the plain one answered 551 and played without.
    EXPECT_EQ(client.GetOpenParams().backChannel, c.backChannel && c.server != PeerServer::Plain ? 1 : 0);
    client.Close();
    EXPECT_EQ(client.GetReconnectRequests(), 0);
    auto frames = collector.Frames();
    ASSERT_GE(frames.size(), 10u);
    EXPECT_TRUE(frames.front().key);
    EXPECT_EQ(frames.front().width, 1280);
    EXPECT_EQ(frames.front().height, 720);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RtspPlayTest,
    ::testing::Values(PeerCase{"NoAuth", PeerServer::Open, VDL_TRANSPORT_TCP, false, false},
                      PeerCase{"Basic", PeerServer::Basic, VDL_TRANSPORT_TCP, true, false},
                      PeerCase{"Digest", PeerServer::Digest, VDL_TRANSPORT_TCP, true, false},
                      PeerCase{"HttpTunnel", PeerServer::Open, VDL_TRANSPORT_HTTP, false, false},
                      PeerCase{"HttpTunnelDigest", PeerServer::Digest, VDL_TRANSPORT_HTTP, true, false},
                      PeerCase{"HttpsTunnel", PeerServer::Tls, VDL_TRANSPORT_HTTPS, false, false},
                      PeerCase{"BackChannelOffered", PeerServer::Open, VDL_TRANSPORT_TCP, false, true},
                      PeerCase{"PlainServerRefusesBackChannel", PeerServer::Plain, VDL_TRANSPORT_TCP, false, true},
                      PeerCase{"PlainServer", PeerServer::Plain, VDL_TRANSPORT_TCP, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtspPeerAuth, WrongPasswordDoesNotPlay)
{
    ZEM_REQUIRE_RTSP(rtsp);
    for (const auto* at : {&rtsp.basic, &rtsp.digest}) {
        RtspClientOptions options;
        options.url = PeerUrl(*at, "/h264");
        options.user = rtsp.user;
        options.password = rtsp.password + "x";
        CRtspStreamClient client(options);
        EXPECT_FALSE(client.Open());
    }
}

}  // namespace
