#include "display/qt/wall/CellTools.h"

#include "core/TextUtil.h"
#include "display/qt/wall/CellOverlay.h"

#include <algorithm>
#include <cstdlib>

const char* PanTiltDirection(int dx, int dy)
{
    if (dx == 0) {
        return dy > 0 ? "down" : dy < 0 ? "up" : nullptr;
    }
    const float v = static_cast<float>(dy) / static_cast<float>(dx);
    if (v <= -3.0f || v >= 3.0f) {
        return dy < 0 ? "up" : "down";
    }
    const double slope = v;
    if (slope <= -0.2) {
        return dx > 0 ? "rightup" : "leftdown";
    }
    if (slope <= 0.2) {
        return dx > 0 ? "right" : "left";
    }
    return dx > 0 ? "rightdown" : "leftup";
}

int PanTiltSpeed(int mode, int dx, int dy, int w, int h)
{
    if (mode == 1) {
        const int uw = std::max(w / 30, 1);
        const int uh = std::max(h / 30, 1);
        return std::max(std::abs(dx / uw), std::abs(dy / uh));
    }
    const int hw = std::max(w / 2, 1);
    const int hh = std::max(h / 2, 1);
    return std::max(std::abs(dx * 10 / hw), std::abs(dy * 10 / hh)) + 1;
}

bool PanTiltChanged(const std::string& lastDirection, int lastSpeed, const char* direction, int speed)
{
    if (!EqualsNoCase(lastDirection, direction)) {
        return true;
    }
    return std::abs(speed - lastSpeed) > 1;
}

int PanTiltWheelPauseMs(int delta)
{
    return std::min(std::abs((delta / 120) * 200), 500);
}

bool ZoomWheelStep(RECT* zoom, int delta, int w, int h)
{
    if (!zoom || w <= 0 || h <= 0 || delta == 0) {
        return false;
    }
    RECT z = *zoom;
    if (delta > 0 && (z.Width() <= 16 || z.Height() <= 16)) {
        return false;
    }
    const int s = delta > 0 ? 1 : -1;
    z.left = std::clamp(z.left + 8 * s, 0, w);
    z.right = std::clamp(z.right - 8 * s, 0, w);
    z.top = std::clamp(z.top + 4 * s, 0, h);
    z.bottom = std::clamp(z.bottom - 4 * s, 0, h);
    if (z.Height() < z.Width()) {
        z.bottom = z.top + static_cast<int>(static_cast<int64_t>(z.Width()) * h / w);
    } else {
        z.right = z.left + static_cast<int>(static_cast<int64_t>(z.Height()) * w / h);
    }
    z.left = std::min(RoundUpTo4(z.left), w);
    z.top = std::min(RoundUpTo4(z.top), h);
    z.right = std::min(RoundUpTo4(z.right), w);
    z.bottom = std::min(RoundUpTo4(z.bottom), h);
    if (z == *zoom) {
        return false;
    }
    *zoom = z;
    return true;
}

int HitTestPolygon(POINT point, const POINT* points, int count)
{
    if (!points || count <= 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const POINT& p = points[i];
        if (point.x >= p.x - 6 && point.x < p.x + 6 && point.y >= p.y - 6 && point.y < p.y + 6) {
            return i;
        }
    }
    CDisplayRegion polygon;
    polygon.SetPoints(count, points, nullptr);
    return polygon.ContainsPoint(point) ? count : -1;
}

bool InLineEndBox(POINT point, POINT end, int halfSize)
{
    return point.x >= end.x - halfSize && point.x < end.x + halfSize && point.y >= end.y - halfSize &&
           point.y < end.y + halfSize;
}

std::vector<POINT> LineBand(const LineHandle& handle)
{
    const int w = handle.halfSize;
    const POINT a = handle.start;
    const POINT b = handle.end;
    return {POINT{a.x + w, a.y - w}, POINT{b.x - w, b.y - w}, POINT{b.x - w, b.y + w}, POINT{a.x + w, a.y + w},
            POINT{a.x + w, a.y - w}};
}

bool HitsLine(const LineHandle& handle, POINT point)
{
    if (InLineEndBox(point, handle.start, handle.halfSize) || InLineEndBox(point, handle.end, handle.halfSize)) {
        return true;
    }
    const std::vector<POINT> band = LineBand(handle);
    CDisplayRegion polygon;
    polygon.SetPoints(static_cast<int>(band.size()), band.data(), nullptr);
    return polygon.ContainsPoint(point);
}

int EvenFontSize(int size)
{
    if (size % 2) {
        --size;
    }
    return size < 2 ? 1 : std::min(size, 64);
}

int CountLabelSize(int count, int cellHeight)
{
    const int digits = static_cast<int>(std::to_string(count).size());
    const int scale = digits >= 7 ? 35 : digits >= 5 ? 45 : 65;
    return EvenFontSize(cellHeight * scale / 1920);
}

std::vector<GridSquare> MergeGrid(const CustomGrid& grid)
{
    const int rows = grid.rows;
    const int columns = grid.columns;
    if (rows < 1 || columns < 1 || static_cast<int64_t>(rows) * columns > 10000) {
        return {};
    }
    std::vector<GridSquare> squares(static_cast<size_t>(rows) * columns);
    for (size_t g = 0; g < squares.size(); ++g) {
        squares[g].master = static_cast<int>(g);
        squares[g].highStream = grid.defaultStream == 0 ? 1 : 0;
    }
    for (const GridSpan& s : grid.spans) {
        // Rows from the database that leave the grid would write outside it.
        if (s.left < 0 || s.top < 0 || s.left >= columns || s.top >= rows || s.right >= columns || s.bottom >= rows) {
            continue;
        }
        const int master = s.left + columns * s.top;
        for (int r = s.top; r <= s.bottom; ++r) {
            for (int c = s.left; c <= s.right; ++c) {
                GridSquare& square = squares[static_cast<size_t>(r) * columns + c];
                square.master = master;
                square.highStream = s.stream == 0 ? 1 : 0;
            }
        }
        squares[master].columnSpan = s.right - s.left + 1;
        squares[master].rowSpan = s.bottom - s.top + 1;
    }
    return squares;
}
