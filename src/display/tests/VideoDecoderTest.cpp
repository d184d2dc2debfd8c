// The decoder front's choice between software and hardware, its fall-back and retry rules, with a pool
// of scripted hardware decoders in front of the real software decoder on an ffmpeg-made H.264 stream
// (800 x 600, a key frame every 5 frames). The last tests use the real SDK, which finds no GPU here.

#include "DecoderTestSupport.h"
#include "FakeDecoders.h"
#include "display/QSV.h"
#include "display/VideoDecoder.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace decodetest;




class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
        static Stream stream;  // one stream for every test of the process
        if (stream.units.empty()) {
            zemtest::TempDir dir;
            const std::string path = dir.Path() + "/front.h264";
            ASSERT_TRUE(MakeTestStream(path, 800, 600, 1.6,
                                       {"-c:v", "libx264", "-g", "5", "-bf", "0", "-pix_fmt", "yuv420p"}, "h264"));
            stream = ReadStream(path, "h264");
        }
        ASSERT_EQ(stream.units.size(), 40u);
        for (size_t i = 0; i < stream.units.size(); ++i) {
            ASSERT_EQ(stream.units[i].key, i % 5 == 0) << i;
        }
        m_stream = &stream;
    }

    struct Result {
        bool ok = false;
        StreamDataPtr picture;
        bool Hardware() const { return picture && picture->video.hold != nullptr; }
        bool Software() const { return picture && picture->video.hold == nullptr; }
    };

    // Frame i of the stream (sequence byte i) as announced with the size.
    Result Feed(CVideoDecoder& decoder, size_t i, int width = 800, int height = 600, const char* name = "cam")
    {
        auto record = MakeRecord(m_stream->units[i], VDL_CODEC_H264, uint8_t(i), width, height);
        Result result;
        result.ok = decoder.Decode(name, record.get(), result.picture);
        return result;
    }

    FakePool pool;
    int64_t now = 1000;
    CVideoDecoder::Clock clock = [this] { return now; };
    const Stream* m_stream = nullptr;
};

TEST_F(VideoDecoderTest, HardwareFromExactly480000Pixels)
{
    CVideoDecoder large(&pool, clock);
    ASSERT_TRUE(large.SetCodec("Intel QSV", decodetest::TestDevice()));
    EXPECT_EQ(large.GetCodecMode(), CVideoDecoder::kModeHardware);
    const Result first = Feed(large, 0, 800, 600);
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.Hardware());
    EXPECT_EQ(large.GetCurrentType(), VD_TYPE_HARDWARE);
    EXPECT_EQ(pool.GetTotal(), 1);
    ASSERT_EQ(pool.Created().size(), 1u);
    EXPECT_EQ(pool.Created()[0]->GetDevice(), decodetest::TestDevice());

    // The records of this stream announce one column less.
    CVideoDecoder small(&pool, clock);
    ASSERT_TRUE(small.SetCodec("Intel QSV", decodetest::TestDevice()));
    const Result other = Feed(small, 0, 799, 600);
    EXPECT_TRUE(other.ok);
    EXPECT_TRUE(other.Software());
    EXPECT_EQ(small.GetCurrentType(), VD_TYPE_SOFTWARE);
    EXPECT_EQ(pool.GetTotal(), 1);
}

TEST_F(VideoDecoderTest, FramesAreDroppedUntilAKeyFrameAndAgainAfterASizeChange)
{
    CVideoDecoder decoder(&pool, clock);
    for (size_t i = 1; i < 5; ++i) {
        const Result r = Feed(decoder, i);
        EXPECT_FALSE(r.ok) << i;
        EXPECT_FALSE(r.picture) << i;
    }
    EXPECT_TRUE(Feed(decoder, 5).Software());
    EXPECT_TRUE(Feed(decoder, 6).Software());
    // Same name, another size: a new stream.
    EXPECT_FALSE(Feed(decoder, 7, 1280, 720).ok);
    EXPECT_FALSE(Feed(decoder, 8, 1280, 720).ok);
    EXPECT_FALSE(Feed(decoder, 9, 1280, 720).ok);
    const Result key = Feed(decoder, 10, 1280, 720);
    ASSERT_TRUE(key.Software());
    EXPECT_EQ(key.picture->video.width, 800);  // the picture's own size
    EXPECT_TRUE(Feed(decoder, 11, 1280, 720).Software());
    // Another name is a new stream as well; a name differing in case too.
    EXPECT_FALSE(Feed(decoder, 12, 1280, 720, "CAM").ok);
}

