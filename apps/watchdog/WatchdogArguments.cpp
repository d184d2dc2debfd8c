#include "watchdog/WatchdogArguments.h"

#include <cstdlib>

WatchdogArguments ParseWatchdogArguments(const std::vector<std::string>& args)
{
    WatchdogArguments parsed;
    parsed.echo = "Arguments : ";
    bool any = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            continue;
        }
        if (!any) {
            any = true;
            parsed.mode = 0;
        }
        parsed.echo += arg + " ";
        if (arg[0] != '-') {
            if (!parsed.programName.empty()) {
                parsed.programName += " ";
            }
            parsed.programName += arg;
            continue;
        }
        if (arg.compare(1, std::string::npos, "v") != 0) {
            continue;
        }
        // The value is the next non-empty argument, consumed even when it is no number.
        size_t next = i + 1;
        while (next < args.size() && args[next].empty()) {
            ++next;
        }
        if (next < args.size()) {
            parsed.mode = std::atoi(args[next].c_str());
            parsed.echo += args[next] + " ";
            i = next;
        }
    }
    parsed.echo += "\r\n";
    return parsed;
}
