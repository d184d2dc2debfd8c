// The layout list's operations on its display channels: assignment to positions, activation, frames, names
// and status.
#include "display/qt/wall/LayoutList.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "core/MultiLang.h"
#include "core/StrList.h"
#include "core/TokenList.h"
#include "device/VdlData.h"

#include <algorithm>

namespace {


std::string CameraNameOf(const std::string& source)
{
    CStrList pieces;
    pieces.Split(source, "&");
    return CTokenList(pieces, "=").GetValue("CameraName");
}

}  // namespace

CDisplayChannel* CLayoutList::Channel(int channel)
{
    return ValidChannel(channel) ? &m_channels[channel] : nullptr;
}

void CLayoutList::RemoveFromMaps(CDisplayChannel& channel)
{
    const std::string source = channel.GetSourceString();
    const auto it = m_sourceMap.find(source);
    if (it != m_sourceMap.end() && it->second == channel.index) {
        m_sourceMap.erase(it);
    }
    const auto named = m_cameraMap.find(CameraNameOf(source));
    if (named != m_cameraMap.end()) {
        std::erase(named->second, channel.index);
        if (named->second.empty()) {
            m_cameraMap.erase(named);
        }
    }
}

int CLayoutList::AssignChannel(int c, int p, const std::string& source)
{
    if (!ValidChannel(c) || p < 0 || p >= kDisplayPositions) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    // Cell k shows position (first + k) mod 100.
    int cell = (p - m_firstPosition + kDisplayPositions) % kDisplayPositions;
    if (cell >= m_cellCount) {
        cell = -1;
    }
    {
        CScopedLock guard(m_listLock);
        int oldPosition;
        {
            CScopedLock section(channel.section);
            oldPosition = channel.active ? channel.position : -1;
        }
        // A channel given a new source leaves the maps of its old one, and a channel moved to another
        // position leaves the old one: a channel is shown in one place and reports one camera's status.
        RemoveFromMaps(channel);
        if (oldPosition >= 0 && oldPosition != p && m_positions[oldPosition] == c) {
            m_positions[oldPosition] = -1;
        }
        channel.SetSourceString(source);
        {
            CScopedLock section(channel.section);
            channel.cell = cell;
            channel.position = p;
            if (!channel.active) {
                channel.active = 1;
            }
        }
        m_positions[p] = c;
        int previous = -1;
        const auto it = m_sourceMap.find(source);
        if (it != m_sourceMap.end()) {
            previous = it->second;
            m_sourceMap.erase(it);
        }
        m_sourceMap[source] = c;
        std::vector<int>& list = m_cameraMap[CameraNameOf(source)];
        if (previous >= 0 && previous != c) {
            const auto at = std::find(list.begin(), list.end(), previous);
            if (at != list.end()) {
                list.erase(at);
            }
        }
        if (std::find(list.begin(), list.end(), c) == list.end()) {
            list.push_back(c);
        }
        std::sort(list.begin(), list.end());
    }
    if (cell >= 0 && m_d3) {
        CScopedLock picture(channel.pictureLock);
        m_d3->ResetChannelOutput(channel.adapterChannel, m_cellTable[cell]->rect);
    }
    NotifyOwner(kChannelAssigned, 0, 0);
    return 1;
}

int CLayoutList::SetChannelActive(int c, int state)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    if (state != 0) {
        CScopedLock section(channel.section);
        channel.active = state;
        return 1;
    }
    int cell;
    int position;
    {
        CScopedLock section(channel.section);
        cell = channel.cell;
        position = channel.position;
    }
    if (CCell* shown = GetCell(cell)) {
        std::lock_guard guard(m_viewLock);
        shown->ClearZoom(false);
    }
    {
        CScopedLock guard(m_listLock);
        RemoveFromMaps(channel);
        if (position >= 0 && position < kDisplayPositions && m_positions[position] == c) {
            m_positions[position] = -1;
        }
    }
    EmptyChannel(channel);
    return 1;
}

