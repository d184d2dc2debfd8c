// The cell tools of the layout list: pan-tilt steering, the zoom wheel, the region, area and line editors and
// custom layouts. The wall calls them on its window thread in the fixed order of its input
// handlers. That thread alone writes the pointer state, so it reads it without the view lock and takes the lock
// only to write (the render pass copies the state under it). The view lock is never held while a channel's section
// is entered.
#include "display/qt/wall/LayoutList.h"
#include "display/qt/wall/RectUtil.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr SIZE kEditorBase{1920, 1080};

bool CellHasPicture(const CCell* cell)
{
    return cell && (cell->pictureWidth > 0 || cell->pictureHeight > 0);
}

std::vector<POINT> CellToBase(const RECT& cell, SIZE base, const POINT* points, int count)
{
    std::vector<POINT> out(count);
    for (int i = 0; i < count; ++i) {
        out[i] = ToOverlaySpace(cell, base.cx, base.cy, points[i]);
    }
    return out;
}

}  // namespace

// Callbacks and helpers ------------------------------------------------------------------------------------------

void CLayoutList::SetROICallback(ROICallback callback, void* user)
{
    m_roiCallback = callback;
    m_roiUser = user;
}

void CLayoutList::SetLineCrossCallback(LineCrossCallback callback, void* user)
{
    m_lineCallback = callback;
    m_lineUser = user;
}

void CLayoutList::SetRegionCallback(RegionCallback callback, void* user)
{
    m_regionCallback = callback;
    m_regionUser = user;
}

POINT CLayoutList::ToScreen(POINT client) const
{
    if (!m_window) {
        return client;
    }
    const QPoint global = m_window->mapToGlobal(QPoint(client.x, client.y));
    return POINT{global.x(), global.y()};
}

CLayoutList::Selection CLayoutList::Selected()
{
    Selection s;
    SelectedSource(&s.channel, &s.cell, &s.position, &s.source);
    return s;
}

// Pan-tilt --------------------------------------------------------------------------------------------------------

