#pragma once
// One display channel of a layout list: the slot through which one video source reaches the wall. The owner
// assigns it to a position with the source's description, players hand it decoded pictures, and the owner
// sets its name, status, options and overlays; the render pass draws what it holds.
//
// Two locks: the picture lock is held while the adapter draws, blits, fits or releases the channel's picture;
// the section guards every other field and is held only for copies. The section may be entered while the
// picture lock (or the list lock) is held, never the reverse.

#include "core/Lock.h"
#include "core/SystemTime.h"
#include "device/meta/VDLMeta.h"
#include "display/Direct3D.h"
#include "display/QelMeta.h"
#include "display/qt/wall/CellOverlay.h"
#include "display/qt/wall/CellToolBar.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLayoutList;

constexpr int kRoiSlots = 64;
constexpr int kLineSlots = 10;
constexpr int kAreaSlots = 10;
// The largest region-of-interest point list the editing code copies out.
constexpr int kRoiEditPoints = 21;

// What a player hands with each picture.
struct DisplayFrameInfo {
    SystemTime captureTime;
    std::string captureTimeText;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int viewNumber = 0;
    std::string codecText;
};

// One analytics record slot of a channel: the record, the reference drawing reads, and the record's time.
struct AnalyticsSlot {
    std::shared_ptr<CQelMeta> record;
    std::shared_ptr<CQelMeta> reading;
    int64_t time = 0;  // seconds since 1970, 0 when unknown
};

// Reports a cell swap to the owner: the channel, cell, position and source string of one end of the drag.
class CDispSwitch {
public:
    CDispSwitch(int channel, int cell, int position, std::string source)
        : channel(channel), cell(cell), position(position), source(std::move(source))
    {
    }
    virtual ~CDispSwitch() = default;

    int channel;  // -1 when released outside every cell
    int cell;
    int position;
    std::string source;
};

// The owner's dewarping record of a fisheye view, shared with the owner. A fisheye drag in a cell brings its view
// mode name in step with the cell's view mode and zeroes its two values.
struct _DewarpingChannel {
    int firstSource = 0;
    int secondSource = 0;
    std::string viewMode;
    int value1 = 0;
    int value2 = 0;
};

// A picture drawn over the channel's picture: width x height BGRA pixels (premultiplied alpha), rows packed.
struct OverlayPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

class CDisplayChannel {
public:
    CDisplayChannel();
    CDisplayChannel(const CDisplayChannel&) = delete;
    CDisplayChannel& operator=(const CDisplayChannel&) = delete;

    // Texts, copied under the section.
    std::string GetName() const;
    std::string GetSecondCaption() const;
    std::string GetCaptureTimeText() const;
    std::string GetTMark() const;
    std::string GetExtraText() const;
    std::string GetSourceString() const;
    // Stores the source string ("name=value" tokens joined by "&") and reads its keys "DBIndex", "XUNNo",
    // "XUNChannel", "CameraID" and "PTZControl" (a missing key or a value that is no number gives 0).
    void SetSourceString(const std::string& source);
    int GetPanTiltControl() const;
    // The high stream's status when `high` is nonzero, else the low stream's.
    int GetStreamStatus(int high) const;
    int GetCheckBoxShown() const;
    int GetCheckBoxState() const;
    // The four source keys: DBIndex, XUNNo, XUNChannel, CameraID.
    std::array<int, 4> GetSourceKeys() const;

    // Region-of-interest, line and area slots, each under the section.
    // The points of a used slot of at most 21 points, -1 otherwise.
    int GetROIPoints(int slot, std::vector<POINT>* points) const;
    int FindFreeROISlot() const;
    int FindFreeLineSlot() const;
    int FindFreeAreaSlot() const;
    // The first visible slot with points that contains the overlay-space point, searching all 64 from the
    // slot after `after` (from 0 when negative); -1 when none.
    int HitTestROI(POINT point, int after) const;
    // The first enabled area whose polygon contains the point, searching all 10 after `after`; -1 when none.
    int HitTestArea(POINT point, int after) const;
    // The picture fitted into the view (the view itself unless the channel keeps the aspect ratio).
    RECT GetPictureRect(const RECT& view) const;
    // The line slot back to its defaults, its bit cleared.
    int ClearLine(int slot);
    // The end points of an enabled line and the last overlay space; false otherwise.
    bool GetLinePoints(int slot, POINT* a, POINT* b, SIZE* space) const;

    // Fields. The section guards all of them; the picture lock in addition guards the adapter's picture.
    mutable CLock section;
    CLock pictureLock;

    CLayoutList* owner = nullptr;
    int index = 0;
    int active = 0;
    D3D::CHANNEL* adapterChannel = nullptr;
    uint16_t statusLow = 0;
    uint16_t statusHigh = 0;
    int stopped = 0;
    int keepAspect = 0;
    SystemTime captureTime;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int cell = -1;
    int position = -1;
    uint64_t roiMask = 0;
    uint32_t lineMask = 0;
    uint32_t areaMask = 0;
    int overlayWidth = 0;
    int overlayHeight = 0;
    int lastRoi = -1;
    int lastLine = -1;
    int lastArea = -1;
    int eventMarks = 0;
    int alert = 0;
    int64_t alertEnd = 0;  // seconds since 1970; 0: until cleared
    std::array<CDisplayRegion, kRoiSlots> rois;
    std::array<LineCrossSlot, kLineSlots> lines;
    std::array<RegionOverlay, kAreaSlots> areas;
    std::string source;
    int panTilt = 0;
    std::string name;
    std::string secondCaption;
    std::string captureTimeText;
    std::string tMark;
    int frameRate = 0;
    int viewNumber = 0;
    std::string codecText;
    char osdText[256] = {};
    std::string extraText;
    std::array<int, 4> sourceKeys{};
    std::map<int, CVDLMeta> metadata;
    std::map<int, int64_t> metadataTimes;
    int metadataFlag = 1;
    AnalyticsSlot analytics[3];
    int labelMode = 2;
    int checkBoxShown = 0;
    int checkBoxState = 0;
    // The cell's tool bar while this channel is shown in it.
    CCellToolBar toolBar;
    // Fisheye: the view mode (0 the whole circle, 1-4 dewarped views) and the two source numbers of the owner's
    // dewarping record (-1: none).
    int fisheyeMode = 0;
    int fisheyeSources[2] = {-1, -1};
    // The picture drawn over the channel's picture while switched on.
    std::shared_ptr<const OverlayPicture> overlayPicture;
    int overlayPictureOn = 0;
    // Bits the owner sets for its own readers (SetChannelFlag4 switches bit 2).
    int flags = 0;

private:
    std::string Copy(const std::string& field) const;
};
