#pragma once
// A receiver stand-in for the depacketiser tests: the context, the frame buffer, and the access
// units delivered so far, driven the way the RTP receiver drives a depacketiser.

#include "device/rtp/RTPCodec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace depacktest {

using Bytes = std::vector<uint8_t>;

template <typename Codec>
struct Receiver {
    RTP_CODEC_CONTEXT context;
    CRTPFrameBuffer frame;
    Codec codec;
    std::vector<Bytes> units;
    std::vector<bool> keys;
    uint16_t sequence = 0;

    explicit Receiver(bool init = true)
    {
        if (init) {
            EXPECT_TRUE(codec.InitCodec(context));
        }
    }

    // One packet; false when the depacketiser refused it.
    bool Packet(const Bytes& payload, bool marker, uint32_t timestamp = 1000, bool* paramSet = nullptr)
    {
        RTP_HEADER header;
        header.version = 2;
        header.marker = marker;
        header.timestamp = timestamp;
        header.sequence = sequence++;
        bool key = false;
        if (codec.EndsPreviousUnit(header, frame, key)) {
            Deliver(key);
        }
        bool done = false;
        bool ps = false;
        const bool ok = codec.RecvStream(header, payload.data(), payload.size(), frame, done, key, ps);
        if (paramSet) {
            *paramSet = ps;
        }
        if (done) {
            Deliver(key);
        }
        return ok;
    }
    void Deliver(bool key)
    {
        units.emplace_back(frame.Data(), frame.Data() + frame.Length());
        keys.push_back(key);
        frame.Clear();
    }
    Bytes Pending() const { return Bytes(frame.Data(), frame.Data() + frame.Length()); }
};

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes StartCode(const Bytes& nal)
{
    return Cat({{0, 0, 0, 1}, nal});
}

// `size` bytes in all: the header bytes, then a counting pattern.
inline Bytes Filled(std::initializer_list<uint8_t> header, size_t size)
{
    Bytes out(header);
    for (size_t i = out.size(); i < size; ++i) {
        out.push_back(uint8_t(0x10 + i));
    }
    return out;
}

}  // namespace depacktest
