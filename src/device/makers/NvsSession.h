#pragma once
// What the Cellinx devices need of their maker's session library: a session opened to a video server
// in one mode (live video with audio, talk-back, events) that delivers items (video and audio frames,
// event-flag changes, serial-port data) and takes control messages and talk-back audio.
//
// The maker's library does not exist on Linux. Sessions come from a factory that an installation (or a
// test) installs; without one, opening a session fails (logged once per process), so every Cellinx open
// takes its failure path.

#include <cstdint>
#include <memory>
#include <string>

// A four-character tag as a 32-bit value whose bytes, in memory order, spell the tag.
constexpr uint32_t NvsTag(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}

constexpr uint32_t NVS_TAG_STYP = NvsTag("STYP");  // stream selection
constexpr uint32_t NVS_TAG_DOUT = NvsTag("DOUT");  // digital output
constexpr uint32_t NVS_TAG_PCTL = NvsTag("PCTL");  // port and PTZ control
constexpr uint32_t NVS_TAG_SERI = NvsTag("SERI");  // serial-port data received
constexpr uint32_t NVS_TAG_P232 = NvsTag("P232");  // ... from the RS-232 port
constexpr uint32_t NVS_TAG_H264 = NvsTag("H264");
constexpr uint32_t NVS_TAG_DX50 = NvsTag("DX50");
constexpr uint32_t NVS_TAG_MP4S = NvsTag("MP4S");
constexpr uint32_t NVS_TAG_MPG1 = NvsTag("MPG1");
constexpr uint32_t NVS_TAG_MPG2 = NvsTag("MPG2");
constexpr uint32_t NVS_TAG_MJPG = NvsTag("MJPG");
constexpr uint32_t NVS_TAG_A711 = NvsTag("A711");
constexpr uint32_t NVS_TAG_U711 = NvsTag("U711");
constexpr uint32_t NVS_TAG_G726 = NvsTag("G726");

// Session modes.
constexpr uint8_t NVS_MODE_LIVE = 3;  // live video with audio
constexpr uint8_t NVS_MODE_TALK = 4;
constexpr uint8_t NVS_MODE_EVENT = 16;

// Event-word classes (word & 0x0F000000).
constexpr int32_t NVS_CLASS_MASK = 0x0F000000;
constexpr int32_t NVS_CLASS_VIDEO = 0x02000000;
constexpr int32_t NVS_CLASS_AUDIO = 0x03000000;
constexpr int32_t NVS_CLASS_EVENT = 0x07000000;
constexpr int32_t NVS_CLASS_SERIAL = 0x0A000000;

// The descriptor of the last item received.
struct NVS_ITEM_INFO {
    const uint8_t* data = nullptr;  // valid until the next receive
    int32_t length = 0;
    char frameType = 0;        // 'H' key frame, 'P', 'B'
    uint32_t videoCodec = 0;   // tag
    uint8_t frameRate = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t status = 0;        // bit 0x40: video signal present
    uint32_t audioCodec = 0;   // tag
    uint8_t audioFormat1 = 0;  // channels
    uint8_t audioFormat2 = 0;  // bits per sample (4 stands for 16)
    int32_t sampleRateCode = 0;
};

class INvsSession {
public:
    // Ends the session.
    virtual ~INvsSession() = default;
    virtual int32_t SendAudio(uint32_t codecTag, uint8_t format1, uint8_t format2, int32_t sampleRateCode,
                              const uint8_t* data, int32_t length) = 0;
    // 0 when sent.
    virtual int32_t SendControl(uint32_t tag, const void* data, int32_t length) = 0;
    // Fetches the next item: its event word, -1 when the session has ended.
    virtual int32_t Receive() = 0;
    // Waits for an item (the devices pass 0 s and 100000 µs).
    virtual int32_t Wait(int32_t seconds, int32_t microseconds) = 0;
    virtual NVS_ITEM_INFO GetItem() const = 0;
};

class INvsSessionFactory {
public:
    virtual ~INvsSessionFactory() = default;
    // A session on the address, port and channel (from 1), or none. The relay text is always none here.
    virtual std::unique_ptr<INvsSession> InitEx(const std::string& address, uint16_t port, uint8_t channel,
                                                const char* relay, const std::string& login,
                                                const std::string& password, uint8_t mode) = 0;
};

// Installs (or with none removes) the process-wide factory.
void SetNvsSessionFactory(std::shared_ptr<INvsSessionFactory> factory);

// Opens a session through the installed factory; none without one (logged once per process).
std::shared_ptr<INvsSession> NETSESSION_InitEx(const std::string& address, uint16_t port, uint8_t channel,
                                               const char* relay, const std::string& login,
                                               const std::string& password, uint8_t mode);
