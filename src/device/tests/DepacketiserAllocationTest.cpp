// Depacketising runs for every packet of every live stream: once its buffers have grown to the
// stream's sizes it must not allocate. Global operator new is replaced here to count the
// allocations this thread makes while counting is on.

#include "device/rtp/RTPCodec.h"

#include "DepacketiserTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool g_depackCounting = false;
thread_local long g_depackAllocations = 0;

}  // namespace

void* operator new(std::size_t size)
{
    if (g_depackCounting) {
        ++g_depackAllocations;
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// Kept out of line: inlined into a caller, the free() of memory from new looks mismatched to the
// compiler although the replacement new above took it from malloc().
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using depacktest::Bytes;
using depacktest::Cat;
using depacktest::Filled;

struct AllocationPacket {
    Bytes payload;
    bool marker;
    uint32_t timestamp;
};

// Runs the packets through the depacketiser as the receiver would and counts the allocations.
long DepackCountAllocations(int32_t codecId, RTP_CODEC_CONTEXT& context, const std::vector<AllocationPacket>& packets,
                            int rounds)
{
    std::unique_ptr<CRTPCodec> codec = CRTPCodec::Create(codecId);
    EXPECT_TRUE(codec->InitCodec(context));
    CRTPFrameBuffer frame;
    RTP_HEADER header;
    long allocations = 0;
    for (int round = 0; round < rounds; ++round) {
        g_depackAllocations = 0;
        g_depackCounting = round > 0;  // the first round lets slots and buffers reach their sizes
        for (const AllocationPacket& p : packets) {
            header.marker = p.marker;
            header.timestamp = p.timestamp + uint32_t(round) * 100000;
            ++header.sequence;
            bool key = false;
            if (codec->EndsPreviousUnit(header, frame, key)) {
                frame.Clear();
            }
            bool done = false;
            bool paramSet = false;
            EXPECT_TRUE(codec->RecvStream(header, p.payload.data(), p.payload.size(), frame, done, key, paramSet));
            if (done) {
                frame.Clear();
            }
        }
        g_depackCounting = false;
        allocations += g_depackAllocations;
    }
    return allocations;
}

std::vector<AllocationPacket> DepackFragments(const Bytes& header, uint8_t startFlagsType, const Bytes& body,
                                              uint32_t timestamp)
{
    // Fragments of 1000 bytes: start, middle ones, end (flags 0x80 / 0x00 / 0x40 on the type byte).
    std::vector<AllocationPacket> out;
    for (size_t pos = 0; pos < body.size(); pos += 1000) {
        const size_t n = std::min<size_t>(1000, body.size() - pos);
        uint8_t fu = startFlagsType;
        if (pos == 0) {
            fu |= 0x80;
        }
        if (pos + n == body.size()) {
            fu |= 0x40;
        }
        Bytes p = Cat({header, {fu}});
        p.insert(p.end(), body.begin() + long(pos), body.begin() + long(pos + n));
        out.push_back({p, false, timestamp});
    }
    return out;
}

}  // namespace

TEST(DepacketiserAllocations, NoneInTheSteadyState)
{
    const Bytes body(5000, 0x5A);
    // H.264: parameter sets alone and in STAP-A, a fragmented IDR, single slices.
    std::vector<AllocationPacket> h264 = {{{0x67, 0x42, 0xC0, 0x1F, 0x8C, 0x8D, 0x40}, false, 1},
                                          {{0x68, 0xCE, 0x3C, 0x80}, false, 1}};
    for (const AllocationPacket& p : DepackFragments({0x7C}, 0x05, body, 1)) {
        h264.push_back(p);
    }
    h264.back().marker = true;
    h264.push_back({Filled({0x41}, 900), true, 2});
    h264.push_back({{0x78, 0x00, 0x04, 0x67, 0x42, 0xC0, 0x1F, 0x00, 0x03, 0x41, 0x9A, 0x01}, true, 3});
    // H.265: VPS/SPS/PPS in an AP, a fragmented IDR, a single slice.
    std::vector<AllocationPacket> h265 = {
        {{0x60, 0x01, 0x00, 0x03, 0x40, 0x01, 0x0C, 0x00, 0x03, 0x42, 0x01, 0x01, 0x00, 0x03, 0x44, 0x01, 0xC1},
         false, 1}};
    for (const AllocationPacket& p : DepackFragments({0x62, 0x01}, 19, body, 1)) {
        h265.push_back(p);
    }
    h265.back().marker = true;
    h265.push_back({Filled({0x02, 0x01}, 700), true, 2});
    // JPEG: a frame in three packets with in-band tables.
    Bytes jpegFirst = {0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x28, 0x1E, 0x00, 0x00, 0x00, 0x80};
    jpegFirst.insert(jpegFirst.end(), 128 + 1000, 0x11);
    std::vector<AllocationPacket> jpeg = {
        {jpegFirst, false, 1},
        {Cat({{0x00, 0x00, 0x03, 0xE8, 0x01, 0xFF, 0x28, 0x1E}, Bytes(1000, 0x22)}), false, 1},
        {Cat({{0x00, 0x00, 0x07, 0xD0, 0x01, 0xFF, 0x28, 0x1E}, Bytes(300, 0x33)}), true, 1}};
    // MPEG-4: configuration, an intra VOP in two packets, a predicted VOP.
    std::vector<AllocationPacket> mpeg4 = {
        {Cat({{0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB6, 0x10}, Bytes(1200, 0x44)}), false, 1},
        {Bytes(800, 0x55), true, 1},
        {Cat({{0, 0, 1, 0xB6, 0x50}, Bytes(600, 0x66)}), true, 2}};

    struct Case {
        int32_t codecId;
        const std::vector<AllocationPacket>* packets;
    } cases[] = {{67, &h264}, {68, &h265}, {65, &jpeg}, {66, &mpeg4}};
    for (const Case& c : cases) {
        RTP_CODEC_CONTEXT context;
        context.sdpConfig = {0, 0, 1, 0xB0, 0x01};
        EXPECT_EQ(DepackCountAllocations(c.codecId, context, *c.packets, 20), 0) << c.codecId;
    }
}
