// Loading a wide table of 100,000 rows into entities through the MariaDB adapter (one GetEntityList into
// a key map, as a store loads a table), against `mariadb -e "SELECT * FROM <table>" > /dev/null` reading
// the same table from the same server in the same run. At the end the ratio of the times is printed:
// adapter / command line at or below 1.5 is the goal.
//
// Needs the test MariaDB server: run under scripts/services.sh (ZEM_TEST_MARIADB, _USER, _PASSWORD set).
//
//   data_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include "data/DataAdapter.h"
#include "data/tests/RegisterDataTestTables.h"
#include "data/tests/TBLDataWide.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kBenchRows = 100000;
const std::string kBenchTable = "TBL_DataWide";

struct BenchServer {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
};

BenchServer g_server;
DataAdapterPtr g_adapter;

bool BenchFindServer()
{
    const char* address = std::getenv("ZEM_TEST_MARIADB");
    const char* user = std::getenv("ZEM_TEST_MARIADB_USER");
    const char* password = std::getenv("ZEM_TEST_MARIADB_PASSWORD");
    if (address == nullptr || user == nullptr || password == nullptr) {
        return false;
    }
    const std::string text = address;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    g_server.host = text.substr(0, colon);
    g_server.port = std::atoi(text.c_str() + colon + 1);
    g_server.user = user;
    g_server.password = password;
    return g_server.port > 0;
}

// One row of literals for the multi-row INSERT: numbers, texts with Hangul, ratios, times, sizes, flags.
std::string BenchRow(int i)
{
    std::string row = "(";
    for (int c = 1; c <= 10; ++c) {
        row += std::to_string(i * 10 + c) + ",";
    }
    for (int c = 1; c <= 10; ++c) {
        row += "'text " + std::to_string(c) + " of row " + std::to_string(i) + " 한글 값',";
    }
    for (int c = 1; c <= 5; ++c) {
        row += std::to_string(i) + "." + std::to_string(c) + "25,";
    }
    for (int c = 1; c <= 5; ++c) {
        row += "'2024-0" + std::to_string(c) + "-1" + std::to_string(i % 10) + " 13:04:05',";
    }
    for (int c = 1; c <= 5; ++c) {
        row += std::to_string(5000000000LL + i * 7LL + c) + ",";
    }
    row += std::to_string(i % 2) + ",1,0,0)";
    return row;
}

bool BenchCreateTable()
{
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (!admin->Open(g_server.host, g_server.port, "", g_server.user, g_server.password) ||
        !admin->Execute("CREATE DATABASE `" + g_server.database + "` CHARACTER SET utf8mb4")) {
        std::fprintf(stderr, "data_bench: cannot create the database: %s\n", admin->GetLastError().ErrorText.c_str());
        return false;
    }
    g_adapter = CreateDataAdapter("mariadb");
    if (!g_adapter->Open(g_server.host, g_server.port, g_server.database, g_server.user, g_server.password) ||
        !g_adapter->Execute(CTBLDataWideBase::CreateStatement(SqlDialect::MariaDB))) {
        std::fprintf(stderr, "data_bench: cannot create the table: %s\n", g_adapter->GetLastError().ErrorText.c_str());
        return false;
    }
    std::string columns;
    for (const char* prefix : {"Number", "Text", "Ratio", "Time", "Size", "Flag"}) {
        const int count = std::string(prefix) == "Flag" ? 3 : (std::string(prefix) == "Number" || std::string(prefix) == "Text") ? 10 : 5;
        for (int c = 1; c <= count; ++c) {
            char name[32];
            std::snprintf(name, sizeof(name), "%s%02d,", prefix, c);
            columns += name;
        }
    }
    columns += "IsDeleted";
    g_adapter->BeginTrans();
    for (int first = 0; first < kBenchRows; first += 1000) {
        std::string statement = "INSERT INTO " + kBenchTable + " (" + columns + ") VALUES ";
        for (int i = first; i < first + 1000; ++i) {
            statement += (i == first ? "" : ",") + BenchRow(i);
        }
        if (!g_adapter->Execute(statement)) {
            std::fprintf(stderr, "data_bench: cannot fill the table: %s\n", g_adapter->GetLastError().ErrorText.c_str());
            return false;
        }
    }
    return g_adapter->CommitTrans();
}

void BenchDropDatabase()
{
    ReleaseDataAdapter(g_adapter);
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (admin->Open(g_server.host, g_server.port, "", g_server.user, g_server.password)) {
        admin->Execute("DROP DATABASE IF EXISTS `" + g_server.database + "`");
    }
}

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

// Keeps the wall time per load of each benchmark so that the ratio can be printed at the end.
class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const
    {
        auto adapter = m_seconds.find("BM_AdapterLoad/min_time:3.000/real_time");
        auto cli = m_seconds.find("BM_CommandLine/min_time:3.000/real_time");
        if (adapter == m_seconds.end() || cli == m_seconds.end() || cli->second <= 0.0) {
            return;
        }
        std::printf("\n%d rows of %s: adapter into entities %.0f ms, mariadb command line %.0f ms\n", kBenchRows,
                    kBenchTable.c_str(), adapter->second * 1000.0, cli->second * 1000.0);
        std::printf("Time ratio adapter / command line: %.2f (goal: at most 1.5)\n", adapter->second / cli->second);
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!BenchFindServer()) {
        std::printf("data_bench: skipped: ZEM_TEST_MARIADB is not set (start the test services with "
                    "scripts/services.sh start DIR and source DIR/env)\n");
        return 0;
    }
    RegisterDataTestTables();
    g_server.database = "zem_bench_" + std::to_string(std::random_device()());
    if (!BenchCreateTable()) {
        BenchDropDatabase();
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    BenchDropDatabase();
    return 0;
}