void CLayoutList::PTZButtonDown(POINT point, int cell, int position)
{
    PointerState& p = m_pointer;
    if (!p.guideMode || cell < 0) {
        return;
    }
    CCell* c = GetCell(cell);
    if (p.guideMode == 1) {
        std::lock_guard guard(m_viewLock);
        p.guideCell = cell;
        p.guideStart = point;
        p.guideCurrent = point;
        return;
    }
    if (p.guideMode != 2 || !c || position != GetSelectedPosition()) {
        return;
    }
    const RECT& r = c->rect;
    const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    {
        std::lock_guard guard(m_viewLock);
        p.guideCell = cell;
        p.guideStart = centre;
        p.guideCurrent = centre;
        p.lastPoint = centre;
        c->panTiltCommand.clear();
        c->panTiltSpeed = -1;
    }
    // The guide starts moving at once, from the cell's centre towards the pointer.
    if (m_window) {
        QCoreApplication::postEvent(m_window, new QMouseEvent(QEvent::MouseMove, QPointF(point.x, point.y),
                                                              m_window->mapToGlobal(QPointF(point.x, point.y)),
                                                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
    }
}

void CLayoutList::PTZButtonUp(POINT point)
{
    PointerState& p = m_pointer;
    int cell;
    {
        std::lock_guard guard(m_viewLock);
        if (!p.buttonHeld || !p.guideMode || p.guideCell < 0) {
            return;
        }
        cell = p.guideCell;
        p.guideStart = POINT{};
        p.guideCurrent = POINT{};
        if (CCell* guided = GetCell(cell)) {
            guided->panTiltCommand.clear();
            guided->panTiltSpeed = -1;
        }
    }
    if (m_panTilt) {
        const int first = cell + GetFirstPosition();
        const int position = first < kDisplayPositions ? first : -1;
        const int channel = position >= 0 ? GetChannelAtPosition(position) : -1;
        const std::string source = channel >= 0 ? m_channels[channel].GetSourceString() : "";
        m_panTilt(channel, cell, position, source, ToScreen(point), "stop", 0, m_panTiltUser);
    }
    std::lock_guard guard(m_viewLock);
    p.guideCell = -1;
}

void CLayoutList::PTZMouseMove(POINT point, int cell)
{
    PointerState& p = m_pointer;
    CCell* c = GetCell(cell);
    if (!p.guideMode || !c || !p.buttonHeld || point == p.lastPoint || cell != p.guideCell ||
        (c->pictureWidth < 1 && c->pictureHeight < 1)) {
        return;
    }
    const int sx = point.x - p.guideCurrent.x;
    const int sy = point.y - p.guideCurrent.y;
    // Mode 2 classifies its first move however short it is: the press put the anchor in the cell's centre.
    if (std::abs(sx) <= 2 && std::abs(sy) <= 2 && !(p.guideMode == 2 && p.guideCurrent == p.guideStart)) {
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.guideCurrent = point;
    }
    if (!m_panTilt) {
        return;
    }
    Selection s = Selected();
    if (s.channel < 0) {
        s.channel = 0;
        s.position = 0;
    }
    const int dx = p.guideCurrent.x - p.guideStart.x;
    const int dy = p.guideCurrent.y - p.guideStart.y;
    const char* direction = PanTiltDirection(dx, dy);
    if (!direction) {
        return;
    }
    const int speed = PanTiltSpeed(p.guideMode, dx, dy, c->rect.Width(), c->rect.Height());
    if (!PanTiltChanged(c->panTiltCommand, c->panTiltSpeed, direction, speed)) {
        return;
    }
    m_panTilt(s.channel, cell, s.position, s.source, ToScreen(point), direction, speed, m_panTiltUser);
    c->panTiltCommand = direction;
    c->panTiltSpeed = speed;
}

void CLayoutList::PTZWheel(int delta)
{
    if (!m_pointer.guideMode || !m_panTilt) {
        return;
    }
    const Selection s = Selected();
    const int channel = s.channel;
    const int cell = s.cell;
    const int position = s.position;
    const std::string source = s.source;
    if (channel < 0 || !GetCell(cell)) {
        return;
    }
    const PanTiltCallback callback = m_panTilt;
    void* const user = m_panTiltUser;
    callback(channel, cell, position, source, POINT{}, delta >= 1 ? "tele" : "wide", 10, user);
    // The pause runs on a timer: the window's thread goes on handling the mouse meanwhile.
    auto stop = [=] { callback(channel, cell, position, source, POINT{}, "stop", 0, user); };
    const int pause = PanTiltWheelPauseMs(delta);
    if (pause > 0 && m_delayedCall) {
        m_delayedCall(pause, stop);
    } else {
        stop();
    }
}

void CLayoutList::SendPTZKeyCommand(int cell, int position, const char* command)
{
    if (!GetCell(cell) || !m_panTilt || !command) {
        return;
    }
    Selection s = Selected();
    if (s.channel < 0) {
        s.channel = 0;
        s.position = position;
    }
    m_panTilt(s.channel, cell, s.position, s.source, POINT{}, command, -1, m_panTiltUser);
}

// Digital zoom ------------------------------------------------------------------------------------------------------

void CLayoutList::ZoomWheel(int delta)
{
    if (!m_pointer.zoomMode) {
        return;
    }
    CCell* c = GetCell(GetCellOfPosition(m_selectedPosition));
    if (!c || !c->zoomed) {
        return;
    }
    std::lock_guard guard(m_viewLock);
    if (ZoomWheelStep(&c->zoom, delta, c->pictureWidth, c->pictureHeight)) {
        c->SetNavigatorFromZoom(true);
    }
}

// Regions of interest ---------------------------------------------------------------------------------------------

void CLayoutList::ROIButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    if (!p.roiEditMode || cell < 0 || (p.roiDrawing && p.roiEditCount >= kRoiEditPoints - 2)) {
        return;
    }
    const int mode = p.roiEditStep;
    const int channel = GetChannelOfCell(cell);
    const CCell* c = GetCell(cell);
    {
        std::lock_guard guard(m_viewLock);
        p.roiPressPoint = point;
    }
    bool found = false;
    if (!p.roiDrawing) {
        int tested = -1;
        if (mode == 1) {
            // Only a remembered region comes back to be tested; with one selected the search moves on past it.
            if (p.roiSelected < 0 && p.roiRemembered >= 0) {
                std::lock_guard guard(m_viewLock);
                p.roiSelected = p.roiRemembered;
                tested = p.roiSelected;
            }
        } else if (mode == 3) {
            tested = p.roiSelected;
        }
        bool hit = false;
        std::vector<POINT> listed;
        if (tested >= 0 && channel >= 0 && GetROIScreenPoints(channel, tested, kRoiEditPoints, &listed, nullptr) > 0) {
            hit = HitTestPolygon(point, listed.data(), static_cast<int>(listed.size())) >= 0;
        }
        if ((mode == 0 || mode == 2) && point == p.editAnchor) {
            return;
        }
        int roi = hit ? tested : -1;
        if (!hit && mode != 2 && channel >= 0 && c) {
            SIZE base;
            {
                CScopedLock section(m_channels[channel].section);
                base = SIZE{m_channels[channel].overlayWidth, m_channels[channel].overlayHeight};
            }
            if (base.cx > 0 && base.cy > 0) {
                const POINT at = ToOverlaySpace(c->rect, base.cx, base.cy, point);
                roi = m_channels[channel].HitTestROI(at, mode == 1 || mode == 3 ? p.roiRemembered : -1);
            }
        }
        const std::string source = SelectedSourceString();
        if (roi < 0) {
            {
                std::lock_guard guard(m_viewLock);
                p.roiEditCount = 0;
                p.roiEditPoints.clear();
                p.roiSelected = -1;
                p.roiEditChannel = -1;
                p.roiEditSlot = -1;
                p.roiDrawing = mode == 0 || mode == 2 ? 1 : 0;
            }
            if ((mode == 1 || mode == 3) && m_roiCallback) {
                SIZE base{};
                if (channel >= 0) {
                    CScopedLock section(m_channels[channel].section);
                    base = SIZE{m_channels[channel].overlayWidth, m_channels[channel].overlayHeight};
                }
                m_roiCallback(-1, source, 0, nullptr, &base, m_roiUser);
            }
        } else {
            found = true;
            std::vector<POINT> cellPoints;
            GetROIScreenPoints(channel, roi, kRoiEditPoints, &cellPoints, nullptr);
            std::vector<POINT> stored;
            SIZE base;
            {
                CScopedLock section(m_channels[channel].section);
                stored = m_channels[channel].rois[roi].points;
                base = SIZE{m_channels[channel].overlayWidth, m_channels[channel].overlayHeight};
            }
            {
                std::lock_guard guard(m_viewLock);
                p.roiSelected = roi;
                if (mode == 1 || mode == 3) {
                    p.roiRemembered = roi;
                }
                p.roiEditPoints = cellPoints;
                p.roiEditCount = std::max(static_cast<int>(cellPoints.size()) - 2, 0);
                p.roiEditChannel = channel;
                p.roiEditSlot = roi;
            }
            if (m_roiCallback) {
                m_roiCallback(roi, source, static_cast<int>(stored.size()), stored.empty() ? nullptr : stored.data(),
                              &base, m_roiUser);
            }
            if (mode == 3) {
                const int at = HitTestPolygon(point, p.roiEditPoints.data(), p.roiEditCount + 2);
                std::lock_guard guard(m_viewLock);
                p.roiHitKind = at < 0 ? 0 : at == p.roiEditCount + 2 ? 2 : 1;
                p.roiHitVertex = p.roiHitKind == 1 ? at : -1;
                if (p.roiHitKind) {
                    p.editAnchor = point;
                }
            }
        }
        std::lock_guard guard(m_viewLock);
        p.roiEditCell = cell;
    }
    if ((mode == 0 || mode == 2) && !found && p.roiDrawing && CellHasPicture(c)) {
        std::lock_guard guard(m_viewLock);
        std::vector<POINT>& buffer = p.roiEditPoints;
        const int n = p.roiEditCount;
        buffer.resize(n + 2);
        buffer[n] = point;
        buffer[n + 1] = point;  // the rubber point
        buffer.push_back(buffer[0]);  // the closing point
        p.roiEditCount = n + 1;
    }
}

void CLayoutList::ROIMouseMove(POINT point, int)
{
    PointerState& p = m_pointer;
    const CCell* c = GetCell(p.roiEditCell);
    if (!p.roiEditMode || !CellHasPicture(c)) {
        return;
    }
    // Editing shows what a press would grab: the whole region, a vertex or nothing.
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (p.roiEditStep == 3 && static_cast<int>(p.roiEditPoints.size()) >= p.roiEditCount + 2) {
        const int at = HitTestPolygon(point, p.roiEditPoints.data(), p.roiEditCount + 2);
        shape = at < 0 ? Qt::ArrowCursor : at == p.roiEditCount + 2 ? Qt::SizeAllCursor : Qt::CrossCursor;
    }
    if (m_window && m_window->cursor().shape() != shape) {
        m_window->setCursor(shape);
    }
    std::lock_guard guard(m_viewLock);
    std::vector<POINT>& buffer = p.roiEditPoints;
    const int n = p.roiEditCount;
    if (p.roiEditStep == 3) {
        if (static_cast<int>(buffer.size()) < n + 2) {
            return;
        }
        if (p.roiHitKind == 1 && PointInRect(c->rect, point) && p.roiHitVertex >= 0 && p.roiHitVertex <= n) {
            buffer[p.roiHitVertex] = point;
            if (p.roiHitVertex == 0) {
                buffer[n + 1] = point;
            }
        } else if (p.roiHitKind == 2) {
            const int dx = point.x - p.editAnchor.x;
            const int dy = point.y - p.editAnchor.y;
            bool inside = true;
            for (int i = 0; i <= n && inside; ++i) {
                inside = PointInRect(c->rect, POINT{buffer[i].x + dx, buffer[i].y + dy});
            }
            if (inside) {
                for (int i = 0; i <= n; ++i) {
                    buffer[i].x += dx;
                    buffer[i].y += dy;
                }
                buffer[n + 1] = buffer[0];
            }
            p.editAnchor = point;
        }
    } else if (p.roiDrawing && static_cast<int>(buffer.size()) > n) {
        buffer[n] = point;
    }
}

void CLayoutList::ROIButtonUp(POINT point, int)
{
    PointerState& p = m_pointer;
    if (!p.roiEditMode || p.roiEditStep != 3) {
        return;
    }
    const int kind = p.roiHitKind;
    {
        std::lock_guard guard(m_viewLock);
        p.roiHitKind = 0;
    }
    const CCell* c = GetCell(p.roiEditCell);
    const int channel = GetChannelOfCell(p.roiEditCell);
    const int n = p.roiEditCount + 2;
    // A release outside the wall still stores the drag: it was applied while the pointer was in the cell.
    if ((kind != 1 && kind != 2) || point == p.roiPressPoint || !c || channel < 0 ||
        p.roiSelected < 0 || static_cast<int>(p.roiEditPoints.size()) < n) {
        return;
    }
    SIZE base;
    {
        CScopedLock section(m_channels[channel].section);
        base = SIZE{m_channels[channel].overlayWidth, m_channels[channel].overlayHeight};
    }
    const std::vector<POINT> stored = CellToBase(c->rect, base, p.roiEditPoints.data(), n);
    const int slot = p.roiSelected;
    SetROI(channel, slot, n, stored.data(), base, nullptr);
    {
        // Storing ends the display of the stored polygon's edit; the buffer stays the selection's outline.
        std::lock_guard guard(m_viewLock);
        p.roiEditChannel = channel;
        p.roiEditSlot = slot;
    }
    if (m_roiCallback) {
        m_roiCallback(slot, SelectedSourceString(), n, stored.data(), &base, m_roiUser);
    }
}

void CLayoutList::ROIRightButtonDown(int cell)
{
    PointerState& p = m_pointer;
    if (!p.roiEditMode || cell < 0) {
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.roiHitKind = 0;
    }
    if (p.roiEditStep == 3) {
        return;
    }
    const int finishCell = p.roiEditCell >= 0 ? p.roiEditCell : cell;
    // Only a polygon being drawn is finished: a finished or selected one would be stored a second time.
    if (!p.roiDrawing) {
        return;
    }
    if (p.roiEditCount < 2) {
        std::lock_guard guard(m_viewLock);
        p.roiEditCount = 0;
        p.roiEditPoints.clear();
        p.roiDrawing = 0;
        return;
    }
    if (!m_roiCallback) {
        std::lock_guard guard(m_viewLock);
        p.roiDrawing = 0;
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        std::vector<POINT>& buffer = p.roiEditPoints;
        int& n = p.roiEditCount;
        if (static_cast<int>(buffer.size()) >= n + 2 && buffer[n] == buffer[n - 1]) {
            --n;
            buffer[n + 1] = buffer[0];
            buffer.resize(n + 2);
        }
        if (n <= 1) {
            n = 0;
            buffer.clear();
            p.roiDrawing = 0;
            return;
        }
        buffer.resize(n + 2);
        buffer[n + 1] = buffer[0];
        p.roiDrawing = 0;
    }
    const int channel = GetChannelOfCell(finishCell);
    const CCell* c = GetCell(finishCell);
    if (channel < 0 || !c) {
        return;
    }
    const int n = p.roiEditCount + 2;
    const std::vector<POINT> stored = CellToBase(c->rect, kEditorBase, p.roiEditPoints.data(), n);
    const int slot = m_channels[channel].FindFreeROISlot();
    if (slot >= 0) {
        SetROI(channel, slot, n, stored.data(), kEditorBase, nullptr);
    }
    {
        std::lock_guard guard(m_viewLock);
        p.roiSelected = slot;
        p.roiEditChannel = slot >= 0 ? channel : -1;
        p.roiEditSlot = slot;
    }
    const SIZE base = kEditorBase;
    m_roiCallback(slot, SelectedSourceString(), n, stored.data(), &base, m_roiUser);
}

// Areas -------------------------------------------------------------------------------------------------------------

void CLayoutList::RegionButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    const CCell* c = GetCell(cell);
    if (!p.areaEditMode || !c || p.areaDragLive) {
        return;
    }
    const int mode = p.areaDragStep;
    const int channel = GetChannelOfCell(cell);
    if (channel < 0) {
        return;
    }
    CDisplayChannel& ch = m_channels[channel];
    int tested = -1;
    if (mode == 1) {
        if (p.areaSelected < 0 && p.areaRemembered >= 0) {
            std::lock_guard guard(m_viewLock);
            p.areaSelected = p.areaRemembered;
            tested = p.areaSelected;
        }
    } else if (mode == 3) {
        tested = p.areaSelected;
    }
    bool hit = false;
    SIZE base;
    {
        CScopedLock section(ch.section);
        base = SIZE{ch.overlayWidth, ch.overlayHeight};
        if (tested >= 0 && tested < kAreaSlots && ch.areas[tested].enabled) {
            const std::vector<POINT> polygon = ch.areas[tested].GetPolygon(c->rect);
            CDisplayRegion shape;
            shape.SetPoints(static_cast<int>(polygon.size()), polygon.data(), nullptr);
            hit = shape.ContainsPoint(point);
        }
    }
    int area = hit ? tested : -1;
    if (!hit && mode != 2 && base.cx > 0 && base.cy > 0) {
        area = ch.HitTestArea(ToOverlaySpace(c->rect, base.cx, base.cy, point),
                              mode == 1 || mode == 3 ? p.areaRemembered : -1);
    }
    const std::string source = SelectedSourceString();
    if (area >= 0) {
        RegionOverlay record;
        {
            CScopedLock section(ch.section);
            record = ch.areas[area];
        }
        {
            std::lock_guard guard(m_viewLock);
            if (mode == 3) {
                p.areaDragLive = 1;
            }
            p.editAnchor = point;
            p.areaDragStart = point;
            p.areaSelected = area;
            p.areaEditChannel = channel;
            p.areaEditSlot = area;
            if (mode == 1 || mode == 3) {
                p.areaRemembered = area;
            }
            p.areaDragCell = cell;
        }
        if (m_regionCallback) {
            m_regionCallback(area, source, &record, m_regionUser);
        }
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.areaSelected = -1;
        p.areaEditChannel = -1;
        p.areaEditSlot = -1;
        p.areaDragCell = cell;
        if (mode == 0 || mode == 2) {
            p.areaDragLive = 1;
            if (CellHasPicture(c)) {
                p.editAnchor = point;
                p.areaDragStart = point;
                p.areaDragEnd = point;
            }
        }
    }
    if ((mode == 1 || mode == 3) && m_regionCallback) {
        m_regionCallback(-1, source, nullptr, m_regionUser);
    }
}

