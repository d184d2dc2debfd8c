#pragma once
// The C interface of the audio codec library (libsorvent.so, loaded at run time): six calls and the job
// record of one encode or decode. Fixed-width fields, so that the record is the same 32 bytes for every
// build of the library.

#include <cstddef>
#include <cstdint>

extern "C" {

struct AC_CODEC_DATA {
    uint8_t* output;        // set by the library; its memory, valid until the next call on the handle
    int32_t outputLength;   // set by the library
    int32_t padding;
    const uint8_t* input;
    int32_t inputLength;
    int32_t spare;          // always 0
};

using AC_CreateFn = void* (*)(int32_t codec, int32_t encoder);
using AC_DeleteFn = void (*)(void* handle);
using AC_OpenFn = int32_t (*)(void* handle, int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t bits);
using AC_CloseFn = int32_t (*)(void* handle);
using AC_DecodeFn = int32_t (*)(void* handle, AC_CODEC_DATA* job);
using AC_EncodeFn = int32_t (*)(void* handle, AC_CODEC_DATA* job);
}

static_assert(sizeof(AC_CODEC_DATA) == 32);
static_assert(offsetof(AC_CODEC_DATA, outputLength) == 8);
static_assert(offsetof(AC_CODEC_DATA, input) == 16);
static_assert(offsetof(AC_CODEC_DATA, inputLength) == 24);
static_assert(offsetof(AC_CODEC_DATA, spare) == 28);

// Codec numbers the library knows: the device layer's audio ids (G.711 A-law 33, mu-law 34, G.726 35 in
// RTP's little-endian packing, linear PCM 1 in network order) and the speakers' own (A-law 17, mu-law 18,
// G.726 19 in ITU packing).
constexpr int32_t kSorventPcm = 1;
constexpr int32_t kSorventAlaw = 33;
constexpr int32_t kSorventUlaw = 34;
constexpr int32_t kSorventG726 = 35;
constexpr int32_t kSorventAlawSpeaker = 17;
constexpr int32_t kSorventUlawSpeaker = 18;
constexpr int32_t kSorventG726Speaker = 19;
