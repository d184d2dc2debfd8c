#pragma once
// The wide test table of the data benchmarks: the test MariaDB server from the environment, a database of
// the run's own with TBL_DataWide filled with generated rows, and its removal; and the reporter that keeps
// each benchmark's time for the ratio a benchmark prints at the end.

#include "data/DataAdapter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct BenchServer {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
};

// The server from ZEM_TEST_MARIADB, _USER and _PASSWORD; false when they are not set.
bool BenchFindServer(BenchServer& server);
// Creates a new database named after `prefix` on the server, opens `adapter` on it and fills TBL_DataWide
// with `rows` rows (keys 1 to rows). False with a line on stderr when it fails.
bool BenchCreateWideTable(BenchServer& server, const std::string& prefix, int rows, DataAdapterPtr& adapter);
// Releases the adapter and drops the database.
void BenchDropDatabase(const BenchServer& server, DataAdapterPtr& adapter);

// Runs `mariadb -e <sql>` on the server's database with its output thrown away (the password in the environment,
// not on the command line); false when the program cannot run or fails.
bool BenchRunCommandLine(const BenchServer& server, const std::string& sql);

// The console reporter that also keeps the wall time per iteration of every benchmark that ran without error.
class BenchTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Seconds per iteration of the benchmark function of that name; 0 when it did not run.
    double Seconds(const std::string& function) const;

private:
    std::map<std::string, double> m_seconds;
};
