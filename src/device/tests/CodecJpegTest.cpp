#include "device/rtp/CodecJpeg.h"

#include "DepacketiserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using depacktest::Bytes;
using depacktest::Cat;
using JpegReceiver = depacktest::Receiver<CCodecJpeg>;

Bytes JpegTables(uint8_t luma, uint8_t chroma)
{
    Bytes t(128);
    for (int i = 0; i < 64; ++i) {
        t[size_t(i)] = uint8_t(luma + i);
        t[size_t(64 + i)] = uint8_t(chroma + i);
    }
    return t;
}

struct JpegPacket {
    uint32_t offset = 0;
    uint8_t type = 1;
    uint8_t q = 255;
    uint8_t width = 40;
    uint8_t height = 30;
    uint16_t restartInterval = 0;
    bool tables = true;       // with a quantisation table header (first packet, Q >= 128)
    Bytes tableBytes = JpegTables(2, 3);
    uint8_t precision = 0;
    Bytes data;
};

Bytes JpegBuild(const JpegPacket& p)
{
    Bytes out = {0x00, uint8_t(p.offset >> 16), uint8_t(p.offset >> 8), uint8_t(p.offset), p.type, p.q, p.width,
                 p.height};
    if (p.type >= 64 && p.type <= 127) {
        out.insert(out.end(), {uint8_t(p.restartInterval >> 8), uint8_t(p.restartInterval), 0xFF, 0xFF});
    }
    if (p.tables && p.offset == 0 && p.q >= 128) {
        out.insert(out.end(), {0x00, p.precision, uint8_t(p.tableBytes.size() >> 8), uint8_t(p.tableBytes.size())});
        out.insert(out.end(), p.tableBytes.begin(), p.tableBytes.end());
    }
    out.insert(out.end(), p.data.begin(), p.data.end());
    return out;
}

Bytes JpegScan(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(seed + i);
    }
    return out;
}

const Bytes kJpegEoi = {0xFF, 0xD9};

}  // namespace

TEST(CodecJpeg, Identity)
{
    CCodecJpeg codec;
    EXPECT_EQ(codec.GetCodecID(), 65);
    EXPECT_STREQ(codec.GetCodecName(), "JPEG");
    ASSERT_NE(CRTPCodec::Create(65), nullptr);
}

