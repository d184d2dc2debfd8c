#pragma once
// Helpers for the core tests: running the reference command-line tools.

#include "TestServices.h"

#include <optional>
#include <string>
#include <vector>

namespace coretest {

// Runs a program found on PATH with an argument vector and returns its standard output, or nothing when it
// cannot run or exits non-zero.
inline std::optional<std::string> RunTool(const std::vector<std::string>& args)
{
    std::string output;
    if (zemtest::RunProgram(args, &output) != 0) {
        return std::nullopt;
    }
    return output;
}

}  // namespace coretest
