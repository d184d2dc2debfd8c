#pragma once
// What a player needs of the video wall it draws into, per display channel. The wall's window implements it
// (bench/live_wall/WallPlayerDisplay.h); the engine never sees the window itself. Every operation may be called
// from the players' synchronisation threads.

#include "core/SystemTime.h"
#include "device/VdlData.h"

#include <cstdint>
#include <memory>
#include <string>

class CQelMeta;

// The caption of one drawn picture.
struct FrameCaption {
    SystemTime time;
    std::string timeText;  // date in the short order, a blank and "%02d:%02d:%02d"
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    int32_t rotation = 0;  // negative stored as 0
    std::string codec;     // the source codec's name, " HW" appended for a picture in a decoder's surface
};

class IPlayerDisplay {
public:
    virtual ~IPlayerDisplay() = default;
    // The device hardware decoders decode on, or none (software decoding).
    virtual void* GetDeviceHandle() = 0;
    // False once the window is gone.
    virtual bool IsWindow() = 0;
    // Draws a decoded picture (YV12 in system memory unless isTexture: in the record's buffer, or held by
    // reference, GetSharedPicture, which the wall may keep instead of a copy). Non-zero when the wall took it.
    virtual int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                          const FrameCaption& caption, int64_t value1, int64_t value2) = 0;
    // Clears the channel's picture (video loss).
    virtual int ResetChannel(int channel) = 0;
    // Device metadata text for the channel's layout.
    virtual int ReadDeviceMetaText(int channel, const std::string& text) = 0;
    // The channel's overlays; the wall keeps a record it takes (non-zero).
    virtual int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record) = 0;
    virtual int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record) = 0;
    virtual int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record) = 0;
    // The counts the channel's line-crossing overlays show, from the record's line counts (read during the call).
    virtual int SetLineCrossCount(int channel, const CQelMeta& record) = 0;
    // The channel's analytics display value (0: analytics are not shown).
    virtual int GetAnalyticsDisplay(int channel) = 0;
};
