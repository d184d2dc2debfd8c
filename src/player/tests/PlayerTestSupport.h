#pragma once
// Records, analytics records and a counting wall for the player tests.

#include "analytics/records/VAR.h"
#include "display/QelMeta.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerRecord.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace playertest {

// ThreadSanitizer slows decoding several times over: timed expectations hold only without it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// 2026-01-05 10:00:<second>.<ms>
inline SystemTime At(int second, int ms)
{
    SystemTime t;
    t.wYear = 2026;
    t.wMonth = 1;
    t.wDay = 5;
    t.wHour = 10;
    t.wSecond = static_cast<uint16_t>(second);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

// A decoded-looking video frame of the channel; with `gap` a statistics block whose largest gap it is.
inline VDL_STREAM_DATA* Frame(int channel, const SystemTime& time, int rate = 25, uint32_t gap = 0, uint16_t dup = 0)
{
    auto* record = new CStreamData(VDL_KIND_VIDEO);
    record->channel = static_cast<uint32_t>(channel);
    record->time = time;
    SetDupNo(*record, dup);
    record->video.frameRate = static_cast<uint8_t>(rate);
    record->video.codec = VD_FMT_YV12;
    record->video.width = 16;
    record->video.height = 16;
    record->video.data = record->AllocBuffer(16 * 16 * 3 / 2);
    record->video.size = 16 * 16 * 3 / 2;
    if (gap > 0) {
        record->AttachStatistics(FPS_STATISTICS{gap, 25, 25});
    }
    return record;
}

// An analytics record of (source, device) at 10:00:second.ms with a duplicate suffix when dup >= 0.
inline std::shared_ptr<CVAR> Var(int source, int device, int second, int ms, int dup = -1, int channel = 0)
{
    auto record = std::make_shared<CVAR>();
    char text[64];
    std::snprintf(text, sizeof(text), "202601051000%02d%03d", second, ms);
    std::string time = text;
    if (dup >= 0) {
        time += "_" + std::to_string(dup);
    }
    record->SetTime(time);
    record->m_nQelID = source;
    record->m_nQelDeviceID = device;
    record->SetChannel(channel);
    record->SetWidth(1920);
    record->SetHeight(1080);
    return record;
}

// A wall that counts what each channel was given.
class CountingDisplay : public IPlayerDisplay {
public:
    struct Channel {
        int frames = 0;
        int resets = 0;
        int firstWidth = 0;
        std::vector<uint8_t> lastPicture;
        int lastWidth = 0;
        int lastHeight = 0;
        int lastRotation = 0;
        bool lastTexture = false;
        std::vector<std::shared_ptr<CQelMeta>> objects;
        std::vector<std::shared_ptr<CQelMeta>> counts;
        std::map<int32_t, std::pair<int32_t, int32_t>> lineCounts;
    };

    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return true; }
    int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& /*name*/,
                  const FrameCaption& caption, int64_t, int64_t) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Channel& c = m_channels[channel];
        ++c.frames;
        c.lastWidth = caption.width;
        c.lastHeight = caption.height;
        c.lastRotation = caption.rotation;
        c.lastTexture = isTexture;
        if (keepPictures) {
            if (std::vector<uint8_t> packed = PackPicture(picture); !packed.empty()) {
                c.lastPicture = std::move(packed);
            }
        }
        return 1;
    }
    int ResetChannel(int channel) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_channels[channel].resets;
        return 1;
    }
    int ReadDeviceMetaText(int, const std::string&) override { return 1; }
    int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels[channel].objects.push_back(std::move(record));
        return channel <= 99 ? 1 : 0;
    }
    int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels[channel].counts.push_back(std::move(record));
        return 1;
    }
    int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record) override { return SetObjectMeta(channel, record); }
    int SetLineCrossCount(int channel, const CQelMeta& record) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [line, values] : record.lineCounts) {
            m_channels[channel].lineCounts[line] = values;
        }
        return 1;
    }
    int GetAnalyticsDisplay(int channel) override { return channel == hiddenAnalyticsChannel ? 0 : 2; }

    Channel Get(int channel)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_channels[channel];
    }

    bool keepPictures = false;
    int hiddenAnalyticsChannel = -1;

private:
    std::mutex m_lock;
    std::map<int, Channel> m_channels;
};

}  // namespace playertest
