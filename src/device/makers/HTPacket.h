#pragma once
// The packets of the Hitron recorders' TCP interface: fixed little-endian layouts, each a 36-byte
// header and a payload, with a 76-byte preamble in front of the first packet of every connection.
// Writers append to a byte buffer; readers take a received payload and check every offset, length
// and count against the bytes that came and against the client's buffer sizes before using it.
//
// Times on the wire are recorder seconds: UTC seconds plus the recorder's time-zone offset.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- packet kinds (header offset 0)
constexpr uint32_t API_REQUEST_LOGIN = 0x00000001;
constexpr uint32_t API_RESPONSE_LOGIN = 0x80000001;
constexpr uint32_t API_REQUEST_DEVICE_INFO = 0x00000002;
constexpr uint32_t API_RESPONSE_DEVICE_INFO = 0x80000002;
constexpr uint32_t API_REQUEST_KEEPALIVE = 0x00000004;
constexpr uint32_t API_RESPONSE_KEEPALIVE = 0x80000004;
constexpr uint32_t API_REQUEST_DISK_INFO = 0x00004100;
constexpr uint32_t API_RESPONSE_DISK_INFO = 0x80004100;
constexpr uint32_t API_REQUEST_PLAYBACK_CONTROL = 0x00003000;
constexpr uint32_t API_RESPONSE_PLAYBACK_CONTROL = 0x80003000;
constexpr uint32_t API_RESPONSE_PB_FRAME = 0x80001001;
constexpr uint32_t API_REQUEST_TIMELINE = 0x00002000;

// ---- playback control codes (control block offset 4)
constexpr uint32_t API_PB_START = 0x0000;
constexpr uint32_t API_PB_PAUSE = 0x0001;
constexpr uint32_t API_PB_RESUME = 0x0002;
constexpr uint32_t API_PB_TIME_CHANGE = 0x0004;
constexpr uint32_t API_PB_DIR_CHANGE = 0x0008;
constexpr uint32_t API_PB_SPEED_CHANGE = 0x0010;
constexpr uint32_t API_PB_STEP_CHANGE = 0x0100;
constexpr uint32_t API_PB_PREVIEW = 0x0200;
constexpr uint32_t API_PB_STOP = 0x8000;

