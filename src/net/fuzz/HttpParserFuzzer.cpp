// Feeds outside bytes to the message parser and the chunked decoder, as the command server and the
// client do: any crash, sanitizer report or decoded body above its limit is a finding.

#include "net/ChunkedDecoder.h"
#include "net/SimpleHttpParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int64_t limit = in.ConsumeIntegralInRange<int64_t>(0, 1 << 16);
    const std::string message = in.ConsumeRandomLengthString(8192);
    CSimpleHttpParser parser(message);
    parser.GetContentLength();
    parser.IsChunked();
    parser.GetHeader("Transfer-Encoding");

    CChunkedDecoder decoder(limit);
    std::string body;
    while (in.remaining_bytes() > 0 && decoder.GetState() == CChunkedDecoder::State::NeedMore) {
        std::string piece = in.ConsumeRandomLengthString(512);
        size_t used = 0;
        decoder.Feed(piece.data(), piece.size(), body, &used);
        if (used > piece.size() || static_cast<int64_t>(body.size()) > limit) {
            std::abort();
        }
    }
    return 0;
}
