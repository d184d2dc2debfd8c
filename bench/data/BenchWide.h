#pragma once
// The wide test table of the data benchmarks: the test MariaDB server from the environment, a database of
// the run's own with TBL_DataWide filled with generated rows, and its removal; the MariaDB command line as the
// reference; rounds of our side and the reference in turns, and the ratio line every bench ends with.

#include "data/DataAdapter.h"

#include <cstdio>
#include <functional>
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

// The server from ZEM_TEST_MARIADB, _USER and _PASSWORD; false, with a line on stderr naming the bench, when
// they are not set: a bench without its server has no result and exits non-zero.
bool BenchFindServer(BenchServer& server, const char* bench);
// Creates a new database named after `prefix` on the server, opens `adapter` on it and fills TBL_DataWide
// with `rows` rows (keys 1 to rows). False with a line on stderr when it fails.
bool BenchCreateWideTable(BenchServer& server, const std::string& prefix, int rows, DataAdapterPtr& adapter);
// Releases the adapter and drops the database.
void BenchDropDatabase(const BenchServer& server, DataAdapterPtr& adapter);

// Runs `mariadb -e <sql>` on the server's database with its output thrown away (the password in the environment,
// not on the command line); false when the program cannot run or fails.
bool BenchRunCommandLine(const BenchServer& server, const std::string& sql);

// The MariaDB command-line client kept running on one connection, as a searcher keeps its own: each Run sends
// one statement and reads its whole answer (thrown away).
class BenchKeptCommandLine {
public:
    ~BenchKeptCommandLine();
    bool Start(const BenchServer& server);
    bool Run(const std::string& sql);
    // As Run, and the seconds from the send to the answer's first `lines` lines (or its end when shorter): the
    // client's first page of output.
    bool Run(const std::string& sql, int lines, double& firstLinesSeconds);

private:
    int m_in = -1;
    int m_out = -1;
    int m_pid = -1;
    std::string m_pending;
};

// The medians of the rounds in which our side and the reference each ran once, in turns (the order alternating),
// so that the load of a shared machine falls on both alike. Seconds of the wall clock or of this thread's CPU.
struct BenchRoundsResult {
    bool ok = false;
    double ours = 0.0;
    double reference = 0.0;
    double oursCpu = 0.0;
    double referenceCpu = 0.0;
    // The median of the rounds' own ratios, ours / reference on the wall clock: the two turns of a round meet
    // the same spell of a shared machine, where each side's median may come from a different one.
    double roundRatio = 0.0;
};
BenchRoundsResult BenchInterleave(int rounds, const std::function<bool()>& ours,
                                  const std::function<bool()>& reference);
// As above, with a reference that times itself and sets the seconds it measured (a program that reports its
// own transfer time, so its start and exit are not counted against it); its CPU is then the CPU it reports.
BenchRoundsResult BenchInterleave(int rounds, const std::function<bool()>& ours,
                                  const std::function<bool(double& seconds, double& cpuSeconds)>& reference);
// This thread's CPU seconds.
double BenchThreadCpuSeconds();
// The median of the values (the upper one of an even count); 0 for none.
double BenchMedian(std::vector<double> values);
// The last line every bench prints.
inline void BenchPrintRatio(double ratio, double goal)
{
    std::printf("ratio %.2f (goal <= %.2g)\n", ratio, goal);
}
// "--rounds N" among the arguments, or the default.
int BenchRoundsOption(int argc, char** argv, int fallback);
