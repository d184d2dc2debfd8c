// Feeds outside bytes to the H.264 parameter set reader as the depacketiser does: any crash,
// sanitizer report or size outside the promised range is a finding.

#include "device/rtp/H264SPS.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    H264_SPS_INFO info{};
    int32_t width = -1;
    int32_t height = -1;
    if (ParseH264SPS(data, size, &info, width, height)) {
        if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
            std::abort();
        }
    } else if (width != -1 || height != -1) {
        std::abort();
    }
    // Scaling list entries are 8-bit values, the default flags 0 or 1.
    for (const auto& list : info.scalingList4x4) {
        for (const int32_t v : list) {
            if (v < 0 || v > 255) {
                std::abort();
            }
        }
    }
    for (const auto& list : info.scalingList8x8) {
        for (const int32_t v : list) {
            if (v < 0 || v > 255) {
                std::abort();
            }
        }
    }
    for (const int32_t flag : info.useDefaultScalingMatrix) {
        if (flag != 0 && flag != 1) {
            std::abort();
        }
    }
    return 0;
}
