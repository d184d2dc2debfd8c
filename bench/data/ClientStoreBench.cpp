// The operator's working set loaded through the client store (system flags, the user's permissions applied, a
// status row per camera, server and analytics device, the servers' logins) against the bare cached store loading
// the same tables from the same database, in the same run. The loads run in pairs, one of each close in time (the
// order alternating), so that a shared machine's load falls on both alike; the median of the pairs' ratios is the
// result, and the best and median times and the loading thread's processor times are shown beside. The last line
// is the ratio of the client store's processor time to the bare store's (the wall clock also counts the
// server's turns and a shared machine's neighbours): at most 1.1 is the goal.
//
// Needs the test MariaDB server: run under scripts/bench.sh (or scripts/services.sh and its env).
//
//   client_store_bench [--rounds N]

#include "BenchWide.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "tables/RegisterTableEntities.h"
#include "tables/client/ClientDataStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCameras = 5000;
constexpr int kGroups = 100;
constexpr int kServers = 50;
constexpr int kAnalyticsServers = 20;
constexpr int kAnalyticsDevices = 2000;
constexpr int kUsers = 200;
constexpr int32_t kOperator = 2;

const char* const kWorkingSetTables[] = {"TBL_User", "TBL_UserPermissions", "TBL_Camera_Group",
                                         "TBL_Camera_Group_Camera_List", "TBL_Camera", "TBL_Xun", "TBL_Qel",
                                         "TBL_QelDevice"};

// Runs `rows` value tuples made by `row` as multi-row INSERTs of 500.
bool ClientBenchInsert(IDataAdapter& adapter, const std::string& head, int rows,
                       const std::function<std::string(int)>& row)
{
    for (int first = 1; first <= rows; first += 500) {
        std::string statement = head + " VALUES ";
        for (int i = first; i < first + 500 && i <= rows; ++i) {
            statement += (i == first ? "" : ",") + row(i);
        }
        if (!adapter.Execute(statement)) {
            std::fprintf(stderr, "client_store_bench: %s\n", adapter.GetLastError().ErrorText.c_str());
            return false;
        }
    }
    return true;
}

// The tables made by the schema script, with the working set of an operator who sees 90% of the cameras.
bool ClientBenchSeed(BenchServer& server, DataAdapterPtr& adapter)
{
    server.database = "zem_client_store_bench_" + std::to_string(std::random_device()());
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (!admin->Open(server.host, server.port, "", server.user, server.password) ||
        !admin->Execute("CREATE DATABASE `" + server.database + "` CHARACTER SET utf8mb4")) {
        std::fprintf(stderr, "client_store_bench: cannot create the database\n");
        return false;
    }
    adapter = CreateDataAdapter("mariadb");
    const std::string empty = "/tmp/client_store_bench_" + server.database + ".sql";
    std::ofstream(empty) << "\n";
    const bool made = adapter->Open(server.host, server.port, server.database, server.user, server.password) &&
                      adapter->CreateDatabase(ZEM_TABLES_GENERATED_DIR "/zem_tables.mariadb.sql", empty);
    std::remove(empty.c_str());
    if (!made) {
        std::fprintf(stderr, "client_store_bench: the schema script failed: %s\n",
                     adapter->GetLastError().ErrorText.c_str());
        return false;
    }
    static const char* const kTypes[] = {"Box", "PTZ", "Dome", "Video Server", "NVR"};
    std::string cameraList;
    for (int i = 1; i <= kCameras; ++i) {
        if (i % 10 != 0) {
            cameraList += std::to_string(i) + ",";
        }
    }
    std::string groupList;
    for (int g = 1; g <= kGroups; ++g) {
        groupList += std::to_string(g) + ",";
    }
    IDataAdapter& a = *adapter;
    return a.Execute("INSERT INTO TBL_SystemSettings (Category, `Key`, Setting) VALUES (1, 'PasswordEncrypted', '0'),"
                     "(1, 'SupportNewDeviceGroupPermission', '0'), (1, 'DBVersion', '7.2')") &&
           ClientBenchInsert(a, "INSERT INTO TBL_User (no, id, password, camera_list, camera_group_list, IsDeleted)",
                             kUsers,
                             [&](int i) {
                                 return "(" + std::to_string(i) + ", 'user" + std::to_string(i) + "', 'pw', '" +
                                        (i == kOperator ? cameraList : std::string("1,2,3")) + "', '" +
                                        (i == kOperator ? groupList : std::string("1")) + "', 0)";
                             }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_UserPermissions (UserID, PermissionID, PrivilegeValue, DeviceID)",
                             kCameras / 2,
                             [](int i) { return "(" + std::to_string(3 + i % 50) + ", 3000, '1', " + std::to_string(i) + ")"; }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_Camera_Group (no, group_name, parent_no, IsDeleted)", kGroups,
                             [](int i) { return "(" + std::to_string(i) + ", 'group " + std::to_string(i) + "', 0, 0)"; }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_Camera (no, name, device_type, xun_no, xun_channel, addr, IsDeleted)",
                             kCameras,
                             [](int i) {
                                 return "(" + std::to_string(i) + ", 'camera " + std::to_string(i) + "', '" +
                                        kTypes[i % 5] + "', " + std::to_string(1 + i % kServers) + ", " +
                                        std::to_string(i) + ", '10.0." + std::to_string(i / 250) + "." +
                                        std::to_string(i % 250) + "', 0)";
                             }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_Camera_Group_Camera_List (camera_group_no, camera_no, _order_)",
                             kCameras,
                             [](int i) {
                                 return "(" + std::to_string(1 + i % kGroups) + ", " + std::to_string(i) + ", " +
                                        std::to_string(i) + ")";
                             }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_Xun (no, name, addr, IsDeleted)", kServers,
                             [](int i) {
                                 return "(" + std::to_string(i) + ", 'server " + std::to_string(i) + "', '" +
                                        (i == 1 ? std::string("localhost") : "10.1.0." + std::to_string(i)) + "', 0)";
                             }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_Qel (QelID, Name, Addr, IsDeleted)", kAnalyticsServers,
                             [](int i) {
                                 return "(" + std::to_string(i) + ", 'qel " + std::to_string(i) + "', '10.2.0." +
                                        std::to_string(i) + "', 0)";
                             }) &&
           ClientBenchInsert(a, "INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, IsDeleted)",
                             kAnalyticsDevices, [](int i) {
                                 return "(" + std::to_string(i) + ", " + std::to_string(1 + i % kAnalyticsServers) +
                                        ", " + std::to_string(i) + ", 0)";
                             });
}

