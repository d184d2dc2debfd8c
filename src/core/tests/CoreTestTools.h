#pragma once
// Helpers for the core tests: running the reference command-line tools and setting environment variables for
// the length of a test.

#include "TestServices.h"

#include <cstdlib>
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

// Sets (or with nothing, removes) an environment variable and puts the old value back at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace coretest
