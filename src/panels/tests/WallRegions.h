#pragma once
// What a layout output area's wall holds of the region overlays of a channel.

#include "core/Lock.h"
#include "display/qt/wall/D3Display.h"
#include "display/qt/wall/DisplayChannel.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"

#include <vector>

// The number of points of each of the channel's first region slots.
inline std::vector<size_t> RegionSlots(CLayoutOutputArea& wall, int channel, int slotCount)
{
    std::vector<size_t> counts;
    CDisplayChannel* display = wall.GetDisplay().Layout().Channel(channel);
    for (int slot = 0; slot < slotCount && display != nullptr; ++slot) {
        CScopedLock section(display->section);
        counts.push_back(display->rois[static_cast<size_t>(slot)].points.size());
    }
    return counts;
}
