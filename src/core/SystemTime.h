#pragma once
// A broken-down calendar time, field for field as the installation's records and peers carry it.

#include <chrono>
#include <cstdint>

struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;      // 1-12
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;        // 1-31
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// A point in time as local calendar fields; all zero when the system cannot convert it.
SystemTime ToLocalSystemTime(std::chrono::system_clock::time_point t);
// The current local time.
SystemTime GetLocalSystemTime();
// The same as UTC calendar fields.
SystemTime ToUtcSystemTime(std::chrono::system_clock::time_point t);
SystemTime GetUtcSystemTime();
