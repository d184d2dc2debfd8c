// The cached store on a wide table of 50,000 rows: its first load (through the database data service into a
// new store) against the bare adapter list of the same table on the same connection in the same run, and
// 1,000,000 cached lookups by key. A load and a list run in each round, in turns. Most of either's time is the
// wait for the server's rows. On a shared machine that wait, and the processor time too, changed by up to half
// from one spell of a second or so to the next, and the medians of each side's seven rounds then met different
// spells. So each round's ratio is taken, and the median of 15 of them decides. The last line is that ratio of
// the first load to the adapter list: at most 1.2 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   store_bench [--rounds N]

#include "BenchWide.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kStoreRows = 50000;
constexpr int kLookups = 1000000;
const std::string kStoreTable = "TBL_DataWide";

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 15);
    BenchServer server;
    if (!BenchFindServer(server, "store_bench")) {
        return 2;
    }
    DataAdapterPtr adapter;
    if (!BenchCreateWideTable(server, "zem_store_bench_", kStoreRows, adapter)) {
        BenchDropDatabase(server, adapter);
        return 1;
    }
    auto service = std::make_unique<CDBDataStore>();
    if (!service->Open(server.host, server.port, server.database, server.user, server.password)) {
        std::fprintf(stderr, "store_bench: the data service did not open\n");
        BenchDropDatabase(server, adapter);
        return 1;
    }
    const DBConnectionPtr connection = service->GetConnection(0);
    IDataAdapter* const serviceAdapter = connection ? connection->GetAdapter() : nullptr;
    if (serviceAdapter == nullptr) {
        std::fprintf(stderr, "store_bench: the data service has no connection\n");
        BenchDropDatabase(server, adapter);
        return 1;
    }
    const auto list = [&] {
        EntityMap entities;
        return serviceAdapter->GetEntityList(kStoreTable, entities) && entities.size() == kStoreRows;
    };
    const auto firstLoad = [&] {
        CDataStore store;
        store.SetDataService(service.get());
        return store.GetEntity(kStoreTable, 1) != nullptr && store.GetEntityCount(kStoreTable) == kStoreRows;
    };
    list();  // the server's caches warm
    const BenchRoundsResult times = BenchInterleave(rounds, firstLoad, list);
    // Lookups have no reference: their time is shown beside.
    double lookupSeconds = 0.0;
    int found = 0;
    {
        CDataStore store;
        store.SetDataService(service.get());
        if (store.GetEntityCount(kStoreTable) == kStoreRows) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kLookups; ++i) {
                const auto key = static_cast<int32_t>(1 + (static_cast<int64_t>(i) * 7919) % kStoreRows);
                found += store.GetEntity(kStoreTable, key) != nullptr ? 1 : 0;
            }
            lookupSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    service.reset();
    BenchDropDatabase(server, adapter);
    if (!times.ok || found != kLookups) {
        std::fprintf(stderr, "store_bench: a load or a lookup failed\n");
        return 1;
    }
    std::printf("%d rows of %s, median of %d rounds: adapter list %.0f ms, first load into a store %.0f ms\n",
                kStoreRows, kStoreTable.c_str(), rounds, times.reference * 1000.0, times.ours * 1000.0);
    std::printf("%d cached lookups by key: %.1f ms\n", kLookups, lookupSeconds * 1000.0);
    std::printf("first load / adapter list, median of the rounds' ratios:\n");
    BenchPrintRatio(times.roundRatio, 1.2);
    return 0;
}
