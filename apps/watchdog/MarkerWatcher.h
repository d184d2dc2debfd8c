#pragma once
// One pass over the marker files of the watchdog's folder: a marked program that still runs is kept (and
// hang-checked when its marker asks), one whose process has gone is started again with "ByWatchdog=1" and its
// old marker deleted.

#include "watchdog/HangChecker.h"
#include "watchdog/ProcessInfo.h"
#include "watchdog/RestartBackoff.h"
#include "watchdog/WatchdogSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Writes one console text (the watchdog's diagnostics go to standard output).
using ConsolePrint = std::function<void(const std::string&)>;

class CMarkerWatcher {
public:
    // Starts a program from its argument vector; its process id, or -1.
    using StartProgram = std::function<int(const std::vector<std::string>& args)>;

    CMarkerWatcher(const WatchdogSettings& settings, CHangChecker& hangChecker, ConsolePrint print,
                   std::function<int64_t()> nowMs, StartProgram start);

    // 1 when at least one marker was unreadable, is alive, or had its program restarted (or waiting for its
    // restart), or a program restarted earlier still runs without having written its marker (for at most the
    // stable time); 0 when there was nothing to watch.
    int CheckMarkerFiles(const std::string& folder);

    // When a process started (GetProcessStartTime by default; tests replace it to reuse a process id).
    void SetStartTimeSource(std::function<int64_t(uint32_t pid)> startTime) { m_startTime = std::move(startTime); }

private:
    // Whether the process of a marker, matched against its program, still runs the copy this watcher saw.
    bool IsAlive(uint32_t pid, ProcessMatch match);

    CHangChecker& m_hangChecker;
    ConsolePrint m_print;
    std::function<int64_t()> m_nowMs;
    StartProgram m_start;
    std::function<int64_t(uint32_t pid)> m_startTime;
    CRestartBackoff m_backoff;
    std::map<uint32_t, int64_t> m_startTimes;  // of the watched processes, to notice a reused process id
    struct Restart {
        std::string program;
        int64_t startedMs = 0;
    };
    // Restarted programs whose marker has not appeared yet: watching goes on meanwhile, so that neither the
    // restarted program nor its restart history is lost in the moment before it writes its marker.
    std::map<uint32_t, Restart> m_restarts;
    int64_t m_stableMs;
};