void CLayoutList::RegionMouseMove(POINT point, int)
{
    PointerState& p = m_pointer;
    const CCell* c = GetCell(p.areaDragCell);
    if (!p.areaEditMode || !p.areaDragLive || !CellHasPicture(c)) {
        return;
    }
    if (m_window && m_window->cursor().shape() != Qt::ArrowCursor) {
        m_window->setCursor(Qt::ArrowCursor);
    }
    if (p.areaDragStep == 2) {
        std::lock_guard guard(m_viewLock);
        p.editAnchor = point;
        p.areaDragEnd = point;
        return;
    }
    if (p.areaDragStep != 3 || p.areaSelected < 0) {
        return;
    }
    const int channel = GetChannelOfCell(p.areaDragCell);
    if (channel < 0) {
        return;
    }
    {
        CDisplayChannel& ch = m_channels[channel];
        CScopedLock section(ch.section);
        RegionOverlay& area = ch.areas[p.areaSelected];
        const int dx = ScaleRound(point.x - p.editAnchor.x, area.baseWidth, c->rect.Width());
        const int dy = ScaleRound(point.y - p.editAnchor.y, area.baseHeight, c->rect.Height());
        RegionOverlay moved = area;
        moved.rect = RECT{area.rect.left + dx, area.rect.top + dy, area.rect.right + dx, area.rect.bottom + dy};
        const std::vector<POINT> polygon = moved.GetPolygon(c->rect);
        // The area stops at the cell's border: every corner must stay inside.
        if (std::all_of(polygon.begin(), polygon.end(), [&](POINT q) {
                return q.x >= c->rect.left && q.x <= c->rect.right && q.y >= c->rect.top && q.y <= c->rect.bottom;
            })) {
            area.rect = moved.rect;
        }
    }
    std::lock_guard guard(m_viewLock);
    p.editAnchor = point;
}

