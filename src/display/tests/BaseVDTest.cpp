// The frame rules every decoder shares (key frame first, sequence, size, reopen, failing key frames)
// and the decoded record, on a scripted decoder.

#include "FakeDecoders.h"

#include <gtest/gtest.h>

namespace {

using decodetest::FakeDecoder;
using decodetest::FakeResult;

class BaseVDTest : public ::testing::Test {
protected:
    // A video record of the codec, size, key flag and sequence byte, with `size` bytes of data.
    std::unique_ptr<CStreamData> Frame(bool key, uint8_t sequence, int width = 640, int height = 480,
                                       uint32_t codec = VDL_CODEC_H264, size_t size = 300)
    {
        auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
        uint8_t* data = record->AllocBuffer(size);
        for (size_t i = 0; i < size; ++i) {
            data[i] = uint8_t(i + sequence);
        }
        record->video.codec = codec;
        record->video.data = data;
        record->video.size = int32_t(size);
        record->video.frameType = key ? 1 : 2;
        record->video.sequence = sequence;
        record->video.width = int16_t(width);
        record->video.height = int16_t(height);
        return record;
    }

    // True when the decoder took the frame (with or without a picture).
    bool Take(CBaseVD& decoder, CStreamData& frame, const char* name = "cam")
    {
        StreamDataPtr out;
        return decoder.DecodeFrame(name, &frame, out);
    }

    FakeDecoder decoder{VD_TYPE_SOFTWARE};
};

TEST_F(BaseVDTest, KeyFrameFirstThenNoGapInTheSequence)
{
    EXPECT_FALSE(Take(decoder, *Frame(false, 10)));
    EXPECT_FALSE(Take(decoder, *Frame(false, 11)));
    EXPECT_EQ(decoder.decodes, 0);
    EXPECT_TRUE(Take(decoder, *Frame(true, 254)));
    EXPECT_TRUE(Take(decoder, *Frame(false, 255)));
    EXPECT_TRUE(Take(decoder, *Frame(false, 0)));
    EXPECT_TRUE(Take(decoder, *Frame(false, 1)));
    // 5 after 1 is a gap; so is everything after it until a key frame.
    EXPECT_FALSE(Take(decoder, *Frame(false, 5)));
    EXPECT_FALSE(Take(decoder, *Frame(false, 6)));
    EXPECT_TRUE(Take(decoder, *Frame(true, 9)));
    EXPECT_TRUE(Take(decoder, *Frame(false, 10)));
    EXPECT_EQ(decoder.decodes, 6);
}

TEST_F(BaseVDTest, SequenceGapFromFiveToSeven)
{
    EXPECT_TRUE(Take(decoder, *Frame(true, 4)));
    EXPECT_TRUE(Take(decoder, *Frame(false, 5)));
    EXPECT_FALSE(Take(decoder, *Frame(false, 7)));
    EXPECT_FALSE(Take(decoder, *Frame(false, 8)));
    EXPECT_TRUE(Take(decoder, *Frame(true, 8)));
}

TEST_F(BaseVDTest, SizeRules)
{
    struct SizeCase {
        int width;
        int height;
        bool acceptedWithoutStoredSize;
        bool acceptedAt1920x1080;  // the decoder open at 1920 x 1080
        int usedWidth;             // the size written into the record when accepted
        int usedHeight;
    };
    const SizeCase cases[] = {
        {64, 64, false, true, 1920, 1080},         // small: the stored size
        {10001, 100, false, true, 1920, 1080},     // height at 100: the stored size
        {10001, 200, false, false, 0, 0},          // too wide
        {200, 10001, false, false, 0, 0},          // too high
        {10000, 101, true, true, 10000, 101},  // the widest
        {101, 101, true, true, 101, 101},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FakeDecoder fresh(VD_TYPE_SOFTWARE);
        auto frame = Frame(true, 1, c.width, c.height, VDL_CODEC_H264, 10);
        EXPECT_EQ(Take(fresh, *frame), c.acceptedWithoutStoredSize);

        FakeDecoder open(VD_TYPE_SOFTWARE);
        ASSERT_TRUE(Take(open, *Frame(true, 1, 1920, 1080)));
        auto next = Frame(true, 2, c.width, c.height, VDL_CODEC_H264, 10);
        StreamDataPtr out;
        EXPECT_EQ(open.DecodeFrame("cam", next.get(), out), c.acceptedAt1920x1080);
        if (c.acceptedAt1920x1080) {
            EXPECT_EQ(next->video.width, c.usedWidth);
            EXPECT_EQ(next->video.height, c.usedHeight);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->video.width, c.usedWidth);
            EXPECT_EQ(out->video.height, c.usedHeight);
        }
    }
}

