#pragma once
// A video wall as a live player's display: the player's pictures and analytics go to the wall's channels, and
// the pictures each channel took are counted, so that the program can tell when live video first shows.

#include "display/qt/wall/D3Display.h"
#include "player/PlayerDisplay.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// The wall's description of a player's picture.
DisplayFrameInfo MakeFrameInfo(const FrameCaption& caption);
// A decoded picture to a wall channel: by reference when the decoder shares it (the software decoder shares every
// picture), so that the channel keeps it to make its cell again; else made from the record's buffer, of which
// the channel keeps only what it showed. Non-zero when the wall took it.
int DrawDecodedPicture(CD3Display& wall, int channel, bool isTexture, const VDL_STREAM_DATA& picture,
                       const std::string& name, const DisplayFrameInfo& info, int rotation);

class CLiveWallDisplay : public IPlayerDisplay {
public:
    static constexpr int kChannels = 100;

    explicit CLiveWallDisplay(CD3Display& wall) : m_wall(wall) {}

    // Called once, on the player's thread, when the first picture of any channel was taken.
    void SetFirstPictureCallback(std::function<void()> callback) { m_firstPicture = std::move(callback); }
    uint64_t GetShownCount(int channel) const;
    uint64_t GetShownCount() const { return m_shown.load(); }

    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return m_wall.IsCreated(); }
    int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                  const FrameCaption& caption, int64_t value1, int64_t value2) override;
    int ResetChannel(int channel) override { return m_wall.ResetChannel(channel); }
    int ReadDeviceMetaText(int channel, const std::string& text) override { return m_wall.SetChannelMetaXml(channel, text); }
    int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetChannelMeta(channel, std::move(record));
    }
    int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetChannelMetaAlt(channel, std::move(record));
    }
    int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetChannelMeta(channel, std::move(record));
    }
    bool SetLineCrossCount(int, int, int32_t) override { return false; }
    int GetAnalyticsDisplay(int) override { return 2; }

protected:
    // After every picture the player drew, taken or refused (on the player's thread).
    virtual void OnPicture(int /*channel*/, bool /*taken*/, const FrameCaption& /*caption*/) {}

private:
    CD3Display& m_wall;
    std::array<std::atomic<uint64_t>, kChannels> m_channels{};
    std::atomic<uint64_t> m_shown{0};
    std::function<void()> m_firstPicture;
};
