#include "display/qt/wall/CellOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void CDisplayRegion::Reset()
{
    points.clear();
    ROIAppearance& a = appearance;
    a.width = 2;
    a.lineColour = 0x00FF00;
    a.fillColour = 0x00FF00;
    a.lineAlpha = 0xFF;
    a.fillAlpha = 0xFF;
    a.drawMode = 0;
    a.seventh = 2;
    a.visible = 1;
    a.style.labelFlag = 0;
    a.style.labelKind = 1;
    a.style.area = 0.0f;
}

void CDisplayRegion::SetPoints(int count, const POINT* source, const ROIAppearance* look)
{
    points.assign(source, source + std::max(count, 0));
    if (look) {
        appearance = *look;
    }
}

void CDisplayRegion::Clear()
{
    Reset();
    appearance.style = ROIOverlayStyle();
}

bool CDisplayRegion::ContainsPoint(POINT p) const
{
    return PolygonContains(points, p);
}

std::vector<POINT> RegionOverlay::GetPolygon(const RECT& target, const RECT* source) const
{
    const RECT& from = source ? *source : rect;
    // The skew matrix about a centre point, as the platform's 2-D library builds it, in single precision.
    const float cx = static_cast<float>((from.left + from.right) / 2);
    const float cy = static_cast<float>((from.top + from.bottom) / 2);
    const float tanX = std::tan(static_cast<float>(skewX) * 3.14159265f / 180.0f);
    const float tanY = std::tan(static_cast<float>(skewY) * 3.14159265f / 180.0f);
    const POINT corners[4] = {{from.left, from.top}, {from.right, from.top}, {from.right, from.bottom},
                              {from.left, from.bottom}};
    const int tw = target.right - target.left;
    const int th = target.bottom - target.top;
    std::vector<POINT> polygon;
    polygon.reserve(5);
    for (const POINT& c : corners) {
        const float x = static_cast<float>(c.x) + (static_cast<float>(c.y) - cy) * tanX;
        const float y = static_cast<float>(c.y) + (static_cast<float>(c.x) - cx) * tanY;
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        POINT scaled;
        scaled.x = target.left + ScaleRound(ix, tw, baseWidth);
        scaled.y = target.top + ScaleRound(iy, th, baseHeight);
        polygon.push_back(scaled);
    }
    polygon.push_back(polygon.front());
    return polygon;
}

bool RegionOverlay::ContainsPoint(POINT point) const
{
    if (!enabled) {
        return false;
    }
    CDisplayRegion shape;
    shape.points = GetPolygon(RECT{0, 0, baseWidth, baseHeight});
    return shape.ContainsPoint(point);
}

RECT FitPictureRect(const RECT& view, int w, int h, bool keepAspect)
{
    if (!keepAspect || w <= 0 || h <= 0 || view.IsEmpty()) {
        return view;
    }
    const int64_t vw = view.Width();
    const int64_t vh = view.Height();
    int fw;
    int fh;
    if (vw * h <= vh * w) {
        fw = static_cast<int>(vw);
        fh = static_cast<int>(vw * h / w);
    } else {
        fh = static_cast<int>(vh);
        fw = static_cast<int>(vh * w / h);
    }
    RECT fit;
    fit.left = view.left + (view.Width() - fw) / 2;
    fit.top = view.top + (view.Height() - fh) / 2;
    fit.right = fit.left + fw;
    fit.bottom = fit.top + fh;
    return fit;
}

int ScaleRound(int value, int to, int from)
{
    return from != 0 ? static_cast<int>(std::floor(static_cast<double>(to) * value / from + 0.5)) : 0;
}

int RoundUpTo4(int value)
{
    const int r = ((value % 4) + 4) % 4;
    return r == 0 ? value : value + (4 - r);
}

namespace {

// The aspect w:h from the rectangle's left-top corner: a rectangle less high than wide takes its height from its
// width, any other its width from its height.
void KeepShape(RECT& r, int w, int h)
{
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (height < width) {
        r.bottom = r.top + static_cast<int>(static_cast<int64_t>(width) * h / w);
    } else {
        r.right = r.left + static_cast<int>(static_cast<int64_t>(height) * w / h);
    }
}

RECT RoundRectTo4(const RECT& r)
{
    return RECT{RoundUpTo4(r.left), RoundUpTo4(r.top), RoundUpTo4(r.right), RoundUpTo4(r.bottom)};
}

// A view rectangle's edges, relative to the view, in picture pixels.
RECT PictureEdges(const RECT& rect, const RECT& view, int w, int h)
{
    return RECT{ScaleRound(rect.left - view.left, w, view.Width()), ScaleRound(rect.top - view.top, h, view.Height()),
                ScaleRound(rect.right - view.left, w, view.Width()), ScaleRound(rect.bottom - view.top, h, view.Height())};
}

}  // namespace

RECT MapRectToView(const RECT& picture, const RECT& view, int w, int h, bool keepShape)
{
    if (w <= 0 || h <= 0) {
        return RECT{0, 0, 1, 1};
    }
    RECT r{ScaleRound(picture.left, view.Width(), w), ScaleRound(picture.top, view.Height(), h),
           ScaleRound(picture.right, view.Width(), w), ScaleRound(picture.bottom, view.Height(), h)};
    if (keepShape) {
        KeepShape(r, w, h);
    }
    r = RoundRectTo4(RECT{r.left + view.left, r.top + view.top, r.right + view.left, r.bottom + view.top});
    return ClampRectInto(r, view);
}

