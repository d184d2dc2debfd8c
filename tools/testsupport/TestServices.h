#pragma once
// Access to the real servers that scripts/services.sh starts for the integration tests.
// Each service publishes its address as an environment variable (ZEM_TEST_MARIADB=127.0.0.1:PORT).

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zemtest {

struct HostPort {
    std::string host;
    int port = 0;
};

// The value of an environment variable, or nothing when it is unset or empty.
std::optional<std::string> Env(const char* name);

// Parses "host:port"; nothing when the text has no valid port.
std::optional<HostPort> ParseHostPort(const std::string& text);

// True when the tests run under CI, where a missing service is a failure rather than a skip.
bool RunningUnderCi();

// Text that names the missing service and how to start it.
std::string MissingServiceMessage(const char* variable);

// A folder of its own for one test, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Connection data of the test MariaDB server.
struct MariaDbService {
    HostPort address;
    std::string user;
    std::string password;
};
std::optional<MariaDbService> FindMariaDb();

}  // namespace zemtest

// Inside a TEST body: binds `var` to the service, or skips (fails under CI) when it is not running.
#define ZEM_REQUIRE_SERVICE(var, finder, envName)                                   \
    auto var##_opt = (finder)();                                                    \
    if (!var##_opt) {                                                               \
        if (::zemtest::RunningUnderCi()) {                                          \
            FAIL() << ::zemtest::MissingServiceMessage(envName);                    \
        } else {                                                                    \
            GTEST_SKIP() << ::zemtest::MissingServiceMessage(envName);              \
        }                                                                           \
    }                                                                               \
    const auto& var = *var##_opt

#define ZEM_REQUIRE_MARIADB(var) ZEM_REQUIRE_SERVICE(var, ::zemtest::FindMariaDb, "ZEM_TEST_MARIADB")
