#include "display/PictureConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

void CopyPlane(uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, int rowBytes, int rows)
{
    if (toPitch == rowBytes && fromPitch == rowBytes) {
        std::memcpy(to, from, size_t(rowBytes) * size_t(rows));
        return;
    }
    for (int r = 0; r < rows; ++r) {
        std::memcpy(to + ptrdiff_t(r) * toPitch, from + ptrdiff_t(r) * fromPitch, size_t(rowBytes));
    }
}

// Interleaved chroma rows (first, second, first, second ...) into two planes.
void SplitPlane(uint8_t* first, uint8_t* second, int toPitch, const uint8_t* from, int fromPitch, int samples,
                int rows)
{
    for (int r = 0; r < rows; ++r) {
        const uint8_t* in = from + ptrdiff_t(r) * fromPitch;
        uint8_t* a = first + ptrdiff_t(r) * toPitch;
        uint8_t* b = second + ptrdiff_t(r) * toPitch;
        for (int i = 0; i < samples; ++i) {
            a[i] = in[2 * i];
            b[i] = in[2 * i + 1];
        }
    }
}

// The limited-range twin of a full-range ("J") format, which libswscale no longer wants as input.
AVPixelFormat WithoutFullRange(AVPixelFormat format, bool& fullRange)
{
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        fullRange = false;
        return format;
    }
}

}  // namespace

void CPictureConverter::ScratchFree::operator()(uint8_t* data) const
{
    av_free(data);
}

CPictureConverter::~CPictureConverter()
{
    sws_freeContext(m_scaler);
}

bool CPictureConverter::ToYV12(int format, const uint8_t* const planes[4], const int pitches[4], int width,
                               int height, uint8_t* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0 || planes[0] == nullptr) {
        return false;
    }
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    uint8_t* y = destination;
    uint8_t* v = y + ptrdiff_t(width) * height;
    uint8_t* u = v + ptrdiff_t(chromaWidth) * chromaHeight;
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        if (planes[1] == nullptr || planes[2] == nullptr) {
            return false;
        }
        CopyPlane(y, width, planes[0], pitches[0], width, height);
        CopyPlane(v, chromaWidth, planes[2], pitches[2], chromaWidth, chromaHeight);
        CopyPlane(u, chromaWidth, planes[1], pitches[1], chromaWidth, chromaHeight);
        return true;
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
        if (planes[1] == nullptr) {
            return false;
        }
        CopyPlane(y, width, planes[0], pitches[0], width, height);
        if (format == AV_PIX_FMT_NV12) {
            SplitPlane(u, v, chromaWidth, planes[1], pitches[1], chromaWidth, chromaHeight);
        } else {
            SplitPlane(v, u, chromaWidth, planes[1], pitches[1], chromaWidth, chromaHeight);
        }
        return true;
    default:
        return Scale(format, planes, pitches, width, height, destination);
    }
}

bool CPictureConverter::Scale(int format, const uint8_t* const planes[4], const int pitches[4], int width,
                              int height, uint8_t* destination)
{
    bool fullRange = false;
    const AVPixelFormat source = WithoutFullRange(AVPixelFormat(format), fullRange);
    if (source <= AV_PIX_FMT_NONE || source >= AV_PIX_FMT_NB || !sws_isSupportedInput(source)) {
        return false;
    }
    m_scaler = sws_getCachedContext(m_scaler, width, height, source, width, height, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) {
        return false;
    }
    // Full-range pictures stay full-range, as the YV12 copy of a 4:2:0 picture does.
    int* inverseTable = nullptr;
    int* table = nullptr;
    int sourceRange = 0;
    int destinationRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(m_scaler, &inverseTable, &sourceRange, &table, &destinationRange, &brightness,
                                 &contrast, &saturation) >= 0) {
        const int range = fullRange ? 1 : 0;
        sws_setColorspaceDetails(m_scaler, inverseTable, range, table, range, brightness, contrast, saturation);
    }

    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    uint8_t* y = destination;
    uint8_t* v = y + ptrdiff_t(width) * height;
    uint8_t* u = v + ptrdiff_t(chromaWidth) * chromaHeight;
    if (width % 2 == 0 && height % 2 == 0) {
        uint8_t* const out[4] = {y, u, v, nullptr};
        const int outPitches[4] = {width, chromaWidth, chromaWidth, 0};
        return sws_scale(m_scaler, planes, pitches, 0, height, out, outPitches) == height;
    }

    // An odd size: libswscale writes the rounded-up chroma, which the YV12 layout has no room for.
    if (!m_scratch || m_scratchWidth != width || m_scratchHeight != height) {
        uint8_t* data[4] = {};
        m_scratch.reset();
        if (av_image_alloc(data, m_scratchPitches, width, height, AV_PIX_FMT_YUV420P, 32) < 0) {
            return false;
        }
        m_scratch.reset(data[0]);
        m_scratchWidth = width;
        m_scratchHeight = height;
    }
    uint8_t* scratch[4] = {};
    av_image_fill_pointers(scratch, AV_PIX_FMT_YUV420P, height, m_scratch.get(), m_scratchPitches);
    if (sws_scale(m_scaler, planes, pitches, 0, height, scratch, m_scratchPitches) != height) {
        return false;
    }
    CopyPlane(y, width, scratch[0], m_scratchPitches[0], width, height);
    CopyPlane(v, chromaWidth, scratch[2], m_scratchPitches[2], chromaWidth, chromaHeight);
    CopyPlane(u, chromaWidth, scratch[1], m_scratchPitches[1], chromaWidth, chromaHeight);
    return true;
}