void CLayoutList::EmptyChannel(CDisplayChannel& channel)
{
    CScopedLock picture(channel.pictureLock);
    CScopedLock section(channel.section);
    channel.active = 0;
    channel.statusLow = 0;
    channel.statusHigh = 0;
    channel.name.clear();
    channel.captureTimeText.clear();
    channel.codecText.clear();
    channel.source.clear();
    channel.frameRate = 0;
    channel.pictureWidth = 0;
    channel.pictureHeight = 0;
    channel.captureTime = SystemTime();
    channel.cell = -1;
    channel.position = -1;
    channel.panTilt = 0;
    channel.keepAspect = m_keepAspectDefault;
    channel.metadata.clear();
    channel.metadataTimes.clear();
    for (AnalyticsSlot& slot : channel.analytics) {
        slot = AnalyticsSlot();
    }
    if (m_d3 && m_d3->HasVideo(channel.adapterChannel)) {
        m_d3->DestroyChannel(channel.adapterChannel);
    }
}

void CLayoutList::ResetChannelPicture(CDisplayChannel& channel, bool keepOverlays)
{
    CScopedLock picture(channel.pictureLock);
    CScopedLock section(channel.section);
    if (m_d3 && m_d3->HasVideo(channel.adapterChannel)) {
        m_d3->DestroyChannel(channel.adapterChannel);
    }
    channel.captureTimeText.clear();
    channel.captureTime = SystemTime();
    channel.pictureWidth = 0;
    channel.pictureHeight = 0;
    channel.frameRate = 0;
    if (!keepOverlays) {
        for (CDisplayRegion& roi : channel.rois) {
            roi.Reset();
        }
        channel.roiMask = 0;
        channel.lineMask = 0;
        channel.areaMask = 0;
        channel.overlayWidth = 0;
        channel.overlayHeight = 0;
    }
    for (AnalyticsSlot& slot : channel.analytics) {
        slot = AnalyticsSlot();
    }
    channel.metadata.clear();
    channel.metadataTimes.clear();
}

int CLayoutList::SetChannelName(int c, const std::string& name)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].name = name;
    return 1;
}

int CLayoutList::DrawFrame(int c, bool isGpu, const void* data, const std::string& name, const DisplayFrameInfo& frame,
                           const std::string& extra, int rotation)
{
    return TakeFrame(c, name, frame, extra, [&](D3D::CHANNEL* adapterChannel) {
        return m_d3->Draw(adapterChannel, isGpu, data, frame.width, frame.height, rotation);
    });
}

int CLayoutList::DrawFrame(int c, const SharedPicture& picture, const std::string& name, const DisplayFrameInfo& frame,
                           const std::string& extra, int rotation)
{
    return TakeFrame(c, name, frame, extra, [&](D3D::CHANNEL* adapterChannel) {
        return m_d3->DrawShared(adapterChannel, picture, rotation);
    });
}

