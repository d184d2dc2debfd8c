#pragma once
// Support of the management-client tests: a private management-server fixture per test (tools/mgmtserver),
// its wire log, queries into its SQLite file, and a test base that puts the client's process-wide settings,
// the string cipher key and the network adapters into a known state.

#include "TestServices.h"
#include "data/tests/DataTestSupport.h"
#include "net/tests/NetTestPeer.h"
#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "management/DBStore.h"
#include "tables/TableEntity.h"
#include "tables/client/ClientDataStore.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <mutex>
#include <optional>
#include <thread>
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
    // The same without the Digest challenges (status 401).
    std::vector<Json::Value> Answered(const std::string& pathPrefix) const;
    // Runs a query on the fixture's SQLite file with the sqlite3 command line: its output lines.
    std::vector<std::string> Query(const std::string& sql) const;

private:
    zemtest::ChildProcess m_process;
    std::string m_db;
    std::string m_wireLog;
    int m_port = 0;
    int m_tlsPort = 0;
};

// The client's own store, over the fixture's SQLite file.
struct FixtureDatabase {
    CDBDataStore database{"sqlite"};
    CClientDataStore store;
    // Opens the SQLite file and puts the store on it.
    bool Open(const std::string& path);
};

// A MariaDB database of one test on a server (dropped at the end) with every table of the tables' schema script.
class SeededDatabase {
public:
    explicit SeededDatabase(const zemtest::MariaDbService& server);
    // Makes the database and its tables; false with Error() telling why.
    bool Open();
    const std::string& Error() const { return m_error; }
    const std::string& Name() const { return m_db.Name(); }
    IDataAdapter& Adapter() { return m_db.Adapter(); }
    // Another connection to the database.
    DataAdapterPtr OpenAnother() { return m_db.OpenAnother(); }
    // Inserts a row of (column, value) pairs, the values as literals.
    bool Insert(const std::string& table, std::initializer_list<std::pair<const char*, std::string>> values);

private:
    datatest::TestDatabase m_db;
    std::string m_error;
};

// The value of a request header (any case); "" when absent.
std::string Header(const Json::Value& record, const std::string& name);
// How many headers of that name (any case) the request had.
int HeaderCount(const Json::Value& record, const std::string& name);

// The Base64 text of ARIA-192-ECB over the zero-padded text with kCipherKeyHex, made by the openssl command line.
std::optional<std::string> OracleCipher(const std::string& text, const std::string& folder);
// The SHA-256 of a file as lower-case hex, by the openssl command line.
std::optional<std::string> OracleSha256(const std::string& path);

// The lines of the process log that contain the marker.
std::vector<std::string> LogLinesWith(const std::string& marker);

// A file of `size` pseudo-random bytes (the same for the same seed).
bool WriteRandomFile(const std::string& path, size_t size, unsigned seed);

// The local time now as a database time text.
std::string NowText();

// How far a piece of work grows the resident peak, in a child process of its own whose address space ends 1 GiB
// above this one's (work that is not bounded ends there, not on the machine's memory). `prepare` runs first,
// unmeasured (false: the child ends with 3); `measured` gives two numbers of what it did.
struct MeasuredWork {
    int ended = -1;  // how the child ended: 0 when the work ran
    size_t growth = 0;
    int64_t first = 0;
    int64_t second = 0;
};
MeasuredWork MeasureInChild(const std::string& resultFile, const std::function<bool()>& prepare,
                            const std::function<std::pair<int64_t, int64_t>()>& measured);

// A peer that answers every request with a fixed text, or never when the text is empty (it then holds the
// connection until the client goes). Requests are read up to their head's end.
class CannedPeer {
public:
    explicit CannedPeer(std::string reply);
    int Port() const { return m_peer.Port(); }

private:
    nettest::CannedPeer m_peer;
};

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
    // Settings as an installation starts with, but login time-outs that a TLS handshake under a sanitizer
    // on a loaded machine keeps: tests of the time-outs set their own.
    static void ResetAdapterSettings();

private:
    zemtest::TempDir m_dir;
};

}  // namespace mgmttest
