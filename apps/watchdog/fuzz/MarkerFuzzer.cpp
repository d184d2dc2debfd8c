// Marker file contents: the line reader and the argument splitter must take any bytes.

#include "watchdog/MarkerFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& line : SplitTextLines(text)) {
        if (line.size() > 8190 || line.find('\n') != std::string::npos || line.find('\0') != std::string::npos) {
            __builtin_trap();
        }
        for (const auto& arg : SplitArguments(line)) {
            if (arg.find('"') != std::string::npos) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
