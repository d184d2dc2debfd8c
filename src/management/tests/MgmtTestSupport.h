#pragma once
// Support of the management-client tests: a private management-server fixture per test (tools/mgmtserver),
// its wire log, queries into its SQLite file, and a test base that puts the client's process-wide settings,
// the string cipher key and the network adapters into a known state.

#include "TestServices.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mgmttest {

// The string cipher key the tests install (48 hex digits), for the openssl oracle.
extern const char* const kCipherKeyHex;

// One running fixture, stopped when the object goes.
class MgmtServer {
public:
    MgmtServer() = default;
    MgmtServer(const MgmtServer&) = delete;
    MgmtServer& operator=(const MgmtServer&) = delete;

    // Starts the fixture in `folder` with the scenario (JSON text merged over the demo scenario) and `cameras`
    // seeded cameras; with `tls` also a TLS port with the test services' certificate. False when it did not come
    // up (or TLS was asked without the test certificate).
    bool Start(const std::string& folder, const std::string& scenarioJson, int cameras = 4, bool tls = false);
    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    const std::string& DbPath() const { return m_db; }

    // The wire log's records so far, in order.
    std::vector<Json::Value> WireLog() const;
    // The records whose path begins with the prefix.
    std::vector<Json::Value> Requests(const std::string& pathPrefix) const;
    // Runs a query on the fixture's SQLite file with the sqlite3 command line: its output lines.
    std::vector<std::string> Query(const std::string& sql) const;

private:
    zemtest::ChildProcess m_process;
    std::string m_db;
    std::string m_wireLog;
    int m_port = 0;
    int m_tlsPort = 0;
};

// The value of a request header (any case); "" when absent.
std::string Header(const Json::Value& record, const std::string& name);
// How many headers of that name (any case) the request had.
int HeaderCount(const Json::Value& record, const std::string& name);

// The Base64 text of ARIA-192-ECB over the zero-padded text with kCipherKeyHex, made by the openssl command line.
std::optional<std::string> OracleCipher(const std::string& text, const std::string& folder);

// A test of the management client: its own folder (program folder and Setting with the cipher key), the
// client's settings reset, two fixed network adapters, and the test CA trusted when the services give one.
class MgmtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& Dir() const { return m_dir.Path(); }
    // The test services' TLS files, when they run.
    static std::optional<zemtest::HttpService> Tls() { return zemtest::FindHttp(); }

    static const std::vector<std::string>& AdapterMacs();

private:
    zemtest::TempDir m_dir;
};

}  // namespace mgmttest