namespace ht {

constexpr uint32_t kPreambleMagic = 0xA53F0000;
constexpr size_t kPreambleSize = 76;
constexpr size_t kKeyFieldSize = 40;  // at most 39 characters of the key
constexpr size_t kHeaderSize = 36;
constexpr size_t kLoginBlockSize = 96;
constexpr size_t kLoginTextField = 32;  // at most 31 characters
constexpr size_t kDeviceInfoRequestSize = 32;
constexpr size_t kDiskInfoRequestSize = 64;
constexpr size_t kControlBlockSize = 36;
constexpr size_t kTimelineQuerySize = 60;
constexpr size_t kFrameHeaderSize = 124;
constexpr int kMaxChannelEntries = 64;
constexpr uint32_t kStartChannelFlag = 0x00200000;

// What the client accepts of an answer's payload, by the buffer it reads it into.
constexpr uint32_t kMaxLoginAnswer = 1024;
constexpr uint32_t kMaxKeepAliveAnswer = 256;
constexpr uint32_t kMaxInfoAnswer = 4096;  // device information and disk table
constexpr uint32_t kMaxTimelineAnswer = 16 * 1024;
constexpr uint32_t kMaxFrame = 0xA00000;  // 10 MiB: frame header and data

// Recorder-time offsets in the answers.
constexpr size_t kTimeZoneOffsetAt = 272;

// The speed table of speed indexes 1 to 10.
constexpr uint8_t kSpeedNumerators[10] = {1, 2, 3, 4, 5, 6, 8, 16, 32, 64};

struct HT_HEADER {
    uint32_t kind = 0;
    uint32_t length = 0;
};

struct HT_SPEED {
    uint8_t numerator = 1;
    uint8_t denominator = 1;
};

struct HT_PB_STATUS {
    uint32_t seqId = 0;
    uint32_t state = 0;
    uint32_t time = 0;
    uint8_t direction = 0;
    uint8_t speedDenominator = 0;
    uint8_t speedNumerator = 0;
    std::vector<uint32_t> recModes;  // one per channel
};

struct HT_FRAME_INFO {
    uint32_t seconds = 0;       // recorder time
    uint32_t microseconds = 0;  // within that second
    uint32_t channel = 0;       // recorder channel index, from 0
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t codec = 0;  // 1 H.264, 2 H.265, 4 Motion JPEG, 8 MPEG-4
    bool keyFrame = false;
    uint8_t frameRate = 0;
    const uint8_t* data = nullptr;  // inside the payload given to ParseFrame
    uint32_t length = 0;
};

// Disk index -> (first, last) recorded second, recorder time.
using HT_DISK_MAP = std::map<int, std::pair<int64_t, int64_t>>;
// Channel number (index + 1) -> the slot values of that channel.
using HT_CHANNEL_MAP = std::map<int, std::vector<int32_t>>;

// ---- little-endian fields
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void PutText(std::vector<uint8_t>& out, std::string_view text, size_t field);  // cut to field - 1, NUL-filled
uint32_t GetU32(const uint8_t* at);
int32_t GetS32(const uint8_t* at);
int16_t GetS16(const uint8_t* at);
uint16_t GetU16(const uint8_t* at);

// ---- writing
// Magic, the key's first 39 characters, zeros: 76 bytes.
void AppendPreamble(std::vector<uint8_t>& out, std::string_view key);
// The 36-byte header with the kind and the length in both length fields.
void AppendHeader(std::vector<uint8_t>& out, uint32_t kind, uint32_t length);
// The 96-byte login block; the login ID and password are cut to 31 characters each.
std::vector<uint8_t> MakeLoginBlock(std::string_view login, std::string_view password);
// Speed index 1..10 by the table (above 10 counts as 10), 0 or below one half.
HT_SPEED EncodeSpeed(int32_t speedIndex);
// The control block for the code with its parameters, and for start and preview one entry per channel
// number (start entries with bit 21 set). At most 64 channels are taken.
std::vector<uint8_t> MakeControlBlock(uint32_t code, uint32_t time, uint8_t direction, int32_t speedIndex,
                                      const std::vector<int>& channels);
// The header length a control request announces: 36 plus the entries for a start, 36 for any other
// (a preview announces 36 although its entries follow).
uint32_t ControlHeaderLength(uint32_t code, size_t payloadSize);
// The 60-byte timeline query (its header announces 36).
std::vector<uint8_t> MakeTimelineQuery(uint32_t slotSeconds, uint32_t first, uint32_t last);

// ---- reading (false: too short or a count that does not fit what came)
bool ParseHeader(const uint8_t* data, size_t size, HT_HEADER& out);
// The NUL-terminated text at the start of the login answer (the whole payload when it has no NUL).
std::string ParseLoginKey(const uint8_t* payload, size_t size);
bool ParseTimeZoneOffset(const uint8_t* payload, size_t size, int32_t& offset);
// Adds or replaces one entry per disk.
bool ParseDiskTable(const uint8_t* payload, size_t size, HT_DISK_MAP& disks);
// For every channel of the answer whose number is wanted: that entry emptied and filled with the
// channel's slots. Nothing changes when the answer does not hold all its slots.
bool ParseTimeline(const uint8_t* payload, size_t size, const std::set<int>& wanted, HT_CHANNEL_MAP& channels);
// A status of more than kMaxStatusChannels entries is refused: no recorder has that many channels.
constexpr int kMaxStatusChannels = 256;
bool ParsePlaybackStatus(const uint8_t* payload, size_t size, HT_PB_STATUS& out);
// The frame header, and the data that must lie whole inside the payload.
bool ParseFrame(const uint8_t* payload, size_t size, HT_FRAME_INFO& out);

}  // namespace ht
