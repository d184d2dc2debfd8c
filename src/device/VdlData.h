#pragma once
// The device layer's shared vocabulary: the command record, the device description, the owner's
// callback block, the stream record (video frame, audio block, metadata text, state change), the
// status record, and the tables of device types, command codes, results, kinds and codec ids.
// All records are plain in-memory structures; texts are NUL-terminated 8-bit (UTF-8) texts.

#include "core/SystemTime.h"
#include "device/rtp/RTPCodec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

constexpr size_t kVdlKeySize = 512;   // a key holds at most 511 characters and a NUL
constexpr size_t kVdlNameSize = 512;  // a device's or a record's name, the same

// What a text field of that size keeps of a text: at most its size minus 1 bytes, cut before a character (a
// UTF-8 sequence is kept whole or not at all).
std::string_view VdlFieldText(std::string_view text, size_t fieldSize);
// Copies the text into a fixed field as VdlFieldText cuts it, NUL-terminated (also for size 0 text).
void CopyVdlText(char* field, size_t fieldSize, std::string_view text);
template <size_t N>
void CopyVdlText(char (&field)[N], std::string_view text)
{
    CopyVdlText(field, N, text);
}

// ---- device types (VDL_DEVICE_INFO::type)
constexpr int32_t VDL_DEV_CELLINX_AUDIO = 100;
constexpr int32_t VDL_DEV_XUN_PB = 1103;
constexpr int32_t VDL_DEV_RTSP_CAMERA = 21000;
constexpr int32_t VDL_DEV_AXIS_AUDIO = 41000;
constexpr int32_t VDL_DEV_HITRON_PB = 41100;
constexpr int32_t VDL_DEV_GROUP_AUDIO = 50000;

// ---- stream transports (VDL_DEVICE_INFO::transport); 1 and 4 name none
constexpr int32_t VDL_TRANSPORT_TCP = 2;    // RTSP over TCP, RTP interleaved
constexpr int32_t VDL_TRANSPORT_HTTP = 3;   // RTSP tunnelled over HTTP
constexpr int32_t VDL_TRANSPORT_HTTPS = 5;  // the same over TLS

// ---- layer commands (executed by the front itself)
constexpr int32_t VDL_CMD_GLB_ADD_DEV = 0x100001;
constexpr int32_t VDL_CMD_GLB_DEL_DEV = 0x100002;
constexpr int32_t VDL_CMD_GLB_CLOSE_ALL = 0x100004;
constexpr int32_t VDL_CMD_GLB_DELETE_ALL = 0x100005;
constexpr int32_t VDL_CMD_GLB_NONE = 0x100008;
constexpr int32_t VDL_CMD_GLB_GET_DEV_INFO = 0x100009;
constexpr int32_t VDL_CMD_GLB_FIND_BY_ADDRESS = 0x10000a;
constexpr int32_t VDL_CMD_GLB_ADD_LINK = 0x10000b;
constexpr int32_t VDL_CMD_GLB_REMOVE_LINKS = 0x10000c;
constexpr int32_t VDL_CMD_GLB_CLEAR_LINKS = 0x10000d;
constexpr int32_t VDL_CMD_GLB_ADD_AUDIO_GROUP = 0x10000e;
constexpr int32_t VDL_CMD_GLB_DEL_AUDIO_GROUP = 0x10000f;
constexpr int32_t VDL_CMD_GLB_ADD_TO_GROUP = 0x100010;
constexpr int32_t VDL_CMD_GLB_REMOVE_FROM_GROUP = 0x100011;
constexpr int32_t VDL_CMD_GLB_EMPTY_GROUP = 0x100012;
constexpr int32_t VDL_CMD_GLB_WAIT_GROUP_AUDIO = 0x100013;
constexpr int32_t VDL_CMD_GLB_VLOSS_TIMEOUT = 0x101007;

