// Drives the nine exported functions with call sequences and records taken from the fuzzer's
// input: any crash, sanitizer report or escaping exception is a finding.

#include "kovra/Kovra.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

KovraParameters FuzzParameters(FuzzedDataProvider& in)
{
    KovraParameters p{};
    p.nSize = in.ConsumeBool() ? static_cast<int32_t>(sizeof(KovraParameters)) : in.ConsumeIntegral<int32_t>();
    p.m_sequence_change_cutline = in.ConsumeIntegralInRange<int32_t>(-2, 4);
    p.m_sequence_unchange_cutline = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>()
                                                     : in.ConsumeIntegralInRange<int32_t>(-2, 4);
    p.m_bin_thresh_hold = in.ConsumeIntegralInRange<int32_t>(-10, 300);
    p.m_min_contour_area = in.ConsumeFloatingPoint<double>();
    p.m_max_contour_area = in.ConsumeFloatingPoint<double>();
    p.m_kernel_open_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 40) : in.ConsumeIntegral<int32_t>();
    p.m_kernel_dilate_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 40) : in.ConsumeIntegral<int32_t>();
    return p;
}

KovraRoi FuzzRoi(FuzzedDataProvider& in)
{
    KovraRoi roi{};
    roi.nImageWidth = in.ConsumeIntegral<int32_t>();
    roi.nImageHeight = in.ConsumeIntegral<int32_t>();
    roi.nPointCount = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 101) : in.ConsumeIntegral<int32_t>();
    const int wide = in.ConsumeIntegralInRange<int>(0, 3);
    for (auto& point : roi.points) {
        if (wide == 0) {
            point.x = in.ConsumeIntegral<int32_t>();
            point.y = in.ConsumeIntegral<int32_t>();
        } else {
            point.x = in.ConsumeIntegralInRange<int32_t>(-40, 140);
            point.y = in.ConsumeIntegralInRange<int32_t>(-40, 140);
        }
    }
    return roi;
}

// A frame of up to 128x128 (sizes may be odd or zero: the library must refuse those) whose buffer
// holds exactly the bytes its width and height describe, so any read past it is caught.
int32_t FuzzAnalyze(FuzzedDataProvider& in, KovraHandle handle)
{
    KovraFrame frame{};
    frame.nWidth = in.ConsumeIntegralInRange<int32_t>(-2, 128);
    frame.nHeight = in.ConsumeIntegralInRange<int32_t>(-2, 128);
    const size_t w = frame.nWidth > 0 ? static_cast<size_t>(frame.nWidth) : 0;
    const size_t h = frame.nHeight > 0 ? static_cast<size_t>(frame.nHeight) : 0;
    std::vector<uint8_t> pixels(w * h + 2 * (w / 2) * (h / 2));
    const uint8_t base = in.ConsumeIntegral<uint8_t>();
    std::fill(pixels.begin(), pixels.end(), base);
    if (!pixels.empty()) {
        // A block of another value, so that pictures can differ.
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, pixels.size() - 1);
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, pixels.size() - at);
        std::memset(pixels.data() + at, in.ConsumeIntegral<uint8_t>(), n);
    }
    frame.pPixels = in.ConsumeBool() || pixels.empty() ? pixels.data() : nullptr;
    return Kovra_Analyze(handle, in.ConsumeBool() ? &frame : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library's diagnostics would drown the fuzzer's own output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    KovraHandle handle = Kovra_Create(in.ConsumeBool() ? KOVRA_KIND_ROI_DIFF : in.ConsumeIntegral<int32_t>());
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        KovraHandle target = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : handle;
        switch (in.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: {
            const KovraParameters p = FuzzParameters(in);
            Kovra_SetParameters(target, in.ConsumeBool() ? &p : nullptr);
            break;
        }
        case 1: {
            const KovraRoi roi = FuzzRoi(in);
            Kovra_SetROI(target, in.ConsumeBool() ? &roi : nullptr);
            break;
        }
        case 2:
        case 3:
        case 4:
            FuzzAnalyze(in, target);
            break;
        case 5:
            Kovra_Reset(target);
            break;
        case 6:
            Kovra_Open(target);
            Kovra_Close(target);
            break;
        case 7:
            Kovra_Analyze2(target, in.ConsumeBool() ? nullptr : "/nonexistent/kovra.png");
            break;
        default:
            Kovra_Delete(in.ConsumeBool() ? nullptr : reinterpret_cast<KovraHandle>(&in));
            break;
        }
    }
    Kovra_Delete(handle);
    Kovra_Delete(handle);
    return 0;
}
