// The render pass: every cell's video, every channel's overlays, every cell's frame and texts, then Present.
#include "display/qt/wall/LayoutList.h"
#include "display/qt/wall/RectUtil.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* StatusText(int status)
{
    static const char* const kTexts[] = {"Connecting", "Connect Failed", "Unauthorized", "Invalid Address",
                                         "Video Loss"};
    return status >= 0 && status <= 4 ? kTexts[status] : "";
}

// The caption buffer holds 255 bytes of text: an append is cut there, never inside a character.
void AppendCut(std::string& out, const std::string& text)
{
    constexpr size_t kLimit = 255;
    if (out.size() >= kLimit) {
        return;
    }
    size_t room = kLimit - out.size();
    if (text.size() <= room) {
        out += text;
        return;
    }
    while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) {
        --room;
    }
    out.append(text, 0, room);
}

// Starts a new caption line when the caption already holds text.
void AppendLine(std::string& out, const std::string& text)
{
    if (!out.empty()) {
        AppendCut(out, "\r\n");
    }
    AppendCut(out, text);
}

}  // namespace

std::string CLayoutList::BuildOsdText(CDisplayChannel& channel, uint32_t options, int number)
{
    std::string name;
    std::string extra;
    std::string codec;
    int width;
    int height;
    int fps;
    int stopped;
    {
        CScopedLock section(channel.section);
        name = channel.name;
        extra = channel.extraText;
        codec = channel.codecText;
        width = channel.pictureWidth;
        height = channel.pictureHeight;
        fps = channel.frameRate;
        stopped = channel.stopped;
    }
    std::string caption;
    char text[64];
    if (options & 0x1) {
        std::snprintf(text, sizeof text, "%02dCH ", number + 1);
        AppendCut(caption, text);
    }
    if (options & 0x2) {
        AppendCut(caption, name);
    }
    if (!stopped) {
        if (!extra.empty()) {
            AppendLine(caption, extra);
        }
        const bool size = (options & 0x40) && width;
        const bool rate = (options & 0x100) && fps;
        if (size || rate) {
            std::string line;
            if (size) {
                std::snprintf(text, sizeof text, "%dx%d", width, height);
                line += text;
            }
            if (size && rate) {
                line += "@ ";
            }
            if (rate) {
                std::snprintf(text, sizeof text, "%dfps", fps);
                line += text;
            }
            AppendLine(caption, line);
        }
        if ((options & 0x400) && !codec.empty()) {
            AppendLine(caption, codec);
        }
    }
    CScopedLock section(channel.section);
    std::fill(std::begin(channel.osdText), std::end(channel.osdText), '\0');
    std::copy(caption.begin(), caption.end(), channel.osdText);
    return caption;
}

