#include "app/LiveWallDisplay.h"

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

uint64_t CLiveWallDisplay::GetShownCount(int channel) const
{
    return channel >= 0 && channel < kChannels ? m_channels[static_cast<size_t>(channel)].load() : 0;
}

int CLiveWallDisplay::DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                                const FrameCaption& caption, int64_t, int64_t)
{
    const int taken =
        DrawDecodedPicture(m_wall, channel, isTexture, picture, name, MakeFrameInfo(caption), caption.rotation);
    if (taken != 0) {
        if (channel >= 0 && channel < kChannels) {
            ++m_channels[static_cast<size_t>(channel)];
        }
        if (m_shown.fetch_add(1) == 0 && m_firstPicture) {
            m_firstPicture();
        }
    }
    OnPicture(channel, taken != 0, caption);
    return taken;
}