// ---- device commands
constexpr int32_t VDL_CMD_DEV_START = 0x100100;
constexpr int32_t VDL_CMD_DEV_STOP = 0x100101;
constexpr int32_t VDL_CMD_RTSP_KEEP_ALIVE = 0x100105;
constexpr int32_t VDL_CMD_LIVE_OPEN_VID = 0x101002;
constexpr int32_t VDL_CMD_LIVE_CLOSE_VID = 0x101003;  // to an RTSP session: arg1 1 = reconnect
constexpr int32_t VDL_CMD_LIVE_OPEN_AUD = 0x101004;
constexpr int32_t VDL_CMD_LIVE_CLOSE_AUD = 0x101005;
constexpr int32_t VDL_CMD_LIVE_CHANGE_STREAM = 0x101006;
constexpr int32_t VDL_CMD_LIVE_STATE = 0x104000;
constexpr int32_t VDL_CMD_PTZ = 0x104101;
constexpr int32_t VDL_CMD_PTZ_HOME = 0x104102;
constexpr int32_t VDL_CMD_PTZ_HOME_REARM = 0x104103;
constexpr int32_t VDL_CMD_PORT_CONTROL = 0x104200;  // arg1 channel, arg2 bytes, arg3 length, arg4 port
constexpr int32_t VDL_CMD_TALK = 0x104300;
constexpr int32_t VDL_CMD_TALK_OPEN_BACKCHANNEL = 0x104301;
constexpr int32_t VDL_CMD_TALK_SEND_AUDIO = 0x104302;
constexpr int32_t VDL_CMD_TALK_END = 0x104303;
constexpr int32_t VDL_CMD_TALK_WAVE_FILE = 0x104304;
constexpr int32_t VDL_CMD_TALK_SEND_ENCODED = 0x104306;
constexpr int32_t VDL_CMD_TALK_QUERY_BACKCHANNEL = 0x104307;
constexpr int32_t VDL_CMD_TRANS_START = 0x104308;  // speakers and audio groups: start transmission
constexpr int32_t VDL_CMD_TRANS_STOP = 0x104309;
constexpr int32_t VDL_CMD_EVENT_OPEN = 0x105001;
constexpr int32_t VDL_CMD_EVENT_CLOSE = 0x105002;

// ---- playback commands (playback devices)
constexpr int32_t VDL_CMD_PB_OPEN = 0x110001;
constexpr int32_t VDL_CMD_PB_CLOSE = 0x110002;
constexpr int32_t VDL_CMD_PB_OPEN_VID = 0x110011;
constexpr int32_t VDL_CMD_PB_CLOSE_VID = 0x110012;
constexpr int32_t VDL_CMD_PB_CALENDAR_RECENT = 0x111001;  // arg1 std::string* out
constexpr int32_t VDL_CMD_PB_CALENDAR_HOUR = 0x111002;    // arg1 "year=&month=&day=&hour=", arg2 std::string* out
constexpr int32_t VDL_CMD_PB_PREVIEW = 0x111102;
constexpr int32_t VDL_CMD_PB_PLAY = 0x111103;
constexpr int32_t VDL_CMD_PB_STATE = 0x111104;
constexpr int32_t VDL_CMD_PB_CLEAR_COMMAND = 0x111105;
constexpr int32_t VDL_CMD_PB_STEP = 0x111201;
constexpr int32_t VDL_CMD_PB_PAUSE = 0x111202;
constexpr int32_t VDL_CMD_PB_SPEED = 0x111203;
constexpr int32_t VDL_CMD_PB_SHOW_INSTANT = 0x111204;  // arg1 const SystemTime* (local time)
// The recording server's playback device (VDL_DEV_XUN_PB, device/xun/TovarinXUNPB.h) reads some of these codes
// otherwise and adds its own; the argument forms are listed there.
constexpr int32_t VDL_CMD_PB_SEARCH_CALENDAR = 0x111001;  // = VDL_CMD_PB_CALENDAR_RECENT
constexpr int32_t VDL_CMD_PB_SEARCH_HOUR = 0x111002;      // = VDL_CMD_PB_CALENDAR_HOUR
constexpr int32_t VDL_CMD_PB_GET_FIRST_DAY = 0x111006;
constexpr int32_t VDL_CMD_PB_GET_LAST_DAY = 0x111007;
constexpr int32_t VDL_CMD_PB_FREE_RESULT = 0x111101;
constexpr int32_t VDL_CMD_PB_GET_REQUEST_COUNT = 0x111104;  // = VDL_CMD_PB_STATE
constexpr int32_t VDL_CMD_PB_GOP_PREVIEW = 0x111106;
constexpr int32_t VDL_CMD_PB_GOP_PLAY = 0x111107;
constexpr int32_t VDL_CMD_PB_READ_FRAMES = 0x111108;

