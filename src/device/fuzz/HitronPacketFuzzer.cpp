// Feeds outside bytes to the Hitron packet readers as the playback device does: the first 36 bytes as
// a header, the rest as its payload. Any crash, sanitizer report or value read from outside what came
// is a finding.

#include "device/makers/HTPacket.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ht::HT_HEADER header;
    if (!ht::ParseHeader(data, size, header)) {
        return 0;
    }
    const uint8_t* payload = data + ht::kHeaderSize;
    const size_t length = size - ht::kHeaderSize;

    const std::string key = ht::ParseLoginKey(payload, length);
    if (key.size() > length) {
        std::abort();
    }
    int32_t offset = 0;
    ht::ParseTimeZoneOffset(payload, length, offset);
    ht::HT_DISK_MAP disks;
    if (ht::ParseDiskTable(payload, length, disks) && disks.size() > 0xFFFF) {
        std::abort();
    }
    ht::HT_CHANNEL_MAP channels;
    const std::set<int> wanted = {1, 2, 3, 64};
    if (ht::ParseTimeline(payload, length, wanted, channels)) {
        // Every channel up to the highest one filled has its slots inside the payload.
        const size_t highest = channels.empty() ? 0 : static_cast<size_t>(channels.rbegin()->first);
        for (const auto& [number, list] : channels) {
            if (56 + 2 * list.size() * highest > length) {
                std::abort();
            }
        }
    }
    ht::HT_PB_STATUS status;
    if (ht::ParsePlaybackStatus(payload, length, status) && 20 + 4 * status.recModes.size() > length) {
        std::abort();
    }
    ht::HT_FRAME_INFO frame;
    if (ht::ParseFrame(payload, length, frame)) {
        if (frame.data < payload || frame.data + frame.length > payload + length) {
            std::abort();
        }
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < frame.length; ++i) {
            sum = sum + frame.data[i];
        }
    }
    return 0;
}
