// Loading a wide table of 100,000 rows into entities through the MariaDB adapter (one GetEntityList into
// a key map, as a store loads a table), against `mariadb -e "SELECT * FROM <table>" > /dev/null` reading
// the same table from the same server in the same run. Both run once per round, in turns; the medians of
// the rounds decide. The last line is the ratio of the times: adapter / command line at or below 1.5 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   data_bench [--rounds N]

#include "BenchWide.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kBenchRows = 100000;
constexpr double kBenchGoal = 1.5;
const std::string kBenchTable = "TBL_DataWide";

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 7);
    BenchServer server;
    if (!BenchFindServer(server, "data_bench")) {
        return 2;
    }
    DataAdapterPtr adapter;
    if (!BenchCreateWideTable(server, "zem_bench_", kBenchRows, adapter)) {
        BenchDropDatabase(server, adapter);
        return 1;
    }
    size_t rows = 0;
    const auto load = [&] {
        EntityMap entities;
        if (!adapter->GetEntityList(kBenchTable, entities)) {
            std::fprintf(stderr, "data_bench: %s\n", adapter->GetLastError().ErrorText.c_str());
            return false;
        }
        rows = entities.size();
        return rows == static_cast<size_t>(kBenchRows);
    };
    const auto commandLine = [&] { return BenchRunCommandLine(server, "SELECT * FROM " + kBenchTable); };
    load();  // the server's caches warm
    const BenchRoundsResult result = BenchInterleave(rounds, load, commandLine);
    BenchDropDatabase(server, adapter);
    if (!result.ok) {
        std::fprintf(stderr, "data_bench: a load failed (%zu of %d rows)\n", rows, kBenchRows);
        return 1;
    }
    std::printf("%d rows of %s, median of %d rounds: adapter into entities %.0f ms, mariadb command line %.0f ms\n",
                kBenchRows, kBenchTable.c_str(), rounds, result.ours * 1000.0, result.reference * 1000.0);
    BenchPrintRatio(result.ours / result.reference, kBenchGoal);
    return 0;
}
