#include "device/rtp/CodecH264.h"

#include "BitWriter.h"
#include "DepacketiserTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using depacktest::Bytes;
using depacktest::Cat;
using depacktest::StartCode;
using H264Receiver = depacktest::Receiver<CCodecH264>;

// A NAL unit of the type with `size` bytes in all.
Bytes Nal(uint8_t header, size_t size)
{
    return depacktest::Filled({header}, size);
}

Bytes StapA(std::initializer_list<Bytes> units)
{
    Bytes out = {0x78};  // F 0, NRI 3, type 24
    for (const Bytes& u : units) {
        out.push_back(uint8_t(u.size() >> 8));
        out.push_back(uint8_t(u.size()));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// The FU-A fragments of a NAL unit, `piece` bytes of its payload each.
std::vector<Bytes> FuA(const Bytes& nal, size_t piece)
{
    std::vector<Bytes> out;
    const uint8_t indicator = uint8_t((nal[0] & 0xE0) | 28);
    for (size_t pos = 1; pos < nal.size(); pos += piece) {
        const size_t n = std::min(piece, nal.size() - pos);
        uint8_t fu = nal[0] & 0x1F;
        if (pos == 1) {
            fu |= 0x80;
        }
        if (pos + n == nal.size()) {
            fu |= 0x40;
        }
        Bytes p = {indicator, fu};
        p.insert(p.end(), nal.begin() + long(pos), nal.begin() + long(pos + n));
        out.push_back(p);
    }
    return out;
}

// A 1280x720 Baseline SPS NAL unit (with its header byte) and a PPS.
Bytes Sps720()
{
    zemtest::BitWriter w;
    w.PutBits(0x67, 8);
    w.PutBits(66, 8);
    w.PutBits(0xC0, 8);
    w.PutBits(31, 8);
    w.PutUE(0);
    w.PutUE(0);
    w.PutUE(0);
    w.PutUE(2);
    w.PutUE(1);
    w.PutBit(0);
    w.PutUE(79);
    w.PutUE(44);
    w.PutBit(1);
    w.PutBit(1);
    w.PutBit(0);
    w.PutBit(0);
    return w.Rbsp();
}
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

}  // namespace

TEST(CodecH264, Identity)
{
    CCodecH264 codec;
    EXPECT_EQ(codec.GetCodecID(), 67);
    EXPECT_STREQ(codec.GetCodecName(), "H264");
    auto created = CRTPCodec::Create(67);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetCodecName(), "H264");
    EXPECT_EQ(CRTPCodec::Create(12), nullptr);
}

TEST(CodecH264, SingleNalUnits)
{
    struct Case {
        uint8_t header;
        bool key;
    } cases[] = {{0x41, false}, {0x65, true}, {0x01, false}, {0x25, true}};
    for (const auto& c : cases) {
        H264Receiver r;
        const Bytes nal = Nal(c.header, 100);
        bool paramSet = true;
        ASSERT_TRUE(r.Packet(nal, true, 1000, &paramSet));
        EXPECT_FALSE(paramSet);
        ASSERT_EQ(r.units.size(), 1u);
        EXPECT_EQ(r.units[0], StartCode(nal));
        EXPECT_EQ(r.keys[0], c.key) << int(c.header);
    }
}

TEST(CodecH264, ParameterSetsGoToTheSlotsNotTheFrame)
{
    H264Receiver r;
    const Bytes sps = Sps720();
    bool paramSet = false;
    ASSERT_TRUE(r.Packet(sps, false, 1000, &paramSet));
    EXPECT_TRUE(paramSet);
    EXPECT_EQ(r.context.sps, StartCode(sps));
    EXPECT_EQ(r.context.width, 1280);
    EXPECT_EQ(r.context.height, 720);
    ASSERT_TRUE(r.Packet(kPps, false, 1000, &paramSet));
    EXPECT_TRUE(paramSet);
    EXPECT_EQ(r.context.pps, StartCode(kPps));
    // SEI and access unit delimiter are dropped.
    ASSERT_TRUE(r.Packet({0x06, 0x05, 0x01, 0x80}, false, 1000, &paramSet));
    EXPECT_TRUE(paramSet);
    ASSERT_TRUE(r.Packet({0x09, 0x10}, false, 1000, &paramSet));
    EXPECT_TRUE(paramSet);
    EXPECT_TRUE(r.frame.Empty());
    EXPECT_TRUE(r.units.empty());
}

