#include "TestServices.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace zemtest {

std::optional<std::string> Env(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

std::optional<HostPort> ParseHostPort(const std::string& text)
{
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    int port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
        if (port > 65535) {
            return std::nullopt;
        }
    }
    if (port == 0) {
        return std::nullopt;
    }
    return HostPort{text.substr(0, colon), port};
}

bool RunningUnderCi()
{
    auto ci = Env("CI");
    return ci.has_value() && *ci != "0" && *ci != "false";
}

std::string MissingServiceMessage(const char* variable)
{
    return std::string(variable) +
           " is not set: this test needs the test services (run scripts/test.sh, or "
           "scripts/services.sh start DIR and source DIR/env)";
}

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zemtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::optional<MariaDbService> FindMariaDb()
{
    auto addr = Env("ZEM_TEST_MARIADB");
    auto user = Env("ZEM_TEST_MARIADB_USER");
    auto pass = Env("ZEM_TEST_MARIADB_PASSWORD");
    if (!addr || !user || !pass) {
        return std::nullopt;
    }
    auto hp = ParseHostPort(*addr);
    if (!hp) {
        return std::nullopt;
    }
    return MariaDbService{*hp, *user, *pass};
}

}  // namespace zemtest
