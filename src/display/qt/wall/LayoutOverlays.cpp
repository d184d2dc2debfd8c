// The layout list's overlay storage per channel, and the drawing of regions of interest with their labels.
#include "display/qt/wall/LayoutList.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "device/meta/VDLMetaXml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool InSlots(int slot, int count)
{
    return slot >= 0 && slot < count;
}

// The value-line format with each "%s" replaced by the next text: the format comes from configuration, so it
// is never handed to printf.
std::string FillValueLine(const std::string& format, const std::string* texts, int count)
{
    std::string out;
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < count) {
                out += texts[next++];
            }
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

void CLayoutList::EndEdit(OverlayKind kind, int c, int slot)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    int& editChannel = kind == OverlayKind::Roi ? p.roiEditChannel : kind == OverlayKind::Line ? p.lineEditChannel
                                                                                                 : p.areaEditChannel;
    int& editSlot = kind == OverlayKind::Roi ? p.roiEditSlot : kind == OverlayKind::Line ? p.lineEditSlot : p.areaEditSlot;
    if (c >= 0 && (editChannel != c || editSlot != slot)) {
        return;
    }
    editChannel = -1;
    editSlot = -1;
    if (kind == OverlayKind::Roi) {
        p.roiEditCell = -1;
        p.roiEditPoints.clear();
        p.roiEditCount = 0;
    }
}

