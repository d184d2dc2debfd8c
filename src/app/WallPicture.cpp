#include "app/WallPicture.h"

#include "device/VdlData.h"

DisplayFrameInfo MakeFrameInfo(const FrameCaption& caption)
{
    DisplayFrameInfo info;
    info.captureTime = caption.time;
    info.captureTimeText = caption.timeText;
    info.width = caption.width;
    info.height = caption.height;
    info.frameRate = caption.frameRate;
    info.codecText = caption.codec;
    return info;
}

int DrawDecodedPicture(CD3Display& wall, int channel, bool isTexture, const VDL_STREAM_DATA& picture,
                       const std::string& name, const DisplayFrameInfo& info, int rotation)
{
    if (const SharedPicture shared = GetSharedPicture(picture)) {
        return wall.DrawFrame(channel, shared, name, info, "", rotation);
    }
    return wall.DrawFrame(channel, isTexture, picture.video.data, name, info, "", rotation);
}
