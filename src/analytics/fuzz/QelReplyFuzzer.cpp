// Feeds outside bytes to the readings of the own analytics server's replies: a configuration reply (raw, or an
// HTTP reply with an XML result of the server's own shape), the head of a status reply or part, a control-port
// frame header with its XML, and the water-level header. Any crash or sanitizer report is a finding, and so is
// a reading that breaks its promise (a code outside its set, a water-level length past the cap).

#include "analytics/servers/QelTovarinAdapter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kQelFuzzPieces[] = {
    "HTTP/1.1 200 OK\r\n", "HTTP/1.1 401 Unauthorized\r\n", "--1234567890\r\n", "Content-Length: 12\r\n",
    "Content-Type: text/xml\r\n", "\r\n", "<Result>", "</Result>", "<Code>401</Code>", "<Code>0</Code>",
    "<Code>200</Code>", "<Comment>Administrator Password Setup Required</Comment>", "<ManagerAPI>", "</ManagerAPI>",
    "<Res>", "</Res>", "<?xml version=\"1.0\" encoding=\"euc-kr\"?>", " ", "\xB0\xA1", "&amp;", "<!-- -->"};

std::string QelFuzzText(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) {
        return in.ConsumeRandomLengthString(4096);
    }
    std::string text;
    const int pieces = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < pieces; ++i) {
        text += in.PickValueInArray(kQelFuzzPieces);
        if (in.ConsumeBool()) {
            text += in.ConsumeRandomLengthString(16);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        int32_t error = 0;
        const bool ok = QelTovarinAdapter::JudgeReply(true, QelFuzzText(in), &error);
        if (ok != (error == 0) || (!ok && error == 200)) {
            std::abort();
        }
        break;
    }
    case 1: {
        int status = -1;
        const int32_t result = QelTovarinAdapter::JudgeStatusHead(QelFuzzText(in), status);
        if (result != kQelNoError && result != kQelErrorBadHeader && result != kQelErrorNotBoundary) {
            std::abort();
        }
        break;
    }
    case 2: {
        std::string header = in.ConsumeBytesAsString(8);
        header.resize(8, '\0');
        uint32_t length = 0;
        QelTovarinAdapter::ReadManagerFrameHeader(reinterpret_cast<const unsigned char*>(header.data()), length);
        int code = 0;
        QelTovarinAdapter::ReadManagerReplyCode(QelFuzzText(in), code);
        break;
    }
    default: {
        std::string header = in.ConsumeBytesAsString(16);
        header.resize(16, '\0');
        int32_t length = 0;
        int32_t following = 0;
        if (QelTovarinAdapter::ReadWaterLevelHeader(header.data(), in.ConsumeBool(), length, following) &&
            (length < 0 || following < length || following > QelTovarinAdapter::kMaxWaterLevelMask + 8)) {
            std::abort();
        }
        break;
    }
    }
    return 0;
}
