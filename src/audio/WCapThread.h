#pragma once
// A stored announcement as an audio source: CWCapThread reads a RIFF/WAVE file of 16-bit PCM and hands
// its samples, 8000 bytes at a time, to a data callback on its own thread ("CWCapThread"), starting over
// at the end when asked to, and calls an end callback when the data is exhausted. It neither paces nor
// encodes: the consumer does both in its data callback.

#include "audio/WaveFormat.h"
#include "core/Thread.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Where a file's samples lie and what they are.
struct WAVE_FILE_INFO {
    WAVE_FORMAT_RECORD format;
    uint32_t dataLength = 0;
    long dataStart = 0;  // file position of the first sample byte
};

// Reads the chunk headers of a RIFF/WAVE file from its start (at most kMaxWaveChunks of them) until
// "RIFF"/"WAVE", "fmt " and "data" have been seen, leaving the file at the first sample byte. Chunks
// are skipped by their size and pad byte; a "fmt " larger than 16 bytes has its rest skipped; a "data"
// chunk before "fmt " is skipped. False when the three are not found; the format is not checked.
constexpr int kMaxWaveChunks = 10;
// The largest wave file read: its samples are counted in 32 bits.
constexpr size_t kMaxWaveFileSize = 0x100000000ull + 4096;
bool ReadWaveHeader(FILE* file, WAVE_FILE_INFO& info);

class CWCapThread : public CThread {
public:
    static constexpr int kBlockSize = 8000;  // half a second of 8 kHz 16-bit mono
    static constexpr size_t kMaxPath = 511;

    // (samples, byte count, user value, first-block flag, the reader). The bytes are valid during the call.
    using DataCallback = void (*)(const uint8_t* data, int length, void* user, int firstBlock, CWCapThread* reader);
    using EndCallback = void (*)(void* user);

    CWCapThread();
    // Stops the thread and waits for it.
    ~CWCapThread() override;

    // Opens the file and checks it is 16-bit PCM (and, when set, of the required rate and channel
    // count), then starts the thread. False (logged, nothing kept) when the path is too long, the file
    // cannot be read or has another format, or the thread is already running.
    bool Start(const std::string& path, DataCallback data, EndCallback end, void* user, int repeat);
    // Files must have this rate and channel count (0: any); set before Start.
    void SetRequiredFormat(uint32_t sampleRate, uint16_t channels);
    // The format of the file read (valid after a successful Start).
    const WAVE_FORMAT_RECORD& GetFormat() const { return m_info.format; }

protected:
    bool DoJob() override;
    bool OnThreadEnd() override;

private:
    // Opens the file and reads its header; nothing to do when it is open.
    bool OpenWaveFile();
    void CloseFile();
    void Reset();

    DataCallback m_data = nullptr;
    EndCallback m_end = nullptr;
    void* m_user = nullptr;
    std::string m_path;
    std::unique_ptr<uint8_t[]> m_buffer;
    FILE* m_file = nullptr;
    WAVE_FILE_INFO m_info;
    uint32_t m_requiredRate = 0;
    uint16_t m_requiredChannels = 0;
    uint32_t m_delivered = 0;
    int m_blocks = 0;
    int m_firstBlock = 0;
    int m_repeat = 0;
};