TEST_F(VideoDecoderTest, AFailingHardwareKeyFrameIsDecodedBySoftwareInTheSameCall)
{
    pool.configure = [](FakeDecoder& d) { d.script = {FakeResult::kFail}; };
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    const Result r = Feed(decoder, 0);
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.Software());
    EXPECT_EQ(r.picture->video.codec, VD_FMT_YV12);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_SOFTWARE);
    EXPECT_EQ(decoder.GetHWErrorCount(), 1);
    EXPECT_EQ(pool.GetTotal(), 0);
    ASSERT_EQ(pool.Created().size(), 1u);
    EXPECT_GE(pool.Created()[0]->closes, 1);
    // The stream goes on in software.
    EXPECT_TRUE(Feed(decoder, 1).Software());
    EXPECT_NE(LogText().find("INFO - m_nHWCodecErrorCount = 1, m_bHWCodecNoRetry = 0"), std::string::npos);
}

TEST_F(VideoDecoderTest, HardwareIsRetriedAtKeyFramesAtMostThreeTimes)
{
    // Every hardware decoder fails its first frame.
    pool.configure = [](FakeDecoder& d) { d.defaultResult = FakeResult::kFail; };
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("intel qsv", decodetest::TestDevice()));
    for (size_t i = 0; i < 40; ++i) {
        const Result r = Feed(decoder, i);
        EXPECT_TRUE(r.Software()) << i;
        if (i % 5 == 0) {
            EXPECT_EQ(decoder.GetRetryCount(), std::min<int>(int(i / 5), 3)) << i;
        }
    }
    // The first at the start of the stream, then three retries.
    EXPECT_EQ(pool.Created().size(), 4u);
    EXPECT_EQ(decoder.GetHWErrorCount(), 4);
    EXPECT_FALSE(decoder.IsHWNoRetry());
    const std::string log = LogText();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(log.find("INFO - set current CODEC to QSV (new session). RetryCount=" + std::to_string(n)),
                  std::string::npos);
    }
}

TEST_F(VideoDecoderTest, AFailureOnAnotherFrameWaitsForTheNextKeyFrameAndAGoodKeyFrameResetsTheRetries)
{
    // Decoders 1 and 2 fail at once; decoder 3 decodes frames 10 and 11 and fails on frame 12.
    int made = 0;
    pool.configure = [&made](FakeDecoder& d) {
        ++made;
        d.defaultResult = made < 3 ? FakeResult::kFail : FakeResult::kPicture;
        if (made == 3) {
            d.script = {FakeResult::kPicture, FakeResult::kPicture, FakeResult::kFail};
        }
    };
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec(2, decodetest::TestDevice()));
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(Feed(decoder, i).Software()) << i;
    }
    EXPECT_EQ(decoder.GetRetryCount(), 1);
    EXPECT_TRUE(Feed(decoder, 10).Hardware());
    EXPECT_EQ(decoder.GetRetryCount(), 0);
    EXPECT_TRUE(Feed(decoder, 11).Hardware());
    const Result failed = Feed(decoder, 12);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.picture);
    EXPECT_EQ(decoder.GetHWErrorCount(), 3);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_SOFTWARE);
    EXPECT_FALSE(Feed(decoder, 13).ok);
    EXPECT_FALSE(Feed(decoder, 14).ok);
    // The next key frame tries the hardware again, which decodes it: the count starts over.
    EXPECT_TRUE(Feed(decoder, 15).Hardware());
    EXPECT_EQ(decoder.GetRetryCount(), 0);
    EXPECT_EQ(pool.Created().size(), 4u);
    EXPECT_EQ(pool.GetTotal(), 1);
}

TEST_F(VideoDecoderTest, FiveHardwareErrorsEachWithin30SecondsStopTheHardware)
{
    // Decoder 3 decodes frame 10 and fails on frame 11; every other decoder fails at once.
    int made = 0;
    pool.configure = [&made](FakeDecoder& d) {
        ++made;
        d.defaultResult = FakeResult::kFail;
        if (made == 3) {
            d.script = {FakeResult::kPicture};
        }
    };
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    for (size_t i = 0; i < 40; ++i) {
        now = 1000 + int64_t(i) * 2;  // two seconds a frame
        Feed(decoder, i);
    }
    // Errors at frames 0, 5, 11, 15 and 20; at 25, 30 and 35 no decoder is asked for.
    EXPECT_EQ(pool.Created().size(), 5u);
    EXPECT_EQ(decoder.GetHWErrorCount(), 5);
    EXPECT_TRUE(decoder.IsHWNoRetry());
    EXPECT_NE(LogText().find("INFO - m_nHWCodecErrorCount = 5, m_bHWCodecNoRetry = 1"), std::string::npos);
    // A restart of the stream clears it all.
    EXPECT_TRUE(Feed(decoder, 0, 800, 600, "other").Software());
    EXPECT_EQ(pool.Created().size(), 6u);
    EXPECT_EQ(decoder.GetHWErrorCount(), 1);
    EXPECT_FALSE(decoder.IsHWNoRetry());
}

