#include "device/rtp/BitReader.h"
#include "device/rtp/H264SPS.h"

#include "BitWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SpsFields {
    uint32_t profile = 66;
    uint32_t constraints = 0xC0;
    uint32_t level = 40;
    uint32_t spsId = 0;
    uint32_t chromaFormat = 1;           // written only for the profiles that carry it
    bool scalingPresent = false;
    std::vector<std::vector<int>> scalingDeltas;  // per list: empty = not present
    uint32_t pocType = 0;
    uint32_t widthMbsMinus1 = 119;   // 1920
    uint32_t mapUnitsMinus1 = 67;    // 1088
    bool frameMbsOnly = true;
    bool crop = false;
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
};

bool SpsHasChromaFields(uint32_t profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44;
}

// The parameter set after its NAL header byte, unescaped.
std::vector<uint8_t> BuildSps(const SpsFields& f)
{
    zemtest::BitWriter w;
    w.PutBits(f.profile, 8);
    w.PutBits(f.constraints, 8);
    w.PutBits(f.level, 8);
    w.PutUE(f.spsId);
    if (SpsHasChromaFields(f.profile)) {
        w.PutUE(f.chromaFormat);
        if (f.chromaFormat == 3) {
            w.PutBit(0);
        }
        w.PutUE(0);
        w.PutUE(0);
        w.PutBit(0);
        w.PutBit(f.scalingPresent);
        if (f.scalingPresent) {
            const size_t lists = f.chromaFormat == 3 ? 12 : 8;
            for (size_t i = 0; i < lists; ++i) {
                const bool present = i < f.scalingDeltas.size() && !f.scalingDeltas[i].empty();
                w.PutBit(present);
                if (present) {
                    for (int d : f.scalingDeltas[i]) {
                        w.PutSE(d);
                    }
                }
            }
        }
    }
    w.PutUE(0);  // log2_max_frame_num_minus4
    w.PutUE(f.pocType);
    if (f.pocType == 0) {
        w.PutUE(2);
    } else if (f.pocType == 1) {
        w.PutBit(0);
        w.PutSE(-3);
        w.PutSE(5);
        w.PutUE(3);
        w.PutSE(1);
        w.PutSE(-1);
        w.PutSE(2);
    }
    w.PutUE(1);  // max_num_ref_frames
    w.PutBit(0);
    w.PutUE(f.widthMbsMinus1);
    w.PutUE(f.mapUnitsMinus1);
    w.PutBit(f.frameMbsOnly);
    if (!f.frameMbsOnly) {
        w.PutBit(0);
    }
    w.PutBit(1);  // direct_8x8_inference_flag
    w.PutBit(f.crop);
    if (f.crop) {
        w.PutUE(f.cropLeft);
        w.PutUE(f.cropRight);
        w.PutUE(f.cropTop);
        w.PutUE(f.cropBottom);
    }
    w.PutBit(0);  // vui_parameters_present_flag
    return w.Rbsp();
}

struct SizeCase {
    const char* name;
    SpsFields fields;
    int32_t width;
    int32_t height;
};

}  // namespace

