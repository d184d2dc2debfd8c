#pragma once
// The recording server's playback stream: every answer to a "/playback/playback.cgi" request is a run of
// frames on the same connection, with no HTTP head; each frame is a 72-byte little-endian header and its
// payload. Here: the header, the reader of one frame, and the frame's stream record.

#include "device/PlaybackChannel.h"
#include "device/VdlData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSecureSock;

namespace xun {

constexpr size_t kFrameHeaderSize = 72;
constexpr uint32_t kMaxPayload = 0x1FFFFF;
constexpr int kMaxDeviceChannel = 999;  // the receive thread keeps counters for channels 0..999

// Frame types.
constexpr int32_t PB_TYPE_VIDEO = 1;
constexpr int32_t PB_TYPE_AUDIO = 2;
constexpr int32_t PB_TYPE_DATA = 3;
constexpr int32_t PB_TYPE_VALUE = 4;
constexpr int32_t PB_TYPE_OTHER = 5;
constexpr int32_t PB_TYPE_ENDED = 6;
constexpr int32_t PB_TYPE_META = 7;

// The event kind of a kind-10 record made from a device-data frame.
constexpr int32_t kDeviceDataEvent = 17;

}  // namespace xun

struct XunFrameHeader {
    int32_t type = 0;
    int32_t channel = 0;
    uint32_t length = 0;
    int32_t endOfResponse = 0;
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0, subIndex = 0;
    int32_t codec = 0;  // video codec, audio codec or (type 4) the device value
    // Video: key flag (1 = key), flag bits, frames per second, the byte passed on, width, height.
    uint8_t keyFlag = 0;
    uint8_t flags = 0;
    uint16_t fps = 0;
    uint8_t passOn = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // Audio: the four parameters at offsets 56, 60, 64, 68.
    int32_t audio[4] = {};

    // Reads the fields of the 72 bytes. False, with the header zeroed, for a type outside 1..7. A length
    // above the cap is kept as it came: the caller decides (the stream cannot go on past it).
    bool Parse(const uint8_t* bytes);
    // The 72 bytes of the header (test peers and fuzzing).
    std::vector<uint8_t> Serialize() const;

    // The stream record of the frame for the channel: kind by type (1 video, 2 audio, 3 and 4 kind 10, 5
    // kind 0, 6 kind 8, 7 kind 11); streamId, channel, streamIndex from the channel entry; time and seconds
    // (local); the sub-index as the duplicate number (reserved0); the low byte of the end-of-response field
    // in reserved1[0]; the channel's text as the name. The payload moves into the record.
    // Kind 10: state.value is the device value (type 4) or kDeviceDataEvent (type 3, whose payload is then in
    // video.data / video.size).
    std::unique_ptr<CStreamData> ToNotifyData(std::vector<uint8_t>&& payload, const PlaybackChannel& channel) const;
};

// Reads one whole frame: the header within headerMs, the payload within 5000 ms; every read ends when
// `abort` becomes non-zero. False on a short read, an abort, a type outside 1..7 or a payload length above
// the cap (the stream is lost then: the caller closes the connection).
bool ReadPlaybackFrame(CSecureSock& conn, XunFrameHeader& header, std::vector<uint8_t>& payload,
                       const std::atomic<int>* abort, int headerMs);
// The header time-out the device uses: 2000 ms over TLS, 5000 ms on a plain socket.
int PlaybackHeaderTimeoutMs(const CSecureSock& conn);