TEST_F(BaseVDTest, ReopensOnAnotherStreamButNotOnTheNamesCase)
{
    ASSERT_TRUE(Take(decoder, *Frame(true, 1), "Camera"));
    EXPECT_EQ(decoder.opens, 1);
    EXPECT_TRUE(Take(decoder, *Frame(false, 2), "CAMERA"));
    EXPECT_EQ(decoder.opens, 1);
    EXPECT_TRUE(Take(decoder, *Frame(true, 3), "Other"));
    EXPECT_EQ(decoder.opens, 2);
    EXPECT_TRUE(Take(decoder, *Frame(true, 4, 640, 480, VDL_CODEC_H265), "Other"));
    EXPECT_EQ(decoder.opens, 3);
    EXPECT_TRUE(Take(decoder, *Frame(true, 5, 1280, 720, VDL_CODEC_H265), "Other"));
    EXPECT_EQ(decoder.opens, 4);
    EXPECT_EQ(decoder.GetWidth(), 1280);
    decoder.ResetSize();
    EXPECT_TRUE(Take(decoder, *Frame(true, 6, 1280, 720, VDL_CODEC_H265), "Other"));
    EXPECT_EQ(decoder.opens, 5);
    // After a reopen the decoder wants a key frame first again.
    decoder.failOpen = true;
    EXPECT_FALSE(Take(decoder, *Frame(true, 7, 640, 480), "Other"));
    decoder.failOpen = false;
    EXPECT_FALSE(Take(decoder, *Frame(false, 8, 640, 480), "Other"));
    EXPECT_EQ(decoder.GetCodec(), 0u);
}

TEST_F(BaseVDTest, FourFailingKeyFramesCloseTheDecoder)
{
    ASSERT_TRUE(Take(decoder, *Frame(true, 1)));
    const int closes = decoder.closes;
    decoder.script = {FakeResult::kFail, FakeResult::kFail, FakeResult::kFail};
    for (uint8_t s = 2; s < 5; ++s) {
        EXPECT_FALSE(Take(decoder, *Frame(true, s)));
    }
    EXPECT_EQ(decoder.closes, closes);
    EXPECT_EQ(decoder.GetCodec(), VDL_CODEC_H264);
    // A good key frame in between starts the count again.
    EXPECT_TRUE(Take(decoder, *Frame(true, 5)));
    decoder.script = {FakeResult::kFail, FakeResult::kFail, FakeResult::kFail, FakeResult::kFail};
    for (uint8_t s = 6; s < 10; ++s) {
        EXPECT_FALSE(Take(decoder, *Frame(true, s)));
    }
    EXPECT_EQ(decoder.closes, closes + 1);
    EXPECT_EQ(decoder.GetCodec(), 0u);
    // The fifth key frame opens it again, with its own data.
    auto fifth = Frame(true, 10);
    EXPECT_TRUE(Take(decoder, *fifth));
    EXPECT_EQ(decoder.opens, 2);
    EXPECT_EQ(decoder.openData, std::vector<uint8_t>(fifth->video.data, fifth->video.data + fifth->video.size));
}

