#pragma once
// The PCM format record of wave files and of the capture: the 16 bytes of a "fmt " chunk, as stored.

#include <cstdint>

#pragma pack(push, 1)
struct WAVE_FORMAT_RECORD {
    uint16_t formatTag = 0;  // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVE_FORMAT_RECORD) == 16);

// PCM of the rate, channels and bits, with block alignment and byte rate filled in.
inline WAVE_FORMAT_RECORD MakePcmFormat(uint32_t sampleRate, uint16_t channels, uint16_t bits)
{
    WAVE_FORMAT_RECORD format;
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSec = sampleRate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.avgBytesPerSec = sampleRate * format.blockAlign;
    return format;
}
