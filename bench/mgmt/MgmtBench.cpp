// 10,000 rows of TBL_Camera listed through the remote data adapter (the streamed list: pages of 200 rows on
// one connection, each page turned into entities), against the curl command line fetching the same bytes.
// The management-server fixture (tools/mgmtserver, with /usr/bin/python3) is started here with a fresh
// database, behind a small server of the bench that records the fixture's answer to the list once; from then
// on that server answers both sides from memory with the same bytes (the adapter its list request, curl one
// request for the whole answer), so the Python fixture is out of the timing. Both run once per round, in
// turns; the medians decide. The last line is the ratio of the times: adapter / curl at or below 1.5 is the
// goal.
//
//   mgmt_bench [--rounds N]

#include "BenchWide.h"
#include "ReplayServer.h"
#include "core/FileUtil.h"
#include "core/Util.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"
#include "tables/RegisterTableEntities.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int kBenchRows = 10000;
constexpr int kPageRows = 200;
const std::string kUser = "bench";
const std::string kPassword = "bench-pass";

int g_port = 0;
DataAdapterPtr g_adapter;

// Starts the fixture with 10,000 cameras in a folder of its own; its process id, or -1.
pid_t StartFixture(const std::string& folder)
{
    const std::string scenario = folder + "/scenario.json";
    const std::string text = "{\"auth\": \"uri\", \"page_size\": " + std::to_string(kPageRows) +
                             ", \"users\": [{\"id\": \"" + kUser + "\", \"password\": \"" + kPassword + "\"}]}";
    if (!WriteDataToFile(scenario, text.data(), text.size())) {
        return -1;
    }
    CUtil::StartOptions options;
    options.quiet = true;
    options.newSession = true;
    const std::string ports = folder + "/ports.json";
    const pid_t pid = CUtil::StartProcess({"/usr/bin/python3", ZEM_MGMT_SERVER, "--scenario", scenario, "--db",
                                           folder + "/mgmt.sqlite", "--cameras", std::to_string(kBenchRows),
                                           "--wire-log", folder + "/wire.jsonl", "--port", "0", "--port-file", ports},
                                          options);
    for (int i = 0; pid > 0 && i < 1200; ++i) {
        std::string content;
        if (ReadFileData(ports, content) && content.find("\"port\": ") != std::string::npos) {
            g_port = std::atoi(content.c_str() + content.find("\"port\": ") + 8);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 7);
    char folderTemplate[] = "/tmp/mgmt_bench.XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    const pid_t fixture = folder != nullptr ? StartFixture(folder) : -1;
    if (fixture < 0) {
        std::fprintf(stderr, "mgmt_bench: the management-server fixture did not start\n");
        return 1;
    }
    CReplayServer replay;
    if (!replay.Start(g_port)) {
        std::fprintf(stderr, "mgmt_bench: the bench's own server did not start\n");
        kill(fixture, SIGTERM);
        CUtil::WaitProcess(fixture, 10000);
        return 1;
    }
    RegisterTableEntities();
    RegisterRemoteDataAdapter();
    // The fixture listens on loopback only.
    CJovDataAdapter::SetAuthMode(CJovDataAdapter::kAuthQuery);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    g_adapter = CreateDataAdapter("remotedb");
    int result = 1;
    if (g_adapter && g_adapter->Open("127.0.0.1", replay.Port(), "bench", kUser, kPassword)) {
        const auto list = [] {
            int rows = 0;
            return g_adapter->GetEntityList("TBL_Camera", std::nullopt,
                                            [&](const EntityPtr&, intptr_t) { return ++rows; }, 0) &&
                   rows == kBenchRows;
        };
        // The same bytes in one answer, on one connection.
        const std::string url = "http://127.0.0.1:" + std::to_string(replay.Port()) + "/whole";
        const auto curl = [&url] {
            CUtil::StartOptions options;
            options.quiet = true;
            const pid_t pid = CUtil::StartProcess({"curl", "-s", "-f", "-o", "/dev/null", url}, options);
            const int status = pid > 0 ? CUtil::WaitProcess(pid, 120000) : -1;
            return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        // The first whole list passes through to the fixture and is recorded (a fixture slowed down by a busy
        // machine may miss the adapter's read time-out: it is asked again).
        bool recorded = false;
        for (int attempt = 0; attempt < 3 && !recorded; ++attempt) {
            recorded = list() && !replay.Recorded()->empty();
        }
        const BenchRoundsResult times = recorded ? BenchInterleave(rounds, list, curl) : BenchRoundsResult{};
        if (times.ok) {
            std::printf("%d cameras in pages of %d (%.1f MB recorded), median of %d rounds: remote adapter into "
                        "entities %.1f ms (its CPU %.1f ms), curl %.1f ms\n",
                        kBenchRows, kPageRows, static_cast<double>(replay.Recorded()->size()) / 1e6, rounds,
                        times.ours * 1000.0, times.oursCpu * 1000.0, times.reference * 1000.0);
            BenchPrintRatio(times.ours / times.reference, 1.5);
            result = 0;
        } else {
            std::fprintf(stderr, recorded ? "mgmt_bench: the adapter did not list every row, or curl failed\n"
                                          : "mgmt_bench: the fixture's list was not recorded whole\n");
        }
    } else {
        std::fprintf(stderr, "mgmt_bench: no session on the fixture\n");
    }
    ReleaseDataAdapter(g_adapter);
    replay.Stop();
    kill(fixture, SIGTERM);
    CUtil::WaitProcess(fixture, 10000);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
