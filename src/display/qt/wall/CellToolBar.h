#pragma once
// The small tool bar of a cell: buttons stacked upwards from the cell's lower right corner, drawn by the render
// pass and fed by the wall's mouse handlers before any interaction mode sees the event. The bar belongs to the
// display channel the cell shows; the owner fills it and hears its clicks. Free of windows and locks: the layout
// list keeps one per channel under the channel's section.
#include "core/Geometry.h"

#include <string>
#include <vector>

// One button: a text, or an icon of the layout list's icon table shown at its picture size.
struct CellToolButton {
    int id = 0;  // what the owner hears on a click
    std::string text;
    int icon = -1;  // icon number; -1 for a text button
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool operator==(const CellToolButton&) const = default;
};

class CCellToolBar {
public:
    // The button rectangles in a cell, bottom button first; none when the cell is lower than the minimum height or
    // the bar has no buttons. The first rectangle is (right - width - 8, bottom - 28, right - 8, bottom - 8); a
    // picture button takes its picture's size at that rectangle's lower right; each next rectangle lies above the
    // previous button by 3 pixels.
    std::vector<RECT> ButtonRects(const RECT& cell) const;
    // The button under the point, -1 when none.
    int HitTest(POINT point, const RECT& cell) const;

    // The mouse, as the wall hands it over. Each answers the button it takes the event for, -1 when it leaves the
    // event to the interaction modes. A press on a button holds the bar until the release; the release on the same
    // button is a click (`*clicked` gets its index, else -1).
    int ButtonDown(POINT point, const RECT& cell);
    int MouseMove(POINT point, const RECT& cell);
    int ButtonUp(POINT point, const RECT& cell, int* clicked);

    bool HasButtons() const { return !buttons.empty(); }

    int barWidth = 24;
    int minCellHeight = 0;
    std::vector<CellToolButton> buttons;  // bottom-up
    int pressed = -1;                     // the button a press is held on
    int hover = -1;                       // the button under the pointer
};
