#include "kovra/ConvertYv12Frame.h"

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstring>

namespace kovra {

bool IsValidYv12Frame(const KovraFrame& frame)
{
    if (frame.pPixels == nullptr || frame.nWidth <= 0 || frame.nHeight <= 0) {
        return false;
    }
    if (frame.nWidth % 2 != 0 || frame.nHeight % 2 != 0) {
        return false;
    }
    // Both sides are below 2^31, so the product fits in 64 bits.
    const int64_t lumaBytes = int64_t{frame.nWidth} * frame.nHeight;
    return lumaBytes <= int64_t{INT_MAX} / 3 * 2;
}

namespace {

// Copies `rows` rows of `width` bytes from a plane of `stride` bytes per row, starting at (x, y).
void Yv12CopyPlaneBlock(const uint8_t* plane, int stride, int x, int y, int width, int rows, uint8_t* dst)
{
    const uint8_t* src = plane + static_cast<size_t>(y) * stride + x;
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst, src, static_cast<size_t>(width));
        dst += width;
        src += stride;
    }
}

}  // namespace

void ConvertYv12Frame(const KovraFrame& frame, const cv::Rect& rect, cv::Mat& out, Yv12Workspace& work)
{
    const int width = frame.nWidth;
    const int height = frame.nHeight;
    // Width and height are even, so rounding the far edge up stays inside the frame.
    const int x0 = rect.x & ~1;
    const int y0 = rect.y & ~1;
    const int blockWidth = ((rect.x + rect.width + 1) & ~1) - x0;
    const int blockHeight = ((rect.y + rect.height + 1) & ~1) - y0;

    work.yuv.create(blockHeight * 3 / 2, blockWidth, CV_8UC1);
    uint8_t* dst = work.yuv.data;
    const uint8_t* luma = frame.pPixels;
    const uint8_t* vPlane = luma + static_cast<size_t>(width) * height;
    const uint8_t* uPlane = vPlane + static_cast<size_t>(width / 2) * (height / 2);
    const size_t chromaBlock = static_cast<size_t>(blockWidth / 2) * (blockHeight / 2);

    Yv12CopyPlaneBlock(luma, width, x0, y0, blockWidth, blockHeight, dst);
    dst += static_cast<size_t>(blockWidth) * blockHeight;
    Yv12CopyPlaneBlock(vPlane, width / 2, x0 / 2, y0 / 2, blockWidth / 2, blockHeight / 2, dst);
    dst += chromaBlock;
    Yv12CopyPlaneBlock(uPlane, width / 2, x0 / 2, y0 / 2, blockWidth / 2, blockHeight / 2, dst);

    if (x0 == rect.x && y0 == rect.y && blockWidth == rect.width && blockHeight == rect.height) {
        cv::cvtColor(work.yuv, out, cv::COLOR_YUV2BGR_YV12);
        return;
    }
    cv::cvtColor(work.yuv, work.bgr, cv::COLOR_YUV2BGR_YV12);
    work.bgr(cv::Rect(rect.x - x0, rect.y - y0, rect.width, rect.height)).copyTo(out);
}

}  // namespace kovra
