#include "display/qt/adapters/Yv12Picture.h"

#include "core/Log.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

double ContrastFactor(int contrast)
{
    double k = (contrast + 10) * 0.1;
    if (contrast > 0) {
        k = k * k * k;
    }
    return k;
}

void AdjustLuma(const uint8_t* source, uint8_t* destination, size_t count, int brightness, int contrast)
{
    const double k = ContrastFactor(contrast);
    uint8_t table[256];
    for (int y = 0; y < 256; ++y) {
        const double value = std::trunc((y + 12.0 * brightness - 127.0) * k + 127.0);
        table[y] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    for (size_t i = 0; i < count; ++i) {
        destination[i] = table[source[i]];
    }
}

int RotationCode(int degrees)
{
    switch (degrees) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

RECT ZoomSourceForRotation(const RECT& s, int width, int height, int rotationCode)
{
    const int64_t w = width;
    const int64_t h = height;
    if (w <= 0 || h <= 0) {
        return s;
    }
    RECT r = s;
    switch (rotationCode) {
    case 1:
        r.left = static_cast<int32_t>(w * s.top / h);
        r.right = static_cast<int32_t>(r.left + w * (s.bottom - s.top) / h);
        r.bottom = static_cast<int32_t>(h * (w - s.left) / w);
        r.top = static_cast<int32_t>(r.bottom - h * (s.right - s.left) / w);
        break;
    case 2:
        r.left = static_cast<int32_t>(w - s.right);
        r.right = static_cast<int32_t>(w - s.left);
        r.top = static_cast<int32_t>(h - s.bottom);
        r.bottom = static_cast<int32_t>(h - s.top);
        break;
    case 3:
        r.top = static_cast<int32_t>(h * s.left / w);
        r.bottom = static_cast<int32_t>(r.top + h * (s.right - s.left) / w);
        r.right = static_cast<int32_t>(w - w * s.top / h);
        r.left = static_cast<int32_t>(r.right - w * (s.bottom - s.top) / h);
        break;
    default:
        break;
    }
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

void RotateInto(const QImage& source, int rotation, QImage& destination, int x, int y)
{
    const int sw = source.width();
    const int sh = source.height();
    const bool quarter = rotation == 90 || rotation == 270;
    const int dw = quarter ? sh : sw;
    const int dh = quarter ? sw : sh;
    const int x0 = std::max(0, -x);
    const int y0 = std::max(0, -y);
    const int x1 = std::min(dw, destination.width() - x);
    const int y1 = std::min(dh, destination.height() - y);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const auto* src = reinterpret_cast<const uint32_t*>(source.constBits());
    const qsizetype srcStride = source.bytesPerLine() / 4;
    for (int dy = y0; dy < y1; ++dy) {
        auto* out = reinterpret_cast<uint32_t*>(destination.scanLine(y + dy)) + x;
        switch (rotation) {
        case 90:  // the destination's top-left is the source's bottom-left
            for (int dx = x0; dx < x1; ++dx) {
                out[dx] = src[(sh - 1 - dx) * srcStride + dy];
            }
            break;
        case 180:
            for (int dx = x0; dx < x1; ++dx) {
                out[dx] = src[(sh - 1 - dy) * srcStride + (sw - 1 - dx)];
            }
            break;
        case 270:
            for (int dx = x0; dx < x1; ++dx) {
                out[dx] = src[dx * srcStride + (sw - 1 - dy)];
            }
            break;
        default:
            std::memcpy(out + x0, src + dy * srcStride + x0, static_cast<size_t>(x1 - x0) * 4);
            break;
        }
    }
}

int Yv12ScaleFlags(bool sharp, int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    // Shrinking to a third or less (a 1080p camera in a cell of a wall): pixels are averaged over their area,
    // which keeps fine detail from aliasing where an interpolating filter's sharpening would be lost anyway,
    // at a fraction of its time.
    if (toWidth * 3 <= fromWidth && toHeight * 3 <= fromHeight) {
        return SWS_AREA | SWS_ACCURATE_RND;
    }
    return (sharp ? SWS_BICUBIC : SWS_BILINEAR) | SWS_ACCURATE_RND;
}

void HalvePlane(const uint8_t* source, int sourcePitch, uint8_t* destination, int destinationPitch, int width,
                int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = source + static_cast<size_t>(2 * y) * sourcePitch;
        const uint8_t* b = a + sourcePitch;
        uint8_t* out = destination + static_cast<size_t>(y) * destinationPitch;
        int x = 0;
#if defined(__SSE2__)
        // 16 outputs at a time: even and odd bytes of both rows summed in 16-bit lanes.
        const __m128i low = _mm_set1_epi16(0x00FF);
        const __m128i two = _mm_set1_epi16(2);
        auto pairs = [&](const uint8_t* p) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
        };
        for (; x + 16 <= width; x += 16) {
            const __m128i first = _mm_add_epi16(_mm_add_epi16(pairs(a + 2 * x), pairs(b + 2 * x)), two);
            const __m128i second = _mm_add_epi16(_mm_add_epi16(pairs(a + 2 * x + 16), pairs(b + 2 * x + 16)), two);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_packus_epi16(_mm_srli_epi16(first, 2), _mm_srli_epi16(second, 2)));
        }
#endif
        for (; x < width; ++x) {
            out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        }
    }
}

