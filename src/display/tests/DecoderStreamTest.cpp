// Real streams made by the ffmpeg CLI, split into access units and wrapped in video records as the
// device layer delivers them, decoded by the decoder front: every picture must be the very picture
// ffmpeg decodes from the same file (MD5 per frame, U and V back in ffmpeg's order).

#include "DecoderTestSupport.h"
#include "display/FFMpeg.h"
#include "display/VideoDecoder.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using namespace decodetest;

// These decode on one thread: the plain and the AddressSanitizer builds run them, ThreadSanitizer has
// nothing to look at in them.
#if defined(ZEM_SANITIZE_thread)
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "single-threaded"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

struct StreamCase {
    const char* name;
    uint32_t codec;
    const char* format;  // raw stream format for ffmpeg and libavformat
    int width;
    int height;
    std::vector<std::string> encoder;
    std::vector<std::string> reference;  // ffmpeg output options of the reference decode
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<StreamCase> StreamCases()
{
    const std::vector<std::string> x264{"-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p"};
    std::vector<std::string> slices = x264;
    slices.insert(slices.end(), {"-x264-params", "slices=4"});
    return {
        {"h264", VDL_CODEC_H264, "h264", 352, 288, x264, {}},
        {"h264_four_slices", VDL_CODEC_H264, "h264", 352, 288, slices, {}},
        {"hevc",
         VDL_CODEC_H265,
         "hevc",
         352,
         288,
         {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", "keyint=25:bframes=0:log-level=error"},
         {}},
        {"hevc_10bit",
         VDL_CODEC_H265,
         "hevc",
         320,
         240,
         {"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "keyint=25:bframes=0:log-level=error"},
         {"-pix_fmt", "yuv420p"}},
        {"mpeg4", VDL_CODEC_MPEG4, "m4v", 352, 288, {"-c:v", "mpeg4", "-g", "25", "-bf", "0"}, {}},
        {"mjpeg_420", VDL_CODEC_MJPEG, "mjpeg", 352, 288, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, {}},
        {"mjpeg_422",
         VDL_CODEC_MJPEG,
         "mjpeg",
         352,
         288,
         {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"},
         {"-pix_fmt", "yuvj420p"}},
        {"mjpeg_444",
         VDL_CODEC_MJPEG,
         "mjpeg",
         320,
         240,
         {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"},
         {"-pix_fmt", "yuvj420p"}},
    };
}

class DecoderStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecoderStreamTest, PicturesMatchFfmpegDecode)
{
    SKIP_UNDER_TSAN();
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    const StreamCase& c = GetParam();
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/stream." + c.format;
    ASSERT_TRUE(MakeTestStream(path, c.width, c.height, 1.2, c.encoder, c.format));
    const Stream stream = ReadStream(path, c.format);
    ASSERT_EQ(stream.units.size(), 30u);
    ASSERT_TRUE(stream.units.front().key);
    const std::vector<std::string> expected = FfmpegFrameMd5(path, c.format, c.reference);
    ASSERT_EQ(expected.size(), stream.units.size());

    CVideoDecoder decoder;
    std::vector<std::string> md5s;
    uint8_t sequence = 250;  // wraps from 255 to 0 on the way
    for (const AccessUnit& unit : stream.units) {
        auto record = MakeRecord(unit, c.codec, sequence++, c.width, c.height);
        StreamDataPtr picture;
        ASSERT_TRUE(decoder.Decode("Camera 1", record.get(), picture)) << "frame " << md5s.size();
        ASSERT_TRUE(picture) << "frame " << md5s.size();
        EXPECT_EQ(picture->kind, VDL_KIND_VIDEO);
        EXPECT_EQ(picture->video.codec, VD_FMT_YV12);
        EXPECT_EQ(picture->video.layout.sourceCodec, c.codec);
        EXPECT_EQ(picture->video.width, c.width);
        EXPECT_EQ(picture->video.height, c.height);
        EXPECT_TRUE(HasPictureBuffer(*picture, GetPictureBufferSize(c.codec, c.width, c.height)));
        // Every layout, converted or not, by reference: the display keeps it to make its cell again.
        EXPECT_TRUE(GetSharedPicture(*picture)) << "frame " << md5s.size();
        EXPECT_EQ(picture->video.hold, nullptr);
        EXPECT_EQ(picture->video.frameType, unit.key ? 1 : 2);
        EXPECT_STREQ(picture->key, "camera-1");
        md5s.push_back(PictureMd5(*picture));
    }
    EXPECT_EQ(md5s, expected);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_SOFTWARE);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderStreamTest, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// An odd size: the record's chroma planes are width/2 x height/2, ffmpeg's round up. The luma and the
// chroma samples the record has room for are ffmpeg's.
TEST(DecoderStreamOddSizeTest, OddSizedPicturesKeepTheRecordLayout)
{
    SKIP_UNDER_TSAN();
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    zemtest::TempDir dir;
    for (const char* pixelFormat : {"yuvj420p", "yuvj422p"}) {
        SCOPED_TRACE(pixelFormat);
        const std::string path = dir.Path() + "/odd.mjpeg";
        const std::string raw = dir.Path() + "/odd.yuv";
        // testsrc keeps an odd size (testsrc2 rounds it to even).
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=321x241:rate=25", "-t", "0.2", "-c:v", "mjpeg",
                               "-pix_fmt", pixelFormat, "-f", "mjpeg", path}));
        ASSERT_TRUE(RunFfmpeg({"-f", "mjpeg", "-i", path, "-pix_fmt", "yuvj420p", "-f", "rawvideo", raw}));
        std::ifstream in(raw, std::ios::binary);
        const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t frameBytes = 321 * 241 + 2 * 161 * 121;
        const Stream stream = ReadStream(path, "mjpeg");
        ASSERT_EQ(reference.size(), frameBytes * stream.units.size());

        CVideoDecoder decoder;
        for (size_t i = 0; i < stream.units.size(); ++i) {
            auto record = MakeRecord(stream.units[i], VDL_CODEC_MJPEG, uint8_t(i), 321, 241);
            StreamDataPtr picture;
            ASSERT_TRUE(decoder.Decode("odd", record.get(), picture));
            ASSERT_TRUE(picture);
            EXPECT_TRUE(GetSharedPicture(*picture));
            const std::vector<uint8_t> packed = PackPicture(*picture);
            ASSERT_EQ(packed.size(), size_t(321 * 241 + 2 * 160 * 120));
            const uint8_t* out = packed.data();
            const char* ref = reference.data() + i * frameBytes;
            EXPECT_EQ(std::memcmp(out, ref, 321 * 241), 0);
            const char* refU = ref + 321 * 241;
            const char* refV = refU + 161 * 121;
            const uint8_t* outV = out + 321 * 241;
            const uint8_t* outU = outV + 160 * 120;
            for (int row = 0; row < 120; ++row) {
                ASSERT_EQ(std::memcmp(outV + row * 160, refV + row * 161, 160), 0) << "V row " << row;
                ASSERT_EQ(std::memcmp(outU + row * 160, refU + row * 161, 160), 0) << "U row " << row;
            }
        }
    }
}

// A stream whose pictures are larger than its records announce: each picture gets a buffer of its
// own size and the record says that size.
TEST(DecoderStreamSizeTest, PicturesLargerThanAnnouncedGetTheirOwnSize)
{
    SKIP_UNDER_TSAN();
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/large.h264";
    ASSERT_TRUE(MakeTestStream(path, 640, 480, 0.4, {"-c:v", "libx264", "-g", "5", "-bf", "0", "-pix_fmt", "yuv420p"},
                               "h264"));
    const Stream stream = ReadStream(path, "h264");
    const std::vector<std::string> expected = FfmpegFrameMd5(path, "h264");
    ASSERT_EQ(expected.size(), stream.units.size());
    CVideoDecoder decoder;
    for (size_t i = 0; i < stream.units.size(); ++i) {
        auto record = MakeRecord(stream.units[i], VDL_CODEC_H264, uint8_t(i), 160, 120);
        StreamDataPtr picture;
        ASSERT_TRUE(decoder.Decode("large", record.get(), picture));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->video.width, 640);
        EXPECT_EQ(picture->video.height, 480);
        EXPECT_TRUE(HasPictureBuffer(*picture, GetPictureBufferSize(VDL_CODEC_H264, 640, 480)));
        EXPECT_EQ(PictureMd5(*picture), expected[i]);
    }
}