TEST_F(VideoDecoderTest, AnErrorThirtySecondsAfterTheLastCountsFromOneAgain)
{
    pool.configure = [](FakeDecoder& d) { d.defaultResult = FakeResult::kFail; };
    struct Step {
        int64_t seconds;  // clock at the key frame
        int count;        // error count after it
    };
    // Frames 0, 5, 10 and 15 are the hardware attempts (the first and three retries).
    const Step steps[] = {{1000, 1}, {1029, 2}, {1059, 1}, {1040, 1}};  // the last: the clock went back
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    for (size_t k = 0; k < 4; ++k) {
        now = steps[k].seconds;
        for (size_t i = k * 5; i < k * 5 + 5; ++i) {
            Feed(decoder, i);
        }
        EXPECT_EQ(decoder.GetHWErrorCount(), steps[k].count) << k;
    }
    EXPECT_FALSE(decoder.IsHWNoRetry());
}

TEST_F(VideoDecoderTest, NoFreeSurfaceSkipsToTheNextKeyFrameWithoutCountingAnError)
{
    pool.configure = [](FakeDecoder& d) { d.script = {FakeResult::kPicture, FakeResult::kExternal}; };
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    EXPECT_TRUE(Feed(decoder, 0).Hardware());
    const Result skipped = Feed(decoder, 1);
    EXPECT_TRUE(skipped.ok);
    EXPECT_FALSE(skipped.picture);
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(Feed(decoder, i).ok) << i;
    }
    EXPECT_TRUE(Feed(decoder, 5).Hardware());
    EXPECT_EQ(decoder.GetHWErrorCount(), 0);
    EXPECT_EQ(decoder.GetRetryCount(), 0);
    EXPECT_EQ(pool.Created().size(), 1u);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_HARDWARE);
    EXPECT_NE(LogText().find("INFO - Skip decoding until next key frame is received because decoding error is "
                             "external factors."),
              std::string::npos);
}

TEST_F(VideoDecoderTest, SetCodecChoices)
{
    struct CodecCase {
        const char* name;
        int type;  // 0: by name
        void* device;
        bool result;
        int mode;
    };
    const CodecCase cases[] = {
        {"Intel QSV", 0, decodetest::TestDevice(), true, 2}, {"intel qsv", 0, decodetest::TestDevice(), true, 2}, {"INTEL QSV", 0, decodetest::TestDevice(), true, 2},
        {"Intel QSV", 0, nullptr, false, 1}, {"FFmpeg", 0, decodetest::TestDevice(), true, 1},   {"", 1, decodetest::TestDevice(), true, 1},
        {"", 2, decodetest::TestDevice(), true, 2},           {"", 2, nullptr, false, 1},        {"", 3, decodetest::TestDevice(), false, 1},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        CVideoDecoder decoder(&pool, clock);
        EXPECT_EQ(c.type == 0 ? decoder.SetCodec(c.name, c.device) : decoder.SetCodec(c.type, c.device), c.result);
        EXPECT_EQ(decoder.GetCodecMode(), c.mode);
    }
    EXPECT_NE(LogText().find("CVideoDecoder::SetHWCodecType : Unsupported HW Codec Type(3)"), std::string::npos);
    // A null device: the stream stays in software.
    CVideoDecoder decoder(&pool, clock);
    EXPECT_FALSE(decoder.SetCodec("Intel QSV", nullptr));
    EXPECT_TRUE(Feed(decoder, 0).Software());
    EXPECT_TRUE(pool.Created().empty());
}

TEST_F(VideoDecoderTest, ThePoolHandsOut36AndThe37thStreamDecodesInSoftware)
{
    std::vector<std::unique_ptr<CVideoDecoder>> decoders;
    for (int i = 0; i < 37; ++i) {
        decoders.push_back(std::make_unique<CVideoDecoder>(&pool, clock));
        ASSERT_TRUE(decoders.back()->SetCodec("Intel QSV", decodetest::TestDevice()));
        const Result r = Feed(*decoders.back(), 0);
        EXPECT_EQ(r.Hardware(), i < 36) << i;
        EXPECT_EQ(r.Software(), i == 36) << i;
    }
    EXPECT_EQ(pool.GetTotal(), 36);
    EXPECT_NE(LogText().find("QSVSessionManager::GetSession total = 36"), std::string::npos);
    // One gives its decoder back; the 37th gets one at its next key frame.
    decoders[0]->Close();
    EXPECT_EQ(pool.GetTotal(), 35);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(Feed(*decoders[36], i).Software());
    }
    EXPECT_TRUE(Feed(*decoders[36], 5).Hardware());
    EXPECT_EQ(pool.GetTotal(), 36);
    EXPECT_EQ(decoders[36]->GetRetryCount(), 0);
}