TEST_F(BaseVDTest, TheRecordCarriesThePictureAndTheInputsFields)
{
    auto input = Frame(true, 7, 640, 480, VDL_CODEC_H264, 500);
    input->streamId = 3;
    input->channel = 12;
    input->time.wYear = 2024;
    input->video.frameRate = 25;
    input->video.layout.h264.spsLength = 9;
    CopyVdlText(input->key, "key-1");
    CopyVdlText(input->name, "name-1");
    input->AttachStatistics(FPS_STATISTICS{400, 30, 25});

    StreamDataPtr out;
    ASSERT_TRUE(decoder.DecodeFrame("cam", input.get(), out));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->kind, VDL_KIND_VIDEO);
    EXPECT_EQ(out->streamId, 3u);
    EXPECT_EQ(out->channel, 12u);
    EXPECT_EQ(out->time.wYear, 2024);
    EXPECT_STREQ(out->key, "key-1");
    EXPECT_STREQ(out->name, "name-1");
    EXPECT_EQ(out->video.frameRate, 25);
    EXPECT_EQ(out->video.sequence, 7);
    EXPECT_EQ(out->video.frameType, 1);
    EXPECT_EQ(out->video.codec, VD_FMT_YV12);
    EXPECT_EQ(out->video.layout.sourceCodec, VDL_CODEC_H264);
    EXPECT_EQ(uint32_t(out->video.size), 640u * 480u * 2u);
    EXPECT_EQ(out->video.hold, nullptr);
    EXPECT_NE(out->video.data, input->video.data);
    EXPECT_EQ(out->video.data[0], FakeDecoder::kSoftwareMark);
    // The statistics are the record's own copy.
    ASSERT_NE(out->video.ext, nullptr);
    EXPECT_NE(out->video.ext, input->video.ext);
    EXPECT_EQ(out->video.extLength, 12u);
    EXPECT_EQ(out->video.ext->maxInterval, 400u);
    EXPECT_EQ(out->video.ext->averageRate, 25u);
    input.reset();
    EXPECT_EQ(out->video.ext->maxRate, 30u);

    // Taken without a picture: true, no record.
    decoder.script = {FakeResult::kNoPicture};
    EXPECT_TRUE(decoder.DecodeFrame("cam", Frame(false, 8).get(), out));
    EXPECT_FALSE(out);
}

TEST_F(BaseVDTest, PictureBufferSizeAndZeroedHead)
{
    struct BufferCase {
        uint32_t codec;
        uint32_t factorTimes2;  // the buffer is width x height x factorTimes2 / 2
    };
    for (const BufferCase& c : {BufferCase{3, 4}, BufferCase{34, 4}, BufferCase{35, 4}, BufferCase{36, 4},
                                BufferCase{37, 4}, BufferCase{48, 4}, BufferCase{49, 0}, BufferCase{66, 4},
                                BufferCase{67, 4}, BufferCase{68, 4}, BufferCase{5, 3}, BufferCase{6, 3},
                                BufferCase{19, 8}, BufferCase{33, 8}, BufferCase{50, 0}, BufferCase{65, 8},
                                BufferCase{7, 0}}) {
        EXPECT_EQ(GetPictureBufferSize(c.codec, 640, 480), 640u * 480u * c.factorTimes2 / 2) << c.codec;
    }
    CStreamData record(VDL_KIND_VIDEO);
    VD_DECODE_PARM parm;
    parm.codec = VDL_CODEC_MJPEG;
    parm.record = &record;
    uint8_t* buffer = parm.AllocPicture(320, 240);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(parm.outSize, 320u * 240u * 4u);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(buffer[i], 0) << i;
    }
    buffer[parm.outSize + 1023] = 1;  // the 1024 bytes beyond are the record's (checked under ASan)
    // A codec without a table entry still gets room for the YV12 picture.
    parm.codec = 7;
    ASSERT_NE(parm.AllocPicture(320, 240), nullptr);
    EXPECT_EQ(parm.outSize, GetYV12Size(320, 240));
    EXPECT_EQ(parm.AllocPicture(10001, 240), nullptr);
}

TEST_F(BaseVDTest, AHeldPictureGoesBackWhenItsRecordIsReleased)
{
    FakeDecoder hardware(VD_TYPE_HARDWARE);
    auto input = Frame(true, 1, 800, 600, VDL_CODEC_H264);
    StreamDataPtr out;
    ASSERT_TRUE(hardware.DecodeFrame("cam", input.get(), out));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->video.hold, &hardware.hold);
    EXPECT_EQ(out->video.data, hardware.picture.data());
    EXPECT_EQ(out->video.data[0], FakeDecoder::kHardwareMark);
    EXPECT_EQ(hardware.hold.load(), 1u);
    CStreamData::Free(out.release());
    EXPECT_EQ(hardware.hold.load(), 0u);
}

}  // namespace
