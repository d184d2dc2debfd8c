#pragma once
// Helpers of the data tests: a database of its own per test on either back end, a killable TCP proxy and
// running command-line programs.

#include "data/DataAdapter.h"
#include "entity/ColumnValue.h"

#include "TestServices.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class CTBLDataDevice;

namespace datatest {

enum class Backend { MariaDB, SQLite };

// Files the test tables with the entity factory (once per process).
void RegisterTables();

// A database that belongs to one test: a new MariaDB database on the test server (dropped at the end) or
// an SQLite file in a folder of its own. Its adapter is made by the factory from a mixed-case kind text.
class TestDatabase {
public:
    // `server` is needed for MariaDB.
    TestDatabase(Backend backend, std::optional<zemtest::MariaDbService> server);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Makes the database and opens the adapter; false with Error() telling why.
    bool Open();
    const std::string& Error() const { return m_error; }

    Backend GetBackend() const { return m_backend; }
    SqlDialect Dialect() const { return m_backend == Backend::MariaDB ? SqlDialect::MariaDB : SqlDialect::SQLite; }
    IDataAdapter& Adapter() { return *m_adapter; }
    // The database name (MariaDB) or the file name (SQLite).
    const std::string& Name() const { return m_name; }
    const std::string& Folder() const { return m_folder.Path(); }
    const std::optional<zemtest::MariaDbService>& Server() const { return m_server; }

    // A second adapter on the same database.
    DataAdapterPtr OpenAnother();
    // Creates every test table from its generated CREATE statement and forgets the adapter's schema.
    bool CreateTables();
    // Makes the table's next generated key `next`.
    bool SetNextKey(const std::string& table, int64_t next);

private:
    Backend m_backend;
    std::optional<zemtest::MariaDbService> m_server;
    zemtest::TempDir m_folder;
    std::string m_name;
    bool m_created = false;
    DataAdapterPtr m_adapter;
    std::string m_error;
};

// A TBL_DataDevice row with the key (0: none yet), name and port.
std::shared_ptr<CTBLDataDevice> MakeDevice(int32_t key, const std::string& name, int32_t port = 554);

// socat forwarding a local port to a server, in a process group of its own so that stopping it also ends
// the connections it is carrying.
class TcpProxy {
public:
    TcpProxy(std::string targetHost, int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    // Starts listening on the port (a free one the first time, the same one afterwards); true once it
    // accepts connections.
    bool Start();
    void Stop();
    int Port() const { return m_port; }

private:
    std::string m_targetHost;
    int m_targetPort;
    int m_port = 0;
    pid_t m_pid = -1;
};

// Runs the statements through the `mariadb` command-line client on the test database and returns its output
// (tab-separated rows without column names, lines joined with "\n", no final newline); "<failed>" when the
// client failed.
std::string MariaCli(const TestDatabase& db, const std::string& statements);

// Upper-case hex of the bytes.
std::string HexOf(const std::string& bytes);

// The lines of the process log that contain the marker.
std::vector<std::string> LogLinesWith(const std::string& marker);

}  // namespace datatest
