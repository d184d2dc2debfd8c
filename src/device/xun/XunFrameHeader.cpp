#include "device/xun/XunFrameHeader.h"

#include "core/DateTime.h"
#include "net/SecureSock.h"

#include <cstdint>
#include <cstring>

namespace {

uint16_t XunLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t XunLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void XunPut16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void XunPut32(uint8_t* p, uint32_t v)
{
    XunPut16(p, static_cast<uint16_t>(v));
    XunPut16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t XunVideoCodecId(int32_t codec)
{
    switch (codec) {
    case 1:
        return VDL_CODEC_H264;
    case 2:
        return VDL_CODEC_MPEG4;
    case 3:
        return VDL_CODEC_MJPEG;
    case 4:
        return VDL_CODEC_H265;
    default:
        return 0;
    }
}

uint32_t XunAudioCodecId(int32_t codec)
{
    static constexpr uint32_t kIds[] = {VDL_AUDIO_PCM, VDL_AUDIO_ALAW, VDL_AUDIO_ULAW, VDL_AUDIO_G726, VDL_AUDIO_AAC};
    return codec >= 1 && codec <= 5 ? kIds[codec - 1] : VDL_AUDIO_NONE;
}

int32_t XunRecordKind(int32_t type)
{
    switch (type) {
    case xun::PB_TYPE_VIDEO:
        return VDL_KIND_VIDEO;
    case xun::PB_TYPE_AUDIO:
        return VDL_KIND_AUDIO;
    case xun::PB_TYPE_DATA:
    case xun::PB_TYPE_VALUE:
        return VDL_KIND_PB_STATUS;
    case xun::PB_TYPE_ENDED:
        return VDL_KIND_END;
    case xun::PB_TYPE_META:
        return VDL_KIND_META;
    default:
        return 0;
    }
}

}  // namespace

bool XunFrameHeader::Parse(const uint8_t* b)
{
    *this = XunFrameHeader();
    const int32_t frameType = static_cast<int32_t>(XunLe32(b + 4));
    if (frameType < xun::PB_TYPE_VIDEO || frameType > xun::PB_TYPE_META) {
        return false;
    }
    type = frameType;
    channel = static_cast<int32_t>(XunLe32(b + 8));
    length = XunLe32(b + 20);
    endOfResponse = static_cast<int32_t>(XunLe32(b + 24));
    year = XunLe16(b + 28);
    month = XunLe16(b + 30);
    day = XunLe16(b + 32);
    hour = XunLe16(b + 34);
    minute = XunLe16(b + 36);
    second = XunLe16(b + 38);
    milliseconds = XunLe16(b + 40);
    subIndex = XunLe16(b + 42);
    codec = static_cast<int32_t>(XunLe32(b + 52));
    keyFlag = b[56];
    flags = b[57];
    fps = XunLe16(b + 60);
    passOn = b[62];
    width = XunLe16(b + 64);
    height = XunLe16(b + 68);
    for (int i = 0; i < 4; ++i) {
        audio[i] = static_cast<int32_t>(XunLe32(b + 56 + 4 * i));
    }
    return true;
}

std::vector<uint8_t> XunFrameHeader::Serialize() const
{
    std::vector<uint8_t> out(xun::kFrameHeaderSize, 0);
    uint8_t* b = out.data();
    XunPut32(b + 4, static_cast<uint32_t>(type));
    XunPut32(b + 8, static_cast<uint32_t>(channel));
    XunPut32(b + 20, length);
    XunPut32(b + 24, static_cast<uint32_t>(endOfResponse));
    const uint16_t times[] = {year, month, day, hour, minute, second, milliseconds, subIndex};
    for (int i = 0; i < 8; ++i) {
        XunPut16(b + 28 + 2 * i, times[i]);
    }
    XunPut32(b + 52, static_cast<uint32_t>(codec));
    if (type == xun::PB_TYPE_AUDIO) {
        for (int i = 0; i < 4; ++i) {
            XunPut32(b + 56 + 4 * i, static_cast<uint32_t>(audio[i]));
        }
    } else {
        b[56] = keyFlag;
        b[57] = flags;
        XunPut16(b + 60, fps);
        b[62] = passOn;
        XunPut16(b + 64, width);
        XunPut16(b + 68, height);
    }
    return out;
}

std::unique_ptr<CStreamData> XunFrameHeader::ToNotifyData(std::vector<uint8_t>&& payload,
                                                          const XunPlaybackChannel& ch) const
{
    auto record = std::make_unique<CStreamData>(XunRecordKind(type));
    record->streamId = static_cast<uint32_t>(ch.displayHigh);
    record->channel = static_cast<uint32_t>(ch.displayLow);
    record->streamIndex = static_cast<uint32_t>(ch.streamChannel);
    record->reserved1[0] = static_cast<uint8_t>(endOfResponse & 0xFF);
    SystemTime& t = record->time;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = milliseconds;
    t.wDayOfWeek = 0;
    if (year != 0) {
        // A stamp past what the 32-bit seconds hold (year 32767) must not wrap to another date: no time then.
        const int64_t seconds = SystemTimeToTime(t);
        if (seconds > 0 && seconds <= int64_t{UINT32_MAX}) {
            record->seconds = static_cast<uint32_t>(seconds);
        } else {
            t = SystemTime();
        }
    }
    record->reserved0 = subIndex;
    CopyVdlText(record->name, ch.text);

    // The payload moves into a buffer the record owns.
    const auto size = static_cast<int32_t>(payload.size());
    uint8_t* data = record->AllocBuffer(payload.size());
    if (data != nullptr) {
        std::memcpy(data, payload.data(), payload.size());
    }
    payload.clear();

    switch (type) {
    case xun::PB_TYPE_VIDEO: {
        VDL_VIDEO_DATA& v = record->video;
        v.codec = XunVideoCodecId(codec);
        v.data = data;
        v.size = size;
        v.frameType = keyFlag == 1 ? 1 : 2;
        v.frameRate = static_cast<uint8_t>(fps & 0xFF);
        v.flags = static_cast<uint8_t>(v.flags | (flags & 0x03));
        v.reserved2 = passOn;
        v.width = static_cast<int16_t>(width);
        v.height = static_cast<int16_t>(height);
        break;
    }
    case xun::PB_TYPE_AUDIO: {
        VDL_AUDIO_DATA& a = record->audio;
        a.codec = XunAudioCodecId(codec);
        a.data = data;
        a.size = size;
        a.bitRate = audio[0];
        a.sampleRate = audio[1];
        a.channels = audio[2];
        a.bitsPerSample = audio[3];
        break;
    }
    case xun::PB_TYPE_DATA:
        record->state.value = xun::kDeviceDataEvent;
        record->video.data = data;
        record->video.size = size;
        break;
    case xun::PB_TYPE_VALUE:
        record->state.value = codec;
        break;
    case xun::PB_TYPE_META:
        record->meta.text = reinterpret_cast<char*>(data);
        record->meta.length = size;
        break;
    default:
        break;
    }
    return record;
}

int PlaybackHeaderTimeoutMs(const CSecureSock& conn)
{
    return conn.IsSecure() ? 2000 : 5000;
}

bool ReadPlaybackFrame(CSecureSock& conn, XunFrameHeader& header, std::vector<uint8_t>& payload,
                       const std::atomic<int>* abort, int headerMs)
{
    constexpr int kPayloadMs = 5000;
    payload.clear();
    const sock::StopTest stop = [abort] { return abort != nullptr && abort->load() != 0; };
    uint8_t bytes[xun::kFrameHeaderSize];
    if (conn.RecvEx(bytes, static_cast<int>(sizeof(bytes)), 0, headerMs, stop) != static_cast<int>(sizeof(bytes))) {
        header = XunFrameHeader();
        return false;
    }
    if (!header.Parse(bytes)) {
        return false;
    }
    // A longer payload cannot be skipped safely: its bytes would be read as the next header.
    if (header.length > xun::kMaxPayload) {
        return false;
    }
    if (header.length > 0) {
        payload.resize(header.length);
        if (conn.RecvEx(payload.data(), static_cast<int>(header.length), 0, kPayloadMs, stop) !=
            static_cast<int>(header.length)) {
            payload.clear();
            return false;
        }
    }
    return true;
}
