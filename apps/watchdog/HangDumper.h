#pragma once
// Hang dumps: a core file of a hung process, written by gcore (gdb) into the program's own folder as
// "<program file name>-Hang<yyyymmdd>-<hhmmss>.dmp", readable by its owner only. Only the newest few dumps of a
// program are kept: each can be as large as the program's memory.

#include "watchdog/WatchdogSettings.h"

#include <cstdint>
#include <string>

// The dump file's name for a program at a local time.
std::string HangDumpFileName(const std::string& programPath, int64_t unixSeconds);

// Writes the dump of process `pid` running the program. When gcore fails, the file holds the time and the
// reason instead. True when the dump was written.
bool WriteHangDump(uint32_t pid, const std::string& programPath, const WatchdogSettings& settings);