TEST(H264SPS, PictureSizesAfterCropping)
{
    SpsFields base;
    SpsFields cropped1080 = base;
    cropped1080.crop = true;
    cropped1080.cropBottom = 4;
    SpsFields interlaced = base;
    interlaced.frameMbsOnly = false;
    interlaced.mapUnitsMinus1 = 29;
    SpsFields interlacedCropped = base;  // 1080i: 34 map units of 32 lines, 8 lines cropped in units of 4
    interlacedCropped.frameMbsOnly = false;
    interlacedCropped.mapUnitsMinus1 = 33;
    interlacedCropped.crop = true;
    interlacedCropped.cropBottom = 2;
    SpsFields high422 = base;  // 4:2:2 crops rows one by one and columns in pairs
    high422.profile = 122;
    high422.chromaFormat = 2;
    high422.crop = true;
    high422.cropBottom = 8;
    high422.cropRight = 4;
    SpsFields high444 = base;
    high444.profile = 244;
    high444.chromaFormat = 3;
    high444.crop = true;
    high444.cropRight = 8;
    high444.cropBottom = 8;
    SpsFields pocType1 = base;
    pocType1.pocType = 1;
    pocType1.widthMbsMinus1 = 79;
    pocType1.mapUnitsMinus1 = 44;
    SpsFields profile118 = base;  // read without chroma and scaling fields
    profile118.profile = 118;
    SpsFields highNoScaling = base;
    highNoScaling.profile = 100;
    highNoScaling.crop = true;
    highNoScaling.cropBottom = 4;

    const SizeCase cases[] = {
        {"baseline 1920x1088", base, 1920, 1088},
        {"baseline cropped to 1080", cropped1080, 1920, 1080},
        {"interlaced 30 map units", interlaced, 1920, 960},
        {"interlaced cropped to 1080", interlacedCropped, 1920, 1080},
        {"high 4:2:2", high422, 1912, 1080},
        {"high 4:4:4", high444, 1912, 1080},
        {"pic_order_cnt_type 1", pocType1, 1280, 720},
        {"profile 118", profile118, 1920, 1088},
        {"high profile", highNoScaling, 1920, 1080},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> sps = BuildSps(c.fields);
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_TRUE(ParseH264SPS(sps.data(), sps.size(), nullptr, width, height)) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST(H264SPS, RealEncoderParameterSet)
{
    // x264, High profile, 320x240, with VUI (the bytes after the NAL header 0x67).
    const uint8_t sps[] = {0x64, 0x00, 0x0d, 0xac, 0xb2, 0x02, 0x83, 0xf6, 0x02, 0x20, 0x00, 0x00,
                           0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x41, 0xe2, 0x85, 0x49};
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(ParseH264SPS(sps, sizeof(sps), nullptr, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

TEST(H264SPS, EmulationPreventionBytesAreRemoved)
{
    // Constraint flags and level 0 followed by seq_parameter_set_id 63 put 00 00 02 into the set,
    // which the encoder escapes as 00 00 03 02.
    SpsFields f;
    f.constraints = 0;
    f.level = 0;
    f.spsId = 63;
    f.widthMbsMinus1 = 79;
    f.mapUnitsMinus1 = 44;
    const std::vector<uint8_t> raw = BuildSps(f);
    const std::vector<uint8_t> escaped = zemtest::EscapeNal(raw);
    ASSERT_GT(escaped.size(), raw.size());
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(ParseH264SPS(escaped.data(), escaped.size(), nullptr, width, height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

TEST(H264SPS, ScalingListsInRasterOrder)
{
    SpsFields f;
    f.profile = 100;
    f.scalingPresent = true;
    f.scalingDeltas.resize(8);
    // 4x4 list 1: entry j of the coded list is 8 + j.
    f.scalingDeltas[1] = std::vector<int>(16, 1);
    f.scalingDeltas[1][0] = 0;
    // 4x4 list 2: the first delta makes next 0: the default matrix, the whole list 8.
    f.scalingDeltas[2] = {-8};
    // 8x8 list 0 (list 6): all 16, then kept from the last value when next becomes 0 midway.
    f.scalingDeltas[6] = {8, 0, 0, -16};
    const std::vector<uint8_t> sps = BuildSps(f);

    H264_SPS_INFO info;
    for (auto& list : info.scalingList4x4) {
        std::fill(std::begin(list), std::end(list), -1);
    }
    for (auto& list : info.scalingList8x8) {
        std::fill(std::begin(list), std::end(list), -1);
    }
    std::fill(std::begin(info.useDefaultScalingMatrix), std::end(info.useDefaultScalingMatrix), -1);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(ParseH264SPS(sps.data(), sps.size(), &info, width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1088);

    const int zigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(info.scalingList4x4[1][zigzag4x4[j]], 8 + j) << j;
        EXPECT_EQ(info.scalingList4x4[2][j], 8) << j;
        EXPECT_EQ(info.scalingList4x4[0][j], -1) << "absent list written";
    }
    EXPECT_EQ(info.useDefaultScalingMatrix[1], 0);
    EXPECT_EQ(info.useDefaultScalingMatrix[2], 1);
    EXPECT_EQ(info.useDefaultScalingMatrix[0], -1);
    // 8x8: 16, 16, 16, then 0 -> the last value for the rest of the list.
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(info.scalingList8x8[0][p], 16) << p;
        EXPECT_EQ(info.scalingList8x8[1][p], -1) << p;
    }
    EXPECT_EQ(info.useDefaultScalingMatrix[6], 0);
}

TEST(H264SPS, HighProfileWithoutScalingMatrixLeavesListsUntouched)
{
    SpsFields f;
    f.profile = 100;
    const std::vector<uint8_t> sps = BuildSps(f);
    H264_SPS_INFO info;
    std::fill(&info.scalingList4x4[0][0], &info.scalingList4x4[0][0] + 6 * 16, 77);
    std::fill(&info.scalingList8x8[0][0], &info.scalingList8x8[0][0] + 6 * 64, 77);
    std::fill(std::begin(info.useDefaultScalingMatrix), std::end(info.useDefaultScalingMatrix), 77);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(ParseH264SPS(sps.data(), sps.size(), &info, width, height));
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(info.scalingList4x4[i][j], 77);
        }
        for (int j = 0; j < 64; ++j) {
            EXPECT_EQ(info.scalingList8x8[i][j], 77);
        }
    }
    for (int flag : info.useDefaultScalingMatrix) {
        EXPECT_EQ(flag, 77);
    }
}

TEST(H264SPS, TruncatedSetReadsZeroBits)
{
    // Nothing after the profile and level: every value reads as 0, frame_mbs_only_flag 0.
    const uint8_t sps[] = {0x42, 0xC0, 0x1E};
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(ParseH264SPS(sps, sizeof(sps), nullptr, width, height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 32);
    ASSERT_TRUE(ParseH264SPS(nullptr, 0, nullptr, width, height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 32);
}

TEST(H264SPS, UnusableSizesAreRefused)
{
    SpsFields overCropped;
    overCropped.crop = true;
    overCropped.cropBottom = 544;  // 1088 lines, 1088 cropped
    SpsFields tooWide;
    tooWide.widthMbsMinus1 = 4096;  // 65552 pixels
    for (const SpsFields& f : {overCropped, tooWide}) {
        const std::vector<uint8_t> sps = BuildSps(f);
        int32_t width = 5;
        int32_t height = 6;
        EXPECT_FALSE(ParseH264SPS(sps.data(), sps.size(), nullptr, width, height));
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 6);
    }
}

TEST(BitReader, ExpGolombAndEnd)
{
    zemtest::BitWriter w;
    w.PutUE(0);
    w.PutUE(7);
    w.PutSE(-4);
    w.PutSE(3);
    w.PutBits(0x2A, 6);
    w.PutUE(0xFFFFFFFEu);  // 31 leading zeros
    const std::vector<uint8_t> bytes = w.Rbsp();
    CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadUE(), 0u);
    EXPECT_EQ(r.ReadUE(), 7u);
    EXPECT_EQ(r.ReadSE(), -4);
    EXPECT_EQ(r.ReadSE(), 3);
    EXPECT_EQ(r.ReadBits(6), 0x2Au);
    EXPECT_EQ(r.ReadUE(), 0xFFFFFFFEu);
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.ReadBit(), 1u);  // stop bit
    r.SkipBits(100);
    EXPECT_EQ(r.ReadBits(32), 0u);
    EXPECT_EQ(r.ReadUE(), 0u);
    EXPECT_TRUE(r.Overrun());
}

TEST(BitReader, SkipsEmulationPreventionOnlyWhenAsked)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x03, 0x01, 0xFF};
    CBitReader raw(bytes, sizeof(bytes));
    EXPECT_EQ(raw.ReadBits(32), 0x00000301u);
    CBitReader unescaped(bytes, sizeof(bytes), true);
    EXPECT_EQ(unescaped.ReadBits(24), 0x000001u);
    EXPECT_EQ(unescaped.ReadBits(8), 0xFFu);
    EXPECT_FALSE(unescaped.Overrun());
}
