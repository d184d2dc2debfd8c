#include "watchdog/WatchdogSettings.h"

#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <string>

WatchdogSettings WatchdogSettings::FromEnvironment()
{
    WatchdogSettings settings;
    const struct {
        const char* name;
        int64_t WatchdogSettings::*field;
    } fields[] = {
        {"PASS_MS", &WatchdogSettings::passMs},
        {"LOCK_RETRY_MS", &WatchdogSettings::lockRetryMs},
        {"PING_TIMEOUT_MS", &WatchdogSettings::pingTimeoutMs},
        {"RECHECK_MS", &WatchdogSettings::recheckMs},
        {"HANG_MS", &WatchdogSettings::hangMs},
        {"LIVENESS_FRESH_MS", &WatchdogSettings::livenessFreshMs},
        {"DUMP_TIMEOUT_MS", &WatchdogSettings::dumpTimeoutMs},
        {"DUMPS_KEPT", &WatchdogSettings::dumpsKept},
        {"BACKOFF_MS", &WatchdogSettings::backoffMs},
        {"BACKOFF_MAX_MS", &WatchdogSettings::backoffMaxMs},
        {"STABLE_MS", &WatchdogSettings::stableMs},
    };
    for (const auto& field : fields) {
        const std::string variable = std::string("ZEM_WATCHDOG_") + field.name;
        const char* text = std::getenv(variable.c_str());
        if (text == nullptr || text[0] == '\0') {
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (errno != 0 || *end != '\0' || value < 0) {
            WriteLogLevel(ZEM_LOG_SITE("WatchdogSettings::FromEnvironment"), 1, "ERROR - Ignored %s='%s'\r\n",
                          variable.c_str(), text);
            continue;
        }
        settings.*field.field = value;
    }
    return settings;
}
