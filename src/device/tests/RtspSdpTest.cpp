#include "device/rtsp/RtspSdp.h"
#include "device/VdlData.h"

#include <gtest/gtest.h>

namespace {

std::string SdpOf(const std::vector<std::string>& lines)
{
    std::string text = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=x\r\nt=0 0\r\n";
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

RTSP_SDP_INFO SdpParse(const std::string& text, bool metadata = false, bool backChannel = false)
{
    RTSP_SDP_INFO info;
    EXPECT_TRUE(CRtspSdp(text).Parse(metadata, backChannel, info)) << text;
    return info;
}

}  // namespace

TEST(RtspSdp, VideoCodecs)
{
    const struct {
        std::vector<std::string> lines;
        uint32_t codec;
    } cases[] = {
        {{"m=video 0 RTP/AVP 26", "a=control:v"}, VDL_CODEC_MJPEG},
        {{"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000"}, VDL_CODEC_H264},
        {{"m=video 0 RTP/AVP 97", "a=rtpmap:97 h265/90000"}, VDL_CODEC_H265},
        {{"m=video 0 RTP/AVP 98", "a=rtpmap:98 MP4V-ES/90000"}, VDL_CODEC_MPEG4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SdpParse(SdpOf(c.lines)).videoCodec, c.codec);
    }
    RTSP_SDP_INFO info;
    EXPECT_FALSE(CRtspSdp(SdpOf({"m=video 0 RTP/AVP 95", "a=rtpmap:95 H264/90000"})).Parse(false, false, info));
    EXPECT_FALSE(CRtspSdp(SdpOf({"m=video 0 RTP/AVP 96"})).Parse(false, false, info));  // no rtpmap
    EXPECT_FALSE(CRtspSdp(SdpOf({"m=audio 0 RTP/AVP 0"})).Parse(false, false, info));
}

TEST(RtspSdp, H264ParameterSets)
{
    auto info = SdpParse(SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000",
                                "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkA,aM4yyA==; "
                                "profile-level-id=42C01E"}));
    EXPECT_EQ(info.sps, std::string("\x67\x42\xc0\x1e\xd9\x00", 6));
    EXPECT_EQ(info.pps, std::string("\x68\xce\x32\xc8", 4));
    RTSP_SDP_INFO none;
    const std::string zeroProfile =
        SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=fmtp:96 profile-level-id=000000"});
    EXPECT_FALSE(CRtspSdp(zeroProfile).Parse(false, false, none));
    // Parameter sets may come in-band only.
    auto inband = SdpParse(SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000"}));
    EXPECT_TRUE(inband.sps.empty());
}

TEST(RtspSdp, H265ParameterSetsWithBlanks)
{
    auto info = SdpParse(SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H265/90000",
                                "a=fmtp:96 sprop-vps=QAE=; sprop-sps=QgE=; sprop-pps=RAE=; sprop-max-don-diff=2"}));
    EXPECT_EQ(info.vps, std::string("\x40\x01", 2));
    EXPECT_EQ(info.sps, std::string("\x42\x01", 2));
    EXPECT_EQ(info.pps, std::string("\x44\x01", 2));
    EXPECT_EQ(info.maxDonDiff, 2);
}

TEST(RtspSdp, Mpeg4ConfigIsKept)
{
    auto info = SdpParse(SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 MP4V-ES/90000",
                                "a=fmtp:96 profile-level-id=1;config=000001B001"}));
    EXPECT_EQ(info.mpeg4Config, std::string("\x00\x00\x01\xb0\x01", 5));
}

TEST(RtspSdp, AudioAndBackChannelSections)
{
    // The first audio media only receives from us: the back-channel; the second is the camera's audio.
    const std::string text = SdpOf({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=control:v",
                                    "m=audio 0 RTP/AVP 0", "a=control:back", "a=sendonly",
                                    "m=audio 0 RTP/AVP 8", "a=control:audio"});
    auto info = SdpParse(text, false, true);
    EXPECT_EQ(info.audio.codec, VDL_AUDIO_ALAW);
    EXPECT_EQ(info.audioControl, "audio");
    EXPECT_TRUE(info.backChannel);
    EXPECT_EQ(info.backChannelPayloadType, 0);
    EXPECT_EQ(info.backChannelFormat.codec, VDL_AUDIO_ULAW);
    EXPECT_EQ(info.backChannelControl, "back");
    auto without = SdpParse(text, false, false);
    EXPECT_FALSE(without.backChannel);
}

