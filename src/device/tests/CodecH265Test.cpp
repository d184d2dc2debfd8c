#include "device/rtp/CodecH265.h"

#include "BitWriter.h"
#include "DepacketiserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using depacktest::Bytes;
using depacktest::Cat;
using depacktest::StartCode;
using H265Receiver = depacktest::Receiver<CCodecH265>;

// A NAL unit of the type (layer 0, temporal id 1), `size` bytes in all.
Bytes H265Nal(uint8_t type, size_t size)
{
    return depacktest::Filled({uint8_t(type << 1), 0x01}, size);
}

struct H265SpsFields {
    uint32_t subLayersMinus1 = 0;
    uint32_t chromaFormat = 1;
    uint32_t width = 1920;
    uint32_t height = 1088;
    bool window = false;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// An SPS NAL unit (with its 2-byte header), escaped as an encoder sends it.
Bytes H265Sps(const H265SpsFields& f)
{
    zemtest::BitWriter w;
    w.PutBits(0x4201, 16);
    w.PutBits(0, 4);
    w.PutBits(f.subLayersMinus1, 3);
    w.PutBit(1);
    // profile_tier_level: Main profile, level 4.1.
    w.PutBits(0x01, 8);
    w.PutBits(0x60000000, 32);
    w.PutBits(0x9000, 16);
    w.PutBits(0, 32);
    w.PutBits(123, 8);
    for (uint32_t i = 0; i < f.subLayersMinus1; ++i) {
        w.PutBit(i == 0);  // sub_layer_profile_present_flag
        w.PutBit(1);       // sub_layer_level_present_flag
    }
    if (f.subLayersMinus1 > 0) {
        w.PutBits(0, 2 * (8 - f.subLayersMinus1));
    }
    for (uint32_t i = 0; i < f.subLayersMinus1; ++i) {
        if (i == 0) {
            w.PutBits(0, 32);
            w.PutBits(0, 32);
            w.PutBits(0, 24);
        }
        w.PutBits(90, 8);
    }
    w.PutUE(0);
    w.PutUE(f.chromaFormat);
    if (f.chromaFormat == 3) {
        w.PutBit(0);
    }
    w.PutUE(f.width);
    w.PutUE(f.height);
    w.PutBit(f.window);
    if (f.window) {
        w.PutUE(f.left);
        w.PutUE(f.right);
        w.PutUE(f.top);
        w.PutUE(f.bottom);
    }
    w.PutUE(0);  // bit_depth_luma_minus8
    return zemtest::EscapeNal(w.Rbsp());
}

Bytes H265Sps1080()
{
    H265SpsFields f;
    f.window = true;
    f.bottom = 4;
    return H265Sps(f);
}

const Bytes kH265Vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60};
const Bytes kH265Pps = {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40};

// The slots hold the sets (with their start codes) and the SPS gave the 1080p size.
void H265ExpectParameterSets(const RTP_CODEC_CONTEXT& context, const Bytes& sps)
{
    EXPECT_EQ(context.vps, StartCode(kH265Vps));
    EXPECT_EQ(context.sps, StartCode(sps));
    EXPECT_EQ(context.pps, StartCode(kH265Pps));
    EXPECT_EQ(context.width, 1920);
    EXPECT_EQ(context.height, 1080);
}

// An aggregation packet; with `don`, a DONL before the first unit and a DOND before the others.
Bytes H265Ap(std::initializer_list<Bytes> units, bool don = false)
{
    Bytes out = {0x60, 0x01};
    if (don) {
        out.insert(out.end(), {0x00, 0x07});
    }
    bool first = true;
    for (const Bytes& u : units) {
        if (don && !first) {
            out.push_back(0x00);
        }
        out.push_back(uint8_t(u.size() >> 8));
        out.push_back(uint8_t(u.size()));
        out.insert(out.end(), u.begin(), u.end());
        first = false;
    }
    return out;
}

