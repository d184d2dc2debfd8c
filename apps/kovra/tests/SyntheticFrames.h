#pragma once
// Synthetic YV12 pictures for the tests and the benchmark: a flat grey background, filled
// rectangles of another luma, seeded noise and global brightness shifts.

#include "kovra/Kovra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace kovrasynth {

struct Yv12Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // Y plane, then V, then U (quarter size each)

    KovraFrame Frame() const
    {
        KovraFrame frame{};
        frame.nWidth = width;
        frame.nHeight = height;
        frame.pPixels = pixels.data();
        return frame;
    }
    uint8_t* Luma() { return pixels.data(); }
    uint8_t* V() { return pixels.data() + static_cast<size_t>(width) * height; }
    uint8_t* U() { return V() + static_cast<size_t>(width / 2) * (height / 2); }
};

inline Yv12Image MakeBackground(int width, int height, uint8_t luma = 100)
{
    Yv12Image image;
    image.width = width;
    image.height = height;
    const size_t lumaSize = static_cast<size_t>(width) * height;
    image.pixels.assign(lumaSize + 2 * static_cast<size_t>(width / 2) * (height / 2), 128);
    std::fill(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(lumaSize), luma);
    return image;
}

// A filled rectangle of the given luma (chroma stays as it was), clipped to the picture.
inline void FillRect(Yv12Image& image, int x, int y, int w, int h, uint8_t luma)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(image.width, x + w), y1 = std::min(image.height, y + h);
    for (int r = y0; r < y1; ++r) {
        for (int c = x0; c < x1; ++c) {
            image.Luma()[static_cast<size_t>(r) * image.width + c] = luma;
        }
    }
}

inline Yv12Image WithRect(Yv12Image image, int x, int y, int w, int h, uint8_t luma = 220)
{
    FillRect(image, x, y, w, h, luma);
    return image;
}

// Gaussian noise of the given deviation on the luma plane.
inline void AddNoise(Yv12Image& image, double sigma, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    const size_t lumaSize = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < lumaSize; ++i) {
        const double v = image.pixels[i] + noise(rng);
        image.pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
}

// Random bytes in all three planes: every chroma sample differs from its neighbours.
inline void FillRandom(Yv12Image& image, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& b : image.pixels) {
        b = static_cast<uint8_t>(byte(rng));
    }
}

inline KovraRoi MakeRoi(const std::vector<std::pair<int, int>>& points, int width = 640, int height = 480)
{
    KovraRoi roi{};
    roi.nImageWidth = width;
    roi.nImageHeight = height;
    roi.nPointCount = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size() && i < KOVRA_MAX_ROI_POINTS; ++i) {
        roi.points[i].x = points[i].first;
        roi.points[i].y = points[i].second;
    }
    return roi;
}

inline KovraParameters DefaultParameters()
{
    KovraParameters p{};
    p.nSize = sizeof(KovraParameters);
    p.m_bin_thresh_hold = 50;
    p.m_min_contour_area = 50.0;
    p.m_max_contour_area = 10000.0;
    p.m_kernel_open_size = 5;
    p.m_kernel_dilate_size = 20;
    return p;
}

}  // namespace kovrasynth
