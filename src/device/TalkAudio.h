#pragma once
// What talk-back to cameras needs of the audio subsystem: microphone capture, wave-file reading and
// the audio codec. The audio library (a folder built after this one) installs its implementation at
// start-up with SetTalkAudio; until then every talk-back start fails as "not available".
//
// Also the two records the talk-back commands fill for their caller: the back-channel format and the
// PCM capture format that goes with it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CThread;

// The back-channel format (0x104301, 0x104307): codec id (VDL_AUDIO_...), bit rate, sample rate,
// channels and bits per sample; complete only when all five are nonzero.
struct VDL_TALK_FORMAT {
    uint32_t codec = 0;
    int32_t bitRate = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    uint8_t reserved[36] = {};

    bool IsComplete() const
    {
        return codec != 0 && bitRate != 0 && sampleRate != 0 && channels != 0 && bitsPerSample != 0;
    }
};
static_assert(sizeof(VDL_TALK_FORMAT) == 56);

// A PCM wave format (the 18 bytes of its on-disk form) with the capture's buffer count and size.
#pragma pack(push, 1)
struct VDL_CAPTURE_FORMAT {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t size = 18;
    int32_t bufferCount = 2;
    int32_t bufferSize = 320;
};
#pragma pack(pop)
static_assert(sizeof(VDL_CAPTURE_FORMAT) == 26);

// One open encoder; used by one thread at a time.
class ITalkEncoder {
public:
    virtual ~ITalkEncoder() = default;
    // Encodes one piece of PCM. True when output came: `out` then stays valid until the next call.
    virtual bool Encode(const uint8_t* pcm, int length, const uint8_t*& out, int& outLength) = 0;
};

// A running capture or wave reader. Destroying it stops it and waits for its thread; never destroy it
// from its own callbacks.
class ITalkSource {
public:
    virtual ~ITalkSource() = default;
};

// Captured PCM, on the capture thread; the bytes are valid during the call.
using TalkPcmCallback = std::function<void(const uint8_t* pcm, int length)>;
// A block of a wave file, on the reader thread, with the first-block flag and the reader (whose stop
// request the callback looks at between pieces).
using TalkWaveCallback = std::function<void(const uint8_t* pcm, int length, bool firstBlock, const CThread& reader)>;
// The wave file ended (not called when it was stopped or could not be read).
using TalkWaveEndCallback = std::function<void()>;

class ITalkAudio {
public:
    virtual ~ITalkAudio() = default;
    // An encoder for the codec id and format; none when the codec library cannot provide it.
    virtual std::unique_ptr<ITalkEncoder> OpenEncoder(uint32_t codec, int32_t bitRate, int32_t sampleRate,
                                                      int32_t channels, int32_t bitsPerSample) = 0;
    // Starts microphone capture in the format with its buffer count and size; none when it did not start.
    virtual std::unique_ptr<ITalkSource> StartCapture(const VDL_CAPTURE_FORMAT& format, TalkPcmCallback callback) = 0;
    // Starts reading a 16-bit PCM wave file that must have the format's rate and channel count; none
    // when the file cannot be read or has another format.
    virtual std::unique_ptr<ITalkSource> StartWave(const std::string& path, const VDL_CAPTURE_FORMAT& format,
                                                   TalkWaveCallback data, TalkWaveEndCallback end) = 0;
};

// Installs (or with none removes) the process-wide implementation.
void SetTalkAudio(std::shared_ptr<ITalkAudio> audio);
std::shared_ptr<ITalkAudio> GetTalkAudio();