// ---- results (VDL_COMMAND_DATA::result and a device's command execution)
constexpr int32_t VDL_RESULT_OK = 0;
constexpr int32_t VDL_RESULT_NO_DEVICE = 1;  // also: queue refused, feature not available
constexpr int32_t VDL_RESULT_FAILED = 2;
constexpr int32_t VDL_RESULT_NO_SUBDEVICE = 4;
constexpr int32_t VDL_RESULT_NOT_SUPPORTED = 5;  // also: arguments missing
constexpr int32_t VDL_RESULT_NO_CONNECTION = 7;

// ---- stream record kinds (VDL_STREAM_DATA::kind)
constexpr int32_t VDL_KIND_VIDEO = 1;
constexpr int32_t VDL_KIND_AUDIO = 2;
constexpr int32_t VDL_KIND_SIGNAL = 3;  // a vendor device's video signal: value 1 lost, 0 back
constexpr int32_t VDL_KIND_STATE1 = 4;  // 4, 5, 6: vendor device states, value 1 on, 0 off
constexpr int32_t VDL_KIND_STATE2 = 5;
constexpr int32_t VDL_KIND_STATE3 = 6;
constexpr int32_t VDL_KIND_VIDEO_LOSS = 7;
constexpr int32_t VDL_KIND_END = 8;
constexpr int32_t VDL_KIND_SERIAL = 9;  // serial-port bytes of a vendor device (VDL_SERIAL_DATA)
constexpr int32_t VDL_KIND_PB_STATUS = 10;
constexpr int32_t VDL_KIND_META = 11;
constexpr int32_t VDL_KIND_PLAYER = 12;  // inside the players only

// ---- video codec ids (VDL_STREAM_DATA::video.codec); RTSP cameras give 65-68
constexpr uint32_t VDL_CODEC_MJPEG = 65;
constexpr uint32_t VDL_CODEC_MPEG4 = 66;
constexpr uint32_t VDL_CODEC_H264 = 67;
constexpr uint32_t VDL_CODEC_H265 = 68;
// "MJPEG", "MPEG1", "MPEG2", "MPEG4", "H264", "H265" for every id of those codecs; "Unknown" otherwise.
const char* GetVideoCodecName(uint32_t codec);

// ---- picture format of a decoded video record (VDL_STREAM_DATA::video.codec once decoded)
// Planes Y, V, U in system memory: width x height bytes of luma, then height/2 rows of width/2 bytes
// of V, then the same of U, without gaps. The compressed codec id is kept in video.layout.sourceCodec.
constexpr uint32_t VD_FMT_YV12 = 6;
// A decoded picture left in a graphics-card texture (no decoder here makes one).
constexpr uint32_t VD_FMT_D3D11_TEXTURE = 128;

// ---- audio codec ids (VDL_STREAM_DATA::audio.codec)
constexpr uint32_t VDL_AUDIO_NONE = 0;
constexpr uint32_t VDL_AUDIO_PCM = 1;
constexpr uint32_t VDL_AUDIO_ALAW = 33;
constexpr uint32_t VDL_AUDIO_ULAW = 34;
constexpr uint32_t VDL_AUDIO_G726 = 35;
constexpr uint32_t VDL_AUDIO_AAC = 36;

