// The fisheye drag: a press-drag-release in a cell whose channel shows a dewarped fisheye view keeps the owner's
// dewarping record of that channel in step with the view. The wall calls these on its window thread in the order
// of its input handlers; the owner's callbacks run there too, outside every lock.
#include "display/qt/wall/LayoutList.h"

#include <cstdlib>

const char* FisheyeViewModeName(int mode)
{
    static const char* const kNames[] = {"Circle", "180 Panorama 2View", "180 Panorama 2View (Inverse)", "Quad",
                                         "Quad (Inverse)"};
    return mode >= 0 && mode < 5 ? kNames[mode] : kNames[0];
}

void CLayoutList::SetFisheyeCallbacks(FisheyeGetCallback get, FisheyeAddCallback add, FisheyeChangedCallback changed,
                                      void* user)
{
    m_fisheyeGet = get;
    m_fisheyeAdd = add;
    m_fisheyeChanged = changed;
    m_fisheyeUser = user;
}

int CLayoutList::SetFisheyeView(int c, int mode, int firstSource, int secondSource)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    channel.fisheyeMode = mode;
    channel.fisheyeSources[0] = firstSource;
    channel.fisheyeSources[1] = secondSource;
    return 1;
}

void CLayoutList::FisheyeButtonDown(POINT point, int cell)
{
    PointerState& p = m_pointer;
    if (p.guideMode || p.zoomMode || cell < 0) {
        return;
    }
    const int channel = m_positions[(cell + m_firstPosition) % kDisplayPositions];
    if (channel < 0) {
        return;
    }
    int mode;
    {
        CScopedLock section(m_channels[channel].section);
        mode = m_channels[channel].fisheyeMode;
    }
    if (mode == 0) {
        return;
    }
    std::lock_guard guard(m_viewLock);
    p.fisheyeChannel = channel;
    p.fisheyeCell = cell;
    p.fisheyePress = point;
    p.fisheyeCurrent = point;
}

void CLayoutList::FisheyeMouseMove(POINT point, int cell)
{
    PointerState& p = m_pointer;
    if (p.guideMode || p.zoomMode || !p.buttonHeld || p.fisheyeCell < 0 || cell != p.fisheyeCell) {
        return;
    }
    if (std::abs(point.x - p.fisheyePress.x) >= 3 || std::abs(point.y - p.fisheyePress.y) >= 3) {
        std::lock_guard guard(m_viewLock);
        p.fisheyeCurrent = point;
    }
}

void CLayoutList::FisheyeButtonUp(POINT, int cell)
{
    PointerState& p = m_pointer;
    if (p.guideMode || p.zoomMode || p.fisheyeCell < 0) {
        return;
    }
    const int sourceCell = p.fisheyeCell;
    const int channel = p.fisheyeChannel;
    {
        // The drag ends here whatever the owner hears.
        std::lock_guard guard(m_viewLock);
        p.fisheyeCell = -1;
        p.fisheyeChannel = -1;
        p.fisheyePress = POINT{};
        p.fisheyeCurrent = POINT{};
    }
    if (cell != sourceCell || !ValidChannel(channel) || !m_fisheyeGet || !m_fisheyeAdd || !m_fisheyeChanged) {
        return;
    }
    int mode;
    int first;
    int second;
    {
        CScopedLock section(m_channels[channel].section);
        mode = m_channels[channel].fisheyeMode;
        first = m_channels[channel].fisheyeSources[0];
        second = m_channels[channel].fisheyeSources[1];
    }
    if (second < 0) {
        return;
    }
    std::shared_ptr<_DewarpingChannel> record;
    m_fisheyeGet(&record, first, second, m_fisheyeUser);
    bool created = false;
    if (!record) {
        record = std::make_shared<_DewarpingChannel>();
        record->firstSource = first;
        record->secondSource = second;
        m_fisheyeAdd(record, m_fisheyeUser);
        created = true;
    }
    const char* name = FisheyeViewModeName(mode);
    if (created || record->viewMode != name || record->value1 != 0 || record->value2 != 0) {
        record->viewMode = name;
        record->value1 = 0;
        record->value2 = 0;
        m_fisheyeChanged(m_fisheyeUser);
    }
}
