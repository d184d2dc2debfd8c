// The watchdog program: keeps the programs that asked for it running (see Watchdog.h).

#include "core/PathEnvironments.h"
#include "watchdog/Watchdog.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ConsolePrint print = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
    return RunWatchdog(args, CPathEnvironments::GetInstance().GetBaseFolder(), WatchdogSettings::FromEnvironment(),
                       print);
}
