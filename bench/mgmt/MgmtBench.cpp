// 10,000 rows of TBL_Camera listed through the remote data adapter (the streamed list: pages of 200 rows on
// one connection, each page turned into entities), against a reference doing the same work: the curl command line
// fetching the same bytes, and a bare RapidJSON parse of each page into a document tree (the library whose reader
// the adapter's listing follows; the tree, as the entities, holds every value of every row). The
// management-server fixture (tools/mgmtserver, with /usr/bin/python3) is started here with a fresh database,
// behind a small server of the bench that records the fixture's answer to the list once; from then on that server
// answers both sides from memory with the same bytes (the adapter its list request, curl one request for the
// whole answer), so the Python fixture is out of the timing. Both sides run once per round, in turns; the medians
// decide.
//
// The figure is the work: the processor time each side spends on one listing. The adapter's is that of all its
// threads (the process's CPU over the call less the bench server's answer); the reference's that of curl's
// process fetching the answer kCurlTransfers times, per transfer (so that its start, no part of a transfer, is
// shared out), plus this thread's for the parse of the pages (the trees kept until it ends, as the entities are).
// The wall times are printed beside it but do not decide: the adapter reads its pages on up to four worker
// threads and the reference on one, so a ratio of wall times follows how many processors the machine has free at
// the moment rather than what either side does. The last line is the ratio of the work, adapter / reference.
//
//   mgmt_bench [--rounds N]

#include "BenchWide.h"
#include "ReplayServer.h"
#include "core/FileUtil.h"
#include "core/Util.h"
#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"
#include "tables/RegisterTableEntities.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kBenchRows = 10000;
constexpr int kPageRows = 200;
constexpr int kCurlTransfers = 5;
// Reading a page into entities is the reference's work by a reader made for this one form: the adapter receives
// the same bytes and reads each value once into its row, as the parse reads it once into the tree. So it should
// cost no more processor time than the reference: at or below 1 (about 0.6 on a busy machine; a page read
// twice, or copied and read through a general tree, would pass it).
constexpr double kGoal = 1.0;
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