// ---- status codes (VDL_NOTIFY_DATA::code)
constexpr int32_t VDL_NOTIFY_WAVE_END = 40001;  // a wave file sent as talk-back has ended
// Voice talk through a camera maker's SDK: started (20100, then 20102) and stopped (20101, then 20103).
constexpr int32_t VDL_NOTIFY_SDK_TALK_STARTED = 20100;
constexpr int32_t VDL_NOTIFY_SDK_TALK_STOPPED = 20101;
constexpr int32_t VDL_NOTIFY_SDK_AUDIO_STARTED = 20102;
constexpr int32_t VDL_NOTIFY_SDK_AUDIO_STOPPED = 20103;

// One request to the layer or to a device. Arguments are integers or pointers, as the command says.
// A device that runs a command later keeps a heap copy (new VDL_COMMAND_DATA, freed with delete).
struct VDL_COMMAND_DATA {
    char key[kVdlKeySize] = {};
    int32_t code = 0;
    int32_t result = 0;
    int64_t arg1 = 0;
    int64_t arg2 = 0;
    int64_t arg3 = 0;
    int64_t arg4 = 0;
};

// The description a device is created from; every device keeps a copy of its own.
struct VDL_DEVICE_INFO {
    char key[kVdlKeySize] = {};
    char name[kVdlNameSize] = {};
    int32_t type = 0;
    char address[128] = {};
    uint16_t port = 0;
    char user[128] = {};
    char password[128] = {};
    int32_t streamCount = 0;
    char streamPath[5][128] = {};
    int32_t reserved1[3] = {};
    uint8_t reserved2[3072] = {};
    int32_t transport[5] = {};  // VDL_TRANSPORT_... per stream
    char metaText1[128] = {};   // either non-empty: ask the session for the metadata media
    char metaText2[128] = {};
    int32_t reserved3 = 0;
    int32_t authRequests = 0;
    int32_t useTls = 0;
    int32_t sdkPresent = 0;
    int32_t sdkKind = 0;
    int32_t reserved4 = 0;
    int32_t sdkAudio = 0;
    int32_t sdkTalk = 0;
    char sdkAddress[128] = {};
    uint16_t sdkPort = 0;
    char sdkUser[128] = {};
    char sdkPassword[128] = {};
};

struct VDL_STREAM_DATA;
struct VDL_NOTIFY_DATA;

// The owner's callbacks; an empty function is not called.
struct VDL_CALLBACK_INFO {
    char folder[1024] = {};
    int32_t (*onData)(VDL_STREAM_DATA* record, void* user) = nullptr;
    void (*onCommandDone)(VDL_COMMAND_DATA* command, void* user) = nullptr;
    int32_t (*onStatus)(VDL_NOTIFY_DATA* status, void* user) = nullptr;
    void* user = nullptr;
};

// The 12-byte statistics block of the frame-rate counter attached to video records.
struct FPS_STATISTICS {
    uint32_t maxInterval = 0;  // ms
    uint32_t maxRate = 0;
    uint32_t averageRate = 0;
};

// Where the parameter sets and the frame lie inside a video record's data (offsets behind the
// 4-byte start codes, lengths without them).
struct VDL_LAYOUT_H264 {
    uint16_t spsOffset;
    uint16_t spsLength;
    uint16_t ppsOffset;
    uint16_t ppsLength;
    uint16_t frameOffset;
    uint32_t frameLength;
};
struct VDL_LAYOUT_H265 {
    uint16_t vpsOffset;
    uint16_t vpsLength;
    uint16_t spsOffset;
    uint16_t spsLength;
    uint16_t ppsOffset;
    uint16_t ppsLength;
    uint16_t frameOffset;
    uint32_t frameLength;
};
union VDL_VIDEO_LAYOUT {
    uint32_t sourceCodec;  // a decoded record: the codec id of the compressed frame
    VDL_LAYOUT_H264 h264;
    VDL_LAYOUT_H265 h265;
    JPEG_HEADER_INFO jpeg;
    uint8_t raw[20];
};

