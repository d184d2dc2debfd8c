#pragma once
// The watchdog program: prints its start, reads its command line, then runs the marker mode (every program that
// left a marker in the watchdog's folder is watched, one watchdog per folder) or the older mutex mode (one
// program watched through its single-instance lock).

#include "watchdog/MarkerWatcher.h"
#include "watchdog/WatchdogSettings.h"

#include <string>
#include <vector>

// Runs the watchdog over `folder` (the folder of the watchdog's program file, ending with "/") with the
// arguments after the program itself. The exit code.
int RunWatchdog(const std::vector<std::string>& args, const std::string& folder, const WatchdogSettings& settings,
                const ConsolePrint& print);