// The FU packets of a NAL unit, `piece` bytes of its payload each (DONL on each with `don`).
std::vector<Bytes> H265Fu(const Bytes& nal, size_t piece, bool don = false)
{
    std::vector<Bytes> out;
    const uint8_t type = (nal[0] >> 1) & 0x3F;
    for (size_t pos = 2; pos < nal.size(); pos += piece) {
        const size_t n = std::min(piece, nal.size() - pos);
        uint8_t fu = type;
        if (pos == 2) {
            fu |= 0x80;
        }
        if (pos + n == nal.size()) {
            fu |= 0x40;
        }
        Bytes p = {uint8_t((nal[0] & 0x81) | (49 << 1)), nal[1], fu};
        if (don) {
            p.insert(p.end(), {0x00, 0x09});
        }
        p.insert(p.end(), nal.begin() + long(pos), nal.begin() + long(pos + n));
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(CodecH265, Identity)
{
    CCodecH265 codec;
    EXPECT_EQ(codec.GetCodecID(), 68);
    EXPECT_STREQ(codec.GetCodecName(), "H265");
    ASSERT_NE(CRTPCodec::Create(68), nullptr);
}

TEST(CodecH265, SingleNalUnits)
{
    struct Case {
        uint8_t type;
        bool key;
    } cases[] = {{19, true}, {20, true}, {21, true}, {16, true}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        H265Receiver r;
        const Bytes nal = H265Nal(c.type, 90);
        ASSERT_TRUE(r.Packet(nal, true));
        ASSERT_EQ(r.units.size(), 1u);
        EXPECT_EQ(r.units[0], StartCode(nal));
        EXPECT_EQ(r.keys[0], c.key) << int(c.type);
    }
}

TEST(CodecH265, ParameterSetsSeiAndDelimitersAreNotAppended)
{
    H265Receiver r;
    const Bytes sps = H265Sps1080();
    for (const Bytes& unit : {kH265Vps, sps, kH265Pps, H265Nal(35, 3), H265Nal(39, 12), H265Nal(40, 12)}) {
        bool paramSet = false;
        ASSERT_TRUE(r.Packet(unit, false, 1000, &paramSet));
        EXPECT_TRUE(paramSet);
    }
    EXPECT_TRUE(r.frame.Empty());
    H265ExpectParameterSets(r.context, sps);
}

TEST(CodecH265, SeiAloneDoesNotEndTheUnitButAMarkedSuffixDoes)
{
    H265Receiver r;
    const Bytes a = H265Nal(1, 40), b = H265Nal(1, 50);
    ASSERT_TRUE(r.Packet(a, false));
    ASSERT_TRUE(r.Packet(H265Nal(39, 10), false));
    ASSERT_TRUE(r.Packet(b, false));
    EXPECT_TRUE(r.units.empty());
    // The picture's last packet is a marked SEI suffix: the picture ends there.
    ASSERT_TRUE(r.Packet(H265Nal(40, 10), true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], Cat({StartCode(a), StartCode(b)}));
}

TEST(CodecH265, AggregationPacketWithParameterSetsAndIdr)
{
    for (const bool don : {false, true}) {
        H265Receiver r(false);
        r.context.maxDonDiff = don ? 2 : 0;
        ASSERT_TRUE(r.codec.InitCodec(r.context));
        const Bytes idr = H265Nal(19, 60);
        const Bytes sps = H265Sps1080();
        bool paramSet = true;
        ASSERT_TRUE(r.Packet(H265Ap({kH265Vps, sps, kH265Pps, H265Nal(39, 6), idr}, don), true, 1000, &paramSet));
        EXPECT_FALSE(paramSet);
        ASSERT_EQ(r.units.size(), 1u) << don;
        EXPECT_EQ(r.units[0], StartCode(idr)) << don;
        EXPECT_TRUE(r.keys[0]);
        H265ExpectParameterSets(r.context, sps);
    }
}

TEST(CodecH265, FragmentationUnits)
{
    for (const bool don : {false, true}) {
        H265Receiver r(false);
        r.context.maxDonDiff = don ? 1 : 0;
        ASSERT_TRUE(r.codec.InitCodec(r.context));
        // IDR_W_RADL, temporal id 1: payload header 0x62 0x01, FU headers 0x93 (start), 0x53 (end).
        const Bytes idr = H265Nal(19, 2000);
        const std::vector<Bytes> pieces = H265Fu(idr, 700, don);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0][0], 0x62);
        EXPECT_EQ(pieces[0][2], 0x93);
        EXPECT_EQ(pieces[2][2], 0x53);
        ASSERT_TRUE(r.Packet(pieces[0], false));
        const size_t header = don ? 5 : 3;
        const Bytes fragment(pieces[0].begin() + long(header), pieces[0].end());
        EXPECT_EQ(r.Pending(), Cat({{0, 0, 0, 1, 0x26, 0x01}, fragment}));
        ASSERT_TRUE(r.Packet(pieces[1], false));
        ASSERT_TRUE(r.Packet(pieces[2], false));
        EXPECT_TRUE(r.units.empty()) << "the end of a fragment does not end the picture";
        const Bytes second = H265Nal(19, 30);
        ASSERT_TRUE(r.Packet(second, true));
        ASSERT_EQ(r.units.size(), 1u);
        EXPECT_EQ(r.units[0], Cat({StartCode(idr), StartCode(second)}));
        EXPECT_TRUE(r.keys[0]);
    }
}