// A decoded picture is held by reference, not copied: the decoder's own frame, or for a layout the display
// cannot take (4:2:2 Motion JPEG) a converted copy in a buffer the decoder reuses once it is given back. Later
// frames, key frames and the end of the decoder leave every picture still held as it came out; pictures given
// back serve later ones.
TEST(DecoderStreamShareTest, PicturesHeldByReferenceOutliveLaterFramesAndTheDecoder)
{
    SKIP_UNDER_TSAN();
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    struct ShareCase {
        const char* name;
        uint32_t codec;
        const char* format;
        std::vector<std::string> encoder;
        std::vector<std::string> reference;
    };
    const ShareCase cases[] = {
        {"h264", VDL_CODEC_H264, "h264", {"-c:v", "libx264", "-g", "4", "-bf", "0", "-pix_fmt", "yuv420p"}, {}},
        {"mjpeg_422", VDL_CODEC_MJPEG, "mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, {"-pix_fmt", "yuvj420p"}},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        zemtest::TempDir dir;
        const std::string path = dir.Path() + "/shared." + c.format;
        ASSERT_TRUE(MakeTestStream(path, 320, 240, 0.4, c.encoder, c.format));
        const Stream stream = ReadStream(path, c.format);
        const std::vector<std::string> expected = FfmpegFrameMd5(path, c.format, c.reference);
        ASSERT_EQ(expected.size(), stream.units.size());
        ASSERT_GE(stream.units.size(), 8u);
        const size_t half = stream.units.size() / 2;
        std::vector<StreamDataPtr> kept;
        {
            CVideoDecoder decoder;
            for (size_t i = 0; i < stream.units.size(); ++i) {
                auto record = MakeRecord(stream.units[i], c.codec, uint8_t(i), 320, 240);
                StreamDataPtr picture;
                ASSERT_TRUE(decoder.Decode("shared", record.get(), picture));
                ASSERT_TRUE(picture);
                const SharedPicture shared = GetSharedPicture(*picture);
                ASSERT_TRUE(shared) << "frame " << i;
                EXPECT_EQ(picture->video.data, nullptr);
                EXPECT_GE(shared->pitchY, 320);
                if (i < half) {
                    // Given back at once, as a display that took the picture and let it go.
                    EXPECT_EQ(PictureMd5(*picture), expected[i]) << "frame " << i;
                } else {
                    kept.push_back(std::move(picture));
                }
            }
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(PictureMd5(*kept[i]), expected[half + i]) << "frame " << half + i;
        }
    }
}

// The front decodes any of the threads settings to the same pictures; H.265 takes its threads from the
// picture size.
TEST(DecoderThreadsTest, HevcThreadsFollowThePictureSize)
{
    struct SizeCase {
        int width;
        int height;
        int threads;
    };
    for (const SizeCase& c : {SizeCase{1920, 1080, 1}, SizeCase{2048, 1080, 2}, SizeCase{3840, 2160, 3}}) {
        CFFMpeg decoder;
        ASSERT_TRUE(decoder.Open("hevc", VDL_CODEC_H265, c.width, c.height, nullptr, 0));
        EXPECT_EQ(decoder.GetThreadCount(), c.threads) << c.width << "x" << c.height;
    }
    CFFMpeg h264;
    ASSERT_TRUE(h264.Open("h264", VDL_CODEC_H264, 3840, 2160, nullptr, 0));
    EXPECT_EQ(h264.GetThreadCount(), 1);

    CFFMpeg::SetThreadSetting(4);
    CFFMpeg set;
    ASSERT_TRUE(set.Open("h264", VDL_CODEC_H264, 640, 480, nullptr, 0));
    EXPECT_EQ(set.GetThreadCount(), 4);
    CFFMpeg::SetThreadSetting(0);
}

// The ids the software decoder opens; 48, 49 and 50 are none of them.
TEST(DecoderOpenTest, TheCodecIdsTheSoftwareDecoderOpens)
{
    for (uint32_t codec : {33u, 65u, 34u, 35u, 36u, 66u, 37u, 67u, 68u}) {
        CFFMpeg decoder;
        EXPECT_TRUE(decoder.Open("camera", codec, 640, 480, nullptr, 0)) << codec;
    }
    for (uint32_t codec : {48u, 49u, 50u, 0u, 7u}) {
        CFFMpeg decoder;
        EXPECT_FALSE(decoder.Open("camera", codec, 640, 480, nullptr, 0)) << codec;
    }
}

}  // namespace
