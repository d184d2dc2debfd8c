#pragma once
// Small geometry records in window client pixels, laid out as the stored and exchanged forms expect.

#include <algorithm>
#include <cstdint>
#include <span>

// A rectangle; right and bottom are exclusive (width = right - left).
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    // In 64 bits, for coordinates read from outside that can lie at both ends of the 32-bit range.
    int64_t Width64() const { return int64_t(right) - left; }
    int64_t Height64() const { return int64_t(bottom) - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const RECT&) const = default;
};

// The common part of two rectangles; an empty RECT (all zero) when they do not overlap.
inline RECT IntersectRect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? RECT{} : r;
}

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const POINT&) const = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const SIZE&) const = default;
};

// A point packed into one 64-bit value: x in the low 32 bits, y in the high 32 bits.
inline uint64_t PackPoint(int32_t x, int32_t y)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}
inline POINT UnpackPoint(uint64_t packed)
{
    return POINT{static_cast<int32_t>(static_cast<uint32_t>(packed)), static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
}

// Even-odd test of a point against a closed point list (its last point repeats its first): the n - 1 edges
// (p[n-2], p[0]), (p[0], p[1]) ... (p[n-3], p[n-2]); an edge with exactly one end left of the point toggles the
// answer when the point lies below the edge's line. Nothing is inside a list of three points or fewer.
inline bool PolygonContains(std::span<const POINT> points, POINT p)
{
    const size_t n = points.size();
    if (n <= 3) {
        return false;
    }
    bool inside = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        const POINT& from = points[i == 0 ? n - 2 : i - 1];
        const POINT& to = points[i];
        if ((from.x < p.x) == (to.x < p.x)) {
            continue;
        }
        const POINT& a = from.x < to.x ? from : to;
        const POINT& b = from.x < to.x ? to : from;
        if (static_cast<int64_t>(b.x - a.x) * (p.y - a.y) < static_cast<int64_t>(b.y - a.y) * (p.x - a.x)) {
            inside = !inside;
        }
    }
    return inside;
}
