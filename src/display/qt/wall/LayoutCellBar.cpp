// The cell tool bars: the wall hands each mouse event to the tool bar of the channel in the cell before any
// interaction mode, and the render pass draws the bar over the cell. Input runs on the window's thread, drawing on
// the render thread; the bar lives in the channel under its section, and callbacks run outside it.
#include "display/qt/wall/LayoutList.h"
#include "display/qt/wall/RectUtil.h"

namespace {

constexpr uint32_t kButtonFace = 0xB0303030;
constexpr uint32_t kButtonHover = 0xE0505050;
constexpr uint32_t kButtonPressed = 0xFF3296FA;  // the selected frame's blue

}  // namespace

void CLayoutList::SetCellToolBarCallback(CellToolBarCallback callback, void* user)
{
    m_toolBarCallback = callback;
    m_toolBarUser = user;
}

int CLayoutList::SetCellToolBar(int c, int barWidth, int minCellHeight, const std::vector<CellToolButton>& buttons)
{
    if (!ValidChannel(c) || barWidth < 0) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    channel.toolBar = CCellToolBar();
    channel.toolBar.barWidth = barWidth;
    channel.toolBar.minCellHeight = minCellHeight;
    channel.toolBar.buttons = buttons;
    return 1;
}

int CLayoutList::CellBarHitTest(POINT point, int cell)
{
    const CCell* c = GetCell(cell);
    const int channel = GetChannelOfCell(cell);
    if (!c || c->zoomed || c->pictureWidth <= 0 || c->pictureHeight <= 0 || channel < 0) {
        return 0;
    }
    CScopedLock section(m_channels[channel].section);
    return m_channels[channel].toolBar.HitTest(point, c->rect) >= 0 ? 1 : 0;
}

int CLayoutList::CellBarButtonDown(POINT point, int cell)
{
    const CCell* c = GetCell(cell);
    const int channel = GetChannelOfCell(cell);
    if (!c || channel < 0) {
        return -1;
    }
    EndBarPress();
    int taken;
    {
        CScopedLock section(m_channels[channel].section);
        taken = m_channels[channel].toolBar.ButtonDown(point, c->rect);
    }
    if (taken >= 0) {
        m_barPressChannel = channel;
    }
    return taken;
}

int CLayoutList::CellBarMouseMove(POINT point, int cell)
{
    const CCell* c = GetCell(cell);
    const int channel = GetChannelOfCell(cell);
    if (!c || channel < 0) {
        return -1;
    }
    CScopedLock section(m_channels[channel].section);
    return m_channels[channel].toolBar.MouseMove(point, c->rect);
}

int CLayoutList::CellBarButtonUp(POINT point, int cell)
{
    const CCell* c = GetCell(cell);
    const int channel = GetChannelOfCell(cell);
    if (!c || channel < 0) {
        return -1;
    }
    int taken;
    int clicked = -1;
    int id = 0;
    {
        CScopedLock section(m_channels[channel].section);
        CCellToolBar& bar = m_channels[channel].toolBar;
        taken = bar.ButtonUp(point, c->rect, &clicked);
        if (clicked >= 0) {
            id = bar.buttons[clicked].id;
        }
    }
    if (taken >= 0) {
        m_barPressChannel = -1;
    }
    if (clicked >= 0 && m_toolBarCallback) {
        m_toolBarCallback(channel, cell, GetPositionOfCell(cell), id, m_toolBarUser);
    }
    return taken;
}

void CLayoutList::EndBarPress()
{
    const int channel = m_barPressChannel;
    m_barPressChannel = -1;
    if (ValidChannel(channel)) {
        CScopedLock section(m_channels[channel].section);
        m_channels[channel].toolBar.pressed = -1;
    }
}

void CLayoutList::DrawCellToolBar(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell)
{
    CCellToolBar bar;
    {
        CScopedLock section(channel.section);
        if (!channel.toolBar.HasButtons()) {
            return;
        }
        bar = channel.toolBar;
    }
    const std::vector<RECT> rects = bar.ButtonRects(cell);
    for (size_t i = 0; i < rects.size(); ++i) {
        const CellToolButton& button = bar.buttons[i];
        const int index = static_cast<int>(i);
        const uint32_t face = bar.pressed == index ? kButtonPressed : bar.hover == index ? kButtonHover : kButtonFace;
        RECT box = rects[i];
        if (D3D::ICON* icon = button.icon >= 0 ? GetIcon(button.icon) : nullptr) {
            if (bar.hover == index || bar.pressed == index) {
                d3.FillRoundedRectangle(box, 3, face);
            }
            d3.DrawIcon(icon, box, kTextRight | kTextBottom, 1.0f);
            continue;
        }
        d3.FillRoundedRectangle(box, 3, face);
        d3.DrawText2(3, &box, button.text.c_str(), kTextCenter | kTextVCenter | kTextSingleLine, 0xFFFFFFFF,
                     0xFF000000, false, false);
    }
}
