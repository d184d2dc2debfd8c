// The watchdog program: keeps the programs that asked for it running (see Watchdog.h).

#include "core/PathEnvironments.h"
#include "watchdog/Watchdog.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // A console that went away must not end the watchdog; the programs it starts get default signal handling.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ConsolePrint print = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
    return RunWatchdog(args, CPathEnvironments::GetInstance().GetBaseFolder(), WatchdogSettings::FromEnvironment(),
                       print);
}
