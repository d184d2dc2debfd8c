// The cached store on a wide table of 50,000 rows: its first load (through the database data service into a
// new store) against the bare adapter list of the same table in the same run, and 1,000,000 cached lookups
// by key. At the end the ratio of the first load to the adapter list is printed: at most 1.2 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   store_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include "BenchWide.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kStoreRows = 50000;
constexpr int kLookups = 1000000;
const std::string kStoreTable = "TBL_DataWide";

BenchServer g_storeServer;
DataAdapterPtr g_storeAdapter;
std::unique_ptr<CDBDataStore> g_service;

void BM_AdapterList(benchmark::State& state)
{
    for (auto _ : state) {
        EntityMap entities;
        if (!g_storeAdapter->GetEntityList(kStoreTable, entities) || entities.size() != kStoreRows) {
            state.SkipWithError("the adapter did not list every row");
            return;
        }
        state.PauseTiming();
        entities.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStoreRows);
}

void BM_StoreFirstLoad(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CDataStore>();
        store->SetDataService(g_service.get());
        state.ResumeTiming();
        if (store->GetEntity(kStoreTable, 1) == nullptr || store->GetEntityCount(kStoreTable) != kStoreRows) {
            state.SkipWithError("the store did not load every row");
            return;
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStoreRows);
}

void BM_CachedLookups(benchmark::State& state)
{
    CDataStore store;
    store.SetDataService(g_service.get());
    if (store.GetEntityCount(kStoreTable) != kStoreRows) {
        state.SkipWithError("the store did not load every row");
        return;
    }
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kLookups; ++i) {
            const auto key = static_cast<int32_t>(1 + (static_cast<int64_t>(i) * 7919) % kStoreRows);
            found += store.GetEntity(kStoreTable, key) != nullptr ? 1 : 0;
        }
        if (found != kLookups) {
            state.SkipWithError("a lookup found nothing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_AdapterList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StoreFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CachedLookups)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The ratio of the first load to the adapter list, when both ran, and the time of the lookups.
void StorePrintRatio(const BenchTimeReporter& reporter)
{
    const double adapter = reporter.Seconds("BM_AdapterList");
    const double load = reporter.Seconds("BM_StoreFirstLoad");
    const double lookups = reporter.Seconds("BM_CachedLookups");
    if (adapter <= 0.0 || load <= 0.0) {
        return;
    }
    std::printf("\n%d rows of %s: adapter list %.0f ms, first load into a store %.0f ms\n", kStoreRows,
                kStoreTable.c_str(), adapter * 1000.0, load * 1000.0);
    if (lookups > 0.0) {
        std::printf("%d cached lookups by key: %.1f ms\n", kLookups, lookups * 1000.0);
    }
    BenchPrintRatio(load / adapter, 1.2);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!BenchFindServer(g_storeServer, "store_bench")) {
        return 2;
    }
    if (!BenchCreateWideTable(g_storeServer, "zem_store_bench_", kStoreRows, g_storeAdapter)) {
        BenchDropDatabase(g_storeServer, g_storeAdapter);
        return 1;
    }
    g_service = std::make_unique<CDBDataStore>();
    if (!g_service->Open(g_storeServer.host, g_storeServer.port, g_storeServer.database, g_storeServer.user,
                         g_storeServer.password)) {
        std::fprintf(stderr, "store_bench: the data service did not open\n");
        g_service.reset();
        BenchDropDatabase(g_storeServer, g_storeAdapter);
        return 1;
    }
    BenchTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    StorePrintRatio(reporter);
    benchmark::Shutdown();
    g_service.reset();
    BenchDropDatabase(g_storeServer, g_storeAdapter);
    return 0;
}
