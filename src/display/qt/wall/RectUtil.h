#pragma once
// Small rectangle tests shared by the layout's drawing, tools and input code.

#include "core/Geometry.h"

#include <algorithm>

// True when the point lies in the rectangle; the right and bottom edges are outside.
inline bool PointInRect(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The rectangle two corners span, whichever side of the first the second lies on.
inline RECT Spanned(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The rectangle moved in by `by` on every side.
inline RECT InsetRect(const RECT& r, int by)
{
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}
