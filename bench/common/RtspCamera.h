#pragma once
// What the live benchmarks share: an RTSP camera added to the device layer with its live video open, the
// libavcodec decoder of a device-layer codec, and the process's CPU time.

#include "device/VDL.h"
#include "device/rtsp/RTPRTSP.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <sys/resource.h>

#include <cstdint>
#include <string>

// User plus system CPU seconds of the process so far.
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline AVCodecID AvCodecOfVdl(uint32_t codec)
{
    switch (codec) {
    case VDL_CODEC_H264:
        return AV_CODEC_ID_H264;
    case VDL_CODEC_H265:
        return AV_CODEC_ID_HEVC;
    case VDL_CODEC_MJPEG:
        return AV_CODEC_ID_MJPEG;
    case VDL_CODEC_MPEG4:
        return AV_CODEC_ID_MPEG4;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// The URL as RTSP camera `key` of one stream (the URL's credentials, else the given ones), its live video
// delivered as display channel `channel`.
inline bool AddRtspCamera(CVDL& vdl, const std::string& key, const std::string& url, const std::string& user,
                          const std::string& password, int transport, int64_t channel)
{
    const RTSP_URL_PARTS parts = CRTPRTSP::SplitUrl(url);
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, key);
    CopyVdlText(info.name, key);
    info.type = VDL_DEV_RTSP_CAMERA;
    CopyVdlText(info.address, parts.host);
    info.port = parts.port;
    CopyVdlText(info.user, parts.user.empty() ? user : parts.user);
    CopyVdlText(info.password, parts.user.empty() ? password : parts.password);
    info.streamCount = 1;
    CopyVdlText(info.streamPath[0], parts.path.empty() ? parts.path : parts.path.substr(1));
    info.transport[0] = transport;
    return vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)) == 1 &&
           vdl.Command(key, VDL_CMD_LIVE_OPEN_VID, channel, 0, 0) == 1;
}
