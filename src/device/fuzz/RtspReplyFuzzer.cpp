// Feeds outside bytes to what reads a camera's replies: the reply header parser, the Transport and
// URL rules, and the session description reader. Any crash or sanitizer report is a finding.

#include "device/rtsp/RtspReply.h"
#include "device/rtsp/RtspSdp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool metadataWanted = in.ConsumeBool();
    const bool backChannelWanted = in.ConsumeBool();
    const std::string header = in.ConsumeRandomLengthString(16384);
    const std::string description = in.ConsumeRandomLengthString(1 << 16);

    CRtspReply reply;
    const size_t end = CRtspReply::FindHeaderEnd(header);
    std::string value;
    if (reply.ParseHeader(end == std::string::npos ? header : header.substr(0, end))) {
        reply.GetHeaders("WWW-Authenticate");
        reply.IsOkFor(reply.GetCSeq());
        int rtp = -1;
        int rtcp = -1;
        ParseInterleaved(reply.GetText(), rtp, rtcp);
        reply.GetHeader("Content-Base", value);
    }
    GetHeaderValue(header, "interleaved=", ";", value);

    CRtspSdp sdp(description);
    RTSP_SDP_INFO info;
    if (sdp.Parse(metadataWanted, backChannelWanted, info)) {
        const std::string base = StripDefaultPort(value);
        for (const std::string* control :
             {&info.videoControl, &info.audioControl, &info.metadataControl, &info.backChannelControl}) {
            ResolveControlUrl(StripDefaultPort(*control), base, "rtsp://camera/stream");
        }
    }
    return 0;
}
