// What the render pass draws of the cell tools over a channel's picture: line crossings with their arrows, counts
// and numbers, level areas, the device's own metadata (text-in, objects, line crossings, thermal grids) and the
// analytics records' boxes. Everything goes through the display adapter; the render thread runs it.
#include "display/qt/wall/LayoutList.h"
#include "display/qt/wall/RectUtil.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kFormatCentred = kTextCenter | kTextVCenter | kTextSingleLine;
constexpr uint32_t kFormat32 = kTextSingleLine;
constexpr uint32_t kFormat36 = kTextSingleLine | kTextVCenter;
constexpr uint32_t kFormat38 = kTextSingleLine | kTextVCenter | kTextRight;
constexpr uint32_t kFormat42 = kTextSingleLine | kTextBottom | kTextRight;
// Count label digits: near-black on the 0xDADADCE0 label (about 10:1 even over black video).
constexpr uint32_t kCountText = 0xFF202020;

// A base point mapped into the picture rectangle.
POINT MapBase(const RECT& picture, int64_t baseWidth, int64_t baseHeight, int64_t x, int64_t y)
{
    return POINT{static_cast<int32_t>(picture.left + picture.Width() * x / baseWidth),
                 static_cast<int32_t>(picture.top + picture.Height() * y / baseHeight)};
}

// The points of a metadata item in picture coordinates; a base above 999999 and its coordinates are in hundredths.
bool MapItemPoints(const RECT& picture, int baseWidth, int baseHeight, const CVDLMetaDataPoints& points,
                   std::vector<POINT>* out)
{
    int64_t bw = baseWidth;
    int64_t bh = baseHeight;
    const int64_t dx = bw > 999999 ? 100 : 1;
    const int64_t dy = bh > 999999 ? 100 : 1;
    bw /= dx;
    bh /= dy;
    if (bw <= 0 || bh <= 0) {
        return false;
    }
    out->clear();
    for (const CVDLMetaDataPoint& p : points) {
        out->push_back(MapBase(picture, bw, bh, p.GetX() / dx, p.GetY() / dy));
    }
    return true;
}

std::vector<POINT> OutlineOf(const RECT& r)
{
    return {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom}, POINT{r.left, r.bottom},
            POINT{r.left, r.top}};
}

// One arrow: the shaft from the tip to the line's midpoint and the two strokes of its head.
void DrawArrow(IDirect3D& d3, const LineArrows& arrows, int which, uint32_t colour)
{
    const POINT tip = arrows.tips[which];
    d3.DrawLine(tip, arrows.centre, colour, 1);
    d3.DrawLine(tip, arrows.heads[which * 2], colour, 1);
    d3.DrawLine(tip, arrows.heads[which * 2 + 1], colour, 1);
}

// A label band of `height` above the box when it fits in the picture, else below it, from the box's left to the
// picture's right; false when neither fits.
bool LabelBand(const RECT& box, const RECT& picture, int height, RECT* band)
{
    if (box.top - height >= picture.top) {
        *band = RECT{box.left, box.top - height, picture.right, box.top};
        return true;
    }
    if (box.bottom + height <= picture.bottom) {
        *band = RECT{box.left, box.bottom, picture.right, box.bottom + height};
        return true;
    }
    return false;
}

// The rectangle from two screen corners limited to the cell; false when it lies wholly outside.
bool ClipToCell(POINT a, POINT b, const RECT& cell, RECT* out)
{
    if (PointInRect(cell, a) && PointInRect(cell, b)) {
        *out = RECT{a.x, a.y, b.x, b.y};
        return true;
    }
    if ((a.x < cell.left && b.x < cell.left) || (a.x > cell.right && b.x > cell.right) ||
        (a.y < cell.top && b.y < cell.top) || (a.y > cell.bottom && b.y > cell.bottom)) {
        return false;
    }
    *out = RECT{std::max(a.x, cell.left), std::max(a.y, cell.top), std::min(b.x, cell.right),
                std::min(b.y, cell.bottom)};
    return true;
}

}  // namespace