// One curl run fetching the URL kCurlTransfers times, its output thrown away: per transfer, the seconds as curl
// measured them (from its connection to the last byte), the bytes it received and the process's CPU (its start
// shared out); and its wall time from start to exit. False when it could not run, failed, or a transfer received
// other than `bytes`.
struct MgmtCurlRun {
    double transferSeconds = 0.0;
    double bytes = 0.0;
    double cpuSeconds = 0.0;
    double processSeconds = 0.0;
};
bool MgmtRunCurl(const std::string& url, size_t bytes, MgmtCurlRun& run)
{
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    std::vector<std::string> args = {"curl", "-s", "-f", "-w", "%{time_total} %{size_download}\n"};
    for (int i = 0; i < kCurlTransfers; ++i) {
        args.insert(args.end(), {"-o", "/dev/null", url});
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char piece[256];
    for (ssize_t n = 0; started && (n = read(out[0], piece, sizeof piece)) > 0;) {
        text.append(piece, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (!started || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    run.processSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = (seconds(usage.ru_utime) + seconds(usage.ru_stime)) / kCurlTransfers;
    // curl writes the decimal point of the C locale, a line per transfer.
    const char* line = text.c_str();
    for (int i = 0; i < kCurlTransfers; ++i) {
        double transfer = 0.0;
        double received = 0.0;
        int used = 0;
        if (std::sscanf(line, "%lf %lf%n", &transfer, &received, &used) != 2 || transfer <= 0.0 ||
            received != static_cast<double>(bytes)) {
            return false;
        }
        run.transferSeconds += transfer / kCurlTransfers;
        run.bytes = received;
        line += used;
    }
    return true;
}

// The bodies of the recorded pages, in order (each answer's head gives its length; the closing 204 has none).
std::vector<std::string> MgmtPageBodies(const std::string& recorded)
{
    std::vector<std::string> bodies;
    size_t at = 0;
    while (at < recorded.size()) {
        const size_t headEnd = recorded.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) {
            break;
        }
        std::string head = recorded.substr(at, headEnd - at);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const size_t field = head.find("\r\ncontent-length:");
        const size_t length = field == std::string::npos ? 0 : std::strtoul(head.c_str() + field + 17, nullptr, 10);
        at = headEnd + 4;
        if (length > 0) {
            bodies.push_back(recorded.substr(at, length));
        }
        at += length;
    }
    return bodies;
}

// The reference's parse: each page into a document tree of its own, kept in `trees`. False when a page is no
// JSON array.
bool MgmtParsePages(const std::vector<std::string>& bodies, std::vector<rapidjson::Document>& trees)
{
    for (const std::string& body : bodies) {
        rapidjson::Document& tree = trees.emplace_back();
        tree.Parse(body.data(), body.size());
        if (tree.HasParseError() || !tree.IsArray()) {
            return false;
        }
    }
    return true;
}

// This process's CPU seconds, all its threads.
double MgmtProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchRoundsOption(argc, argv, 21);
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
        // The process's CPU over each timed list: the adapter's threads and the bench server's answer (taken
        // out after the rounds).
        std::vector<double> listProcessCpu;
        bool timing = false;
        // The entities listed are kept, as the client's store keeps them, and freed between the rounds, outside
        // either side's timing (curl throws its bytes away as they come; the reference's trees are freed after
        // its parse is timed).
        std::vector<EntityPtr> kept;
        kept.reserve(2 * kBenchRows);
        const auto list = [&] {
            int rows = 0;
            const double cpu = MgmtProcessCpuSeconds();
            const bool listed = g_adapter->GetEntityList("TBL_Camera", std::nullopt,
                                                         [&](const EntityPtr& entity, intptr_t) {
                                                             kept.push_back(entity);
                                                             return ++rows;
                                                         },
                                                         0) &&
                                rows == kBenchRows;
            if (timing) {
                listProcessCpu.push_back(MgmtProcessCpuSeconds() - cpu);
            }
            return listed;
        };
        // The same bytes in one answer, on one connection.
        const std::string url = "http://127.0.0.1:" + std::to_string(replay.Port()) + "/whole";
        // The pages of the recorded list, split out once the list is recorded.
        std::vector<std::string> bodies;
        std::vector<double> curlProcess, curlCpu, parseCpu;
        const auto reference = [&](double& seconds, double& cpuSeconds) {
            kept.clear();
            MgmtCurlRun run;
            if (!MgmtRunCurl(url, replay.Recorded()->size(), run)) {
                return false;
            }
            std::vector<rapidjson::Document> trees;
            trees.reserve(bodies.size());
            const auto parseStart = std::chrono::steady_clock::now();
            const double cpu = BenchThreadCpuSeconds();
            if (!MgmtParsePages(bodies, trees)) {
                return false;
            }
            const double parse = BenchThreadCpuSeconds() - cpu;
            const double parseWall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - parseStart).count();
            curlCpu.push_back(run.cpuSeconds);
            parseCpu.push_back(parse);
            curlProcess.push_back(run.processSeconds);
            seconds = run.transferSeconds + parseWall;
            cpuSeconds = run.cpuSeconds + parse;
            return true;
        };
        // The first whole list passes through to the fixture and is recorded (a fixture slowed down by a busy
        // machine may miss the adapter's read time-out: it is asked again).
        bool recorded = false;
        for (int attempt = 0; attempt < 3 && !recorded; ++attempt) {
            recorded = list() && !replay.Recorded()->empty();
        }
        if (recorded) {
            bodies = MgmtPageBodies(*replay.Recorded());
            recorded = !bodies.empty();
        }
        const size_t servedBefore = replay.ListServeCpu().size();
        timing = true;
        const BenchRoundsResult times = recorded ? BenchInterleave(rounds, list, reference) : BenchRoundsResult{};
        if (times.ok) {
            // The server's last answer is filed once the adapter has closed its side.
            std::vector<double> served = replay.ListServeCpu();
            for (int i = 0; i < 100 && served.size() < servedBefore + listProcessCpu.size(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                served = replay.ListServeCpu();
            }
            std::vector<double> adapterCpu;
            for (size_t i = 0; i < listProcessCpu.size() && servedBefore + i < served.size(); ++i) {
                adapterCpu.push_back(listProcessCpu[i] - served[servedBefore + i]);
            }
            const double adapterWork = BenchMedian(adapterCpu);
            std::printf("%d cameras in %zu pages of %d (%.1f MB recorded), median of %d rounds, processor time: "
                        "remote adapter into entities %.1f ms (all its threads; its calling thread %.1f ms), "
                        "reference %.1f ms (curl %.1f ms a transfer of %d, RapidJSON trees of the pages %.1f ms)\n",
                        kBenchRows, bodies.size(), kPageRows, static_cast<double>(replay.Recorded()->size()) / 1e6,
                        rounds, adapterWork * 1000.0, times.oursCpu * 1000.0, times.referenceCpu * 1000.0,
                        BenchMedian(curlCpu) * 1000.0, kCurlTransfers, BenchMedian(parseCpu) * 1000.0);
            std::printf("wall: adapter %.1f ms, reference %.1f ms (curl's transfer and the parse; curl start to exit "
                        "%.1f ms); wall ratio %.2f\n",
                        times.ours * 1000.0, times.reference * 1000.0, BenchMedian(curlProcess) * 1000.0,
                        times.ours / times.reference);
            BenchPrintRatio(adapterWork / times.referenceCpu, kGoal);
            result = 0;
        } else {
            std::fprintf(stderr, recorded ? "mgmt_bench: the adapter did not list every row, curl failed, or a page "
                                            "did not parse\n"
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