// One load's elapsed time and the loading thread's processor time, in seconds.
struct ClientBenchTime {
    double wall = 0.0;
    double processor = 0.0;
};

double ClientBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One load of the working-set tables into a new store made by `make`; nothing when a table did not load.
std::optional<ClientBenchTime> ClientBenchRound(const std::function<std::unique_ptr<CDataStore>()>& make,
                                                size_t& rows)
{
    const auto wall = std::chrono::steady_clock::now();
    const double processor = ClientBenchThreadSeconds();
    std::unique_ptr<CDataStore> store = make();
    rows = 0;
    for (const char* table : kWorkingSetTables) {
        const int32_t count = store->GetEntityCount(table);
        if (count <= 0) {
            return std::nullopt;
        }
        rows += static_cast<size_t>(count);
    }
    ClientBenchTime time;
    time.processor = ClientBenchThreadSeconds() - processor;
    time.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    store.reset();
    return time;
}

// The best (lowest) and the median of the values, in milliseconds.
std::pair<double, double> ClientBenchBestAndMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front() * 1000.0, values[values.size() / 2] * 1000.0};
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 25);
    BenchServer server;
    if (!BenchFindServer(server, "client_store_bench")) {
        return 2;
    }
    RegisterTableEntities();
    DataAdapterPtr adapter;
    if (!ClientBenchSeed(server, adapter)) {
        BenchDropDatabase(server, adapter);
        return 1;
    }
    CDBDataStore service;
    if (!service.Open(server.host, server.port, server.database, server.user, server.password)) {
        std::fprintf(stderr, "client_store_bench: the data service did not open\n");
        BenchDropDatabase(server, adapter);
        return 1;
    }
    const auto bare = [&service] {
        auto store = std::make_unique<CDataStore>();
        store->SetDataService(&service);
        return store;
    };
    const auto client = [&service]() -> std::unique_ptr<CDataStore> {
        auto store = std::make_unique<CClientDataStore>();
        store->SetDataService(&service);
        store->SetCurrentUserID(kOperator);
        return store;
    };
    std::vector<double> bareWall, clientWall, bareProcessor, clientProcessor, ratios;
    size_t bareRows = 0;
    size_t clientRows = 0;
    ClientBenchRound(bare, bareRows);  // warms the server's caches
    for (int round = 0; round < rounds; ++round) {
        // A pair of loads close in time meets about the same load of the machine; the order alternates.
        std::optional<ClientBenchTime> bareTime;
        std::optional<ClientBenchTime> clientTime;
        if (round % 2 == 0) {
            bareTime = ClientBenchRound(bare, bareRows);
            clientTime = ClientBenchRound(client, clientRows);
        } else {
            clientTime = ClientBenchRound(client, clientRows);
            bareTime = ClientBenchRound(bare, bareRows);
        }
        if (!bareTime || !clientTime) {
            std::fprintf(stderr, "client_store_bench: a table did not load\n");
            BenchDropDatabase(server, adapter);
            return 1;
        }
        bareWall.push_back(bareTime->wall);
        clientWall.push_back(clientTime->wall);
        bareProcessor.push_back(bareTime->processor);
        clientProcessor.push_back(clientTime->processor);
        ratios.push_back(clientTime->processor / bareTime->processor);
    }
    service.Close();
    BenchDropDatabase(server, adapter);
    const auto [bareBest, bareMedian] = ClientBenchBestAndMedian(bareWall);
    const auto [clientBest, clientMedian] = ClientBenchBestAndMedian(clientWall);
    const auto [bareCpuBest, bareCpuMedian] = ClientBenchBestAndMedian(bareProcessor);
    const auto [clientCpuBest, clientCpuMedian] = ClientBenchBestAndMedian(clientProcessor);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%d pairs. bare store: %zu rows, best %.1f ms, median %.1f ms (processor %.1f / %.1f ms)\n", rounds,
                bareRows, bareBest, bareMedian, bareCpuBest, bareCpuMedian);
    std::printf("client store: %zu rows of the user's working set with status rows and server logins, best %.1f ms, "
                "median %.1f ms (processor %.1f / %.1f ms)\n",
                clientRows, clientBest, clientMedian, clientCpuBest, clientCpuMedian);
    std::printf("client store load / bare store load, processor time, median of the pairs:\n");
    BenchPrintRatio(ratios[ratios.size() / 2], 1.1);
    return 0;
}