// Line crossings ----------------------------------------------------------------------------------------------------

void CLayoutList::DrawLineCross(int c, int slot, POINT a, POINT b, const LineCrossAppearance& look, bool)
{
    if (!m_d3 || !ValidChannel(c)) {
        return;
    }
    CDisplayChannel& channel = m_channels[c];
    int cellNumber;
    {
        CScopedLock section(channel.section);
        cellNumber = channel.cell;
    }
    const CCell* cell = GetCell(cellNumber);
    if (!cell) {
        return;
    }
    bool selected;
    int toolKind;
    LineHandle handle;
    {
        std::lock_guard guard(m_viewLock);
        const PointerState& p = m_pointer;
        selected = p.lineEditMode && p.lineHitChannel == c && p.lineHit == slot;
        toolKind = p.lineEditMode ? p.lineEditSubMode : 0;
        handle = p.lineHandle;
    }
    if (selected && toolKind == 3 && !handle.IsEmpty()) {
        a = handle.start;
        b = handle.end;
    }
    DrawLineCrossing(*m_d3, c, cell->rect, slot, a, b, look.groupMode, look, look.forwardCount, look.backwardCount,
                     selected, toolKind);
}

void CLayoutList::DrawLineCrossing(IDirect3D& d3, int channel, const RECT& cell, int slot, POINT a, POINT b, int kind,
                                   const LineCrossAppearance& look, int forward, int backward, bool selected,
                                   int toolKind)
{
    LineArrows arrows;
    if (!::GetLineArrows(a, b, &arrows)) {
        return;
    }
    if (selected) {
        d3.DrawLine(a, b, 0xFF0000FF, 2);
        if (toolKind == 3) {
            for (const POINT end : {a, b}) {
                d3.FillRectangle(RECT{end.x - 13, end.y - 13, end.x + 13, end.y + 13}, 0xFFFFE400);
            }
        }
    } else {
        const bool marked = look.colourChoice1 && !look.colourChoice2;
        d3.DrawLine(a, b, marked ? 0xFFFFC810 : 0xFF00FF00, 2);
    }
    if (kind == 3) {
        DrawArrow(d3, arrows, 1, 0xFF009696);
    }
    if (kind == 2 || kind == 3) {
        DrawArrow(d3, arrows, 0, 0xFFFF0000);
    }
    if (kind == 1 && look.colourChoice1 && look.colourChoice2 && ValidChannel(channel)) {
        // A group: each link joins the partner line's arrow to the next line's; a link without a next line shows
        // the partner's arrow alone and ends the list.
        auto arrowOf = [&](int line, LineArrows* out) {
            POINT p;
            POINT q;
            return line >= 0 && line < kLineSlots && GetLineScreenPoints(channel, line, &p, &q) &&
                   ::GetLineArrows(p, q, out);
        };
        for (size_t i = 0; i + 1 < look.links.size(); i += 2) {
            const int partner = look.links[i];
            const int next = look.links[i + 1];
            if (partner < 0) {
                break;
            }
            LineArrows from;
            if (next < 0) {
                if (arrowOf(partner, &from)) {
                    DrawArrow(d3, from, 0, 0xFFFF0000);
                }
                break;
            }
            LineArrows to;
            if (arrowOf(partner, &from) && arrowOf(next, &to)) {
                const POINT control{(from.centre.x + to.centre.x) / 2, std::min(from.tips[0].y, to.tips[0].y)};
                d3.DrawBezier(from.tips[0], control, to.tips[0], 0xFFFF0000, 1);
            }
        }
    }
    RECT first;
    RECT second;
    ::GetLineLabelRects(arrows.tips[0], arrows.centre, arrows.tips[1], arrows.centre, cell, &first, &second);
    DrawCountLabel(d3, forward, first, cell.Height());
    DrawCountLabel(d3, backward, second, cell.Height());
    DrawLineNumber(d3, cell, slot, a, b);
}

