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
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// The command-line client, its password in the environment rather than on the command line.
void BM_CommandLine(benchmark::State& state)
{
    const std::vector<std::string> argv = {
        "mariadb", "--no-defaults", "--protocol=TCP", "-h", g_server.host, "-P", std::to_string(g_server.port),
        "-u", g_server.user, g_server.database, "-e", "SELECT * FROM " + kBenchTable};
    std::vector<char*> pointers;
    for (const std::string& a : argv) {
        pointers.push_back(const_cast<char*>(a.c_str()));
    }
    pointers.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    environment.push_back("MYSQL_PWD=" + g_server.password);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "mariadb", &actions, nullptr, pointers.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
