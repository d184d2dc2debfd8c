#pragma once
// A bare video wall as a live player's display, for the demonstration: pictures go to the wall's channels the
// way the program's output areas hand them over, and what each channel showed is counted for the report.

#include "app/WallPicture.h"
#include "core/DateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CWallPlayerDisplay : public IPlayerDisplay {
public:
    static constexpr int kChannels = 16;

    explicit CWallPlayerDisplay(CD3Display& wall) : m_wall(wall) {}

    // Called once, on the player's thread, when the first picture of any channel was taken.
    void SetFirstPictureCallback(std::function<void()> callback) { m_firstPicture = std::move(callback); }

    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return m_wall.IsCreated(); }
    int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                  const FrameCaption& caption, int64_t, int64_t) override
    {
        const int taken =
            DrawDecodedPicture(m_wall, channel, isTexture, picture, name, MakeFrameInfo(caption), caption.rotation);
        if (taken != 0 && m_shown.fetch_add(1) == 0 && m_firstPicture) {
            m_firstPicture();
        }
        OnPicture(channel, taken != 0, caption);
        return taken;
    }
    int ResetChannel(int channel) override { return m_wall.ResetChannel(channel); }
    int ReadDeviceMetaText(int channel, const std::string& text) override { return m_wall.SetDeviceMetaText(channel, text); }
    int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetObjectMeta(channel, std::move(record));
    }
    int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetCountMeta(channel, std::move(record));
    }
    int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        return m_wall.SetFaceMeta(channel, std::move(record));
    }
    int SetLineCrossCount(int channel, const CQelMeta& record) override
    {
        return m_wall.SetLineCrossCount(channel, record);
    }
    int GetAnalyticsDisplay(int) override { return 2; }

    struct Tile {
        std::atomic<uint64_t> shown{0};
        std::atomic<uint64_t> refused{0};
        uint64_t reported = 0;
        std::string codec;
        int width = 0;
        int height = 0;
    };
    Tile& GetTile(int channel) { return m_tiles[static_cast<size_t>(channel)]; }
    // Codec, width and height of the channel's last picture.
    void Describe(int channel, std::string& codec, int& width, int& height)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const Tile& tile = m_tiles[static_cast<size_t>(channel)];
        codec = tile.codec;
        width = tile.width;
        height = tile.height;
    }

    // Milliseconds from each shown frame's stamp to its drawing into the tile: median and 90th percentile.
    bool Latency(int64_t& median, int64_t& p90, size_t& frames)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        frames = m_latencies.size();
        if (frames == 0) {
            return false;
        }
        std::vector<int64_t> sorted = m_latencies;
        std::sort(sorted.begin(), sorted.end());
        median = sorted[frames / 2];
        p90 = sorted[std::min(frames - 1, frames * 9 / 10)];
        return true;
    }

private:
    // After every picture the player drew, taken or refused (on the player's thread).
    void OnPicture(int channel, bool taken, const FrameCaption& caption)
    {
        if (channel < 0 || channel >= kChannels) {
            return;
        }
        Tile& tile = m_tiles[static_cast<size_t>(channel)];
        (taken ? tile.shown : tile.refused)++;
        // The record's stamp is the local time its frame was received: on loopback, where the server only
        // packetises a stored stream, the time it left the source.
        const int64_t latency = SystemTimeDiffMs(GetLocalSystemTime(), caption.time);
        std::lock_guard<std::mutex> guard(m_lock);
        if (taken) {
            m_latencies.push_back(latency);
        }
        tile.codec = caption.codec;
        tile.width = caption.width;
        tile.height = caption.height;
    }

    CD3Display& m_wall;
    std::atomic<uint64_t> m_shown{0};
    std::function<void()> m_firstPicture;
    std::array<Tile, kChannels> m_tiles;
    std::mutex m_lock;
    std::vector<int64_t> m_latencies;
};
