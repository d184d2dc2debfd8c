#pragma once
// The video wall as a player's display (the program's own), with what each channel showed counted for the
// demonstration's report.

#include "app/LiveWallDisplay.h"
#include "core/DateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CWallPlayerDisplay : public CLiveWallDisplay {
public:
    static constexpr int kChannels = 16;

    explicit CWallPlayerDisplay(CD3Display& wall) : CLiveWallDisplay(wall) {}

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

protected:
    void OnPicture(int channel, bool taken, const FrameCaption& caption) override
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

private:
    std::array<Tile, kChannels> m_tiles;
    std::mutex m_lock;
    std::vector<int64_t> m_latencies;
};
