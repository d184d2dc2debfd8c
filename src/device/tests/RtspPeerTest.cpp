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

}  // namespace
