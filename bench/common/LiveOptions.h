#pragma once
// The command line the live benchmarks share: --seconds S, --warmup W, --user U, --password P and the camera
// URLs; each program reads its own options through a callback.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct LiveOptions {
    int seconds = 0;
    // Seconds at the start left out of the steady figures: streams connecting, decoders and queues filling.
    int warmup = 0;
    std::string user;
    std::string password;
    std::vector<std::string> urls;
};

// A whole number above zero.
inline bool PositiveNumber(const std::string& text, int& out)
{
    return (out = std::atoi(text.c_str())) > 0;
}

// Reads an option's argument; false at the end of the line.
using OptionValue = std::function<bool(std::string&)>;
// One of the program's own options; false when it is unknown or its argument is bad.
using OwnOption = std::function<bool(const std::string& option, const OptionValue& value)>;

// False when the line holds an unknown option or a bad argument.
inline bool ParseLiveOptions(int argc, char** argv, LiveOptions& options, const OwnOption& own)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionValue value = [&](std::string& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--seconds") {
            if (!value(text) || !PositiveNumber(text, options.seconds)) {
                return false;
            }
        } else if (arg == "--warmup") {
            if (!value(text) || !PositiveNumber(text, options.warmup)) {
                return false;
            }
        } else if (arg == "--user" || arg == "--password") {
            if (!value(arg == "--user" ? options.user : options.password)) {
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            if (!own(arg, value)) {
                return false;
            }
        } else {
            options.urls.push_back(arg);
        }
    }
    // The steady window needs a second at least.
    return options.warmup == 0 || (options.seconds > options.warmup);
}

// The closing line of the figures after the warm-up: frames counted and CPU time (user + system) spent from
// the end of the warm-up to the end of the run.
inline void PrintSteady(unsigned long long frames, double cpuSeconds, int warmup)
{
    std::printf("steady frames=%llu cpu_s=%.3f after_s=%d\n", frames, cpuSeconds, warmup);
}
