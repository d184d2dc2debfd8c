#include "device/rtp/CodecMpeg4.h"

#include "BitWriter.h"
#include "DepacketiserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using depacktest::Bytes;
using depacktest::Cat;
using Mpeg4Receiver = depacktest::Receiver<CCodecMpeg4>;

struct Mpeg4VolFields {
    uint32_t width = 352;
    uint32_t height = 288;
    uint32_t shape = 0;
    uint32_t resolution = 25;
    bool fixedRate = false;
    uint32_t fixedIncrementBits = 0;  // bits written for fixed_vop_time_increment
    bool firstMarker = true;
    bool layerIdentifier = false;
    bool extendedPar = false;
    bool controlParameters = false;
};

// VOS, VO and a video object layer.
Bytes Mpeg4Config(const Mpeg4VolFields& f)
{
    zemtest::BitWriter w;
    w.PutBit(0);       // random_accessible_vol
    w.PutBits(1, 8);   // video_object_type_indication
    w.PutBit(f.layerIdentifier);
    if (f.layerIdentifier) {
        w.PutBits(2, 4);
        w.PutBits(1, 3);
    }
    w.PutBits(f.extendedPar ? 15 : 1, 4);
    if (f.extendedPar) {
        w.PutBits(0x0B0B, 16);
    }
    w.PutBit(f.controlParameters);
    if (f.controlParameters) {
        w.PutBits(1, 2);
        w.PutBit(1);
        w.PutBit(1);
        w.PutBits(0x5555, 16);
        w.PutBits(0x2AAAAAAAAAAAAULL, 63);
    }
    w.PutBits(f.shape, 2);
    w.PutBit(f.firstMarker);
    w.PutBits(f.resolution, 16);
    w.PutBit(1);
    w.PutBit(f.fixedRate);
    if (f.fixedRate) {
        w.PutBits(1, int(f.fixedIncrementBits));
    }
    w.PutBit(1);
    w.PutBits(f.width, 13);
    w.PutBit(1);
    w.PutBits(f.height, 13);
    w.PutBit(1);
    w.PutBit(0);  // interlaced
    w.PutBit(1);  // obmc_disable
    return Cat({{0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0x00, 0, 0, 1, 0x20}, w.Rbsp()});
}

// A VOP of the coding type (0 I, 1 P, 2 B, 3 S) with `size` bytes in all.
Bytes Mpeg4Vop(int codingType, size_t size)
{
    Bytes vop = {0, 0, 1, 0xB6, uint8_t(codingType << 6 | 0x10)};
    for (size_t i = vop.size(); i < size; ++i) {
        vop.push_back(uint8_t(0x40 + i % 0x80));
    }
    return vop;
}

}  // namespace

TEST(CodecMpeg4, Identity)
{
    CCodecMpeg4 codec;
    EXPECT_EQ(codec.GetCodecID(), 66);
    EXPECT_STREQ(codec.GetCodecName(), "MPEG4");
    ASSERT_NE(CRTPCodec::Create(66), nullptr);
}

TEST(CodecMpeg4, KeyFrameWithItsConfiguration)
{
    Mpeg4Receiver r;
    const Bytes frame = Cat({Mpeg4Config({}), Mpeg4Vop(0, 3000)});
    ASSERT_TRUE(r.Packet(Bytes(frame.begin(), frame.begin() + 1400), false));
    ASSERT_TRUE(r.Packet(Bytes(frame.begin() + 1400, frame.end()), true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], frame);
    EXPECT_TRUE(r.keys[0]);
    EXPECT_EQ(r.context.width, 352);
    EXPECT_EQ(r.context.height, 288);
    EXPECT_TRUE(r.context.sps.empty());
}