TEST(CodecH264, InitCodecTakesTheSessionParameterSets)
{
    RTP_CODEC_CONTEXT context;
    context.sdpSPS = Sps720();
    context.sdpPPS = kPps;
    CCodecH264 codec;
    ASSERT_TRUE(codec.InitCodec(context));
    EXPECT_EQ(context.sps, StartCode(Sps720()));
    EXPECT_EQ(context.pps, StartCode(kPps));
    EXPECT_EQ(context.width, 1280);
    EXPECT_EQ(context.height, 720);

    // Without parameter sets: true, slots empty.
    RTP_CODEC_CONTEXT empty;
    CCodecH264 other;
    EXPECT_TRUE(other.InitCodec(empty));
    EXPECT_TRUE(empty.sps.empty());
    EXPECT_TRUE(empty.pps.empty());
    EXPECT_EQ(empty.width, 0);
}

TEST(CodecH264, StapAKeepsEverySliceType)
{
    // SPS, PPS and an IDR slice aggregated (what small pictures look like): slots refreshed, the
    // slice appended, a key frame.
    H264Receiver r;
    const Bytes idr = Nal(0x65, 40);
    bool paramSet = true;
    ASSERT_TRUE(r.Packet(StapA({Sps720(), kPps, idr}), true, 1000, &paramSet));
    EXPECT_FALSE(paramSet);
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], StartCode(idr));
    EXPECT_TRUE(r.keys[0]);
    EXPECT_EQ(r.context.sps, StartCode(Sps720()));
    EXPECT_EQ(r.context.pps, StartCode(kPps));
    EXPECT_EQ(r.context.width, 1280);

    // Slices of types 1 to 5 all appended, SEI and delimiter dropped.
    const Bytes s1 = Nal(0x41, 10), s2 = Nal(0x02, 7), s3 = Nal(0x03, 5), s4 = Nal(0x04, 3);
    ASSERT_TRUE(r.Packet(StapA({{0x09, 0x30}, {0x06, 0x01, 0x01, 0x80}, s1, s2, s3, s4}), true, 2000));
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[1], Cat({StartCode(s1), StartCode(s2), StartCode(s3), StartCode(s4)}));
    EXPECT_FALSE(r.keys[1]);
}

TEST(CodecH264, StapAWithUnitsLongerThanThePacketStops)
{
    H264Receiver r;
    const Bytes s1 = Nal(0x41, 10);
    Bytes packet = StapA({s1});
    packet.insert(packet.end(), {0x00, 0x50, 0x41, 0x01});  // announces 80 bytes, holds 2
    ASSERT_TRUE(r.Packet(packet, true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], StartCode(s1));
    // Fewer than 3 bytes: nothing.
    ASSERT_TRUE(r.Packet({0x78, 0x00}, true, 2000));
    EXPECT_EQ(r.units.size(), 1u);
}