TEST(CodecH265, FragmentedSpsGivesThePictureSize)
{
    H265Receiver r;
    Bytes sps = H265Sps1080();
    sps.insert(sps.end(), 40, 0x5A);  // the rest of the set (VUI and more)
    const std::vector<Bytes> pieces = H265Fu(sps, 24);
    ASSERT_GT(pieces.size(), 1u);
    ASSERT_TRUE(r.Packet(pieces[0], false));
    EXPECT_EQ(r.context.width, 1920);
    EXPECT_EQ(r.context.height, 1080);
}

TEST(CodecH265, StartCodeInThePayloadIsWrittenOnce)
{
    H265Receiver r;
    const Bytes nal = H265Nal(1, 20);
    ASSERT_TRUE(r.Packet(StartCode(nal), true));
    ASSERT_TRUE(r.Packet(Cat({{0, 0, 1}, nal}), true, 2000));
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0], StartCode(nal));
    EXPECT_EQ(r.units[1], StartCode(nal));
}

TEST(CodecH265, UndefinedAndMalformedPackets)
{
    H265Receiver r;
    for (const uint8_t type : {41, 47, 50, 63}) {
        ASSERT_TRUE(r.Packet(H265Nal(type, 10), true)) << int(type);
    }
    EXPECT_TRUE(r.units.empty());
    EXPECT_FALSE(r.Packet({0x62, 0x01}, false));  // FU without its FU header
    EXPECT_FALSE(r.Packet({0x02}, false));        // one byte: no NAL header
    EXPECT_TRUE(r.frame.Empty());
    // With decoding-order numbers an FU needs 5 header bytes.
    H265Receiver d(false);
    d.context.maxDonDiff = 1;
    ASSERT_TRUE(d.codec.InitCodec(d.context));
    EXPECT_FALSE(d.Packet({0x62, 0x01, 0x93, 0x00}, false));
}

TEST(CodecH265, InitCodecTakesTheSessionParameterSets)
{
    RTP_CODEC_CONTEXT context;
    context.sdpVPS = kH265Vps;
    context.sdpSPS = H265Sps1080();
    context.sdpPPS = kH265Pps;
    CCodecH265 codec;
    ASSERT_TRUE(codec.InitCodec(context));
    H265ExpectParameterSets(context, context.sdpSPS);
}

TEST(ParseH265SPS, ConformanceWindowsAndSubLayers)
{
    struct Case {
        const char* name;
        H265SpsFields f;
        int32_t width;
        int32_t height;
    };
    H265SpsFields plain;
    plain.width = 1280;
    plain.height = 720;
    H265SpsFields cropped420;
    cropped420.window = true;
    cropped420.bottom = 4;
    H265SpsFields subLayers = cropped420;
    subLayers.subLayersMinus1 = 2;
    H265SpsFields cropped422 = cropped420;
    cropped422.chromaFormat = 2;
    cropped422.right = 4;
    H265SpsFields cropped444 = cropped422;
    cropped444.chromaFormat = 3;
    H265SpsFields monochrome = cropped420;
    monochrome.chromaFormat = 0;
    monochrome.bottom = 8;
    const Case cases[] = {
        {"no window", plain, 1280, 720},
        {"4:2:0 bottom 4", cropped420, 1920, 1080},
        {"sub-layers", subLayers, 1920, 1080},
        {"4:2:2", cropped422, 1912, 1084},
        {"4:4:4", cropped444, 1916, 1084},
        {"monochrome", monochrome, 1920, 1080},
    };
    for (const Case& c : cases) {
        const Bytes sps = H265Sps(c.f);
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(ParseH265SPS(sps.data() + 2, sps.size() - 2, width, height)) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
    // A window as large as the picture gives no size.
    H265SpsFields gone = plain;
    gone.window = true;
    gone.top = 360;
    const Bytes sps = H265Sps(gone);
    int32_t width = 7;
    int32_t height = 7;
    EXPECT_FALSE(ParseH265SPS(sps.data() + 2, sps.size() - 2, width, height));
    EXPECT_EQ(width, 7);
}