RECT MapRectToPicture(const RECT& rect, const RECT& view, int w, int h)
{
    if (w <= 0 || h <= 0 || view.IsEmpty()) {
        return RECT{};
    }
    RECT raw = PictureEdges(rect, view, w, h);
    KeepShape(raw, w, h);
    RECT r = RoundRectTo4(raw);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    return r;
}

RECT MapRectToPictureFree(const RECT& rect, const RECT& view, int w, int h)
{
    if (w <= 0 || h <= 0 || view.IsEmpty()) {
        return RECT{};
    }
    return RoundRectTo4(PictureEdges(rect, view, w, h));
}

RECT ClampRectInto(const RECT& rect, const RECT& bounds)
{
    auto cx = [&](int x) { return std::clamp(x, bounds.left, std::max(bounds.left, bounds.right)); };
    auto cy = [&](int y) { return std::clamp(y, bounds.top, std::max(bounds.top, bounds.bottom)); };
    return RECT{cx(rect.left), cy(rect.top), cx(rect.right), cy(rect.bottom)};
}

bool IsRectInside(const RECT& rect, const RECT& bounds)
{
    return rect.left >= bounds.left && rect.top >= bounds.top && rect.right <= bounds.right &&
           rect.bottom <= bounds.bottom;
}

RECT AdjustRectShape(int left, int top, int right, int bottom, int w, int h, bool keepShape)
{
    RECT r{left, top, right, bottom};
    if (keepShape && w > 0 && h > 0) {
        KeepShape(r, w, h);
    }
    return RoundRectTo4(r);
}

POINT ToOverlaySpace(const RECT& view, int spaceWidth, int spaceHeight, POINT p)
{
    if (view.IsEmpty()) {
        return POINT{};
    }
    return POINT{ScaleRound(p.x - view.left, spaceWidth, view.Width()), ScaleRound(p.y - view.top, spaceHeight, view.Height())};
}

bool GetLineArrows(POINT a, POINT b, LineArrows* arrows)
{
    if (!arrows || a == b) {
        return false;
    }
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const int length = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    const POINT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const int v = length / 6;
    const int u = v < 16 ? 15 : std::min(v, 50);
    const int t = v / 2 < 6 ? 5 : std::min(v / 2, 20);
    POINT tips[2];
    if (a.x == b.x) {
        const int first = a.y < b.y ? u : -u;
        tips[0] = POINT{std::max(m.x + first, 0), m.y};
        tips[1] = POINT{std::max(m.x - first, 0), m.y};
    } else if (a.y == b.y) {
        const int first = a.x < b.x ? -u : u;
        tips[0] = POINT{m.x, std::max(m.y + first, 0)};
        tips[1] = POINT{m.x, std::max(m.y - first, 0)};
    } else {
        const double angle = std::atan((static_cast<double>(a.x) - b.x) / (static_cast<double>(b.y) - a.y));
        const int ox = static_cast<int>(u * std::cos(angle));
        const int oy = static_cast<int>(u * std::sin(angle));
        tips[0] = POINT{m.x + ox, m.y + oy};
        tips[1] = POINT{m.x - ox, m.y - oy};
    }
    // The tips change places when B lies above A, so that the first tip keeps its side of the line.
    if (b.y < a.y && a.x != b.x) {
        std::swap(tips[0], tips[1]);
    }
    arrows->centre = m;
    for (int i = 0; i < 2; ++i) {
        arrows->tips[i] = tips[i];
        const double tx = tips[i].x - m.x;
        const double ty = tips[i].y - m.y;
        const double len = std::sqrt(tx * tx + ty * ty);
        const double ux = len > 0 ? tx / len : 0.0;
        const double uy = len > 0 ? ty / len : 0.0;
        const double back = t * std::sqrt(3.0) / 2.0;
        const double bx = tips[i].x - ux * back;
        const double by = tips[i].y - uy * back;
        // Perpendicular of the direction, half a side to each side.
        const double sx = uy * t / 2.0;
        const double sy = ux * t / 2.0;
        arrows->heads[2 * i] = POINT{static_cast<int>(std::lround(bx - sx)), static_cast<int>(std::lround(by + sy))};
        arrows->heads[2 * i + 1] = POINT{static_cast<int>(std::lround(bx + sx)), static_cast<int>(std::lround(by - sy))};
    }
    return true;
}

void GetLineLabelRects(POINT a, POINT b, POINT c, POINT d, const RECT& cell, RECT* first, RECT* second)
{
    const int w = cell.Width();
    const int h = cell.Height();
    const int f = w / 24;
    const int g = h / 27;
    auto box = [&](POINT p, POINT from) {
        const int sx = p.x - from.x >= 0 ? 1 : -1;
        const int sy = p.y - from.y >= 0 ? 1 : -1;
        const int cx = p.x + sx * (f + w / 192);
        const int cy = p.y + sy * (g + w / 192);
        return RECT{cx - f, cy - g, cx + f, cy + g};
    };
    if (first) {
        *first = box(a, b);
    }
    if (second) {
        *second = box(c, d);
    }
}
