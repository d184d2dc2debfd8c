#pragma once
// The arithmetic of the cell tools, free of windows and locks: pan-tilt steering from a drag, the digital zoom's
// wheel step, polygon and line hit tests, count label sizes and the custom layout grid. The layout list applies
// them to its cells and channels; tests drive them with plain tables.
#include "core/Geometry.h"

#include <string>
#include <vector>

// Pan-tilt -----------------------------------------------------------------------------------------------------

// The direction word of a drag vector (screen y grows downwards): "left", "right", "up", "down", "leftup",
// "rightup", "leftdown" or "rightdown"; null for a zero vector.
const char* PanTiltDirection(int dx, int dy);
// The speed of a drag vector in a cell of w x h pixels: mode 1 (from the press point) max(|dx / (w / 30)|,
// |dy / (h / 30)|), mode 2 (from the cell centre) max(|dx * 10 / (w / 2)|, |dy * 10 / (h / 2)|) + 1. A cell too
// small for its divisor counts the divisor as 1 instead of dividing by zero.
int PanTiltSpeed(int mode, int dx, int dy, int w, int h);
// Whether a new (direction, speed) is sent after the last one: a new direction (any case), or the same direction
// with a speed more than 1 away.
bool PanTiltChanged(const std::string& lastDirection, int lastSpeed, const char* direction, int speed);
// The pause before "stop" after a zoom pulse of the wheel: 200 ms a notch, at most 500, none below a notch.
int PanTiltWheelPauseMs(int delta);

// Digital zoom ----------------------------------------------------------------------------------------------------

// One wheel step on the zoom rectangle (picture coordinates) of a w x h picture: inwards for a positive delta
// (refused once the rectangle is 16 pixels wide or high or less), outwards otherwise; the edges move 8 and 4
// pixels, keep the picture's shape and land on multiples of 4 inside the picture. False when nothing changed.
bool ZoomWheelStep(RECT* zoom, int delta, int w, int h);

// Polygons and lines ----------------------------------------------------------------------------------------------

// The first point whose 12 x 12 box (right and bottom edges excluded) holds `point`; else `count` when the closed
// list contains it; else -1.
int HitTestPolygon(POINT point, const POINT* points, int count);

// The line under edit in cell coordinates, with the half-size of its end boxes.
struct LineHandle {
    POINT start;
    POINT end;
    int halfSize = 13;
    bool IsEmpty() const { return start == POINT{} && end == POINT{}; }
};
// The box around an end, right and bottom edges excluded.
bool InLineEndBox(POINT point, POINT end, int halfSize);
// The closed band polygon of the handle: (x0 + w, y0 - w), (x1 - w, y1 - w), (x1 - w, y1 + w), (x0 + w, y0 + w),
// and the first again.
std::vector<POINT> LineBand(const LineHandle& handle);
// An end box or the band holds the point.
bool HitsLine(const LineHandle& handle, POINT point);

// The text size of a count label in a cell of height h: by the number of digits 35, 45 or 65 / 1920 of h, made
// even, at least 1 and at most 64.
int EvenFontSize(int size);
int CountLabelSize(int count, int cellHeight);

// Custom layouts ----------------------------------------------------------------------------------------------------

// One merged rectangle of a custom layout: grid columns left..right and rows top..bottom, both included.
struct GridSpan {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int stream = 0;  // 0: the high stream
};
// A custom layout as its rows read: the grid and the merged rectangles in ascending key order.
struct CustomGrid {
    int rows = 0;
    int columns = 0;
    int defaultStream = 0;
    std::vector<GridSpan> spans;
};
// One grid square after the merge.
struct GridSquare {
    int master = 0;  // the square that shows it (its own index when it is a visible cell)
    int columnSpan = 1;
    int rowSpan = 1;
    int highStream = 0;
};
// The squares of the grid, row by row. A later span overwrites what an earlier one set; a span leaving the grid
// is skipped. Empty when the grid has no rows or columns or more than 10000 squares.
std::vector<GridSquare> MergeGrid(const CustomGrid& grid);