TEST(CodecMpeg4, KeyFlagFromTheFirstVop)
{
    struct Case {
        Bytes frame;
        bool key;
    } cases[] = {
        {Mpeg4Vop(0, 100), true},
        {Mpeg4Vop(1, 100), false},
        {Mpeg4Vop(2, 100), false},
        {Mpeg4Vop(3, 100), false},                       // sprite: logged, no key frame
        {Cat({{0, 0, 1, 0xB3, 0x00, 0x10}, Mpeg4Vop(0, 50)}), true},  // after a GOV header
        {Bytes{0, 0, 1, 0xB2, 'a', 'b'}, false},         // no VOP at all
    };
    for (const auto& c : cases) {
        Mpeg4Receiver r;
        ASSERT_TRUE(r.Packet(c.frame, true));
        ASSERT_EQ(r.units.size(), 1u);
        EXPECT_EQ(r.keys[0], c.key);
        EXPECT_EQ(CCodecMpeg4::IsKeyFrame(c.frame.data(), c.frame.size()), c.key);
    }
}

TEST(CodecMpeg4, SessionConfigurationGoesInFrontOfKeyFramesWithoutOne)
{
    Mpeg4Receiver r(false);
    r.context.sdpConfig = Mpeg4Config({});
    ASSERT_TRUE(r.codec.InitCodec(r.context));
    EXPECT_EQ(r.context.width, 352);
    EXPECT_EQ(r.context.height, 288);
    const Bytes intra = Mpeg4Vop(0, 200);
    const Bytes predicted = Mpeg4Vop(1, 200);
    const Bytes inBand = Cat({Mpeg4Config({}), Mpeg4Vop(0, 100)});
    ASSERT_TRUE(r.Packet(intra, true, 1000));
    ASSERT_TRUE(r.Packet(predicted, true, 2000));
    ASSERT_TRUE(r.Packet(inBand, true, 3000));
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[0], Cat({r.context.sdpConfig, intra}));
    EXPECT_TRUE(r.keys[0]);
    EXPECT_EQ(r.units[1], predicted);
    EXPECT_EQ(r.units[2], inBand);
}

TEST(ParseMpeg4VOL, LayerFields)
{
    struct Case {
        const char* name;
        Mpeg4VolFields f;
        bool found;
        int32_t width;
        int32_t height;
    };
    Mpeg4VolFields cif;
    Mpeg4VolFields resolution30 = cif;  // fixed_vop_time_increment in 5 bits (29 needs 5)
    resolution30.resolution = 30;
    resolution30.fixedRate = true;
    resolution30.fixedIncrementBits = 5;
    resolution30.width = 640;
    resolution30.height = 480;
    Mpeg4VolFields resolution1 = resolution30;  // at least 1 bit
    resolution1.resolution = 1;
    resolution1.fixedIncrementBits = 1;
    Mpeg4VolFields fields = cif;  // identifier, extended PAR and control parameters skipped
    fields.layerIdentifier = true;
    fields.extendedPar = true;
    fields.controlParameters = true;
    fields.width = 1280;
    fields.height = 720;
    Mpeg4VolFields badMarker = cif;
    badMarker.firstMarker = false;
    Mpeg4VolFields binaryShape = cif;
    binaryShape.shape = 1;
    const Case cases[] = {
        {"CIF", cif, true, 352, 288},
        {"resolution 30, fixed rate", resolution30, true, 640, 480},
        {"resolution 1, fixed rate", resolution1, true, 640, 480},
        {"optional fields", fields, true, 1280, 720},
        {"marker 0", badMarker, false, -1, -1},
        {"not rectangular", binaryShape, true, -1, -1},
    };
    for (const Case& c : cases) {
        const Bytes config = Mpeg4Config(c.f);
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(ParseMpeg4VOL(config.data(), config.size(), width, height), c.found) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
    const Bytes none = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB6, 0x10};
    int32_t width = -1;
    int32_t height = -1;
    EXPECT_FALSE(ParseMpeg4VOL(none.data(), none.size(), width, height));
    EXPECT_FALSE(ParseMpeg4VOL(nullptr, 0, width, height));
}

TEST(CodecMpeg4, BadLayerLeavesTheSizeUnchanged)
{
    Mpeg4Receiver r;
    r.context.width = 320;
    r.context.height = 240;
    Mpeg4VolFields bad;
    bad.firstMarker = false;
    ASSERT_TRUE(r.Packet(Cat({Mpeg4Config(bad), Mpeg4Vop(0, 100)}), true));
    EXPECT_EQ(r.context.width, 320);
    EXPECT_EQ(r.context.height, 240);
}