struct VDL_VIDEO_DATA {
    uint32_t codec;
    uint32_t reserved0;
    uint8_t* data;  // each NAL unit behind a 4-byte start code; key frames carry VPS/SPS/PPS in front
    int32_t size;
    // A decoded picture that stays in its decoder's surface: the surface's hold flag, which the
    // release of the record sets back to 0 instead of freeing the data. Null otherwise.
    std::atomic<uint32_t>* hold;
    uint8_t frameType;  // 1 key frame, 2 other
    uint8_t reserved1;
    uint8_t frameRate;
    uint8_t flags;     // bits 0 and 1: replay flags (camera-time extension)
    uint8_t sequence;  // low 8 bits of the frame counter
    uint8_t reserved2;
    int16_t width;
    int16_t height;
    int16_t rotation;  // degrees the picture is turned when shown (0, 90, 180, 270)
    uint8_t reserved3[8];
    int16_t replayValue1;
    uint32_t replayValue2;
    VDL_VIDEO_LAYOUT layout;
    int32_t extPresent;
    uint32_t extLength;
    FPS_STATISTICS* ext;
};

struct VDL_AUDIO_DATA {
    uint32_t codec;
    uint32_t reserved0;
    uint8_t* data;
    int32_t size;
    int32_t bitRate;
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
};

struct VDL_META_DATA {
    char* text;
    int32_t length;
};

struct VDL_STATE_DATA {
    int32_t value;     // 1 the state began, 0 it ended
    uint32_t channel;  // kind 7: the display channel again
};

struct VDL_SERIAL_DATA {
    int32_t port;    // 1 the RS-232 port, 0 the other
    int32_t length;  // bytes used of `bytes`
    uint8_t bytes[64];
};

// One frame, audio block, metadata text or state change for the owner's onData. The buffers belong
// to the record: the owner copies what it keeps during the call.
struct VDL_STREAM_DATA {
    int32_t kind;
    uint32_t streamId;
    uint32_t channel;
    uint32_t streamIndex;
    SystemTime time;  // local time of capture
    uint16_t reserved0;
    uint32_t seconds;  // the same instant, seconds since 1970
    uint16_t milliseconds;
    uint8_t reserved1[2];
    char key[kVdlKeySize];
    char name[kVdlNameSize];
    union {
        VDL_VIDEO_DATA video;
        VDL_AUDIO_DATA audio;
        VDL_META_DATA meta;
        VDL_STATE_DATA state;
        VDL_SERIAL_DATA serial;
    };
};

// A decoded picture in YV12 plane order (Y, then V and U at half width and height) whose rows lie `pitch`
// bytes apart, with gaps between rows or planes allowed. Its pixels never change once made, so the
// decoder's record and a display channel hold the same pixels by reference instead of copying them. A
// decoder derives from it to keep its own frame buffer alive for as long as anyone holds the picture.
struct YV12_PICTURE {
    YV12_PICTURE() = default;
    // A view of a packed picture: the layout of VD_FMT_YV12 (rows without gaps).
    YV12_PICTURE(const uint8_t* packed, int32_t width, int32_t height);
    virtual ~YV12_PICTURE() = default;
    YV12_PICTURE(const YV12_PICTURE&) = default;
    YV12_PICTURE& operator=(const YV12_PICTURE&) = default;

    // Writes the picture packed (width x height + 2 x (width / 2) x (height / 2) bytes).
    void CopyPacked(uint8_t* destination) const;

    const uint8_t* y = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* u = nullptr;
    int32_t pitchY = 0;
    int32_t pitchV = 0;
    int32_t pitchU = 0;
    int32_t width = 0;
    int32_t height = 0;
};
using SharedPicture = std::shared_ptr<const YV12_PICTURE>;

// Buffers of one size handed out again once their record is freed: a decoder that makes a large picture
// per frame takes them from here, so its pages stay mapped instead of being faulted in and unmapped again
// for every frame. Keeps at most `keep` idle buffers; a request of another size drops the idle ones.
// Thread-safe; records hold the pool alive, so it may go before them.
class CBufferPool : public std::enable_shared_from_this<CBufferPool> {
public:
    explicit CBufferPool(size_t keep) : m_keep(keep) {}
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    struct Release {
        std::shared_ptr<CBufferPool> pool;  // none: the buffer is simply deleted
        size_t size = 0;
        void operator()(uint8_t* data) const;
    };
    using Buffer = std::unique_ptr<uint8_t[], Release>;