TEST(CodecJpeg, FrameHeaderOfTypeOne)
{
    JpegReceiver r;
    JpegPacket first;
    first.width = 80;
    first.height = 45;
    first.data = JpegScan(500, 1);
    JpegPacket last = first;
    last.offset = 500;
    last.data = Cat({JpegScan(300, 7), kJpegEoi});
    bool paramSet = true;
    ASSERT_TRUE(r.Packet(JpegBuild(first), false, 1000, &paramSet));
    EXPECT_FALSE(paramSet);
    EXPECT_TRUE(r.units.empty());
    ASSERT_TRUE(r.Packet(JpegBuild(last), true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_TRUE(r.keys[0]);
    EXPECT_EQ(r.context.width, 640);
    EXPECT_EQ(r.context.height, 360);
    const Bytes& f = r.units[0];
    ASSERT_EQ(f.size(), 605u + 500 + 300 + 2);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), Bytes({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00}));
    EXPECT_EQ(Bytes(f.begin() + 7, f.begin() + 71), Bytes(first.tableBytes.begin(), first.tableBytes.begin() + 64));
    EXPECT_EQ(Bytes(f.begin() + 76, f.begin() + 140), Bytes(first.tableBytes.begin() + 64, first.tableBytes.end()));
    EXPECT_EQ(Bytes(f.begin() + 140, f.begin() + 145), Bytes({0xFF, 0xC4, 0x00, 0x1F, 0x00}));
    EXPECT_EQ(Bytes(f.begin() + 173, f.begin() + 178), Bytes({0xFF, 0xC4, 0x00, 0xB5, 0x10}));
    EXPECT_EQ(Bytes(f.begin() + 572, f.begin() + 591),
              Bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x68, 0x02, 0x80, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01,
                     0x03, 0x11, 0x01}));
    EXPECT_EQ(Bytes(f.begin() + 591, f.begin() + 605),
              Bytes({0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
    EXPECT_EQ(Bytes(f.begin() + 605, f.end()), Cat({first.data, last.data}));
    const JPEG_HEADER_INFO& info = r.context.jpegHeader;
    EXPECT_EQ(info.lumaTableOffset, 7);
    EXPECT_EQ(info.chromaTableOffset, 76);
    EXPECT_EQ(info.samplingOffset, 583);
    EXPECT_EQ(info.headerLength, 605);
    EXPECT_EQ(info.restartInterval, 0u);
}

TEST(CodecJpeg, RestartIntervalAndFourTwoTwo)
{
    for (const uint8_t type : {uint8_t(64), uint8_t(65)}) {
        JpegReceiver r;
        JpegPacket p;
        p.type = type;
        p.restartInterval = 16;
        p.width = 0;  // 2048 pixels
        p.data = Cat({JpegScan(100, 3), kJpegEoi});
        ASSERT_TRUE(r.Packet(JpegBuild(p), true));
        ASSERT_EQ(r.units.size(), 1u);
        const Bytes& f = r.units[0];
        ASSERT_EQ(f.size(), 611u + 102);
        EXPECT_EQ(f[583], type == 64 ? 0x21 : 0x22);
        EXPECT_EQ(Bytes(f.begin() + 579, f.begin() + 581), Bytes({0x08, 0x00}));
        EXPECT_EQ(Bytes(f.begin() + 591, f.begin() + 597), Bytes({0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10}));
        EXPECT_EQ(Bytes(f.begin() + 597, f.begin() + 599), Bytes({0xFF, 0xDA}));
        EXPECT_EQ(r.context.width, 2048);
        EXPECT_EQ(r.context.jpegHeader.headerLength, 611);
        EXPECT_EQ(r.context.jpegHeader.restartInterval, 16u);
    }
}

TEST(CodecJpeg, TablesDerivedFromQ)
{
    // Q 50 gives the example tables of the JPEG standard, in zig-zag order.
    JpegReceiver r;
    JpegPacket p;
    p.q = 50;
    p.data = JpegScan(20, 0);
    ASSERT_TRUE(r.Packet(JpegBuild(p), true));
    ASSERT_EQ(r.units.size(), 1u);
    const Bytes& f = r.units[0];
    EXPECT_EQ(Bytes(f.begin() + 7, f.begin() + 15), Bytes({16, 11, 12, 14, 12, 10, 16, 14}));
    EXPECT_EQ(Bytes(f.begin() + 76, f.begin() + 84), Bytes({17, 18, 18, 24, 21, 24, 47, 26}));
    EXPECT_EQ(Bytes(f.begin() + 605, f.end() - 2), p.data);

    uint8_t luma[64];
    uint8_t chroma[64];
    MakeJpegQuantTables(1, luma, chroma);  // the coarsest: clipped at 255
    EXPECT_EQ(luma[0], 255);
    MakeJpegQuantTables(99, luma, chroma);  // the finest: at least 1
    EXPECT_EQ(luma[0], 1);
    EXPECT_EQ(chroma[63], 2);
}

TEST(CodecJpeg, TablesOfAnEarlierFrameWithTheSameQ)
{
    JpegReceiver r;
    JpegPacket p;
    p.q = 200;
    p.data = JpegScan(10, 0);
    ASSERT_TRUE(r.Packet(JpegBuild(p), true, 1000));
    JpegPacket again = p;
    again.tableBytes.clear();  // length 0: the tables of the last frame with Q 200
    ASSERT_TRUE(r.Packet(JpegBuild(again), true, 2000));
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(Bytes(r.units[1].begin() + 7, r.units[1].begin() + 71),
              Bytes(p.tableBytes.begin(), p.tableBytes.begin() + 64));
    // Another Q, or Q 255 (tables change every frame), without tables: the frame is dropped.
    JpegPacket other = again;
    other.q = 201;
    ASSERT_TRUE(r.Packet(JpegBuild(other), true, 3000));
    other.q = 255;
    ASSERT_TRUE(r.Packet(JpegBuild(other), true, 4000));
    EXPECT_EQ(r.units.size(), 2u);
}

TEST(CodecJpeg, DroppedPackets)
{
    JpegReceiver r;
    JpegPacket tooShortTables;
    tooShortTables.tableBytes.resize(64);
    JpegPacket wideTables;
    wideTables.precision = 1;
    JpegPacket otherType;
    otherType.type = 3;
    JpegPacket dynamicType;
    dynamicType.type = 200;
    JpegPacket qZero;
    qZero.q = 0;
    JpegPacket notFirst;
    notFirst.offset = 1000;
    for (const JpegPacket* p : {&tooShortTables, &wideTables, &otherType, &dynamicType, &qZero, &notFirst}) {
        ASSERT_TRUE(r.Packet(JpegBuild(*p), true));
        EXPECT_TRUE(r.frame.Empty());
    }
    // Shorter than the main header, or than the restart header.
    ASSERT_TRUE(r.Packet({0, 0, 0, 0, 1, 255, 40}, true));
    ASSERT_TRUE(r.Packet({0, 0, 0, 0, 65, 255, 40, 30, 0, 16}, true));
    EXPECT_TRUE(r.units.empty());
}

TEST(CodecJpeg, LostPacketDropsTheFrame)
{
    JpegReceiver r;
    JpegPacket first;
    first.data = JpegScan(400, 0);
    JpegPacket third;
    third.offset = 800;  // the packet at 400 never came
    third.data = JpegScan(400, 9);
    ASSERT_TRUE(r.Packet(JpegBuild(first), false));
    ASSERT_TRUE(r.Packet(JpegBuild(third), true));
    EXPECT_TRUE(r.units.empty());
    EXPECT_TRUE(r.frame.Empty());
    // The next frame starts afresh.
    JpegPacket next;
    next.data = Cat({JpegScan(30, 1), kJpegEoi});
    ASSERT_TRUE(r.Packet(JpegBuild(next), true, 2000));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0].size(), 605u + 32);
}

TEST(CodecJpeg, EndOfImageAddedWhenMissing)
{
    JpegReceiver r;
    JpegPacket p;
    p.data = JpegScan(50, 0);
    ASSERT_TRUE(r.Packet(JpegBuild(p), true));
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0].size(), 605u + 52);
    EXPECT_EQ(Bytes(r.units[0].end() - 2, r.units[0].end()), kJpegEoi);
}
