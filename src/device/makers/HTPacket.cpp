#include "device/makers/HTPacket.h"

#include <algorithm>
#include <cstring>

namespace ht {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutText(std::vector<uint8_t>& out, std::string_view text, size_t field)
{
    if (field == 0) {
        return;
    }
    const size_t n = std::min(text.size(), field - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}

uint32_t GetU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int32_t GetS32(const uint8_t* at)
{
    return static_cast<int32_t>(GetU32(at));
}

uint16_t GetU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

int16_t GetS16(const uint8_t* at)
{
    return static_cast<int16_t>(GetU16(at));
}

void AppendPreamble(std::vector<uint8_t>& out, std::string_view key)
{
    PutU32(out, kPreambleMagic);
    PutText(out, key, kKeyFieldSize);
    out.insert(out.end(), kPreambleSize - 4 - kKeyFieldSize, 0);
}

void AppendHeader(std::vector<uint8_t>& out, uint32_t kind, uint32_t length)
{
    PutU32(out, kind);
    PutU32(out, length);
    PutU32(out, 0);
    PutU32(out, 4);
    out.insert(out.end(), 4, 0);  // bytes 16 to 19
    PutU32(out, 0);
    PutU32(out, length);
    PutU32(out, 0);
    PutU32(out, 0);
}

std::vector<uint8_t> MakeLoginBlock(std::string_view login, std::string_view password)
{
    std::vector<uint8_t> out;
    out.reserve(kLoginBlockSize);
    PutU32(out, 1);
    PutText(out, login, kLoginTextField);
    PutText(out, password, kLoginTextField);
    out.resize(kLoginBlockSize, 0);
    return out;
}

HT_SPEED EncodeSpeed(int32_t speedIndex)
{
    if (speedIndex <= 0) {
        return HT_SPEED{1, 2};
    }
    const int32_t index = std::min<int32_t>(speedIndex, 10);
    return HT_SPEED{kSpeedNumerators[index - 1], 1};
}

std::vector<uint8_t> MakeControlBlock(uint32_t code, uint32_t time, uint8_t direction, int32_t speedIndex,
                                      const std::vector<int>& channels)
{
    const bool start = code == API_PB_START;
    const bool withChannels = start || code == API_PB_PREVIEW;
    const bool withTime = start || code == API_PB_TIME_CHANGE || code == API_PB_PREVIEW;
    const bool withSpeed = start || code == API_PB_SPEED_CHANGE;
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, code);
    PutU32(out, withTime ? time : 0);
    out.insert(out.end(), 16, 0);
    uint8_t dir = 0;
    if (start || code == API_PB_DIR_CHANGE) {
        dir = direction;
    } else if (code == API_PB_STEP_CHANGE) {
        dir = direction != 0 ? 1 : 0;
    }
    out.push_back(dir);
    const HT_SPEED speed = withSpeed ? EncodeSpeed(speedIndex) : HT_SPEED{0, 0};
    out.push_back(speed.denominator);
    out.push_back(speed.numerator);
    out.push_back(0);
    const size_t count = withChannels ? std::min<size_t>(channels.size(), kMaxChannelEntries) : 0;
    PutU32(out, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(channels[i] - 1);
        PutU32(out, start ? (index | kStartChannelFlag) : index);
    }
    return out;
}

uint32_t ControlHeaderLength(uint32_t code, size_t payloadSize)
{
    return code == API_PB_START ? static_cast<uint32_t>(payloadSize) : static_cast<uint32_t>(kControlBlockSize);
}

std::vector<uint8_t> MakeTimelineQuery(uint32_t slotSeconds, uint32_t first, uint32_t last)
{
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, slotSeconds);
    PutU32(out, first);
    PutU32(out, last);
    out.resize(kTimelineQuerySize, 0);
    return out;
}

bool ParseHeader(const uint8_t* data, size_t size, HT_HEADER& out)
{
    if (data == nullptr || size < kHeaderSize) {
        return false;
    }
    out.kind = GetU32(data);
    out.length = GetU32(data + 4);
    return true;
}

std::string ParseLoginKey(const uint8_t* payload, size_t size)
{
    if (payload == nullptr) {
        return std::string();
    }
    const auto* text = reinterpret_cast<const char*>(payload);
    return std::string(text, strnlen(text, size));
}

bool ParseTimeZoneOffset(const uint8_t* payload, size_t size, int32_t& offset)
{
    if (payload == nullptr || size < kTimeZoneOffsetAt + 4) {
        return false;
    }
    offset = GetS32(payload + kTimeZoneOffsetAt);
    return true;
}

bool ParseDiskTable(const uint8_t* payload, size_t size, HT_DISK_MAP& disks)
{
    if (payload == nullptr || size < 4) {
        return false;
    }
    const uint16_t count = GetU16(payload + 2);
    // Disk i ends at 192 + 168·i.
    if (count > 0 && 24 + 168 * size_t(count) > size) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* disk = payload + 184 + 168 * size_t(i);
        disks[i] = {GetS32(disk), GetS32(disk + 4)};
    }
    return true;
}

bool ParseTimeline(const uint8_t* payload, size_t size, const std::set<int>& wanted, HT_CHANNEL_MAP& channels)
{
    if (payload == nullptr || size < 56) {
        return false;
    }
    const uint64_t slots = GetU32(payload + 24);
    const uint64_t count = GetU32(payload + 28);
    if (count != 0 && slots > (size - 56) / 2 / count) {
        return false;
    }
    // Only the wanted channels are visited: an answer may announce billions of channels without slots.
    for (const int number : wanted) {
        if (number < 1 || static_cast<uint64_t>(number) > count) {
            continue;
        }
        const uint64_t i = static_cast<uint64_t>(number) - 1;
        std::vector<int32_t>& list = channels[number];
        list.clear();
        list.reserve(slots);
        for (uint64_t j = 0; j < slots; ++j) {
            list.push_back(GetS16(payload + 56 + 2 * (i * slots + j)));
        }
    }
    return true;
}

bool ParsePlaybackStatus(const uint8_t* payload, size_t size, HT_PB_STATUS& out)
{
    if (payload == nullptr || size < 20) {
        return false;
    }
    const uint64_t total = GetU32(payload + 16);
    if (total > kMaxStatusChannels || 20 + 4 * total > size) {
        return false;
    }
    out.seqId = GetU32(payload);
    out.state = GetU32(payload + 4);
    out.time = GetU32(payload + 8);
    out.direction = payload[13];
    out.speedDenominator = payload[14];
    out.speedNumerator = payload[15];
    out.recModes.clear();
    for (uint64_t i = 0; i < total; ++i) {
        out.recModes.push_back(GetU32(payload + 20 + 4 * i));
    }
    return true;
}

bool ParseFrame(const uint8_t* payload, size_t size, HT_FRAME_INFO& out)
{
    if (payload == nullptr || size < kFrameHeaderSize) {
        return false;
    }
    const uint32_t length = GetU32(payload + 104);
    if (length > size - kFrameHeaderSize) {
        return false;
    }
    out.seconds = GetU32(payload + 4);
    out.microseconds = GetU32(payload + 8);
    out.channel = GetU32(payload + 28);
    out.width = GetU32(payload + 40);
    out.height = GetU32(payload + 44);
    out.codec = GetU32(payload + 48);
    out.keyFrame = payload[52] != 0;
    out.frameRate = payload[53];
    out.data = payload + kFrameHeaderSize;
    out.length = length;
    return true;
}

}  // namespace ht
