// Drives the depacketisers with outside packets the way the RTP receiver does: the first byte picks
// the codec (and whether H.265 packets carry decoding-order numbers), then come packets, each a
// 16-bit length, a marker/timestamp byte and the payload. Any crash or sanitizer report, a frame
// past its cap, or an access unit delivered empty is a finding.

#include "device/rtp/RTPCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    static const int32_t kCodecs[] = {65, 66, 67, 68};
    std::unique_ptr<CRTPCodec> codec = CRTPCodec::Create(kCodecs[choice % 4]);
    if (!codec) {
        return 0;
    }
    RTP_CODEC_CONTEXT context;
    context.maxDonDiff = (choice & 0x10) ? 1 : 0;
    if (choice & 0x20) {
        context.sdpSPS = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        context.sdpPPS = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 16));
        context.sdpVPS = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 32));
        context.sdpConfig = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
    }
    if (!codec->InitCodec(context)) {
        return 0;
    }
    // A small cap, so that units past it are reached.
    CRTPFrameBuffer frame(1024, 64 * 1024);
    RTP_HEADER header;
    header.version = 2;
    while (in.remaining_bytes() > 0) {
        const uint8_t flags = in.ConsumeIntegral<uint8_t>();
        header.marker = (flags & 1) != 0;
        header.timestamp += (flags >> 1) & 1;
        ++header.sequence;
        const std::vector<uint8_t> payload = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 2048));
        bool key = false;
        if (codec->EndsPreviousUnit(header, frame, key)) {
            if (frame.Empty()) {
                std::abort();
            }
            frame.Clear();
        }
        bool done = false;
        bool paramSet = false;
        if (!codec->RecvStream(header, payload.data(), payload.size(), frame, done, key, paramSet)) {
            frame.Clear();
            continue;
        }
        if (frame.Length() > frame.MaxCapacity() || frame.Length() > frame.Capacity()) {
            std::abort();
        }
        if (done) {
            if (frame.Empty()) {
                std::abort();
            }
            frame.Clear();
        }
    }
    return 0;
}