void CLayoutList::RegionButtonUp(POINT point, int cell)
{
    PointerState& p = m_pointer;
    if (!p.areaEditMode || !p.areaDragLive) {
        return;
    }
    const int mode = p.areaDragStep;
    const int areaCell = p.areaDragCell;
    const POINT start = p.areaDragStart;
    {
        // The drag ends on every release: one outside the cells would leave the editor refusing every press.
        std::lock_guard guard(m_viewLock);
        p.areaDragLive = 0;
        if (mode == 2) {
            p.areaDragStep = 0;
        }
    }
    if (cell < 0) {
        return;
    }
    const int channel = GetChannelOfCell(areaCell);
    const CCell* c = GetCell(areaCell);
    if (channel < 0 || !c || point == start || !m_regionCallback) {
        return;
    }
    const std::string source = SelectedSourceString();
    if (mode == 2) {
        std::lock_guard guard(m_viewLock);
        p.areaDragEnd = point;
    }
    if (mode == 2) {
        const int slot = m_channels[channel].FindFreeAreaSlot();
        const POINT lowest = ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy,
                                            POINT{std::min(start.x, point.x), std::min(start.y, point.y)});
        const POINT highest = ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy,
                                             POINT{std::max(start.x, point.x), std::max(start.y, point.y)});
        RegionOverlay area;
        area.enabled = 1;
        area.rect = RECT{lowest.x, lowest.y, highest.x, highest.y};
        area.baseWidth = kEditorBase.cx;
        area.baseHeight = kEditorBase.cy;
        {
            std::lock_guard guard(m_viewLock);
            p.areaSelected = slot;
        }
        m_regionCallback(slot, source, &area, m_regionUser);
        if (slot >= 0) {
            SetArea(channel, slot, area);
        }
    } else if (mode == 3 && p.areaSelected >= 0) {
        RegionOverlay record;
        {
            CScopedLock section(m_channels[channel].section);
            record = m_channels[channel].areas[p.areaSelected];
        }
        m_regionCallback(p.areaSelected, source, &record, m_regionUser);
    }
}

