#pragma once
// The watchdog's command line.

#include <string>
#include <vector>

struct WatchdogArguments {
    int mode = 1;             // greater than 0: marker mode; else mutex mode
    std::string programName;  // the name words joined by single blanks (mutex mode)
    std::string echo;         // "Arguments : " and each non-empty argument with one blank, then CR LF
};

// Reads the arguments after the program itself. "-v N" selects the mode (N a decimal number; "-v" as the last
// argument changes nothing); other arguments beginning with "-" are ignored; the rest are name words. Empty
// arguments are skipped. Without any argument the mode is the marker mode; with arguments but no "-v" the mutex
// mode.
WatchdogArguments ParseWatchdogArguments(const std::vector<std::string>& args);
