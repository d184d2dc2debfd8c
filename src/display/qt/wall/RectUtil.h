#pragma once
// Small rectangle tests shared by the layout's drawing, tools and input code.

#include "core/Geometry.h"

// True when the point lies in the rectangle; the right and bottom edges are outside.
inline bool PointInRect(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The rectangle moved in by `by` on every side.
inline RECT InsetRect(const RECT& r, int by)
{
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}
