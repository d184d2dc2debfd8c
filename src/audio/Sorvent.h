#pragma once
// One codec instance of the audio codec library (libsorvent.so), loaded at run time: the wrapper loads
// the library, binds its six calls by name, creates and opens a codec with the stream's parameters,
// encodes 20 ms slices of PCM and releases everything again. It has no lock: its owner serialises the
// calls (open and close on its command thread, encoding on the thread that produces the PCM).

#include "audio/SorventAbi.h"

#include <cstdint>
#include <string>

// The codec library: first "libsorvent.so" in the program's folder, then by the system's library search
// (never the working folder). A path set with SetSorventLibraryPath is used instead, alone. The file of a
// folder is loaded only as LoadTrustedLibrary takes it: one that someone but this user or root could have
// changed, or a link, is refused (logged with the file and why). Null when it cannot be loaded.
void* LoadSorventDll();
// Names the library file to load instead (empty: the usual places); for installations and tests that
// keep it elsewhere.
void SetSorventLibraryPath(const std::string& path);

class CSorvent {
public:
    static constexpr const char* kLibraryName = "libsorvent.so";

    CSorvent() = default;
    // Close.
    ~CSorvent();
    CSorvent(const CSorvent&) = delete;
    CSorvent& operator=(const CSorvent&) = delete;

    // True when a codec instance is open. False while one is (one codec per wrapper), when the library
    // cannot be loaded (logged only when it was refused), or, logged, when a call is missing or the codec
    // refuses.
    bool Open(int32_t codec, int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t bits);
    // The library's encode result (nonzero: output pointer and length set), 0 when closed.
    int32_t Encode(AC_CODEC_DATA* job);
    // Releases the codec and unloads the library; always 0, harmless when repeated.
    int32_t Close();

    bool IsOpen() const { return m_handle != nullptr; }
    int32_t GetCodec() const { return m_codec; }
    int32_t GetBitRate() const { return m_bitRate; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetChannels() const { return m_channels; }
    int32_t GetBits() const { return m_bits; }

private:
    void Reset();

    int32_t m_codec = 0;
    int32_t m_bitRate = 0;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 0;
    int32_t m_bits = 0;
    void* m_handle = nullptr;
    void* m_library = nullptr;
    AC_CreateFn m_create = nullptr;
    AC_DeleteFn m_delete = nullptr;
    AC_OpenFn m_open = nullptr;
    AC_CloseFn m_close = nullptr;
    AC_DecodeFn m_decode = nullptr;
    AC_EncodeFn m_encode = nullptr;
};
