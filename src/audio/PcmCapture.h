#pragma once
// Where captured PCM comes from: the default ALSA capture device in production, or a file delivered
// one block per period on the monotonic clock (machines without a sound card, and the tests). The
// capture object (CACap) reads whole blocks, one period each, from one of these.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IPcmCaptureDevice {
public:
    virtual ~IPcmCaptureDevice() = default;
    // Opens the device for interleaved little-endian PCM with a period of one block. False when it
    // cannot (logged by the device).
    virtual bool Open(uint32_t sampleRate, uint16_t channels, uint16_t bits, uint32_t blockBytes) = 0;
    // Blocks until one block has been recorded into `block` (blockBytes long). False when the device
    // failed or was closed; it then stays failed.
    virtual bool Read(uint8_t* block) = 0;
    // Ends a Read that waits and releases the device; safe from another thread and when repeated.
    virtual void Close() = 0;
    // The result code of the last failed Open or Read (the device's own, e.g. a negative ALSA error); 0 when
    // none failed.
    int GetError() const { return m_error.load(); }

protected:
    std::atomic<int> m_error{0};
};

// The default ALSA capture device ("default", or the device named in ZEM_AUDIO_CAPTURE_DEVICE).
class CAlsaCaptureDevice : public IPcmCaptureDevice {
public:
    CAlsaCaptureDevice();
    ~CAlsaCaptureDevice() override;
    bool Open(uint32_t sampleRate, uint16_t channels, uint16_t bits, uint32_t blockBytes) override;
    bool Read(uint8_t* block) override;
    void Close() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A file played as if it were recorded: raw PCM, or the samples of a RIFF/WAVE file, one block per
// period on the monotonic clock, starting over at the end (an empty file gives silence). The file must
// be in the format the capture opens with.
class CPacedFileCapture : public IPcmCaptureDevice {
public:
    explicit CPacedFileCapture(std::string path);
    ~CPacedFileCapture() override;
    bool Open(uint32_t sampleRate, uint16_t channels, uint16_t bits, uint32_t blockBytes) override;
    bool Read(uint8_t* block) override;
    void Close() override;

    // Reads after this many blocks fail, as a device that went away (0: never).
    void FailAfter(int blocks) { m_failAfter = blocks; }

private:
    struct State;
    std::string m_path;
    int m_failAfter = 0;
    std::unique_ptr<State> m_state;
};

// What CACap opens: ALSA unless a test or a headless installation installed another maker.
using PcmCaptureFactory = std::function<std::unique_ptr<IPcmCaptureDevice>()>;
void SetPcmCaptureFactory(PcmCaptureFactory factory);
std::unique_ptr<IPcmCaptureDevice> CreatePcmCaptureDevice();
