#pragma once
// Restart pacing: a program that ends again soon after its restart is restarted after a delay that doubles with
// each such quick end, up to a limit, so that a program crashing at start-up is not started every few seconds
// for ever. A program that ran long enough is restarted at once again.

#include "watchdog/WatchdogSettings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class CRestartBackoff {
public:
    explicit CRestartBackoff(const WatchdogSettings& settings) : m_settings(settings) {}

    struct Decision {
        bool firstSighting = false;  // the end was seen for the first time in this call
        bool mayStart = false;       // the delay has passed
        int64_t delayMs = 0;         // the delay of this restart
    };
    // The program (a path or name) was found ended at `nowMs` (monotonic).
    Decision ProgramEnded(const std::string& program, int64_t nowMs);
    // The program was started at `nowMs`.
    void ProgramStarted(const std::string& program, int64_t nowMs);
    // Forgets waiting restarts of programs not in the set (their markers went away).
    void KeepWaitingOnly(const std::set<std::string>& programs);

private:
    struct State {
        bool started = false;
        int64_t lastStartMs = 0;
        int quickEnds = 0;
        bool waiting = false;
        int64_t waitingSinceMs = 0;
        int64_t delayMs = 0;
    };
    const WatchdogSettings& m_settings;
    std::map<std::string, State> m_states;
};
