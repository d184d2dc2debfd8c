#pragma once
// Where a bench ran: the processor's model and its cache sizes, printed beside a ratio, so that a figure says
// on which machine it was measured (a bench bound by memory traffic gives other ratios where memory is slower
// than the cores).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace benchmachine {

// "12 KB", "2 MB": whole mebibytes in MB, the rest in KB.
inline std::string CacheSize(long bytes)
{
    char text[32];
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
        std::snprintf(text, sizeof text, "%ld MB", bytes / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, "%ld KB", bytes / 1024);
    }
    return text;
}

inline std::string ReadLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The size of one cache of the first processor as the kernel reports it ("48K"), in bytes; 0 when unknown.
inline long SysfsCacheBytes(int level, const char* type)
{
    for (int index = 0; index < 8; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string size = ReadLine(folder + "size");
        if (size.empty()) {
            break;
        }
        if (ReadLine(folder + "level") == std::to_string(level) && ReadLine(folder + "type") == type) {
            long value = std::atol(size.c_str());
            if (size.back() == 'K') {
                value *= 1024;
            } else if (size.back() == 'M') {
                value *= 1024 * 1024;
            }
            return value;
        }
    }
    return 0;
}

// "Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz (L1d 48 KB, L2 1280 KB, L3 48 MB)".
inline std::string MachineText()
{
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            model = line.substr(line.find(':') + 1);
            model.erase(0, model.find_first_not_of(" \t"));
            break;
        }
    }
    struct Level {
        const char* name;
        int level;
        const char* type;
        int sysconfName;
    };
    const Level levels[] = {{"L1d", 1, "Data", _SC_LEVEL1_DCACHE_SIZE},
                            {"L2", 2, "Unified", _SC_LEVEL2_CACHE_SIZE},
                            {"L3", 3, "Unified", _SC_LEVEL3_CACHE_SIZE}};
    std::string caches;
    for (const Level& level : levels) {
        // The kernel's figures where it has them (a virtual machine may have none), else the C library's.
        long bytes = SysfsCacheBytes(level.level, level.type);
        if (bytes <= 0) {
            bytes = sysconf(level.sysconfName);
        }
        if (bytes > 0) {
            caches += (caches.empty() ? "" : ", ") + std::string(level.name) + " " + CacheSize(bytes);
        }
    }
    return model + " (" + (caches.empty() ? "caches unknown" : caches) + ")";
}

}  // namespace benchmachine