int CLayoutList::SetROI(int c, int slot, int count, const POINT* points, SIZE space, const ROIAppearance* appearance)
{
    if (!ValidChannel(c) || !InSlots(slot, kRoiSlots) || (count > 0 && !points)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    {
        CScopedLock section(channel.section);
        if (count > 0) {
            channel.rois[slot].SetPoints(count, points, appearance);
            channel.roiMask |= 1ULL << slot;
            channel.overlayWidth = space.cx;
            channel.overlayHeight = space.cy;
            channel.lastRoi = slot;
        } else {
            channel.rois[slot].Reset();
            channel.roiMask &= ~(1ULL << slot);
            channel.lastRoi = -1;
            for (int i = 0; i < kRoiSlots; ++i) {
                if (!channel.rois[i].points.empty()) {
                    channel.lastRoi = i;
                    break;
                }
            }
            if (channel.lastRoi < 0) {
                channel.overlayWidth = 0;
                channel.overlayHeight = 0;
            }
        }
    }
    EndEdit(OverlayKind::Roi, c, slot);
    return 1;
}

int CLayoutList::ClearROIs(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    {
        CScopedLock section(channel.section);
        for (CDisplayRegion& roi : channel.rois) {
            roi.Reset();
        }
        channel.roiMask = 0;
        channel.overlayWidth = 0;
        channel.overlayHeight = 0;
        channel.lastRoi = -1;
    }
    EndEdit(OverlayKind::Roi, -1, -1);
    return 1;
}

int CLayoutList::GetROIScreenPoints(int c, int slot, int largest, std::vector<POINT>* points, uint32_t* lineColour)
{
    if (!ValidChannel(c) || !InSlots(slot, kRoiSlots) || !points) {
        return -1;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    const CCell* cell = GetCell(channel.cell);
    const CDisplayRegion& roi = channel.rois[slot];
    const int count = static_cast<int>(roi.points.size());
    if (!cell || channel.overlayWidth <= 0 || channel.overlayHeight <= 0 || count == 0 || count > largest) {
        return -1;
    }
    const RECT target = FitPictureRect(cell->rect, channel.pictureWidth, channel.pictureHeight, channel.keepAspect != 0);
    points->resize(count);
    for (int i = 0; i < count; ++i) {
        const POINT& p = roi.points[i];
        (*points)[i].x = target.left + ScaleRound(p.x, target.Width(), channel.overlayWidth);
        (*points)[i].y = target.top + ScaleRound(p.y, target.Height(), channel.overlayHeight);
    }
    if (lineColour) {
        *lineColour = roi.appearance.lineColour;
    }
    return count;
}

int CLayoutList::GetROIAppearance(int c, int slot, ROIAppearance* appearance)
{
    if (!ValidChannel(c) || !InSlots(slot, kRoiSlots) || !appearance) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    *appearance = m_channels[c].rois[slot].appearance;
    return 1;
}

int CLayoutList::SetLinePoints(int c, int slot, POINT a, POINT b, SIZE space)
{
    if (!ValidChannel(c) || !InSlots(slot, kLineSlots)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    {
        CScopedLock section(channel.section);
        LineCrossSlot& line = channel.lines[slot];
        line.a = a;
        line.b = b;
        line.enabled = 1;
        channel.lineMask |= 1u << slot;
        channel.overlayWidth = space.cx;
        channel.overlayHeight = space.cy;
        channel.lastLine = slot;
    }
    EndEdit(OverlayKind::Line, c, slot);
    return 1;
}

int CLayoutList::ClearLines(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    for (int i = 0; i < kLineSlots; ++i) {
        channel.ClearLine(i);
    }
    channel.lineMask = 0;
    channel.overlayWidth = 0;
    channel.overlayHeight = 0;
    channel.lastLine = -1;
    return 1;
}

int CLayoutList::GetLineAppearance(int c, int slot, LineCrossAppearance* appearance)
{
    if (!ValidChannel(c) || !InSlots(slot, kLineSlots) || !appearance) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    *appearance = m_channels[c].lines[slot].appearance;
    return 1;
}

int CLayoutList::SetLineAppearance(int c, int slot, const LineCrossAppearance& appearance)
{
    if (!ValidChannel(c) || !InSlots(slot, kLineSlots)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].lines[slot].appearance = appearance;
    return 1;
}

int CLayoutList::SetLineValue(int c, int slot, int value)
{
    if (!ValidChannel(c) || !InSlots(slot, kLineSlots)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].lines[slot].appearance.forwardCount = value;
    return 1;
}

int CLayoutList::SetLineCrossCount(int c, const CQelMeta& record)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    for (const auto& [number, values] : record.lineCounts) {
        if (number >= 1 && number <= kLineSlots && (channel.lineMask & (1u << (number - 1)))) {
            SetLineValue(c, number - 1, values.second);
        }
    }
    return 1;
}

int CLayoutList::GetLineScreenPoints(int c, int slot, POINT* a, POINT* b)
{
    if (!ValidChannel(c) || !InSlots(slot, kLineSlots)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    const CCell* cell = GetCell(channel.cell);
    const int w = channel.pictureWidth;
    const int h = channel.pictureHeight;
    if (!cell || w <= 0 || h <= 0) {
        return 0;
    }
    const RECT fit = FitPictureRect(cell->rect, w, h, channel.keepAspect != 0);
    const int64_t W = fit.Width();
    const int64_t H = fit.Height();
    auto map = [&](POINT p) {
        return POINT{static_cast<int32_t>(fit.left + W * ((static_cast<int64_t>(w) * p.x) / 1920) / w),
                     static_cast<int32_t>(fit.top + H * ((static_cast<int64_t>(h) * p.y) / 1080) / h)};
    };
    if (a) {
        *a = map(channel.lines[slot].a);
    }
    if (b) {
        *b = map(channel.lines[slot].b);
    }
    return 1;
}

int CLayoutList::GetLineArrows(int c, POINT a, POINT b, LineArrows* arrows)
{
    return ValidChannel(c) && ::GetLineArrows(a, b, arrows) ? 1 : 0;
}

int CLayoutList::GetLineLabelRects(int c, POINT a, POINT b, POINT cc, POINT d, RECT* first, RECT* second)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    int cellNumber;
    {
        CScopedLock section(m_channels[c].section);
        cellNumber = m_channels[c].cell;
    }
    const CCell* cell = GetCell(cellNumber);
    if (!cell) {
        return 0;
    }
    ::GetLineLabelRects(a, b, cc, d, cell->rect, first, second);
    return 1;
}

int CLayoutList::SetArea(int c, int slot, const RegionOverlay& area)
{
    if (!ValidChannel(c) || !InSlots(slot, kAreaSlots)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    {
        CScopedLock section(channel.section);
        channel.areas[slot] = area;
        channel.areas[slot].enabled = 1;
        channel.areaMask |= 1u << slot;
        channel.overlayWidth = area.baseWidth;
        channel.overlayHeight = area.baseHeight;
        channel.lastArea = slot;
    }
    EndEdit(OverlayKind::Area, c, slot);
    return 1;
}

int CLayoutList::ResetAreas(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    {
        CScopedLock section(channel.section);
        channel.areas.fill(RegionOverlay());
        channel.areaMask = 0;
        channel.overlayWidth = 0;
        channel.overlayHeight = 0;
        channel.lastArea = -1;
    }
    EndEdit(OverlayKind::Area, -1, -1);
    return 1;
}

int CLayoutList::StoreDeviceMetadata(int c, const std::string& xml)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CVDLMeta meta;
    if (!ReadVDLMetaXml(xml, meta)) {
        return 0;
    }
    const int key = meta.GetFirstTypeCode();
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    channel.metadata[key] = std::move(meta);
    if (channel.captureTime.wYear != 0) {
        channel.metadataTimes[key] = channel.captureTime.wYear >= 1900 ? SystemTimeToTime(channel.captureTime) : 0;
    }
    return 1;
}

int CLayoutList::SetDeviceMetaText(int c, const std::string& xml)
{
    return ValidChannel(c) ? StoreDeviceMetadata(c, xml) : 0;
}

void CLayoutList::CopyDeviceMetadata(int c, std::map<int, CVDLMeta>* messages, std::map<int, int64_t>* times)
{
    if (!ValidChannel(c)) {
        return;
    }
    CScopedLock section(m_channels[c].section);
    if (messages) {
        *messages = m_channels[c].metadata;
    }
    if (times) {
        *times = m_channels[c].metadataTimes;
    }
}

int CLayoutList::HasDeviceMetadata(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    return m_channels[c].metadata.empty() ? 0 : 1;
}

int CLayoutList::StoreAnalyticsRecord(int c, int slot, std::shared_ptr<CQelMeta> record)
{
    if (!ValidChannel(c) || !InSlots(slot, 3)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    AnalyticsSlot& s = channel.analytics[slot];
    // The record's own time, else the picture's, else none: a record without either is never drawn as one of
    // the picture shown.
    if (record && record->time.wYear >= 1900) {
        s.time = SystemTimeToTime(record->time);
    } else if (channel.captureTime.wYear >= 1900) {
        s.time = SystemTimeToTime(channel.captureTime);
    } else {
        s.time = 0;
    }
    s.record = record;
    s.reading = std::move(record);
    return 1;
}

int CLayoutList::SetAnalyticsRecord1(int c, std::shared_ptr<CQelMeta> record)
{
    return StoreAnalyticsRecord(c, kObjectRecord, std::move(record));
}

int CLayoutList::SetAnalyticsRecord2(int c, std::shared_ptr<CQelMeta> record)
{
    return StoreAnalyticsRecord(c, kFaceRecord, std::move(record));
}

int CLayoutList::SetAnalyticsRecord3(int c, std::shared_ptr<CQelMeta> record)
{
    return StoreAnalyticsRecord(c, kCountRecord, std::move(record));
}

std::shared_ptr<CQelMeta> CLayoutList::GetAnalyticsRecord(int c, int slot)
{
    if (!ValidChannel(c) || !InSlots(slot, 3)) {
        return nullptr;
    }
    CScopedLock section(m_channels[c].section);
    return m_channels[c].analytics[slot].reading;
}

int CLayoutList::HasAnalyticsRecord(int c, int slot)
{
    const std::shared_ptr<CQelMeta> record = GetAnalyticsRecord(c, slot);
    return record && record->HasItems() ? 1 : 0;
}

std::vector<int> CLayoutList::GetEventMarks(int c)
{
    std::vector<int> marks;
    if (!ValidChannel(c)) {
        return marks;
    }
    CScopedLock section(m_channels[c].section);
    for (int bit = 0; bit < 5; ++bit) {
        if (m_channels[c].eventMarks & (1 << bit)) {
            marks.push_back(bit);
        }
    }
    return marks;
}

void CLayoutList::SetEventMarkP(int c, int on)
{
    if (!ValidChannel(c)) {
        return;
    }
    CScopedLock section(m_channels[c].section);
    if (on) {
        m_channels[c].eventMarks |= 1 << 2;
    } else {
        m_channels[c].eventMarks &= ~(1 << 2);
    }
}

// Drawing ----------------------------------------------------------------------------------------------------------

void CLayoutList::DrawChannelOverlays(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell,
                                      const ViewSnapshot& view)
{
    const int c = channel.index;
    const PointerState& p = view.pointer;
    uint64_t roiMask;
    uint32_t lineMask;
    uint32_t areaMask;
    int viewNumber;
    bool hasMetadata;
    bool records[3];
    std::array<LineCrossAppearance, kLineSlots> lineLooks;
    {
        CScopedLock section(channel.section);
        roiMask = channel.roiMask;
        lineMask = channel.lineMask;
        areaMask = channel.areaMask;
        viewNumber = channel.viewNumber;
        hasMetadata = !channel.metadata.empty() && channel.metadataFlag;
        for (int i = 0; i < 3; ++i) {
            records[i] = channel.analytics[i].reading != nullptr;
        }
        for (int i = 0; i < kLineSlots; ++i) {
            lineLooks[i] = channel.lines[i].enabled ? channel.lines[i].appearance : LineCrossAppearance();
            if (!channel.lines[i].enabled) {
                lineMask &= ~(1u << i);
            }
        }
    }
    // The picture overlay lies right over the video, under every drawn overlay.
    DrawPictureOverlay(d3, channel, cell);
    for (int slot = 0; slot < kLineSlots; ++slot) {
        if (!(lineMask & (1u << slot)) || (p.lineEditChannel == c && p.lineEditSlot == slot)) {
            continue;
        }
        POINT a;
        POINT b;
        if (GetLineScreenPoints(c, slot, &a, &b)) {
            DrawLineCross(c, slot, a, b, lineLooks[slot], false);
        }
    }
    for (int slot = 0; slot < kAreaSlots; ++slot) {
        if (areaMask & (1u << slot)) {
            DrawRegionOverlay(c, slot, p.areaEditChannel == c && p.areaEditSlot == slot);
        }
    }
    bool masked = false;
    ROIAppearance maskLook;
    std::vector<POINT> points;
    for (int slot = 0; slot < kRoiSlots; ++slot) {
        if (!(roiMask & (1ULL << slot)) || (p.roiEditChannel == c && p.roiEditSlot == slot)) {
            continue;
        }
        ROIAppearance look;
        if (GetROIScreenPoints(c, slot, 100, &points, nullptr) <= 0 || !GetROIAppearance(c, slot, &look)) {
            continue;
        }
        if (!look.visible || (look.viewFilter != 0 && look.viewFilter != viewNumber)) {
            continue;
        }
        const int count = static_cast<int>(points.size());
        // Fills and masks with the accelerated adapter only: the raster adapter outlines every region.
        switch (d3.GetKind() == 1 ? look.drawMode : 0) {
        case 1:
            d3.DrawPolygon(channel.adapterChannel, slot, count, points.data(), ArgbOf(look.lineColour, look.lineAlpha),
                           ArgbOf(look.fillColour, look.fillAlpha), look.width);
            break;
        case 2:
            d3.SetMaskPolygon(channel.adapterChannel, slot, count, points.data());
            if (!masked) {
                maskLook = look;
                masked = true;
            }
            break;
        default:
            d3.DrawPolyline(count, points.data(), ArgbOf(look.lineColour), look.width);
            break;
        }
        DrawROILabel(d3, channel, slot, look, points, cell);
    }
    if (masked) {
        d3.ApplyMaskPolygon(channel.adapterChannel, cell, ArgbOf(maskLook.lineColour, maskLook.lineAlpha),
                            ArgbOf(maskLook.fillColour, maskLook.fillAlpha), maskLook.width);
    }
    if (hasMetadata) {
        DrawDeviceMetas(c);
    }
    if (records[kObjectRecord]) {
        DrawAnalyticsBoxes(c);
    }
    if (records[kFaceRecord]) {
        DrawAnalyticsBoxes2(c);
    }
}

void CLayoutList::DrawROILabel(IDirect3D& d3, CDisplayChannel& channel, int slot, const ROIAppearance& look,
                               const std::vector<POINT>& points, const RECT& cell)
{
    const ROIOverlayStyle& style = look.style;
    if (!style.labelFlag || (style.labelKind != 1 && style.labelKind != 2) || cell.Height() < 90) {
        return;
    }
    std::shared_ptr<CQelMeta> record;
    int64_t recordTime;
    int64_t captureTime;
    int pictureWidth;
    int pictureHeight;
    bool keepAspect;
    {
        CScopedLock section(channel.section);
        if (!channel.labelMode) {
            return;
        }
        record = channel.analytics[kCountRecord].reading;
        recordTime = channel.analytics[kCountRecord].time;
        captureTime = SystemTimeToTime(channel.captureTime);
        pictureWidth = channel.pictureWidth;
        pictureHeight = channel.pictureHeight;
        keepAspect = channel.keepAspect != 0;
    }
    std::string count = "--";
    std::string value = "--";
    int level = 0;
    const QelMetaCount* item = nullptr;
    if (record && record->HasItems()) {
        const auto it = record->counts.find(slot + 1);
        if (it != record->counts.end()) {
            item = &it->second;
            count = std::to_string(item->count);
            value = FormatText("%.1f", item->value);
            level = item->level;
        }
    }
    const std::string area = FormatText("%.1f", style.area);
    // The record's own points, when the record belongs to the picture shown.
    if (item && std::llabs(recordTime - captureTime) < 2 && pictureWidth > 0 && pictureHeight > 0 &&
        record->frameWidth > 0 && record->frameHeight > 0) {
        RECT fit = FitPictureRect(RECT{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, pictureWidth,
                                  pictureHeight, keepAspect);
        fit.left += 1;
        fit.top += 1;
        for (const POINT& p : item->points) {
            const int x = fit.left + static_cast<int>(static_cast<int64_t>(p.x) * fit.Width() / record->frameWidth);
            const int y = fit.top + static_cast<int>(static_cast<int64_t>(p.y) * fit.Height() / record->frameHeight);
            d3.DrawEllipse(PackPoint(x, y), 3, 0xFFFF9900, false, true);
        }
    }
    if (style.labelKind == 1) {
        DrawValueLabel(d3, look, points, cell, level, area, count, value);
    } else {
        DrawAreaLabel(d3, look, points, cell, level, area, count);
    }
}

void CLayoutList::DrawValueLabel(IDirect3D& d3, const ROIAppearance& look, const std::vector<POINT>& points,
                                 const RECT& cell, int level, const std::string& area, const std::string& count,
                                 const std::string& value)
{
    const bool small = cell.Height() < 320;
    const int bw = small ? 60 : 120;
    const int bh = small ? 26 : 100;
    // Top-left, top-right, bottom-left, bottom-right.
    const RECT boxes[4] = {
        {cell.left + 6, cell.top + 30, cell.left + 6 + bw, cell.top + 30 + bh},
        {cell.right - 6 - bw, cell.top + 30, cell.right - 6, cell.top + 30 + bh},
        {cell.left + 6, cell.bottom - 30 - bh, cell.left + 6 + bw, cell.bottom - 30},
        {cell.right - 6 - bw, cell.bottom - 30 - bh, cell.right - 6, cell.bottom - 30},
    };
    // The corners facing the cell's centre, the top one first.
    auto anchor = [&](int box, int which) {
        const RECT& r = boxes[box];
        const bool left = box == 0 || box == 2;
        return POINT{left ? r.right : r.left, which == 0 ? r.top : r.bottom};
    };
    CDisplayRegion region;
    region.points = points;
    int chosenBox = 1;
    int chosenCorner = -1;
    POINT target{};
    if (!points.empty()) {
        int best = INT_MAX;
        for (int pass = 0; pass < 3 && chosenCorner < 0; ++pass) {
            for (int box = 0; box < 4; ++box) {
                const int inside = (region.ContainsPoint(anchor(box, 0)) ? 1 : 0) + (region.ContainsPoint(anchor(box, 1)) ? 1 : 0);
                if ((pass == 0 && inside > 0) || (pass == 1 && inside > 1)) {
                    continue;
                }
                for (int corner = 0; corner < 2; ++corner) {
                    const POINT a = anchor(box, corner);
                    for (const POINT& p : points) {
                        const int d = std::abs(p.x - a.x) + std::abs(p.y - a.y);
                        if (d < best) {
                            best = d;
                            chosenBox = box;
                            chosenCorner = corner;
                            target = p;
                        }
                    }
                }
            }
        }
    }
    static constexpr uint32_t kLevelColours[] = {0x807FFF00, 0x800066FF, 0x80FFF200, 0x80FF9900, 0x80FF3300};
    const uint32_t colour = level >= 1 && level <= 4 ? kLevelColours[level] : kLevelColours[0];
    const RECT& box = boxes[chosenBox];
    d3.FillRoundedRectangle(box, small ? 6 : 12, colour);
    if (chosenCorner >= 0) {
        POINT a = anchor(chosenBox, chosenCorner);
        const int inward = small ? 2 : 4;
        a.x += a.x == box.left ? inward : -inward;
        a.y += a.y == box.top ? inward : -inward;
        d3.DrawLine(a, target, colour, 1);
    }
    const int inset = small ? 4 : 8;
    RECT text{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
    const int levelIndex = std::clamp(level, 0, 4);
    d3.DrawText(small ? 1007 : 1012, &text, look.style.levelNames[levelIndex].c_str(), small ? 33 : 32, false, false);
    if (!small) {
        RECT line{text.left + 4, text.top + 32, text.right + 4, text.bottom + 32};
        const std::string texts[3] = {area, count, value};
        const std::string filled = FillValueLine(look.style.valueLineFormat, texts, 3);
        d3.DrawText(1008, &line, filled.c_str(), 32, false, false);
    }
}

void CLayoutList::DrawAreaLabel(IDirect3D& d3, const ROIAppearance& look, const std::vector<POINT>& points,
                                const RECT& cell, int level, const std::string& area, const std::string& count)
{
    const int W = cell.Width();
    const int H = cell.Height();
    const int C = std::max(m_client.Width(), 1);
    const int titleFont = 1004 + std::min(std::max(W * 30 / C, 0), 28);
    int countFont = 1024;
    if (titleFont == 1032) {
        countFont = 1033;
    } else if (titleFont > 1016) {
        countFont = 1032;
    } else if (titleFont < 1011) {
        countFont = 1016;
    }
    const int areaFont = W < 500 ? 1009 : W < 800 ? 1012 : W < 1500 ? 1018 : 1024;
    const bool thirdBox = W >= 500;
    const int thirdFont = W < 800 ? 12 : W < 1500 ? 13 : 14;
    uint32_t colour = 0x60669966;
    if (level == 2) {
        colour = 0x60E0E033;
    } else if (level == 3) {
        colour = 0x60FF9900;
    } else if (level == 4) {
        colour = 0x60FF3300;
    }
    const uint32_t opaque = colour | 0xFF000000;

    RECT bounds{10000, 10000, 0, 0};
    for (const POINT& p : points) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
    RECT countRect{bounds.left, bounds.top, (bounds.left + bounds.right) / 2 + 20, (bounds.top + bounds.bottom) / 2 + 10};
    d3.DrawText(countFont, &countRect, count.c_str(), 42, false, false);

    const int titleWidth = W * 36 / 100;
    const int titleHeight = H * 12 / 100;
    RECT title{cell.left + (W - titleWidth) / 2, cell.top + 1, 0, 0};
    title.right = title.left + titleWidth;
    title.bottom = title.top + titleHeight;
    d3.FillRectangle(title, colour);
    d3.DrawRectangle(title, opaque, 1);
    const ROIOverlayStyle& style = look.style;
    const int levelIndex = level <= 1 ? 0 : std::min(level, 4);
    const std::string& titleText = style.name.empty() ? style.levelNames[levelIndex] : style.name;
    d3.DrawText(titleFont, &title, titleText.c_str(), 37, false, false);

    if (H > 209) {
        const int boxWidth = W * 22 / 100;
        RECT box{cell.right - 1 - boxWidth, cell.top + 1, cell.right - 1, cell.top + 1 + H * 10 / 100};
        d3.FillRectangle(box, colour);
        d3.DrawRectangle(box, opaque, 1);
        const std::string text = area + " \xE3\x8E\xA1";  // "㎡"
        d3.DrawText2(areaFont, &box, text.c_str(), 37, 0xFF000000, 0xFFFFFFFF, false, false);
        if (thirdBox && !style.thirdBoxText.empty()) {
            RECT third{box.left, box.bottom, box.right, box.bottom + H * 8 / 100};
            d3.FillRectangle(third, 0x903366FF);
            d3.DrawRectangle(third, 0xFF3366FF, 1);
            d3.DrawText(thirdFont, &third, style.thirdBoxText.c_str(), 5, false, false);
        }
    }
}
