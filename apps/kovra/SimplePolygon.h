#pragma once
// A region polygon of at most 64 integer corners, in picture coordinates.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kovra {

class CSimplePolygon {
public:
    static constexpr std::size_t kMaxPoints = 64;
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };

    CSimplePolygon() = default;
    virtual ~CSimplePolygon() = default;

    // Adds a corner; ignored when the polygon already holds kMaxPoints.
    void AddPoint(int32_t x, int32_t y);
    std::size_t Count() const { return m_count; }
    const Point& At(std::size_t index) const { return m_points[index]; }

private:
    std::array<Point, kMaxPoints> m_points{};
    std::size_t m_count = 0;
};

}  // namespace kovra