int CLayoutList::SetAreaValues(int c, const std::map<int, int>& values)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    for (const auto& [number, value] : values) {
        if (number >= 1 && number <= kAreaSlots && (channel.areaMask & (1u << (number - 1)))) {
            channel.areas[number - 1].value = value;
        }
    }
    return 1;
}

int CLayoutList::SetDeviceMetaOverlay(int c, int on)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].metadataFlag = on ? 1 : 0;
    return 1;
}

int CLayoutList::GetAnalyticsOverlayMode(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    return m_channels[c].labelMode;
}

int CLayoutList::SetAnalyticsOverlayMode(int c, int mode)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].labelMode = mode;
    return 1;
}

int CLayoutList::ReleaseHeldRecords(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    for (AnalyticsSlot& slot : m_channels[c].analytics) {
        slot = AnalyticsSlot();
    }
    return 1;
}

int CLayoutList::SetPictureOverlay(int c, int width, int height, std::vector<uint8_t> pixels)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    std::shared_ptr<const OverlayPicture> picture;
    if (!pixels.empty()) {
        constexpr int kLargestSide = 8192;
        if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
            pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
            WriteLogLevel(ZEM_LOG_SITE("CLayoutList::SetPictureOverlay"), 1,
                          "CH-%d: overlay picture of %dx%d with %zu bytes refused.\r\n", c + 1, width, height,
                          pixels.size());
            return 0;
        }
        auto made = std::make_shared<OverlayPicture>();
        made->width = width;
        made->height = height;
        made->pixels = std::move(pixels);
        picture = std::move(made);
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].overlayPicture = std::move(picture);
    return 1;
}