TEST(CodecH264, FuAFragmentsRebuildTheUnit)
{
    H264Receiver r;
    const Bytes idr = Nal(0x65, 3000);
    const std::vector<Bytes> pieces = FuA(idr, 1000);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0][0], 0x7C);
    EXPECT_EQ(pieces[0][1], 0x85);
    EXPECT_EQ(pieces[2][1], 0x45);
    ASSERT_TRUE(r.Packet(pieces[0], false));
    // Start fragment: 00 00 00 01, the rebuilt header 0x65 and the fragment (n - 2 bytes).
    EXPECT_EQ(r.frame.Length(), pieces[0].size() + 3);
    EXPECT_EQ(r.Pending(), Cat({{0, 0, 0, 1, 0x65}, Bytes(pieces[0].begin() + 2, pieces[0].end())}));
    ASSERT_TRUE(r.Packet(pieces[1], false));
    ASSERT_TRUE(r.Packet(pieces[2], true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], StartCode(idr));
    EXPECT_TRUE(r.keys[0]);
}

TEST(CodecH264, MultiSlicePictureIsDeliveredWhole)
{
    // Four fragmented slices of one picture: the end of a fragment does not end the unit, the
    // marker does.
    H264Receiver r;
    Bytes expected;
    for (int slice = 0; slice < 4; ++slice) {
        const Bytes nal = Nal(0x65, 2500);
        expected = Cat({expected, StartCode(nal)});
        const std::vector<Bytes> pieces = FuA(nal, 1200);
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_TRUE(r.Packet(pieces[i], slice == 3 && i + 1 == pieces.size()));
        }
    }
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], expected);
    EXPECT_TRUE(r.keys[0]);
}

TEST(CodecH264, TimestampChangeEndsAnUnmarkedUnit)
{
    H264Receiver r;
    const Bytes a = Nal(0x65, 50), b = Nal(0x41, 60), c = Nal(0x41, 70);
    ASSERT_TRUE(r.Packet(a, false, 1000));
    ASSERT_TRUE(r.Packet(b, false, 4600));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], StartCode(a));
    EXPECT_TRUE(r.keys[0]);
    ASSERT_TRUE(r.Packet(c, true, 4600));
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[1], Cat({StartCode(b), StartCode(c)}));
    EXPECT_FALSE(r.keys[1]);
}

TEST(CodecH264, MarkedParameterSetOrSeiEndsTheUnit)
{
    H264Receiver r;
    const Bytes slice = Nal(0x41, 30);
    ASSERT_TRUE(r.Packet(slice, false));
    ASSERT_TRUE(r.Packet({0x06, 0x05, 0x01, 0x80}, true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0], StartCode(slice));
    // Alone (nothing in the frame), a marked parameter set delivers nothing.
    ASSERT_TRUE(r.Packet(kPps, true, 2000));
    EXPECT_EQ(r.units.size(), 1u);
}

TEST(CodecH264, LostFragmentStartDropsTheRest)
{
    H264Receiver r;
    const std::vector<Bytes> pieces = FuA(Nal(0x41, 3000), 1000);
    // The receiver cleared the frame after a gap; the middle and end fragments follow.
    ASSERT_TRUE(r.Packet(pieces[1], false));
    ASSERT_TRUE(r.Packet(pieces[2], true));
    EXPECT_TRUE(r.units.empty());
    EXPECT_TRUE(r.frame.Empty());
    // Cleared in the middle of a unit: the continuation is not glued to an empty frame either.
    ASSERT_TRUE(r.Packet(pieces[0], false, 2000));
    r.frame.Clear();
    ASSERT_TRUE(r.Packet(pieces[1], false, 2000));
    EXPECT_TRUE(r.frame.Empty());
}

TEST(CodecH264, KeyFrameFromALeadingIntraDelimiter)
{
    // A delimiter that reaches the frame (through FU-A) leading it: primary_pic_type 0 is a key frame.
    for (const uint8_t picType : {uint8_t(0x10), uint8_t(0x30)}) {
        H264Receiver r;
        ASSERT_TRUE(r.Packet({0x1C, 0xC9, picType}, false));
        ASSERT_TRUE(r.Packet(Nal(0x41, 20), true));
        ASSERT_EQ(r.units.size(), 1u);
        EXPECT_EQ(r.keys[0], picType == 0x10);
    }
}

