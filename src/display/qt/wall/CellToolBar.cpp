#include "display/qt/wall/CellToolBar.h"

#include "display/qt/wall/RectUtil.h"

std::vector<RECT> CCellToolBar::ButtonRects(const RECT& cell) const
{
    std::vector<RECT> rects;
    if (buttons.empty() || cell.Height() < minCellHeight) {
        return rects;
    }
    RECT next{cell.right - barWidth - 8, cell.bottom - 28, cell.right - 8, cell.bottom - 8};
    rects.reserve(buttons.size());
    for (const CellToolButton& b : buttons) {
        RECT hit = next;
        if (b.icon >= 0 && b.pictureWidth > 0 && b.pictureHeight > 0) {
            hit = RECT{next.right - b.pictureWidth, next.bottom - b.pictureHeight, next.right, next.bottom};
        }
        rects.push_back(hit);
        const int up = hit.Height() + 3;
        next.top -= up;
        next.bottom -= up;
    }
    return rects;
}

int CCellToolBar::HitTest(POINT point, const RECT& cell) const
{
    const std::vector<RECT> rects = ButtonRects(cell);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (PointInRect(rects[i], point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CCellToolBar::ButtonDown(POINT point, const RECT& cell)
{
    pressed = HitTest(point, cell);
    hover = pressed;
    return pressed;
}

int CCellToolBar::MouseMove(POINT point, const RECT& cell)
{
    hover = HitTest(point, cell);
    // A drag that began on a button stays the bar's, so no mode starts half-way through it.
    return pressed;
}

int CCellToolBar::ButtonUp(POINT point, const RECT& cell, int* clicked)
{
    const int held = pressed;
    pressed = -1;
    hover = HitTest(point, cell);
    if (clicked) {
        *clicked = held >= 0 && hover == held ? held : -1;
    }
    return held;
}