int CLayoutList::SetPictureOverlayOn(int c, int on)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].overlayPictureOn = on ? 1 : 0;
    return 1;
}

int CLayoutList::SetChannelFlag4(int c, int on)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].flags = on ? (m_channels[c].flags | 4) : (m_channels[c].flags & ~4);
    return 1;
}

int CLayoutList::GetChannelFlags(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    return m_channels[c].flags;
}

void CLayoutList::SetTextFont(int weightType, int italic, int size)
{
    m_osdFontSize = size;
    if (m_d3) {
        m_d3->CreateTextFont(1, "Arial", size, weightType, italic != 0);
    }
}

std::string CLayoutList::TranslateText(const std::string& text) const
{
    std::lock_guard guard(m_textMapLock);
    const auto it = m_textMap.find(text);
    return it == m_textMap.end() ? text : it->second;
}

void CLayoutList::SetTextMap(std::map<std::string, std::string> map)
{
    std::lock_guard guard(m_textMapLock);
    m_textMap = std::move(map);
}

// Line crossings ----------------------------------------------------------------------------------------------------

int CLayoutList::HitTestLine(int c, POINT point, LineHandle* handle)
{
    if (!ValidChannel(c)) {
        return -1;
    }
    int excluded;
    {
        std::lock_guard guard(m_viewLock);
        excluded = m_pointer.lineExcluded;
    }
    for (int slot = 0; slot < kLineSlots; ++slot) {
        LineHandle h;
        POINT a;
        POINT b;
        SIZE space;
        if (slot == excluded || !m_channels[c].GetLinePoints(slot, &a, &b, &space) ||
            !GetLineScreenPoints(c, slot, &h.start, &h.end)) {
            continue;
        }
        if (HitsLine(h, point)) {
            if (handle) {
                *handle = h;
            }
            return slot;
        }
    }
    if (handle) {
        *handle = LineHandle();
    }
    return -1;
}