int CLayoutList::TakeFrame(int c, const std::string& name, const DisplayFrameInfo& frame, const std::string& extra,
                           const std::function<bool(D3D::CHANNEL*)>& draw)
{
    if (!m_d3 || !ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    // A frame names its source as far as a record's name field holds it: a longer name is compared so far.
    const auto sameSource = [&channel, &name] {
        const std::string current = channel.GetName();
        return EqualsNoCase(VdlFieldText(current, kVdlNameSize), name);
    };
    if (!sameSource()) {
        return 0;
    }
    int cell;
    {
        CScopedLock picture(channel.pictureLock);
        // The name may have changed while the lock was awaited.
        if (!sameSource()) {
            return 0;
        }
        if (!draw(channel.adapterChannel)) {
            return 0;
        }
        CScopedLock section(channel.section);
        channel.pictureWidth = frame.width;
        channel.pictureHeight = frame.height;
        channel.captureTimeText = frame.captureTimeText;
        channel.codecText = frame.codecText;
        channel.statusLow = 0;
        channel.statusHigh = 0;
        channel.frameRate = frame.frameRate;
        channel.viewNumber = std::max(frame.viewNumber, 0);
        channel.stopped = 0;
        channel.captureTime = frame.captureTime;
        channel.extraText = extra;
        cell = channel.cell;
    }
    if (CCell* shown = GetCell(cell)) {
        shown->pictureWidth = frame.width;
        shown->pictureHeight = frame.height;
    }
    return 1;
}

void CLayoutList::RedrawChannel(int c)
{
    if (!m_d3 || !ValidChannel(c)) {
        return;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock picture(channel.pictureLock);
    {
        CScopedLock section(channel.section);
        if (channel.pictureWidth <= 0 || channel.pictureHeight <= 0) {
            return;
        }
    }
    m_d3->SetBrightnessContrast(channel.adapterChannel, 0, 0);
    m_d3->BltVideo(channel.adapterChannel);
}

int CLayoutList::StopChannelVideo(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    {
        CScopedLock section(m_channels[c].section);
        m_channels[c].stopped = 1;
    }
    ResetChannelPicture(m_channels[c], true);
    return 1;
}

int CLayoutList::ClearChannelPicture(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    ResetChannelPicture(m_channels[c], false);
    return 1;
}

void CLayoutList::SetCameraStatus(const std::string& cameraName, int highStatus, int lowStatus)
{
    CScopedLock guard(m_listLock);
    const auto it = m_cameraMap.find(cameraName);
    if (it == m_cameraMap.end()) {
        return;
    }
    for (int c : it->second) {
        CScopedLock section(m_channels[c].section);
        m_channels[c].statusHigh = static_cast<uint16_t>(highStatus);
        m_channels[c].statusLow = static_cast<uint16_t>(lowStatus);
    }
}

void CLayoutList::SetCameraStatus(int textNumber, int highStatus, int lowStatus)
{
    SetCameraStatus(CMultiLang::GetInstance().GetText(textNumber), highStatus, lowStatus);
}

std::vector<int> CLayoutList::GetCameraChannels(const std::string& cameraName)
{
    CScopedLock guard(m_listLock);
    const auto it = m_cameraMap.find(cameraName);
    return it == m_cameraMap.end() ? std::vector<int>() : it->second;
}

int CLayoutList::GetChannelOfSource(const std::string& source)
{
    CScopedLock guard(m_listLock);
    const auto it = m_sourceMap.find(source);
    return it == m_sourceMap.end() ? -1 : it->second;
}

int CLayoutList::GetSelectedChannel(int* channel, int* position, std::string* source)
{
    const int selected = m_selectedPosition;
    const int c = GetChannelAtPosition(selected);
    if (c < 0) {
        return 0;
    }
    if (channel) {
        *channel = c;
    }
    if (position) {
        *position = selected;
    }
    if (source) {
        *source = m_channels[c].GetSourceString();
    }
    return 1;
}

int CLayoutList::FindFreeChannel(int* channel, int* position)
{
    if (std::all_of(m_positions.begin(), m_positions.end(), [](const std::atomic<int>& c) { return c < 0; })) {
        m_firstPosition = 0;
    }
    int freeChannel = -1;
    for (CDisplayChannel& c : m_channels) {
        CScopedLock section(c.section);
        if (!c.active) {
            freeChannel = c.index;
            break;
        }
    }
    const int first = m_firstPosition;
    int freePosition = -1;
    for (int j = std::max(position ? *position : 0, 0); first + j < kDisplayPositions; ++j) {
        if (m_positions[first + j] < 0) {
            freePosition = first + j;
            break;
        }
    }
    if (channel) {
        *channel = freeChannel;
    }
    if (position) {
        *position = freePosition;
    }
    return freeChannel >= 0 && freePosition >= 0 ? 1 : 0;
}

int CLayoutList::GetChannelInfo(int c, int* position, int* cell, std::string* source)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[c];
    CScopedLock section(channel.section);
    if (!channel.active) {
        return 0;
    }
    if (position) {
        *position = channel.position;
    }
    if (cell) {
        *cell = channel.cell;
    }
    if (source) {
        *source = channel.source;
    }
    return 1;
}

int CLayoutList::GetPositionInfo(int position, int* channel, int* cell, std::string* source)
{
    const int c = GetChannelAtPosition(position);
    if (c < 0) {
        return 0;
    }
    CDisplayChannel& ch = m_channels[c];
    CScopedLock section(ch.section);
    if (channel) {
        *channel = c;
    }
    if (cell) {
        *cell = ch.cell;
    }
    if (source) {
        *source = ch.source;
    }
    return 1;
}

int CLayoutList::GetCellInfo(int cell, int* channel, int* position, std::string* source)
{
    if (cell < 0 || cell >= kDisplayCells) {
        return 0;
    }
    const int p = cell + m_firstPosition;
    if (position) {
        *position = p;
    }
    return GetPositionInfo(p, channel, nullptr, source);
}

void CLayoutList::SetAllChannelsOption(int keepAspect)
{
    for (CDisplayChannel& channel : m_channels) {
        CScopedLock section(channel.section);
        channel.keepAspect = keepAspect;
    }
    m_keepAspectDefault = keepAspect;
}

int CLayoutList::GetAlert(int c)
{
    if (!ValidChannel(c)) {
        return 0;
    }
    CScopedLock section(m_channels[c].section);
    return m_channels[c].alert;
}

void CLayoutList::SetAlert(int c, int64_t endTime)
{
    if (!ValidChannel(c)) {
        return;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].alert = 1;
    m_channels[c].alertEnd = endTime;
}

void CLayoutList::ClearAlert(int c)
{
    if (!ValidChannel(c)) {
        return;
    }
    CScopedLock section(m_channels[c].section);
    m_channels[c].alert = 0;
    m_channels[c].alertEnd = 0;
}

int CLayoutList::GetCheckBox(int c)
{
    return ValidChannel(c) ? m_channels[c].GetCheckBoxShown() : 0;
}

void CLayoutList::SetCheckBox(int c, int shown)
{
    if (ValidChannel(c)) {
        CScopedLock section(m_channels[c].section);
        m_channels[c].checkBoxShown = shown;
    }
}

int CLayoutList::GetCheckBoxState(int c)
{
    return ValidChannel(c) ? m_channels[c].GetCheckBoxState() : 0;
}

void CLayoutList::SetCheckBoxState(int c, int state)
{
    if (ValidChannel(c)) {
        CScopedLock section(m_channels[c].section);
        m_channels[c].checkBoxState = state;
    }
}

int CLayoutList::SnapshotFirstChannel(std::vector<uint8_t>* bmp, uint32_t option, std::string* name,
                                      std::string* timeText)
{
    if (!m_d3 || !bmp) {
        return 0;
    }
    CDisplayChannel& channel = m_channels[0];
    CScopedLock picture(channel.pictureLock);
    int w;
    int h;
    std::string second;
    {
        CScopedLock section(channel.section);
        if (!channel.active || channel.pictureWidth <= 0 || channel.pictureHeight <= 0) {
            return 0;
        }
        w = channel.pictureWidth;
        h = channel.pictureHeight;
        if (option & 0x4) {
            second = channel.captureTimeText;
        }
    }
    if (!m_d3->HasVideo(channel.adapterChannel)) {
        return 0;
    }
    const std::string caption = BuildOsdText(channel, m_options, 0);
    if (!m_d3->Snapshot(channel.adapterChannel, w, h, 40, caption.c_str(), second.c_str(), bmp)) {
        return 0;
    }
    CScopedLock section(channel.section);
    if (name) {
        *name = channel.name;
    }
    if (timeText) {
        *timeText = channel.captureTimeText;
    }
    return 1;
}