TEST(CodecH264, UnhandledAndMalformedPackets)
{
    H264Receiver r;
    // STAP-B, MTAP16, MTAP24, FU-B and the undefined types append nothing and are not errors.
    for (const uint8_t type : {25, 26, 27, 29, 0, 30, 31}) {
        bool paramSet = true;
        ASSERT_TRUE(r.Packet({uint8_t(0x60 | type), 0x80, 0x01, 0x02}, true, 1000, &paramSet)) << int(type);
        EXPECT_FALSE(paramSet);
        EXPECT_TRUE(r.frame.Empty());
    }
    EXPECT_TRUE(r.units.empty());
    // An FU-A shorter than its two header bytes is malformed.
    EXPECT_FALSE(r.Packet({0x7C}, false));
    EXPECT_TRUE(r.frame.Empty());
    // An empty payload appends nothing.
    EXPECT_TRUE(r.Packet({}, true));
}

TEST(CodecH264, UsedBeforeInitCodecFails)
{
    CCodecH264 codec;
    CRTPFrameBuffer frame;
    RTP_HEADER header;
    bool done = false, key = false, ps = false;
    const Bytes nal = Nal(0x41, 10);
    EXPECT_FALSE(codec.RecvStream(header, nal.data(), nal.size(), frame, done, key, ps));
}

TEST(RTPFrameBuffer, GrowsToItsCapKeepingTheUnit)
{
    CRTPFrameBuffer frame(16, 1 << 16);
    const Bytes first = Nal(0x65, 10);
    ASSERT_TRUE(frame.AppendNal(first.data(), first.size()));
    const Bytes big(40000, 0xAB);
    ASSERT_TRUE(frame.Append(big.data(), big.size()));
    EXPECT_GE(frame.Capacity(), 40014u);
    EXPECT_EQ(Bytes(frame.Data(), frame.Data() + 14), StartCode(first));
    EXPECT_EQ(frame.Length(), 40014u);
    // Past the cap: refused, nothing written.
    EXPECT_FALSE(frame.Append(big.data(), big.size()));
    EXPECT_EQ(frame.Length(), 40014u);
    EXPECT_FALSE(frame.Reserve(SIZE_MAX));
    ASSERT_TRUE(frame.Reserve((1 << 16) - 40014));
    EXPECT_EQ(frame.Capacity(), size_t(1) << 16);
    frame.Clear();
    EXPECT_TRUE(frame.Empty());
    EXPECT_EQ(frame.Capacity(), size_t(1) << 16);
}

TEST(CodecH264, UnitPastTheFrameCapFails)
{
    RTP_CODEC_CONTEXT context;
    CCodecH264 codec;
    ASSERT_TRUE(codec.InitCodec(context));
    CRTPFrameBuffer frame(1024, 4096);
    RTP_HEADER header;
    header.timestamp = 1;
    bool done = false, key = false, ps = false;
    const Bytes nal = Nal(0x41, 3000);
    ASSERT_TRUE(codec.RecvStream(header, nal.data(), nal.size(), frame, done, key, ps));
    EXPECT_FALSE(codec.RecvStream(header, nal.data(), nal.size(), frame, done, key, ps));
    EXPECT_LE(frame.Length(), 4096u);
}

TEST(RTPHeader, DecodesTheFixedHeader)
{
    const uint8_t bytes[12] = {0xB2, 0xE0, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    const RTP_HEADER h = RTP_HEADER::FromBytes(bytes);
    EXPECT_EQ(h.version, 2);
    EXPECT_TRUE(h.padding);
    EXPECT_TRUE(h.extension);
    EXPECT_EQ(h.csrcCount, 2);
    EXPECT_TRUE(h.marker);
    EXPECT_EQ(h.payloadType, 96);
    EXPECT_EQ(h.sequence, 0x1234);
    EXPECT_EQ(h.timestamp, 0xDEADBEEFu);
    EXPECT_EQ(h.ssrc, 0x01020304u);
}