void CLayoutList::LineToolButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    if (!p.lineEditMode || cell < 0) {
        std::lock_guard guard(m_viewLock);
        p.lineEditCell = -1;
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.lineEditCell = cell;
    }
    switch (p.lineEditSubMode) {
    case 1:
        LineSelectButtonDown(point, cell);
        break;
    case 2:
        LineDrawButtonDown(point, cell);
        break;
    case 3:
        LineEditButtonDown(point, cell);
        break;
    default:
        break;
    }
}

void CLayoutList::LineToolMouseMove(POINT point, int cell)
{
    const PointerState& p = m_pointer;
    if (!p.lineEditMode || cell < 0 || point == p.editAnchor) {
        return;
    }
    if (p.lineEditSubMode == 2) {
        LineDrawMouseMove(point, cell);
    } else if (p.lineEditSubMode == 3) {
        LineEditMouseMove(point, cell);
    }
}

void CLayoutList::LineToolButtonUp(POINT point, int cell)
{
    const PointerState& p = m_pointer;
    if (p.lineEditMode && cell >= 0 && p.lineEditSubMode == 3) {
        LineEditButtonUp(point, cell);
    }
}

void CLayoutList::SelectLineAt(int channel, POINT point)
{
    LineHandle handle;
    const int slot = HitTestLine(channel, point, &handle);
    std::lock_guard guard(m_viewLock);
    m_pointer.lineHandle = handle;
    m_pointer.lineHit = slot;
    m_pointer.lineHitChannel = slot >= 0 ? channel : -1;
}

void CLayoutList::LineSelectButtonDown(POINT point, int cell)
{
    const int channel = GetChannelAtPosition((cell + GetFirstPosition()) % kDisplayPositions);
    if (channel < 0) {
        return;
    }
    SelectLineAt(channel, point);
    ReportLine(channel, m_pointer.lineHit);
}

void CLayoutList::LineDrawButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    const CCell* c = GetCell(cell);
    const int channel = GetChannelOfCell(cell);
    if (!c || channel < 0) {
        return;
    }
    if (!p.lineDrawing) {
        const int slot = m_channels[channel].FindFreeLineSlot();
        if (slot < 0) {
            return;
        }
        std::lock_guard guard(m_viewLock);
        p.lineNewSlot = slot;
        p.lineStart = point;
        p.lineEnd = point;
        p.lineDrawing = 1;
        return;
    }
    const int slot = p.lineNewSlot;
    {
        std::lock_guard guard(m_viewLock);
        p.lineEnd = point;
        p.lineDrawing = 0;
        p.lineNewSlot = -1;
    }
    if (slot >= 0) {
        const POINT a = ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, p.lineStart);
        const POINT b = ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, p.lineEnd);
        SetLinePoints(channel, slot, a, b, kEditorBase);
        if (m_lineCallback) {
            const SIZE base = kEditorBase;
            m_lineCallback(slot, SelectedSourceString(), a, b, &base, m_lineUser);
        }
    }
    SelectLineAt(channel, point);
}

