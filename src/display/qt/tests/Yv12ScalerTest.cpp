// Shrinking a YV12 picture a lot: the 2x2 means taken before the filter, against the exact area mean and
// libswscale's own area averaging of the whole picture.

#include "DisplayTestSupport.h"
#include "display/qt/adapters/Yv12Picture.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>

using namespace displaytest;

namespace {

TEST(Yv12Scaler, HalvePlaneTakesTheRoundedMeanOfEachBlock)
{
    // Widths below, at and around the 16 outputs done at a time; rows with padding behind them.
    for (const int width : {1, 7, 15, 16, 17, 33, 64}) {
        const int height = 5;
        const int pitch = 2 * width + 9;
        std::mt19937 random(static_cast<uint32_t>(width));
        std::vector<uint8_t> source(static_cast<size_t>(pitch) * 2 * height);
        for (uint8_t& b : source) {
            b = static_cast<uint8_t>(random());
        }
        // Extremes: every sum of four at its top, and a block whose mean is exactly between two values.
        std::fill(source.begin(), source.begin() + 4, 255);
        std::fill(source.begin() + pitch, source.begin() + pitch + 4, 255);
        const int outPitch = width + 3;
        std::vector<uint8_t> out(static_cast<size_t>(outPitch) * height, 0xAA);
        HalvePlane(source.data(), pitch, out.data(), outPitch, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* a = &source[static_cast<size_t>(2 * y) * pitch + 2 * x];
                const uint8_t* b = a + pitch;
                const int expected = (a[0] + a[1] + b[0] + b[1] + 2) / 4;
                ASSERT_EQ(out[static_cast<size_t>(y) * outPitch + x], expected) << width << " at " << x << "," << y;
            }
            for (int x = width; x < outPitch; ++x) {
                ASSERT_EQ(out[static_cast<size_t>(y) * outPitch + x], 0xAA) << "written past the row";
            }
        }
    }
}

// A picture with detail at every scale: gradients, fine stripes and noise, in all three planes.
Yv12 Detailed(int w, int h)
{
    Yv12 picture(w, h);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int stripes = ((x / 3 + y / 5) % 2) * 40;
            picture.Y()[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(std::clamp(16 + (x * 150) / w + stripes + static_cast<int>(random() % 20), 0, 255));
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            picture.V()[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(64 + (y * 128) / (h / 2));
            picture.U()[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(192 - (x * 128) / (w / 2) + (x % 4) * 4);
        }
    }
    return picture;
}

// libswscale's area averaging of a region straight into a BGRA image.
QImage Reference(const Yv12& picture, const RECT& crop, int tw, int th)
{
    const int w = picture.width;
    const int cw = crop.right - crop.left;
    const int ch = crop.bottom - crop.top;
    QImage image(tw, th, QImage::Format_RGB32);
    SwsContext* context = sws_getContext(cw, ch, AV_PIX_FMT_YUV420P, tw, th, AV_PIX_FMT_BGRA,
                                         SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {picture.data.data() + static_cast<size_t>(crop.top) * w + crop.left,
                             const_cast<Yv12&>(picture).U() + static_cast<size_t>(crop.top / 2) * (w / 2) + crop.left / 2,
                             const_cast<Yv12&>(picture).V() + static_cast<size_t>(crop.top / 2) * (w / 2) + crop.left / 2,
                             nullptr};
    const int srcStride[4] = {w, w / 2, w / 2, 0};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(context, src, srcStride, 0, ch, dst, dstStride);
    sws_freeContext(context);
    return image;
}

// The exact area mean of a plane's region shrunk to tw x th: each output pixel the mean of the source area
// it covers, partly covered pixels weighted by the part.
std::vector<double> AreaMean(const uint8_t* plane, int pitch, double x0, double y0, double rw, double rh, int tw, int th)
{
    auto weights = [](double start, double length, int count) {
        // For each output index, the (source index, weight) pairs.
        std::vector<std::vector<std::pair<int, double>>> all(static_cast<size_t>(count));
        const double step = length / count;
        for (int i = 0; i < count; ++i) {
            const double a = start + i * step;
            const double b = a + step;
            for (int s = static_cast<int>(std::floor(a)); s < static_cast<int>(std::ceil(b)); ++s) {
                const double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
                if (cover > 0) {
                    all[static_cast<size_t>(i)].push_back({s, cover / step});
                }
            }
        }
        return all;
    };
    const auto wx = weights(x0, rw, tw);
    const auto wy = weights(y0, rh, th);
    std::vector<double> out(static_cast<size_t>(tw) * th);
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            double sum = 0;
            for (const auto& [sy, fy] : wy[static_cast<size_t>(y)]) {
                for (const auto& [sx, fx] : wx[static_cast<size_t>(x)]) {
                    sum += fy * fx * plane[static_cast<size_t>(sy) * pitch + sx];
                }
            }
            out[static_cast<size_t>(y) * tw + x] = sum;
        }
    }
    return out;
}

