#pragma once
// Pictures, colour references and image comparisons shared by the display adapters' tests.

#include "display/Direct3D.h"
#include "display/qt/adapters/QtDisplayAdapter.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {

struct Yuv {
    uint8_t y, u, v;
};

// BT.601 limited range, rounded: what every adapter must show for a flat area of this colour.
inline QRgb Bt601(Yuv c)
{
    const double luma = 1.164383 * (c.y - 16);
    auto clamp = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 255.0))); };
    return qRgb(clamp(luma + 1.596027 * (c.v - 128)), clamp(luma - 0.391762 * (c.u - 128) - 0.812968 * (c.v - 128)),
                clamp(luma + 2.017232 * (c.u - 128)));
}

// A YV12 picture (planes Y, V, U) painted by blocks.
class Yv12 {
public:
    Yv12(int w, int h) : width(w), height(h), data(static_cast<size_t>(w) * h * 3 / 2, 128) {}
    uint8_t* Y() { return data.data(); }
    uint8_t* V() { return data.data() + static_cast<size_t>(width) * height; }
    uint8_t* U() { return V() + static_cast<size_t>(width / 2) * (height / 2); }
    // Fills [x0, x1) x [y0, y1) (even bounds) with one colour.
    void Fill(int x0, int y0, int x1, int y1, Yuv c)
    {
        for (int y = y0; y < y1; ++y) {
            std::fill(Y() + static_cast<size_t>(y) * width + x0, Y() + static_cast<size_t>(y) * width + x1, c.y);
        }
        for (int y = y0 / 2; y < y1 / 2; ++y) {
            std::fill(V() + static_cast<size_t>(y) * (width / 2) + x0 / 2, V() + static_cast<size_t>(y) * (width / 2) + x1 / 2, c.v);
            std::fill(U() + static_cast<size_t>(y) * (width / 2) + x0 / 2, U() + static_cast<size_t>(y) * (width / 2) + x1 / 2, c.u);
        }
    }
    int width;
    int height;
    std::vector<uint8_t> data;
};

// Colour bars: white, yellow, cyan, green, magenta, red, blue, black (75 % bars of BT.601).
inline const std::vector<Yuv>& Bars()
{
    static const std::vector<Yuv> bars{{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                       {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    return bars;
}

inline Yv12 ColourBars(int w, int h)
{
    Yv12 picture(w, h);
    const int n = static_cast<int>(Bars().size());
    for (int i = 0; i < n; ++i) {
        picture.Fill((w * i / n) & ~1, 0, (w * (i + 1) / n) & ~1, h, Bars()[i]);
    }
    return picture;
}

// Four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
inline const Yuv kRed{81, 90, 240};
inline const Yuv kGreen{145, 54, 34};
inline const Yuv kBlue{41, 240, 110};
inline const Yuv kWhite{235, 128, 128};
inline Yv12 Quadrants(int w, int h)
{
    Yv12 picture(w, h);
    picture.Fill(0, 0, w / 2, h / 2, kRed);
    picture.Fill(w / 2, 0, w, h / 2, kGreen);
    picture.Fill(0, h / 2, w / 2, h, kBlue);
    picture.Fill(w / 2, h / 2, w, h, kWhite);
    return picture;
}

// The picture held by reference, as decoders hand theirs over (DrawShared).
inline SharedPicture Held(const Yv12& picture)
{
    struct Owned : YV12_PICTURE {
        std::vector<uint8_t> bytes;
    };
    auto owned = std::make_shared<Owned>();
    owned->bytes = picture.data;
    static_cast<YV12_PICTURE&>(*owned) = YV12_PICTURE(owned->bytes.data(), picture.width, picture.height);
    return owned;
}

// What quadrant 0-3 of Quadrants() shows.
inline QRgb QuadrantColour(int quadrant)
{
    static const Yuv colours[] = {kRed, kGreen, kBlue, kWhite};
    return Bt601(colours[quadrant]);
}

inline int MaxChannelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

inline ::testing::AssertionResult PixelNear(const QImage& image, int x, int y, QRgb expected, int tolerance)
{
    const QRgb got = image.pixel(x, y);
    if (MaxChannelDiff(got, expected) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    char text[160];
    std::snprintf(text, sizeof text, "pixel (%d, %d) is #%06X, expected #%06X within %d", x, y, got & 0xFFFFFF,
                  expected & 0xFFFFFF, tolerance);
    return ::testing::AssertionFailure() << text;
}

// How far two pictures of one size are apart: the share of pixels differing by more than `threshold` in
// any channel, and the mean difference per channel.
struct ImageDiff {
    double overThreshold = 1.0;
    double mean = 255.0;
};
inline ImageDiff Compare(const QImage& a, const QImage& b, int threshold)
{
    ImageDiff diff;
    if (a.size() != b.size() || a.isNull()) {
        return diff;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    size_t over = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = MaxChannelDiff(p[col], q[col]);
            over += d > threshold;
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    const double pixels = static_cast<double>(x.width()) * x.height();
    diff.overThreshold = over / pixels;
    diff.mean = sum / (3 * pixels);
    return diff;
}

// Golden pictures under tests/golden. With ZEM_UPDATE_GOLDENS=1 the picture is written there instead.
// A picture matches when at most `share` of its pixels differ by more than 48 in a channel and the mean
// difference stays under `mean`.
inline ::testing::AssertionResult MatchesGolden(const QImage& image, const std::string& name, double share = 0.002,
                                                double mean = 1.0)
{
    const std::string path = std::string(ZEM_DISPLAY_GOLDEN) + "/" + name + ".png";
    const char* update = std::getenv("ZEM_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        image.save(QString::fromStdString(path));
        return ::testing::AssertionSuccess();
    }
    const QImage golden(QString::fromStdString(path));
    if (golden.isNull()) {
        return ::testing::AssertionFailure() << "no golden picture " << path;
    }
    if (golden.size() != image.size()) {
        return ::testing::AssertionFailure() << name << ": size differs from the golden picture";
    }
    const ImageDiff diff = Compare(image, golden, 48);
    if (diff.overThreshold <= share && diff.mean <= mean) {
        return ::testing::AssertionSuccess();
    }
    const std::string saved = "/tmp/zem-golden-" + name + ".png";
    image.save(QString::fromStdString(saved));
    return ::testing::AssertionFailure() << name << ": " << diff.overThreshold * 100 << " % of pixels differ, mean "
                                         << diff.mean << " (this run's picture: " << saved << ")";
}

// Screenshots for looking at: written to $ZEM_DISPLAY_SHOTS when it is set.
inline void SaveShot(const QImage& image, const std::string& name)
{
    if (const char* folder = std::getenv("ZEM_DISPLAY_SHOTS")) {
        image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
}

// A window with an adapter created on it.
struct Wall {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CQtDisplayAdapter> adapter;
};

template <class Adapter>
Wall MakeWall(int w, int h, bool show = false)
{
    Wall wall;
    wall.window = std::make_unique<QWidget>();
    wall.window->resize(w, h);
    if (show) {
        wall.window->show();
    }
    wall.adapter = std::make_unique<Adapter>();
    EXPECT_TRUE(wall.adapter->CreateD3(wall.window.get(), 0xFF000000, "", -1));
    return wall;
}

}  // namespace displaytest