void CLayoutList::LineEditButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    const int channel = GetChannelOfCell(cell);
    if (channel < 0) {
        return;
    }
    SelectLineAt(channel, point);
    std::lock_guard guard(m_viewLock);
    const LineHandle& h = p.lineHandle;
    p.lineGrab = 0;
    if (p.lineHit >= 0) {
        if (InLineEndBox(point, h.start, h.halfSize)) {
            p.lineGrab = 1;
        } else if (InLineEndBox(point, h.end, h.halfSize)) {
            p.lineGrab = 2;
        } else if (HitsLine(h, point)) {
            p.lineGrab = 3;
        }
    }
    p.editAnchor = point;
}

void CLayoutList::ReportLine(int channel, int slot)
{
    if (!m_lineCallback) {
        return;
    }
    POINT a{};
    POINT b{};
    SIZE base{};
    if (ValidChannel(channel) && !m_channels[channel].GetLinePoints(slot, &a, &b, &base)) {
        a = POINT{};
        b = POINT{};
    }
    if (ValidChannel(channel)) {
        CScopedLock section(m_channels[channel].section);
        base = SIZE{m_channels[channel].overlayWidth, m_channels[channel].overlayHeight};
    }
    m_lineCallback(slot, SelectedSourceString(), a, b, &base, m_lineUser);
}

void CLayoutList::LineDrawMouseMove(POINT point, int cell)
{
    PointerState& p = m_pointer;
    const int channel = GetChannelOfCell(cell);
    const CCell* c = GetCell(cell);
    if (!c || channel < 0 || !p.lineDrawing || p.lineNewSlot < 0) {
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.lineEnd = point;
    }
    SetLinePoints(channel, p.lineNewSlot, ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, p.lineStart),
                  ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, p.lineEnd), kEditorBase);
}

void CLayoutList::LineEditMouseMove(POINT point, int cell)
{
    PointerState& p = m_pointer;
    const int channel = GetChannelOfCell(cell);
    const CCell* c = GetCell(cell);
    if (!c || channel < 0 || p.lineHandle.IsEmpty() || p.lineHit < 0 || !p.lineGrab || p.lineHitChannel != channel) {
        return;
    }
    LineHandle h = p.lineHandle;
    if (p.lineGrab == 1) {
        h.start = point;
    } else if (p.lineGrab == 2) {
        h.end = point;
    } else {
        // The ends may leave the cell.
        const int dx = point.x - p.editAnchor.x;
        const int dy = point.y - p.editAnchor.y;
        h.start = POINT{h.start.x + dx, h.start.y + dy};
        h.end = POINT{h.end.x + dx, h.end.y + dy};
    }
    {
        std::lock_guard guard(m_viewLock);
        p.lineHandle = h;
        p.editAnchor = point;
    }
    SetLinePoints(channel, p.lineHit, ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, h.start),
                  ToOverlaySpace(c->rect, kEditorBase.cx, kEditorBase.cy, h.end), kEditorBase);
}

void CLayoutList::LineEditButtonUp(POINT, int)
{
    PointerState& p = m_pointer;
    if (p.lineHit < 0) {
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        p.lineGrab = 0;
    }
    ReportLine(p.lineHitChannel, p.lineHit);
}

void CLayoutList::LineToolRightButtonDown(int cell)
{
    PointerState& p = m_pointer;
    if (!p.lineEditMode || cell < 0) {
        std::lock_guard guard(m_viewLock);
        p.lineEditCell = -1;
        return;
    }
    if (p.lineEditSubMode != 2 || !p.lineDrawing) {
        return;
    }
    const int channel = GetChannelOfCell(cell);
    if (channel >= 0 && p.lineNewSlot >= 0) {
        m_channels[channel].ClearLine(p.lineNewSlot);
    }
    std::lock_guard guard(m_viewLock);
    p.lineDrawing = 0;
    p.lineNewSlot = -1;
}

// Custom layouts --------------------------------------------------------------------------------------------------------

int CLayoutList::OpenCustomLayout(const CustomGrid& grid, int first)
{
    if (grid.rows < 1 || grid.columns < 1) {
        return 0;
    }
    if (!InstallGrid(grid, first)) {
        WriteLogLevel(ZEM_LOG_SITE("CLayoutList::OpenCustomLayout"), 1,
                      "ERROR - Custom layout of %dx%d refused..\r\n", grid.rows, grid.columns);
        return 0;
    }
    return 1;
}