    // A buffer of `size` bytes (contents undefined), an idle one when there is one of that size.
    Buffer Take(size_t size);
    size_t IdleCount() const;

private:
    struct Free {
        void operator()(uint8_t* data) const;
    };
    using Owned = std::unique_ptr<uint8_t, Free>;
    // Buffers are aligned to 64 bytes; those of 2 MB and more to huge pages and asked to use them: one
    // fault per 2 MB instead of 512.
    static Owned Allocate(size_t size);
    void Give(uint8_t* data, size_t size);

    const size_t m_keep;
    mutable std::mutex m_lock;
    size_t m_size = 0;
    std::vector<Owned> m_idle;
};

// A stream record with its buffers. Every VDL_STREAM_DATA the layer makes is one of these, so a
// queue's free function or a delivery thread frees any record with CStreamData::Free.
class CStreamData : public VDL_STREAM_DATA {
public:
    // Every field zero but the kind.
    explicit CStreamData(int32_t kind);
    // Gives a held decoded picture back to its decoder (video.hold).
    ~CStreamData();
    CStreamData(const CStreamData&) = delete;
    CStreamData& operator=(const CStreamData&) = delete;

    // A buffer of `size` bytes owned by the record (contents undefined), or null for size 0.
    uint8_t* AllocBuffer(size_t size);
    // The same from a pool: the buffer goes back to it when the record is freed.
    uint8_t* AllocBuffer(size_t size, CBufferPool& pool);
    // Video: attaches a statistics block (extPresent 1, extLength 12).
    void AttachStatistics(const FPS_STATISTICS& statistics);
    // Video: a decoded picture held by reference; video.data is then null.
    void SharePicture(SharedPicture picture) { m_picture = std::move(picture); }
    const SharedPicture& GetSharedPicture() const { return m_picture; }

    // Frees a record made as a CStreamData, with its buffers, and gives a held decoded picture back
    // to its decoder (video.hold); null is allowed.
    static void Free(VDL_STREAM_DATA* record);
    // A CQueue free function for queues of stream records.
    static void FreeQueued(void* item, void* user);

private:
    CBufferPool::Buffer m_buffer;
    SharedPicture m_picture;
    FPS_STATISTICS m_statistics;  // inside the record: one allocation less per video frame
};
using StreamDataPtr = std::unique_ptr<CStreamData>;

// The picture a decoded video record (a CStreamData) holds by reference, which may outlive the record;
// null for a picture in the record's own buffer and for any other record.
SharedPicture GetSharedPicture(const VDL_STREAM_DATA& record);
// A view of a decoded video record's picture, held by reference or in its buffer: valid while the
// record lives. False for a record without a picture.
bool GetPicture(const VDL_STREAM_DATA& record, YV12_PICTURE& view);
// The picture of a decoded video record packed (VD_FMT_YV12 layout, exactly its bytes); empty when none.
std::vector<uint8_t> PackPicture(const VDL_STREAM_DATA& record);

// The status record for onStatus.
struct VDL_NOTIFY_DATA {
    int32_t code = 0;
    char key[kVdlKeySize] = {};
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
};

// A status record built on the sender's stack: code 40001 and the device key.
class CNotifyData : public VDL_NOTIFY_DATA {
public:
    explicit CNotifyData(std::string_view key);
    virtual ~CNotifyData() = default;
};

// A command record with the key (cut to 511 characters), code and arguments.
VDL_COMMAND_DATA VdlCommandRecord(std::string_view key, int32_t code, int64_t arg1 = 0, int64_t arg2 = 0,
                                  int64_t arg3 = 0, int64_t arg4 = 0);
// A command record on the heap, as device queues hold them, and the queue free function for them.
std::unique_ptr<VDL_COMMAND_DATA> MakeVdlCommand(std::string_view key, int32_t code, int64_t arg1 = 0,
                                                 int64_t arg2 = 0, int64_t arg3 = 0, int64_t arg4 = 0);
void FreeQueuedVdlCommand(void* item, void* user);
