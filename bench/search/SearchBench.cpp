// An event search over one day table of 1,000,000 detections (200 analytics devices, one detection per device
// every few seconds) for one camera's class-2 events of the whole day, through the event searcher (its query,
// the rows made records with camera, channel and objects), against the same SQL run with the MariaDB
// command-line client in the same run, kept on one connection as the searcher keeps its own. Both run once per
// round, in turns; the medians decide. The last line is the ratio of the two times: at most 1.2 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   search_bench [--rounds N]

#include "BenchWide.h"
#include "common/BenchMetaStorage.h"

#include "analytics/search/QelMetaSearcherEvent.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kRows = 1000000;
constexpr int kDevices = 200;
constexpr int kSearchedCamera = 7;
const std::string kQuery = "SELECT * FROM TBL_QelMeta_20201008 WHERE QelDeviceID IN(7) AND DetectionTrigger = 1 "
                           "ORDER BY DateTimeDetected";

BenchServer g_server;
BenchMetaStorage* g_storage = nullptr;

// The database, its tables and the rows. Rows are made by the server from a product of digit tables.
bool Seed(DataAdapterPtr& adapter)
{
    if (!BenchCreateAnalyticsDatabase(g_server, "search_bench",
                                      std::string(ZEM_TABLES_GENERATED_DIR) + "/zem_tables.mariadb.sql", kDevices,
                                      adapter)) {
        return false;
    }
    const bool filled =
        adapter->Execute("CREATE TABLE TBL_QelMeta_20201008 LIKE TBL_QelMeta") &&
        adapter->Execute("INSERT INTO TBL_QelMeta_20201008 (QelDeviceID, QelIntelligentEventID, DateTimeDetected, "
                         "SyncPoint, DetectionTrigger, BaseWidth, BaseHeight, ClassListEvent) SELECT 1 + n % " +
                         std::to_string(kDevices) +
                         ", 0, '2020-10-08 00:00:00' + INTERVAL (n * 86400 DIV " + std::to_string(kRows) +
                         ") SECOND, n % 10000000, 1, 1920, 1080, IF(n % 2 = 0, '2', '1,2') FROM " + BenchNumbersTable());
    if (!filled) {
        std::fprintf(stderr, "search_bench: cannot fill the tables: %s\n", adapter->GetLastError().ErrorText.c_str());
    }
    return filled;
}

// One search of the camera's day through a searcher kept open (its connection with it); false when it did not
// find every row.
bool SearchOnce(CQelMetaSearcherEvent& searcher, size_t& found)
{
    META_SEARCH_PARM request;
    request.m_stStart = SystemTime{2020, 10, 0, 8, 0, 0, 0, 0};
    request.m_stEnd = SystemTime{2020, 10, 0, 8, 23, 59, 59, 0};
    SEARCH_DEVICE camera;
    camera.m_nStoreID = g_storage->StoreID();
    camera.m_nKey = kSearchedCamera;
    request.m_vecDevices = {camera};
    request.m_listClassIDs = {2};
    if (!searcher.AddSearch(request)) {
        return false;
    }
    while (!searcher.IsIdle()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::vector<std::shared_ptr<CVAR>> records;
    searcher.TakeResults(records);
    found = records.size();
    return found == static_cast<size_t>(kRows / kDevices);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 15);
    if (!BenchFindServer(g_server, "search_bench")) {
        return 2;
    }
    DataAdapterPtr adapter;
    if (!Seed(adapter)) {
        BenchDropDatabase(g_server, adapter);
        return 1;
    }
    int result = 0;
    {
        BenchMetaStorage storage(g_server, {{0, {{20201008, 0}}}});
        BenchKeptCommandLine commandLine;
        if (storage.Open() && commandLine.Start(g_server)) {
            g_storage = &storage;
            CQelMetaSearcherEvent searcher;
            searcher.Open(g_storage);
            size_t found = 0;
            const auto search = [&] { return SearchOnce(searcher, found); };
            const auto cli = [&] { return commandLine.Run(kQuery); };
            search();  // the server's caches warm
            cli();
            const BenchRoundsResult times = BenchInterleave(rounds, search, cli);
            searcher.CloseAndClear();
            g_storage = nullptr;
            if (times.ok) {
                std::printf("Event search over %d rows (%zu found), median of %d rounds: searcher %.0f ms, mariadb "
                            "command line on one kept connection %.0f ms\n",
                            kRows, found, rounds, times.ours * 1000.0, times.reference * 1000.0);
                BenchPrintRatio(times.ours / times.reference, 1.2);
            } else {
                std::fprintf(stderr, "search_bench: a search failed (%zu found)\n", found);
                result = 1;
            }
        } else {
            std::fprintf(stderr, "search_bench: the store or the command line did not open\n");
            result = 1;
        }
    }
    BenchDropDatabase(g_server, adapter);
    return result;
}
