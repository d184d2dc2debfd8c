// The wave-file header reader on arbitrary file contents: chunk sizes and orders come from the file.

#include "audio/WCapThread.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    WAVE_FILE_INFO info;
    if (ReadWaveHeader(file, info)) {
        // The reader stands at the first sample byte.
        if (std::ftell(file) != info.dataStart) {
            __builtin_trap();
        }
    }
    std::fclose(file);
    return 0;
}