TEST_F(VideoDecoderTest, ReleaseHardwareResetSizeAndClose)
{
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    EXPECT_TRUE(Feed(decoder, 0).Hardware());
    EXPECT_TRUE(Feed(decoder, 1).Hardware());
    decoder.ReleaseHardware();
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_SOFTWARE);
    // A new stream: waits for a key frame, which gets a new hardware decoder.
    EXPECT_FALSE(Feed(decoder, 2).ok);
    EXPECT_TRUE(Feed(decoder, 5).Hardware());
    EXPECT_EQ(pool.Created().size(), 2u);
    // ResetSize reopens the current decoder at the next frame.
    const int opens = pool.Last()->opens;
    decoder.ResetSize();
    EXPECT_TRUE(Feed(decoder, 6).Hardware());
    EXPECT_EQ(pool.Last()->opens, opens + 1);

    decoder.Close();
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_EQ(decoder.GetCurrentType(), 0u);
    EXPECT_FALSE(Feed(decoder, 10).ok);
    StreamDataPtr out;
    EXPECT_FALSE(decoder.Decode(nullptr, nullptr, out));
    EXPECT_NE(LogText().find("CVideoDecoder::Decode : Invalid arguments."), std::string::npos);
}

// The player's control path (reset, hardware release, close) runs on another thread than the decoding:
// each call waits for the frame in progress.
TEST_F(VideoDecoderTest, ControlCallsFromAnotherThreadWaitForTheFrameInProgress)
{
    CVideoDecoder decoder(&pool, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", TestDevice()));
    std::atomic<bool> stop{false};
    std::atomic<int> pictures{0};
    std::thread feeder([&] {
        for (size_t n = 0; !stop; ++n) {
            const Result r = Feed(decoder, n % m_stream->units.size());
            if (r.picture) {
                ++pictures;
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pictures == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (i % 2 == 0) {
            decoder.ResetSize();
        } else {
            decoder.ReleaseHardware();
        }
    }
    decoder.Close();
    stop = true;
    feeder.join();
    EXPECT_GT(pictures.load(), 0);
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_EQ(decoder.GetCurrentType(), 0u);
}

// The real SDK on a machine without a GPU: the probe finds no hardware, and a pool that offers
// hardware anyway gets no session from it, so every frame is decoded in software.
TEST_F(VideoDecoderTest, WithoutAGpuTheRealSdkLeavesTheStreamInSoftware)
{
    CQSV::ResetHardwareProbe();
    CVideoDecoder::InitDecoders();
    EXPECT_FALSE(CQSV::IsHardwareAvailable());
    EXPECT_LT(CQSV::GetUsableAdapterNumber(), 0);
    EXPECT_NE(LogText().find("INFO - No hardware decoder (mfxSession.InitEx sts="), std::string::npos);

    CVideoDecoder plain(nullptr, clock);
    EXPECT_TRUE(plain.SetCodec("Intel QSV", decodetest::TestDevice()));
    EXPECT_EQ(plain.GetCodecMode(), CVideoDecoder::kModeSoftware);

    class RealSessions : public QSVSessionManager {
    public:
        bool IsHardwareAvailable() override { return true; }
    } real;
    CVideoDecoder decoder(&real, clock);
    ASSERT_TRUE(decoder.SetCodec("Intel QSV", decodetest::TestDevice()));
    EXPECT_EQ(decoder.GetCodecMode(), CVideoDecoder::kModeHardware);
    for (size_t i = 0; i < m_stream->units.size(); ++i) {
        const Result r = Feed(decoder, i);
        ASSERT_TRUE(r.Software()) << i;
    }
    EXPECT_EQ(real.GetTotal(), 0);
    EXPECT_EQ(decoder.GetCurrentType(), VD_TYPE_SOFTWARE);
    const std::string log = LogText();
    EXPECT_NE(log.find("ERROR - pMfxSession->InitEx failed.. sts="), std::string::npos);
    EXPECT_NE(log.find("pSession->InitSession failed.."), std::string::npos);
}

}  // namespace