void CLayoutList::DrawCountLabel(IDirect3D& d3, int count, const RECT& rect, int cellHeight)
{
    if (count < 0) {
        return;
    }
    d3.FillRoundedRectangle(rect, 2, 0xDADADCE0);
    const int size = CountLabelSize(count, cellHeight);
    RECT box = rect;
    // Dark digits: the table's white ones vanish on the light grey label.
    d3.DrawText2(1001 + size / 2, &box, std::to_string(count).c_str(), kFormatCentred, kCountText, 0, false, false);
}

void CLayoutList::DrawPictureOverlay(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell)
{
    std::shared_ptr<const OverlayPicture> picture;
    RECT target;
    {
        CScopedLock section(channel.section);
        if (!channel.overlayPictureOn || !channel.overlayPicture) {
            return;
        }
        picture = channel.overlayPicture;
        target = channel.GetPictureRect(cell);
    }
    d3.DrawBGRAImage(target, picture->width, picture->height, picture->pixels.data(), 0.75f);
}

void CLayoutList::DrawLineNumber(IDirect3D& d3, const RECT& cell, int slot, POINT a, POINT b)
{
    if (slot < 0 || slot >= kLineSlots) {
        return;
    }
    // Font 8 falls back to font 1 when the table has none, as its text does.
    int h = d3.GetFontSize(8);
    if (h <= 0) {
        h = d3.GetFontSize(1);
    }
    const int radius = (h < 20 ? (h / 2) * 120 : (h / 2) * 110) / 100;
    POINT centre = a.x <= b.x ? a : b;
    if (centre.x - radius < cell.left) {
        centre.x = cell.left + radius;
    }
    centre.y = centre.y - radius < cell.top ? cell.top + radius : centre.y - radius;
    d3.DrawEllipse(PackPoint(centre.x, centre.y), radius, 0xFFFFFFFF, true, false);
    RECT box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
    d3.DrawText(8, &box, std::to_string(slot + 1).c_str(), kFormatCentred, false, false);
}

// Areas ---------------------------------------------------------------------------------------------------------------

void CLayoutList::DrawRegionOverlay(int c, int slot, bool edited)
{
    if (!m_d3 || !ValidChannel(c) || slot < 0 || slot >= kAreaSlots) {
        return;
    }
    CDisplayChannel& channel = m_channels[c];
    RegionOverlay area;
    int cellNumber;
    int w;
    int h;
    bool keepAspect;
    {
        CScopedLock section(channel.section);
        area = channel.areas[slot];
        cellNumber = channel.cell;
        w = channel.pictureWidth;
        h = channel.pictureHeight;
        keepAspect = channel.keepAspect != 0;
    }
    const CCell* cell = GetCell(cellNumber);
    // Small cells have no room for the scale.
    if (!area.enabled || !cell || cell->rect.Height() < 90) {
        return;
    }
    const RECT target = FitPictureRect(cell->rect, w, h, keepAspect && w > 0 && h > 0);
    const int gauge[17] = {area.enabled,       area.rect.left,      area.rect.top,       area.rect.right,
                           area.rect.bottom,   area.skewX,          area.skewY,          area.value,
                           area.thresholds[0], area.thresholds[1],  area.thresholds[2],  area.thresholds[3],
                           area.thresholds[4], area.step,           area.baseWidth,      area.baseHeight,
                           area.reserved};
    m_d3->DrawLevelGauge(gauge, target, edited);
}

// Device metadata -------------------------------------------------------------------------------------------------------

void CLayoutList::SetThermalMode(int c, int mode)
{
    if (ValidChannel(c)) {
        m_thermalModes[c] = mode;
    }
}