// Mean absolute difference per colour channel between an image and the exact area mean of a picture's
// region, converted as the wall converts (BT.601, limited range).
double ErrorToAreaMean(const QImage& image, const Yv12& picture, const RECT& crop)
{
    const int w = picture.width;
    const int tw = image.width();
    const int th = image.height();
    const double cw = crop.right - crop.left;
    const double ch = crop.bottom - crop.top;
    Yv12& p = const_cast<Yv12&>(picture);
    const auto y = AreaMean(p.Y(), w, crop.left, crop.top, cw, ch, tw, th);
    const auto u = AreaMean(p.U(), w / 2, crop.left / 2.0, crop.top / 2.0, cw / 2, ch / 2, tw, th);
    const auto v = AreaMean(p.V(), w / 2, crop.left / 2.0, crop.top / 2.0, cw / 2, ch / 2, tw, th);
    double total = 0;
    for (int j = 0; j < th; ++j) {
        for (int i = 0; i < tw; ++i) {
            const size_t k = static_cast<size_t>(j) * tw + i;
            const double luma = 1.164383 * (y[k] - 16);
            const double r = std::clamp(luma + 1.596027 * (v[k] - 128), 0.0, 255.0);
            const double g = std::clamp(luma - 0.391762 * (u[k] - 128) - 0.812968 * (v[k] - 128), 0.0, 255.0);
            const double b = std::clamp(luma + 2.017232 * (u[k] - 128), 0.0, 255.0);
            const QRgb shown = image.pixel(i, j);
            total += std::abs(qRed(shown) - r) + std::abs(qGreen(shown) - g) + std::abs(qBlue(shown) - b);
        }
    }
    return total / (3.0 * tw * th);
}

TEST(Yv12Scaler, ShrinkingALotIsAsCloseToTheAreaMeanAsTheFilterAlone)
{
    const Yv12 picture = Detailed(1920, 1080);
    YV12_PICTURE planes(picture.data.data(), picture.width, picture.height);
    struct Case {
        RECT crop;
        int width;
        int height;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 320, 180},     // a 1080p camera in a cell of a 4x4 wall: halved twice
        {{0, 0, 1920, 1080}, 480, 270},     // exactly a quarter
        {{0, 0, 1920, 1080}, 213, 120},     // not a power of two
        {{100, 52, 1372, 1004}, 300, 200},  // a zoom region: halved once
        {{100, 50, 1371, 1001}, 300, 200},  // one that does not halve exactly: the filter alone
    };
    for (const Case& c : cases) {
        CYv12Scaler scaler;
        QImage image(c.width, c.height, QImage::Format_RGB32);
        ASSERT_TRUE(scaler.Scale(planes, c.crop, image, RECT{0, 0, c.width, c.height}, 0, false));
        const double ours = ErrorToAreaMean(image, picture, c.crop);
        const double filter = ErrorToAreaMean(Reference(picture, c.crop, c.width, c.height), picture, c.crop);
        EXPECT_LE(ours, filter + 0.25) << c.width << "x" << c.height << ": " << ours << " against " << filter;
    }
}

TEST(Yv12Scaler, ShrinkingALotKeepsRotationAndFlatColours)
{
    Yv12 picture = Quadrants(1920, 1080);
    YV12_PICTURE planes(picture.data.data(), picture.width, picture.height);
    CYv12Scaler scaler;
    // Rotated a quarter turn into a 180x320 region: the top-left quadrant lands top-right.
    QImage image(180, 320, QImage::Format_RGB32);
    ASSERT_TRUE(scaler.Scale(planes, RECT{0, 0, 1920, 1080}, image, RECT{0, 0, 180, 320}, 90, false));
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    EXPECT_TRUE(near(image.pixel(135, 40), QuadrantColour(0)));
    EXPECT_TRUE(near(image.pixel(135, 280), QuadrantColour(1)));
    EXPECT_TRUE(near(image.pixel(45, 40), QuadrantColour(2)));
    EXPECT_TRUE(near(image.pixel(45, 280), QuadrantColour(3)));
}

}  // namespace
