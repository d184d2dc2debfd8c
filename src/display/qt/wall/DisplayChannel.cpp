#include "display/qt/wall/DisplayChannel.h"

#include "core/StrList.h"
#include "core/TokenList.h"

#include <cstdlib>

CDisplayChannel::CDisplayChannel()
{
    for (CDisplayRegion& roi : rois) {
        roi.Reset();
    }
}

std::string CDisplayChannel::Copy(const std::string& field) const
{
    CScopedLock guard(section);
    return field;
}

std::string CDisplayChannel::GetName() const
{
    return Copy(name);
}

std::string CDisplayChannel::GetSecondCaption() const
{
    return Copy(secondCaption);
}

std::string CDisplayChannel::GetCaptureTimeText() const
{
    return Copy(captureTimeText);
}

std::string CDisplayChannel::GetTMark() const
{
    return Copy(tMark);
}

std::string CDisplayChannel::GetExtraText() const
{
    return Copy(extraText);
}

std::string CDisplayChannel::GetSourceString() const
{
    return Copy(source);
}

void CDisplayChannel::SetSourceString(const std::string& text)
{
    CStrList pieces;
    pieces.Split(text, "&");
    const CTokenList tokens(pieces, "=");
    auto number = [&tokens](const char* key) { return std::atoi(tokens.GetValue(key).c_str()); };
    CScopedLock guard(section);
    source = text;
    sourceKeys = {number("DBIndex"), number("XUNNo"), number("XUNChannel"), number("CameraID")};
    panTilt = number("PTZControl");
}

int CDisplayChannel::GetPanTiltControl() const
{
    CScopedLock guard(section);
    return panTilt;
}

int CDisplayChannel::GetStreamStatus(int high) const
{
    CScopedLock guard(section);
    return high ? statusHigh : statusLow;
}

int CDisplayChannel::GetCheckBoxShown() const
{
    CScopedLock guard(section);
    return checkBoxShown;
}

int CDisplayChannel::GetCheckBoxState() const
{
    CScopedLock guard(section);
    return checkBoxState;
}

std::array<int, 4> CDisplayChannel::GetSourceKeys() const
{
    CScopedLock guard(section);
    return sourceKeys;
}

int CDisplayChannel::GetROIPoints(int slot, std::vector<POINT>* points) const
{
    CScopedLock guard(section);
    if (slot < 0 || slot >= kRoiSlots) {
        return -1;
    }
    const CDisplayRegion& roi = rois[slot];
    const int count = static_cast<int>(roi.points.size());
    if (count == 0 || count > kRoiEditPoints) {
        return -1;
    }
    if (points) {
        *points = roi.points;
    }
    return count;
}

int CDisplayChannel::FindFreeROISlot() const
{
    CScopedLock guard(section);
    for (int i = 0; i < kRoiSlots; ++i) {
        if (rois[i].points.empty()) {
            return i;
        }
    }
    return -1;
}

int CDisplayChannel::FindFreeLineSlot() const
{
    CScopedLock guard(section);
    for (int i = 0; i < kLineSlots; ++i) {
        if (!lines[i].enabled) {
            return i;
        }
    }
    return -1;
}

int CDisplayChannel::FindFreeAreaSlot() const
{
    CScopedLock guard(section);
    for (int i = 0; i < kAreaSlots; ++i) {
        if (!areas[i].enabled) {
            return i;
        }
    }
    return -1;
}

int CDisplayChannel::HitTestROI(POINT point, int after) const
{
    CScopedLock guard(section);
    const int start = after < 0 ? 0 : (after + 1) % kRoiSlots;
    for (int n = 0; n < kRoiSlots; ++n) {
        const int i = (start + n) % kRoiSlots;
        const CDisplayRegion& roi = rois[i];
        if (roi.appearance.visible && !roi.points.empty() && roi.ContainsPoint(point)) {
            return i;
        }
    }
    return -1;
}

int CDisplayChannel::HitTestArea(POINT point, int after) const
{
    CScopedLock guard(section);
    const int start = after < 0 ? 0 : (after + 1) % kAreaSlots;
    for (int n = 0; n < kAreaSlots; ++n) {
        const int i = (start + n) % kAreaSlots;
        if (areas[i].ContainsPoint(point)) {
            return i;
        }
    }
    return -1;
}

RECT CDisplayChannel::GetPictureRect(const RECT& view) const
{
    CScopedLock guard(section);
    return FitPictureRect(view, pictureWidth, pictureHeight, keepAspect != 0);
}

int CDisplayChannel::ClearLine(int slot)
{
    if (slot < 0 || slot >= kLineSlots) {
        return 0;
    }
    CScopedLock guard(section);
    lines[slot] = LineCrossSlot();
    lineMask &= ~(1u << slot);
    return 1;
}

bool CDisplayChannel::GetLinePoints(int slot, POINT* a, POINT* b, SIZE* space) const
{
    CScopedLock guard(section);
    if (slot < 0 || slot >= kLineSlots || !lines[slot].enabled || !(lineMask & (1u << slot))) {
        return false;
    }
    if (a) {
        *a = lines[slot].a;
    }
    if (b) {
        *b = lines[slot].b;
    }
    if (space) {
        *space = SIZE{overlayWidth, overlayHeight};
    }
    return true;
}