void CLayoutList::ExpireDeviceMetadata(int c)
{
    if (!ValidChannel(c)) {
        return;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    const int64_t now = channel.captureTime.wYear >= 1900 ? SystemTimeToTime(channel.captureTime) : 0;
    // Every held record ages: one stored before the channel had a picture time has the time 0.
    for (auto it = channel.metadata.begin(); it != channel.metadata.end();) {
        const int64_t limit = it->first == kVDLMetaTypeThermal ? 10 : 3;
        const auto time = channel.metadataTimes.find(it->first);
        const int64_t at = time != channel.metadataTimes.end() ? time->second : 0;
        if (std::llabs(now - at) >= limit) {
            channel.metadataTimes.erase(it->first);
            it = channel.metadata.erase(it);
        } else {
            ++it;
        }
    }
}

void CLayoutList::DrawDeviceMetas(int c)
{
    if (!m_d3 || !ValidChannel(c)) {
        return;
    }
    ExpireDeviceMetadata(c);
    CDisplayChannel& channel = m_channels[c];
    std::map<int, CVDLMeta> records;
    int cellNumber;
    RECT picture;
    {
        // The records are copied: the players replace them while this pass draws.
        CScopedLock section(channel.section);
        if (!channel.metadataFlag) {
            return;
        }
        records = channel.metadata;
        cellNumber = channel.cell;
        const CCell* cell = GetCell(cellNumber);
        if (!cell) {
            return;
        }
        picture = FitPictureRect(cell->rect, channel.pictureWidth, channel.pictureHeight, channel.keepAspect != 0);
    }
    const CCell* cell = GetCell(cellNumber);
    if (!cell) {
        return;
    }
    POINT hover;
    bool steering;
    {
        std::lock_guard guard(m_viewLock);
        hover = m_pointer.lastMovePoint;
        steering = m_pointer.guideMode != 0 || m_pointer.zoomMode != 0;
    }
    IDirect3D& d3 = *m_d3;
    for (const auto& [kind, record] : records) {
        for (const CVDLMetaItem& item : record.GetMetaItems()) {
            const std::shared_ptr<CVDLMetaItemDetail> detail = item.GetDetail();
            if (!detail) {
                continue;
            }
            switch (item.GetTypeCode()) {
            case kVDLMetaTypeThermal:
                if (auto* thermal = dynamic_cast<const CVDLMetaThermal*>(detail.get())) {
                    DrawThermalItem(d3, *thermal, cell->rect, picture, m_thermalModes[c], hover, steering);
                }
                break;
            case kVDLMetaTypeTextIn:
                if (auto* text = dynamic_cast<const CVDLMetaTextIn*>(detail.get())) {
                    DrawTextInItem(d3, *text, cell->rect);
                }
                break;
            case kVDLMetaTypeObject:
                if (auto* object = dynamic_cast<const CVDLMetaObject*>(detail.get())) {
                    DrawObjectItem(d3, *object, cell->rect, picture);
                }
                break;
            case kVDLMetaTypeLineCross:
                if (auto* line = dynamic_cast<const CVDLMetaLineCross*>(detail.get())) {
                    DrawLineCrossItem(d3, *line, cell->rect, picture);
                }
                break;
            default:
                break;
            }
        }
    }
}

void CLayoutList::DrawTextInItem(IDirect3D& d3, const CVDLMetaTextIn& item, const RECT& cell)
{
    if (item.GetText().empty()) {
        return;
    }
    RECT box = InsetRect(cell, 7);
    if (m_options & 0x40) {
        box.bottom -= 20;
    }
    d3.DrawText(1, &box, item.GetText().c_str(), kFormat42, false, false);
}

void CLayoutList::DrawObjectItem(IDirect3D& d3, const CVDLMetaObject& item, const RECT& cell, const RECT& picture)
{
    if ((m_hideOnLive && item.GetHideOnLive()) || !item.GetObjectColors().empty()) {
        return;
    }
    const bool rectangle = EqualsNoCase(item.GetObjectType(), "rect");
    const bool polygon = EqualsNoCase(item.GetObjectType(), "polygon");
    std::vector<POINT> points;
    if ((!rectangle && !polygon) || item.GetPoints().size() < 2 ||
        !MapItemPoints(picture, item.GetBaseWidth(), item.GetBaseHeight(), item.GetPoints(), &points)) {
        return;
    }
    const uint32_t colour = ArgbOf(static_cast<uint32_t>(item.GetDrawColor()));
    if (polygon) {
        if (points.size() > 20 ||
            !std::all_of(points.begin(), points.end(), [&](POINT p) { return PointInRect(cell, p); })) {
            return;
        }
        d3.DrawPolyline(static_cast<int>(points.size()), points.data(), colour, m_frame.width);
        return;
    }
    if (!PointInRect(cell, points[0])) {
        return;
    }
    const RECT box{points[0].x, points[0].y, std::min(points[1].x, cell.right), std::min(points[1].y, cell.bottom)};
    const std::vector<POINT> path = OutlineOf(box);
    d3.DrawPolyline(static_cast<int>(path.size()), path.data(), colour, m_frame.width);
    if (item.GetKind().empty()) {
        return;
    }
    std::string label = item.GetKind();
    if (!item.GetDescription().empty()) {
        label += "(" + item.GetDescription() + ")";
    }
    RECT band;
    if (LabelBand(box, picture, 16, &band)) {
        d3.DrawText(band.Width() < 800 ? 3 : 2, &band, label.c_str(), kFormat36, false, false);
    }
}

void CLayoutList::DrawLineCrossItem(IDirect3D& d3, const CVDLMetaLineCross& item, const RECT& cell,
                                    const RECT& picture)
{
    std::vector<POINT> points;
    if (item.GetPoints().size() < 2 ||
        !MapItemPoints(picture, item.GetBaseWidth(), item.GetBaseHeight(), item.GetPoints(), &points) ||
        !PointInRect(cell, points[0]) || !PointInRect(cell, points[1])) {
        return;
    }
    LineCrossAppearance look;
    look.colourChoice1 = 0;
    look.colourChoice2 = 0;
    const CVDLMetaDataLineCount count = item.GetCount();
    DrawLineCrossing(d3, -1, cell, -1, points[0], points[1], item.GetBothway() ? 3 : 2, look, count.GetForward(),
                     count.GetBackward(), false, 0);
}

void CLayoutList::DrawThermalItem(IDirect3D& d3, const CVDLMetaThermal& item, const RECT& cell, const RECT& picture,
                                  int thermalMode, POINT hover, bool steering)
{
    const CVDLMetaDataRegion& region = item.GetRegion();
    const int columns = region.GetUnitWidth();
    const int rows = region.GetUnitHeight();
    const int64_t bw = item.GetBaseWidth();
    const int64_t bh = item.GetBaseHeight();
    if (columns <= 0 || rows <= 0 || bw <= 0 || bh <= 0 || !EqualsNoCase(region.GetType(), "rect") ||
        region.GetPoints().size() < 2) {
        return;
    }
    const int X0 = region.GetPoints()[0].GetX();
    const int Y0 = region.GetPoints()[0].GetY();
    const int X1 = region.GetPoints()[1].GetX();
    const int Y1 = region.GetPoints()[1].GetY();
    const POINT a = MapBase(picture, bw, bh, X0, Y0);
    const POINT b = MapBase(picture, bw, bh, X1, Y1);
    RECT measured;
    if (!ClipToCell(a, b, cell, &measured)) {
        return;
    }
    // Grid squares in base units: the remainder goes to the first columns and rows.
    const int unitWidth = (X1 - X0) / columns;
    const int restWidth = (X1 - X0) % columns;
    const int unitHeight = (Y1 - Y0) / rows;
    const int restHeight = (Y1 - Y0) % rows;
    auto square = [&](int column, int row, RECT* out) {
        const int left = X0 + column * unitWidth + std::min(column, restWidth);
        const int width = unitWidth + (column < restWidth ? 1 : 0);
        const int top = Y0 + row * unitHeight + std::min(row, restHeight);
        const int height = unitHeight + (row < restHeight ? 1 : 0);
        return ClipToCell(MapBase(picture, bw, bh, left, top), MapBase(picture, bw, bh, left + width, top + height),
                          cell, out);
    };
    const int squares = columns * rows;
    double highest = -1000;
    double lowest = 1000;
    double average = 0;
    bool events = false;
    for (const CVDLMetaThermalObject& object : item.GetObjects()) {
        if (object.GetUseData() != "Temperature") {
            events = true;
            const std::vector<int32_t> values = object.GetEventValues();
            if (std::find(values.begin(), values.end(), 1) == values.end()) {
                continue;
            }
            for (int i = 0; i < static_cast<int>(values.size()) && i < squares; ++i) {
                RECT r;
                if (values[i] != 0 && square(i % columns, i / columns, &r)) {
                    const std::vector<POINT> path = OutlineOf(r);
                    d3.DrawPolyline(static_cast<int>(path.size()), path.data(), 0xFFFF0000, 1);
                }
            }
            highest = std::max(highest, object.GetTempMax());
            lowest = std::min(lowest, object.GetTempMin());
            average = object.GetTempAvg();
            continue;
        }
        if (thermalMode == 0) {
            continue;
        }
        const RECT target = thermalMode == 2 ? picture : RECT{a.x, a.y, b.x, b.y};
        const std::vector<uint8_t>& image = object.GetImage();
        if (image.size() == static_cast<size_t>(squares) * 4) {
            d3.DrawBGRAImage(target, columns, rows, image.data(), thermalMode == 2 ? 1.0f : 0.5f);
        }
        const std::vector<double>& temperatures = object.GetTemperatures();
        const int known = std::min(static_cast<int>(temperatures.size()), squares);
        auto marker = [&](RECT box, const std::string& text, uint32_t format) {
            if (box.top > target.bottom - 20) {
                box.top -= 20;
                box.bottom -= 20;
            }
            d3.DrawText(1, &box, text.c_str(), format, false, false);
        };
        if (!steering && target.Width() > 0 && target.Height() > 0) {
            if (PointInRect(target, hover)) {
                const int column = static_cast<int>((hover.x - target.left) / (target.Width() / double(columns)));
                const int row = static_cast<int>((hover.y - target.top) / (target.Height() / double(rows)));
                const int index = row * columns + column;
                if (column < columns && row < rows && index < known) {
                    RECT box{hover.x + 15, hover.y, hover.x + 75, hover.y + 20};
                    if (hover.x > target.right - 75) {
                        box.left -= 75;
                        box.right -= 75;
                    }
                    marker(box, FormatText("[%3.1f C]", temperatures[index]), kFormat32);
                }
            }
            for (const int index : {object.GetMaxIndex(), object.GetMinIndex()}) {
                if (index < 0 || index >= known) {
                    continue;
                }
                const POINT at{target.left + (index % columns) * target.Width() / columns,
                               target.top + (index / columns) * target.Height() / rows};
                if (!PointInRect(target, at)) {
                    continue;
                }
                if (at.x > target.right - 20) {
                    marker(RECT{at.x - 20, at.y, at.x, at.y + 20}, "+", kFormat38);
                } else {
                    marker(RECT{at.x, at.y, at.x + 20, at.y + 20}, "+", kFormat36);
                }
            }
        }
        highest = std::max(highest, object.GetTempMax());
        lowest = std::min(lowest, object.GetTempMin());
        average = object.GetTempAvg();
    }
    if (events) {
        const std::vector<POINT> path = OutlineOf(measured);
        d3.DrawPolyline(static_cast<int>(path.size()), path.data(), 0xFF008000, 1);
    }
    if ((m_options & 0x1000) && highest > 0) {
        char text[128];
        std::snprintf(text, sizeof text, "MAX=%3.1f C, MIN=%3.1f C, AVG=%3.1f C", highest, lowest, average);
        RECT box = InsetRect(cell, 7);
        d3.DrawText(1, &box, text, kFormat42, false, false);
    }
}

// Analytics records -------------------------------------------------------------------------------------------------------

void CLayoutList::DrawAnalyticsBoxes(int c)
{
    DrawAnalyticsRecord(c, kObjectRecord);
}

void CLayoutList::DrawAnalyticsBoxes2(int c)
{
    DrawAnalyticsRecord(c, kFaceRecord);
}

void CLayoutList::DrawAnalyticsRecord(int c, int slot)
{
    if (!m_d3 || !ValidChannel(c) || slot < 0 || slot > 2) {
        return;
    }
    CDisplayChannel& channel = m_channels[c];
    std::shared_ptr<CQelMeta> record;
    int mode;
    RECT picture;
    RECT cellRect;
    {
        CScopedLock section(channel.section);
        mode = channel.labelMode;
        const CCell* cell = GetCell(channel.cell);
        const int64_t pictureTime = SystemTimeToTime(channel.captureTime);
        const AnalyticsSlot& s = channel.analytics[slot];
        // Boxes follow the objects only while the record belongs to the picture on screen.
        if (!mode || !cell || !s.reading || s.time == 0 || std::llabs(s.time - pictureTime) >= 2) {
            return;
        }
        record = s.reading;
        cellRect = cell->rect;
        picture = FitPictureRect(cell->rect, channel.pictureWidth, channel.pictureHeight, channel.keepAspect != 0);
    }
    if (slot == kObjectRecord) {
        DrawAnalyticsItems(*m_d3, *record, mode, cellRect, picture, true, m_labelHeight);
    } else {
        DrawAnalyticsItems(*m_d3, *record, mode, cellRect, picture, false, 16);
    }
}

void CLayoutList::DrawAnalyticsItems(IDirect3D& d3, const CQelMeta& record, int mode, const RECT& cell,
                                     const RECT& picture, bool marks, int labelHeight)
{
    if (record.frameWidth <= 0 || record.frameHeight <= 0) {
        return;
    }
    const RECT inner{picture.left + 2, picture.top + 2, picture.right - 1, picture.bottom - 1};
    const int64_t w = inner.Width();
    const int64_t h = inner.Height();
    for (const QelMetaObject& item : record.items) {
        if (mode == 1 && !item.highlight) {
            continue;
        }
        RECT box{static_cast<int32_t>(inner.left + w * item.box.left / record.frameWidth),
                 static_cast<int32_t>(inner.top + h * item.box.top / record.frameHeight),
                 static_cast<int32_t>(inner.left + w * item.box.right / record.frameWidth),
                 static_cast<int32_t>(inner.top + h * item.box.bottom / record.frameHeight)};
        box.bottom = std::min(box.bottom, cell.bottom - 1);
        const uint32_t colour = ArgbOf(item.colour);
        if (!marks || m_boxWidth < 1) {
            d3.DrawHairlineRectangle(box, colour);
        } else {
            d3.DrawRectangle(box, colour, m_boxWidth);
        }
        if (marks && !item.colourIds.empty()) {
            const RECT area{box.left + box.Width() / 10, box.top + box.Height() / 10, box.right - box.Width() / 10,
                            box.bottom - box.Height() / 10};
            auto shade = [&](size_t i) {
                const uint32_t rgb = i < item.colourValues.size() ? item.colourValues[i] & 0xFFFFFF : 0;
                return 0x80000000u | rgb;
            };
            const int upper = item.colourIds[0];
            const int lower = item.colourIds.size() > 1 ? item.colourIds[1] : 0;
            if (upper >= 1 && lower >= 1) {
                const int middle = area.top + area.Height() / 2;
                const int gap = area.Height() * 2 / 100;
                d3.FillRectangle(RECT{area.left, area.top, area.right, middle - gap}, shade(0));
                d3.FillRectangle(RECT{area.left, middle + gap, area.right, area.bottom}, shade(1));
            } else if (upper >= 1) {
                d3.FillRectangle(area, shade(0));
            } else if (lower >= 1) {
                d3.FillRectangle(area, shade(1));
            }
        }
        RECT band;
        if (!item.text.empty() && LabelBand(box, picture, labelHeight + 2, &band)) {
            d3.DrawText(6, &band, item.text.c_str(), kFormat36, false, false);
        }
    }
}
