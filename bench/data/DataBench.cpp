// Loading a wide table of 100,000 rows into entities through the MariaDB adapter (one GetEntityList into
// a key map, as a store loads a table), against `mariadb -e "SELECT * FROM <table>" > /dev/null` reading
// the same table from the same server in the same run. At the end the ratio of the times is printed:
// adapter / command line at or below 1.5 is the goal.
//
// Needs the test MariaDB server: run under scripts/services.sh (ZEM_TEST_MARIADB, _USER, _PASSWORD set).
//
//   data_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include "BenchWide.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kBenchRows = 100000;
const std::string kBenchTable = "TBL_DataWide";

BenchServer g_server;
DataAdapterPtr g_adapter;

void BM_AdapterLoad(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        EntityMap entities;
        if (!g_adapter->GetEntityList(kBenchTable, entities)) {
            state.SkipWithError(g_adapter->GetLastError().ErrorText.c_str());
            return;
        }
        rows = entities.size();
    }
    if (rows != static_cast<size_t>(kBenchRows)) {
        state.SkipWithError("the adapter did not load every row");
    }
    state.SetItemsProcessed(state.iterations() * kBenchRows);
}

// The command-line client reading the same table.
void BM_CommandLine(benchmark::State& state)
{
    for (auto _ : state) {
        if (!BenchRunCommandLine(g_server, "SELECT * FROM " + kBenchTable)) {
            state.SkipWithError("the mariadb command line failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchRows);
}

BENCHMARK(BM_AdapterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The ratio of the two times, when both ran.
void BenchPrintRatio(const BenchTimeReporter& reporter)
{
    const double adapter = reporter.Seconds("BM_AdapterLoad");
    const double cli = reporter.Seconds("BM_CommandLine");
    if (adapter <= 0.0 || cli <= 0.0) {
        return;
    }
    std::printf("\n%d rows of %s: adapter into entities %.0f ms, mariadb command line %.0f ms\n", kBenchRows,
                kBenchTable.c_str(), adapter * 1000.0, cli * 1000.0);
    std::printf("Time ratio adapter / command line: %.2f (goal: at most 1.5)\n", adapter / cli);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!BenchFindServer(g_server)) {
        std::printf("data_bench: skipped: ZEM_TEST_MARIADB is not set (start the test services with "
                    "scripts/services.sh start DIR and source DIR/env)\n");
        return 0;
    }
    if (!BenchCreateWideTable(g_server, "zem_bench_", kBenchRows, g_adapter)) {
        BenchDropDatabase(g_server, g_adapter);
        return 1;
    }
    BenchTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchPrintRatio(reporter);
    benchmark::Shutdown();
    BenchDropDatabase(g_server, g_adapter);
    return 0;
}
