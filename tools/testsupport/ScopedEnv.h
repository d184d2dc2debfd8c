#pragma once
// Setting an environment variable for the length of a test.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zemtest {

// Sets (or with nothing, removes) an environment variable and puts the old value back at the end of the scope.
// A change of TZ is made known to the time functions at once (tzset), both ways.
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
        if (m_name == "TZ") {
            tzset();
        }
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace zemtest