void CYv12Scaler::Halve(YV12_PICTURE& planes)
{
    const int w = planes.width / 2;
    const int h = planes.height / 2;
    const int cw = w / 2;
    const int ch = h / 2;
    std::vector<uint8_t>& buffer = m_halves[m_nextHalf];
    m_nextHalf ^= 1;
    buffer.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* y = buffer.data();
    uint8_t* v = y + static_cast<size_t>(w) * h;
    uint8_t* u = v + static_cast<size_t>(cw) * ch;
    HalvePlane(planes.y, planes.pitchY, y, w, w, h);
    HalvePlane(planes.v, planes.pitchV, v, cw, cw, ch);
    HalvePlane(planes.u, planes.pitchU, u, cw, cw, ch);
    planes.y = y;
    planes.v = v;
    planes.u = u;
    planes.pitchY = w;
    planes.pitchV = cw;
    planes.pitchU = cw;
    planes.width = w;
    planes.height = h;
}

CYv12Scaler::~CYv12Scaler()
{
    sws_freeContext(m_context);
}

bool CYv12Scaler::Scale(const YV12_PICTURE& planes, const RECT& crop, QImage& image, const RECT& target, int rotation,
                        bool sharp)
{
    const int pw = planes.width;
    const int ph = planes.height;
    if (!planes.y || !planes.u || !planes.v || pw < 2 || ph < 2 || (pw & 1) || (ph & 1)) {
        return false;
    }
    // Chroma is subsampled by two: the region starts on an even pixel.
    const int x0 = std::clamp(crop.left, 0, pw) & ~1;
    const int y0 = std::clamp(crop.top, 0, ph) & ~1;
    const int x1 = std::clamp(crop.right, x0, pw);
    const int y1 = std::clamp(crop.bottom, y0, ph);
    const int cw = x1 - x0;
    const int ch = y1 - y0;
    const int tw = target.Width();
    const int th = target.Height();
    if (cw < 1 || ch < 1 || tw < 1 || th < 1) {
        return false;
    }
    const bool quarter = rotation == 90 || rotation == 270;
    const int sw = quarter ? th : tw;  // size before rotation
    const int sh = quarter ? tw : th;
    YV12_PICTURE region = planes;
    region.y = planes.y + static_cast<size_t>(y0) * planes.pitchY + x0;
    region.u = planes.u + static_cast<size_t>(y0 / 2) * planes.pitchU + x0 / 2;
    region.v = planes.v + static_cast<size_t>(y0 / 2) * planes.pitchV + x0 / 2;
    region.width = cw;
    region.height = ch;
    // Shrinking a lot (a camera in a cell of a wall): 2x2 means first, while a third or less is still left
    // for the area filter. A halving is the exact area mean and reads the picture once, where the filter
    // would spend far more on every source pixel; only sizes that halve exactly with their chroma (multiples
    // of 4) are halved, so that the picture's geometry is kept.
    auto halves = [](int size, int target) { return size % 4 == 0 && size / 2 >= std::max(target, 1) * 3; };
    while (halves(region.width, sw) && halves(region.height, sh)) {
        Halve(region);
    }
    const int rw = region.width;
    const int rh = region.height;
    m_context = sws_getCachedContext(m_context, rw, rh, AV_PIX_FMT_YUV420P, sw, sh, AV_PIX_FMT_BGRA,
                                     Yv12ScaleFlags(sharp, rw, rh, sw, sh), nullptr, nullptr, nullptr);
    if (!m_context) {
        WriteLogLevel(ZEM_LOG_SITE("CYv12Scaler::Scale"), 1, "ERROR - sws_getCachedContext %dx%d -> %dx%d failed..\r\n",
                      rw, rh, sw, sh);
        return false;
    }
    const uint8_t* src[4] = {region.y, region.u, region.v, nullptr};
    const int srcStride[4] = {region.pitchY, region.pitchU, region.pitchV, 0};

    const bool inside = target.left >= 0 && target.top >= 0 && target.right <= image.width() &&
                        target.bottom <= image.height();
    if (rotation == 0 && inside) {
        uint8_t* dst[4] = {image.scanLine(target.top) + static_cast<size_t>(target.left) * 4, nullptr, nullptr,
                           nullptr};
        const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_context, src, srcStride, 0, rh, dst, dstStride);
        return true;
    }
    if (m_work.width() != sw || m_work.height() != sh) {
        m_work = QImage(sw, sh, QImage::Format_RGB32);
    }
    uint8_t* dst[4] = {m_work.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(m_work.bytesPerLine()), 0, 0, 0};
    sws_scale(m_context, src, srcStride, 0, rh, dst, dstStride);
    RotateInto(m_work, rotation, image, target.left, target.top);
    return true;
}
