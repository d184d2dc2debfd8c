#pragma once
// The watchdog's timings. Each can be changed through the environment variable "ZEM_WATCHDOG_<NAME>" (a whole
// number of milliseconds, or a count for DUMPS_KEPT), which the tests use to stay quick.

#include <cstdint>
#include <string>

struct WatchdogSettings {
    int64_t passMs = 2000;                 // PASS_MS: pause between marker passes and between mutex looks
    int64_t lockRetryMs = 1000;            // LOCK_RETRY_MS: pause between the five tries of the single-instance lock
    int64_t pingTimeoutMs = 1000;          // PING_TIMEOUT_MS: how long one liveness question waits for its answer
    int64_t recheckMs = 10000;             // RECHECK_MS: least time between two unanswered checks of a program
    int64_t hangMs = 600000;               // HANG_MS: unanswered longer than this after having answered: hung
    int64_t livenessFreshMs = 3000;        // LIVENESS_FRESH_MS: a liveness file touched this recently answers
    int64_t dumpTimeoutMs = 300000;        // DUMP_TIMEOUT_MS: longest time a hang dump may take
    int64_t dumpsKept = 5;                 // DUMPS_KEPT: hang dumps kept per program
    int64_t backoffMs = 2000;              // BACKOFF_MS: first delay of a restart after a quick end
    int64_t backoffMaxMs = 60000;          // BACKOFF_MAX_MS: longest delay of a restart
    int64_t stableMs = 60000;              // STABLE_MS: a program running this long after its restart is stable
    // The hang dump writer, by its full path (not from the environment: the watchdog runs only what it trusts).
    std::string gcorePath = "/usr/bin/gcore";

    // The defaults, with every value found in the environment applied (bad values are logged and ignored).
    static WatchdogSettings FromEnvironment();
};