int CLayoutList::GetAlertFrameState(int c, int state)
{
    if (!ValidChannel(c)) {
        return state;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    if (!channel.alert) {
        return state;
    }
    if (channel.alertEnd > 0 && channel.alertEnd < NowSeconds()) {
        channel.alert = 0;
        channel.alertEnd = 0;
        return state;
    }
    if (channel.active && !channel.stopped && (state == 0 || state == 2 || state < 1 || state > 4)) {
        return 5;
    }
    return state;
}

int CLayoutList::Render()
{
    const std::shared_ptr<IDirect3D> adapter = m_d3;
    if (!adapter || !m_windowAlive) {
        return 1;
    }
    IDirect3D& d3 = *adapter;
    const int32_t state = d3.GetDeviceState();
    if (state < 0) {
        d3.Reset(state, m_window, m_background);
        return 1;
    }
    auto view = std::make_unique<ViewSnapshot>();
    TakeViewSnapshot(*view);
    d3.Clear(m_background);
    d3.BeginVideo();
    RenderVideo(d3, *view);
    d3.EndVideo();
    if (d3.BeginDraw()) {
        d3.DrawVideoLayer();
        RenderOverlaysAndFrames(d3, *view);
        RenderTexts(d3, *view);
        NotifyOwner(kAfterRender, reinterpret_cast<int64_t>(&d3), reinterpret_cast<int64_t>(m_window));
        d3.EndDraw();
    }
    if (m_windowAlive) {
        const int32_t presented = d3.Present(m_client);
        if (presented < 0) {
            d3.Reset(presented, m_window, m_background);
        }
    }
    return 1;
}

void CLayoutList::RenderVideo(IDirect3D& d3, const ViewSnapshot& view)
{
    for (int k = 0; k < m_cellCount && m_cellTable[k]; ++k) {
        const CCell& cell = *m_cellTable[k];
        const int c = m_positions[(m_firstPosition + k) % kDisplayPositions];
        if (c < 0) {
            d3.FillVideoRect(cell.rect, m_background);
            continue;
        }
        CDisplayChannel& channel = m_channels[c];
        int active;
        int stopped;
        int status;
        int keepAspect;
        {
            CScopedLock section(channel.section);
            active = channel.active;
            stopped = channel.stopped;
            status = cell.highStream ? channel.statusHigh : channel.statusLow;
            keepAspect = channel.keepAspect;
        }
        if (!active) {
            d3.FillVideoRect(cell.rect, m_background);
            continue;
        }
        if (status == 4 || stopped) {
            continue;
        }
        CScopedLock picture(channel.pictureLock);
        D3D::CHANNEL* video = channel.adapterChannel;
        if (!d3.HasVideo(video)) {
            d3.FillVideoRect(cell.rect, m_background);
            continue;
        }
        const CellView& zoom = view.cells[k];
        if (zoom.zoomed) {
            d3.DrawZoomedVideo(video, zoom.zoom, zoom.navigator, cell.rect);
            continue;
        }
        RECT destination = cell.rect;
        if (keepAspect) {
            d3.FillVideoRect(cell.rect, m_background);
            SIZE size = d3.GetVideoSize(video);
            const int rotation = d3.GetRotation(video);
            if (rotation == 90 || rotation == 270) {
                std::swap(size.cx, size.cy);
            }
            destination = FitPictureRect(cell.rect, size.cx, size.cy, true);
        }
        d3.DrawVideo(video, destination);
    }
}

void CLayoutList::RenderOverlaysAndFrames(IDirect3D& d3, const ViewSnapshot& view)
{
    const int selected = m_selectedPosition;
    const bool showSelection = m_showSelection != 0;
    int selectedCell = -1;
    std::vector<int> marked;
    std::vector<int> flagged;
    std::vector<int> alerts;
    const PointerState& p = view.pointer;
    for (int k = 0; k < m_cellCount; ++k) {
        const int position = (m_firstPosition + k) % kDisplayPositions;
        const CCell* cell = m_cellTable[k];
        int state = 0;
        if (position == selected) {
            state = 2;
            selectedCell = k;
        } else if (!cell) {
            DrawCellFrameIn(view, k, 0, selectedCell);
            continue;
        } else if (cell->marked) {
            state = 3;
            marked.push_back(k);
        }
        if (cell && cell->flagged) {
            if (state == 2 && !showSelection) {
                state = 4;
            }
            flagged.push_back(k);
        }
        const int c = m_positions[position];
        if (cell && c >= 0 && !view.cells[k].zoomed) {
            CDisplayChannel& channel = m_channels[c];
            int active;
            int stopped;
            {
                CScopedLock section(channel.section);
                active = channel.active;
                stopped = channel.stopped;
            }
            if (active && !stopped) {
                DrawChannelOverlays(d3, channel, cell->rect, view);
                OnChannelDrawn(c);
            }
        }
        // What the owner is drawing in this cell: a region's points so far, or an area's rectangle.
        if (p.roiEditCell == k && !p.roiEditPoints.empty()) {
            const int count = std::min(p.roiEditCount + 2, static_cast<int>(p.roiEditPoints.size()));
            d3.DrawPolyline(count, p.roiEditPoints.data(), 0xFF0000FF, 2);
            if (p.roiEditStep == 3) {
                const int squares = std::min(p.roiEditCount + 1, static_cast<int>(p.roiEditPoints.size()));
                for (int i = 0; i < squares; ++i) {
                    const POINT& q = p.roiEditPoints[i];
                    d3.FillRectangle(RECT{q.x - 6, q.y - 6, q.x + 6, q.y + 6}, 0xFFFFE400);
                }
            }
        }
        if (p.areaDragCell == k && p.areaDragStep == 2 && p.areaDragLive) {
            const RECT r{std::min(p.areaDragStart.x, p.areaDragEnd.x), std::min(p.areaDragStart.y, p.areaDragEnd.y),
                         std::max(p.areaDragStart.x, p.areaDragEnd.x), std::max(p.areaDragStart.y, p.areaDragEnd.y)};
            d3.DrawRectangle(r, 0xFF0000FF, 2);
        }
        state = GetAlertFrameState(c, state);
        if (state == 5) {
            alerts.push_back(k);
        } else {
            DrawCellFrameIn(view, k, state, selectedCell);
        }
    }
    // Thick frames are drawn again on top of their neighbours'.
    if (m_frame.width > 1) {
        for (int k : flagged) {
            DrawCellFrameIn(view, k, 4, selectedCell);
        }
        for (int k : marked) {
            DrawCellFrameIn(view, k, 3, selectedCell);
        }
    }
    for (int k : alerts) {
        DrawCellFrameIn(view, k, 5, selectedCell);
    }
    if ((showSelection || IsSingleCellView()) && selectedCell >= 0 &&
        std::find(alerts.begin(), alerts.end(), selectedCell) == alerts.end()) {
        DrawCellFrameIn(view, selectedCell, 2, selectedCell);
    }
}

void CLayoutList::RenderTexts(IDirect3D& d3, const ViewSnapshot& view)
{
    const uint32_t options = m_options;
    for (int k = 0; k < m_cellCount && m_cellTable[k]; ++k) {
        const CCell& cell = *m_cellTable[k];
        const int c = m_positions[(m_firstPosition + k) % kDisplayPositions];
        if (c < 0) {
            continue;
        }
        RECT text = InsetRect(cell.rect, 7);
        if (text.left < 0 || text.top < 0 || text.right < 0 || text.bottom < 0) {
            continue;
        }
        CDisplayChannel& channel = m_channels[c];
        int stopped;
        int status;
        int checkBox;
        int checkState;
        int panTilt;
        int marks;
        std::string timeText;
        D3D::CHANNEL* video;
        {
            CScopedLock section(channel.section);
            stopped = channel.stopped;
            status = cell.highStream ? channel.statusHigh : channel.statusLow;
            checkBox = channel.checkBoxShown;
            checkState = channel.checkBoxState;
            panTilt = channel.panTilt;
            marks = channel.eventMarks;
            timeText = channel.captureTimeText;
            video = channel.adapterChannel;
        }
        if ((stopped && status >= 0 && status <= 4) || (!stopped && status >= 1 && status <= 4)) {
            d3.FillVideoRect(cell.rect, m_background);
            RECT box = cell.rect;
            d3.DrawTextLayout(video, 4, &box, TranslateText(StatusText(status)).c_str(), 5, true, 0);
        }
        const std::string caption = BuildOsdText(channel, options, c);
        RECT captionRect = text;
        if (checkBox) {
            if (D3D::ICON* icon = GetIcon(checkState == 1 ? 6 : checkState == 2 ? 7 : 8)) {
                d3.DrawIcon(icon, RECT{text.left, text.top + 2, text.right, text.bottom + 2}, 0, 1.0f);
                captionRect.left += d3.GetIconSize(icon).cx + 1;
            }
        }
        d3.DrawTextLayout(video, 1, &captionRect, caption.c_str(), 0, true, 0);
        if (options & 0x4) {
            RECT box = text;
            d3.DrawTextLayout(video, 1, &box, timeText.c_str(), 40, true, 0);
        }
        int markerWidth = 0;
        if (panTilt >= 1) {
            if (!stopped && status == 0) {
                DrawPanTiltGuide(d3, view, k);
            }
            text.right -= 15;
            if (options & 0x20) {
                RECT box = text;
                d3.DrawTextLayout(video, 1, &box, "P", 34, true, 0);
                markerWidth = 12;
            }
        }
        if (options & 0x80) {
            static const char* const kLetters[] = {"F", "S", "P", "", ""};
            RECT box{text.left, text.top - 2, text.right - 15 - markerWidth, text.bottom};
            for (int m = 0; m < 5; ++m) {
                if (!(marks & (1 << m))) {
                    continue;
                }
                int width = 0;
                if (D3D::ICON* icon = GetIcon(m)) {
                    d3.DrawIcon(icon, box, kTextRight, 1.0f);
                    width = d3.GetIconSize(icon).cx;
                } else if (*kLetters[m]) {
                    RECT lower{box.left, box.top + 2, box.right, box.bottom + 2};
                    d3.DrawTextLayout(video, 1, &lower, kLetters[m], 2, true, 0);
                }
                box.right -= width + 1;
            }
        }
        if (!view.cells[k].zoomed && cell.pictureWidth > 0 && cell.pictureHeight > 0) {
            DrawCellToolBar(d3, channel, cell.rect);
        }
        NotifyOwner(kAfterChannelRender, reinterpret_cast<int64_t>(&d3), c);
    }
}

void CLayoutList::DrawPanTiltGuide(IDirect3D& d3, const ViewSnapshot& view, int k)
{
    const PointerState& p = view.pointer;
    const RECT& r = m_cellTable[k]->rect;
    if (p.guideMode == 1) {
        if (p.guideCell == k) {
            d3.DrawLine(p.guideStart, p.guideCurrent, 0xFFFF0000, 4);
        }
        return;
    }
    if (p.guideMode != 2) {
        return;
    }
    const int selectedCell = m_selectedPosition - m_firstPosition;
    const bool pointerIn = PointInRect(r, p.lastMovePoint);
    if ((k != selectedCell && !IsSingleCellView()) || !pointerIn) {
        return;
    }
    constexpr uint32_t kGuide = 0xFF1EC0B3;
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    d3.DrawLine(POINT{cx, r.top}, POINT{cx, r.bottom}, kGuide, 1);
    d3.DrawLine(POINT{r.left, cy}, POINT{r.right, cy}, kGuide, 1);
    const int s = (r.Width() / 2 - 20) / 3;
    const int t = (r.Height() / 2 - 20) / 2;
    static constexpr int kSizes[] = {18, 26, 34};
    for (int i = 0; i < 3; ++i) {
        d3.DrawHorizontalArrowhead(cx - (i + 1) * s, cy, kSizes[i], false, kGuide);
        d3.DrawHorizontalArrowhead(cx + (i + 1) * s, cy, kSizes[i], true, kGuide);
    }
    for (int i = 0; i < 2; ++i) {
        d3.DrawVerticalArrowhead(cx, cy - (i + 1) * t, kSizes[i], false, kGuide);
        d3.DrawVerticalArrowhead(cx, cy + (i + 1) * t, kSizes[i], true, kGuide);
    }
}
