#pragma once
// What a display channel draws over its video: region-of-interest polygons with their labels, line crossings
// and level areas, and the conversions between the picture, the overlay space and a cell of the wall.
//
// Colours of an appearance are COLORREF values (0x00BBGGRR) with separate alpha bytes; ArgbOf turns them into
// the 0xAARRGGBB the display adapter takes.

#include "core/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The label of a region of interest.
struct ROIOverlayStyle {
    int labelFlag = 0;  // 0: no label
    int labelKind = 1;  // 1 value label, 2 area label
    std::string name;
    std::string text2;
    std::string thirdBoxText;  // the area label's third box
    std::string text4;
    std::array<std::string, 5> levelNames;  // levels 0-4
    std::string valueLineFormat;            // three "%s": area number, count, value
    float area = 0.0f;                      // square metres
};

// How a region of interest is drawn.
struct ROIAppearance {
    int width = 0;
    uint32_t lineColour = 0;  // COLORREF
    uint32_t fillColour = 0;  // COLORREF
    uint8_t lineAlpha = 0;
    uint8_t fillAlpha = 0;
    int drawMode = 0;  // 0 outline, 1 filled polygon, 2 mask
    int seventh = 0;   // stored and copied only
    int visible = 1;
    int viewFilter = 0;  // 0: any view, else the view number the channel must show
    ROIOverlayStyle style;
};

// One region-of-interest slot of a channel.
struct CDisplayRegion {
    ROIAppearance appearance;
    std::vector<POINT> points;  // overlay space

    // Width 2, colours 0x00FF00 opaque, outline, seventh field 2, visible, no label; the view filter and the
    // style's texts stay. The points go.
    void Reset();
    // Copies the points and, when given, the appearance.
    void SetPoints(int count, const POINT* points, const ROIAppearance* appearance);
    // Reset, and the style's texts emptied too.
    void Clear();
    // Even-odd test over the closed point list; nothing is inside a list of three points or fewer.
    bool ContainsPoint(POINT point) const;
};

// The look of a line crossing.
struct LineCrossAppearance {
    int width = 2;
    uint32_t colour = 0x00FF00;  // COLORREF
    int groupMode = 1;  // the kind: 1 group, 2 one direction, 3 both directions
    // The counts the line's two labels show (negative: no label).
    int forwardCount = -1;
    int backwardCount = -1;
    // Choose the line colour when drawn: the first set marks a member of a line group (group mode 1), the second
    // as well its start line, which draws the group's links.
    int colourChoice1 = 0;
    int colourChoice2 = 0;
    std::array<int, 10> links{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // linked line slots, in pairs
    bool operator==(const LineCrossAppearance&) const = default;
};

// One line-crossing slot of a channel. The end points are kept in a 1920 x 1080 space.
struct LineCrossSlot {
    LineCrossAppearance appearance;
    POINT a;
    POINT b;
    int enabled = 0;
};

// One level area of a channel: a rectangle of the base size, skewed by two angles.
struct RegionOverlay {
    int enabled = 0;
    RECT rect;
    int skewX = 0;  // degrees
    int skewY = 0;
    int value = 0;
    std::array<int, 5> thresholds{20, 40, 60, 80, 100};
    int step = 10;
    int baseWidth = 1920;
    int baseHeight = 1080;
    int reserved = 0;

    // The area's corners (top-left, top-right, bottom-right, bottom-left, then the first again) skewed about the
    // centre of `source` (the area's own rectangle when null) and scaled from the base size into `target`.
    std::vector<POINT> GetPolygon(const RECT& target, const RECT* source = nullptr) const;
    // False for an area not in use; else the polygon in base coordinates contains the point.
    bool ContainsPoint(POINT point) const;
};

// 0xAARRGGBB from a COLORREF and an alpha byte.
inline uint32_t ArgbOf(uint32_t colorRef, uint8_t alpha = 0xFF)
{
    return (static_cast<uint32_t>(alpha) << 24) | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) |
           ((colorRef >> 16) & 0xFF);
}

// The largest rectangle of aspect w:h centred in the view when `keepAspect` is set and the size is known,
// else the view itself.
RECT FitPictureRect(const RECT& view, int w, int h, bool keepAspect);

// floor(to x value / from + 0.5): a coordinate scaled from one size to another; 0 from a size of 0.
int ScaleRound(int value, int to, int from);

// Rectangle conversions between a w x h picture and a view (the zoom and the area editing use them). Rounding to
// 4 rounds a coordinate up to the next multiple of 4.
int RoundUpTo4(int value);
RECT MapRectToView(const RECT& picture, const RECT& view, int w, int h, bool keepShape);
RECT MapRectToPicture(const RECT& rect, const RECT& view, int w, int h);
RECT MapRectToPictureFree(const RECT& rect, const RECT& view, int w, int h);
RECT ClampRectInto(const RECT& rect, const RECT& bounds);
bool IsRectInside(const RECT& rect, const RECT& bounds);
RECT AdjustRectShape(int left, int top, int right, int bottom, int w, int h, bool keepShape);
// A view point in overlay space: x' = floor((x - view left) x space width / view width + 0.5), y' likewise.
POINT ToOverlaySpace(const RECT& view, int spaceWidth, int spaceHeight, POINT point);

// The arrows of a line crossing from A to B (view coordinates): the midpoint, two tips on either side of the
// line and the two base corners of each tip's head (heads[0..1] for tips[0], heads[2..3] for tips[1]). False
// when A equals B.
struct LineArrows {
    POINT centre;
    POINT tips[2];
    POINT heads[4];
};
bool GetLineArrows(POINT a, POINT b, LineArrows* arrows);
// The two end labels of a line crossing in a cell: a box centred on A moved away from B, and one on C moved
// away from D.
void GetLineLabelRects(POINT a, POINT b, POINT c, POINT d, const RECT& cell, RECT* first, RECT* second);