TEST(RtspSdp, AudioFormats)
{
    const struct {
        std::vector<std::string> lines;
        uint32_t codec;
        int rate;
        int bitRate;
        int bits;
        int channels;
    } cases[] = {
        {{"m=audio 0 RTP/AVP 0"}, VDL_AUDIO_ULAW, 8000, 64000, 16, 1},
        {{"m=audio 0 RTP/AVP 8", "a=rtpmap:8 PCMA/16000"}, VDL_AUDIO_ALAW, 16000, 64000, 16, 1},
        {{"m=audio 0 RTP/AVP 0", "a=rtpmap:0 PCMU/32000"}, VDL_AUDIO_ULAW, 32000, 8000, 16, 1},
        {{"m=audio 0 RTP/AVP 97", "a=rtpmap:97 G726-24/8000"}, VDL_AUDIO_G726, 8000, 24000, 16, 1},
        {{"m=audio 0 RTP/AVP 97", "a=rtpmap:97 mpeg4-generic/16000/1", "a=fmtp:97 bitrate=48000;mode=AAC-hbr"},
         VDL_AUDIO_AAC, 16000, 48000, 16, 1},
        {{"m=audio 0 RTP/AVP 97", "a=rtpmap:97 PCMA/16000"}, VDL_AUDIO_ALAW, 16000, 64000, 16, 1},
        {{"m=audio 0 RTP/AVP 96", "a=rtpmap:96 PCMU/16000"}, VDL_AUDIO_ULAW, 16000, 8000, 16, 1},
        {{"m=audio 0 RTP/AVP 110", "a=rtpmap:110 L16/32000/1"}, VDL_AUDIO_PCM, 32000, 16000, 16, 1},
        {{"m=audio 0 RTP/AVP 111", "a=rtpmap:111 L8/8000/1"}, VDL_AUDIO_PCM, 8000, 8000, 8, 1},
        {{"m=audio 0 RTP/AVP 111", "a=rtpmap:111 L16/16000/1"}, 0, 0, 0, 0, 0},
        {{"m=audio 0 RTP/AVP 112", "a=rtpmap:112 OPUS/48000/2"}, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = {"m=video 0 RTP/AVP 26"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        auto info = SdpParse(SdpOf(lines));
        EXPECT_EQ(info.audio.codec, c.codec) << c.lines.back();
        EXPECT_EQ(info.audio.sampleRate, c.rate) << c.lines.back();
        EXPECT_EQ(info.audio.bitRate, c.bitRate) << c.lines.back();
        EXPECT_EQ(info.audio.bitsPerSample, c.bits) << c.lines.back();
        EXPECT_EQ(info.audio.channels, c.channels) << c.lines.back();
    }
}

// The back-channel's own table: other bit rates for wide-band G.711, no G.711 under type 97, and two
// more linear formats.
TEST(RtspSdp, BackChannelFormats)
{
    const struct {
        std::vector<std::string> lines;
        bool offered;
        uint32_t codec;
        int rate;
        int bitRate;
        int bits;
    } cases[] = {
        {{"m=audio 0 RTP/AVP 0"}, true, VDL_AUDIO_ULAW, 8000, 64000, 16},
        {{"m=audio 0 RTP/AVP 8", "a=rtpmap:8 PCMA/16000"}, true, VDL_AUDIO_ALAW, 16000, 256000, 16},
        {{"m=audio 0 RTP/AVP 0", "a=rtpmap:0 PCMU/32000"}, true, VDL_AUDIO_ULAW, 32000, 8000, 16},
        {{"m=audio 0 RTP/AVP 97", "a=rtpmap:97 G726-16/8000"}, true, VDL_AUDIO_G726, 8000, 16000, 16},
        {{"m=audio 0 RTP/AVP 97", "a=rtpmap:97 PCMU/8000"}, false, 0, 0, 0, 0},
        {{"m=audio 0 RTP/AVP 97"}, false, 0, 0, 0, 0},
        {{"m=audio 0 RTP/AVP 96", "a=rtpmap:96 L8/16000/1"}, true, VDL_AUDIO_PCM, 16000, 8000, 8},
        {{"m=audio 0 RTP/AVP 96", "a=rtpmap:96 L16/16000/1"}, true, VDL_AUDIO_PCM, 16000, 16000, 16},
        {{"m=audio 0 RTP/AVP 96", "a=rtpmap:96 PCMU/8000"}, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = {"m=video 0 RTP/AVP 26"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back("a=sendonly");
        RTSP_SDP_INFO info;
        ASSERT_TRUE(CRtspSdp(SdpOf(lines)).Parse(false, true, info));
        EXPECT_EQ(info.backChannel, c.offered) << c.lines.back();
        EXPECT_EQ(info.backChannelFormat.codec, c.codec) << c.lines.back();
        EXPECT_EQ(info.backChannelFormat.sampleRate, c.rate) << c.lines.back();
        EXPECT_EQ(info.backChannelFormat.bitRate, c.bitRate) << c.lines.back();
        EXPECT_EQ(info.backChannelFormat.bitsPerSample, c.bits) << c.lines.back();
    }
}

TEST(RtspSdp, MetadataKinds)
{
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"vnd.onvif.metadata", 1}, {"VND.ONVIF.METADATA", 1}, {"tovarin.metadata", 2}, {"other", 0}};
    for (const auto& c : cases) {
        auto info = SdpParse(SdpOf({"m=video 0 RTP/AVP 26", "m=application 0 RTP/AVP 107",
                                    std::string("a=rtpmap:107 ") + c.name + "/90000", "a=control:meta"}),
                             true);
        EXPECT_TRUE(info.metadataPresent);
        EXPECT_EQ(info.metadataKind, c.kind) << c.name;
        EXPECT_EQ(info.metadataControl, "meta");
    }
    auto unwanted = SdpParse(SdpOf({"m=video 0 RTP/AVP 26", "m=application 0 RTP/AVP 107",
                                    "a=rtpmap:107 tovarin.metadata/90000"}));
    EXPECT_FALSE(unwanted.metadataPresent);
}

TEST(RtspSdp, ControlUrls)
{
    // A media without a control of its own is controlled through the session-level URL.
    auto info = SdpParse("v=0\r\na=control:rtsp://cam/s\r\nm=video 0 RTP/AVP 26\r\nm=audio 0 RTP/AVP 0\r\n"
                         "a=control:trackID=2\r\n");
    EXPECT_EQ(info.videoControl, "rtsp://cam/s");
    EXPECT_EQ(info.audioControl, "trackID=2");
    // Lines end with "\n" alone too.
    auto bare = SdpParse("v=0\nm=video 0 RTP/AVP 26\na=control:track1\n");
    EXPECT_EQ(bare.videoControl, "track1");
}

TEST(RtspSdp, ResolveControlUrl)
{
    const struct {
        const char* control;
        const char* base;
        const char* expected;
    } cases[] = {
        {"trackID=1", "rtsp://cam/live/", "rtsp://cam/live/trackID=1"},
        {"trackID=1", "rtsp://cam/live", "rtsp://cam/live/trackID=1"},
        {"/trackID=1", "rtsp://cam/live/", "rtsp://cam/live//trackID=1"},
        {"rtsp://other/x", "rtsp://cam/live/", "rtsp://other/x"},
        {"http://other/x", "rtsp://cam/live/", "http://other/x"},
        {"rtsp://cam/live/stream=0", "rtsp://cam/live/", "rtsp://cam/live/stream=0"},
        {"*", "rtsp://cam/live/", "rtsp://cam/live/"},
        {"trackID=1", "", "rtsp://cam/request/trackID=1"},  // no content base: the request URL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveControlUrl(c.control, c.base, "rtsp://cam/request"), c.expected) << c.control;
    }
}

TEST(RtspSdp, StripDefaultPort)
{
    EXPECT_EQ(StripDefaultPort("rtsp://cam:554/a:554/b"), "rtsp://cam/a/b");
    EXPECT_EQ(StripDefaultPort("rtsp://cam:8554/a"), "rtsp://cam:8554/a");
    EXPECT_EQ(StripDefaultPort("http://cam:80/a"), "http://cam/a");
    EXPECT_EQ(StripDefaultPort("http://cam:554/a"), "http://cam:554/a");
}

TEST(RtspSdp, Interleaved)
{
    int rtp = 0;
    int rtcp = 1;
    EXPECT_TRUE(ParseInterleaved("RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;unicast;interleaved=6-7;ssrc=1\r\n", rtp,
                                 rtcp));
    EXPECT_EQ(rtp, 6);
    EXPECT_EQ(rtcp, 7);
    // The last parameter: its value runs to the next ";" anywhere after it, here in the Session line.
    EXPECT_TRUE(ParseInterleaved("RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"
                                 "Session: 12345;timeout=60\r\n",
                                 rtp, rtcp));
    EXPECT_EQ(rtp, 2);
    EXPECT_EQ(rtcp, 3);
    for (const char* bad : {"Transport: RTP/AVP/TCP;unicast", "Transport: RTP/AVP/TCP;interleaved=4;",
                            "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"}) {  // no ";" after it: none
        rtp = rtcp = -1;
        EXPECT_FALSE(ParseInterleaved(bad, rtp, rtcp)) << bad;
        EXPECT_EQ(rtp, -1);
    }
}
