// startup_bench: how long the demo installation takes from `scripts/run.sh --headless --no-build` to the client's
// first live picture (the line "First live picture" in its log: an analytics event of the fixture took an
// event-monitor cell and its camera's first frame was drawn), and what share of it went to starting the peers
// (MariaDB seeded, the fixtures, the GStreamer cameras, Xvfb: the script's "peers ready after S s" line). One
// warm-up run makes the demo's database folder and test stream, then the median of the rounds is printed.
//
//   startup_bench [--rounds N]     (default 3; the goal is 5 s)
//
// The client's loading window pauses 500 ms at each of its 5 steps by design: 2.5 s of every round.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Round {
    double total = -1;  // seconds to the first live picture; negative when it did not come
    double peers = -1;  // seconds the script said its peers took
    bool stopped = true;  // Ctrl+C ended the demo (or it had ended itself)
};

// Whether the script ended within `limit`.
bool Reaped(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Ends the demo as Ctrl+C does; false, after a line, when it has not ended within a minute (the script's own
// stop then takes it down, and the bench waits for that).
bool StopDemo(pid_t pid)
{
    kill(pid, SIGINT);
    if (Reaped(pid, std::chrono::seconds(60))) {
        return true;
    }
    std::fprintf(stderr, "startup_bench: the demo did not end a minute after Ctrl+C; stopping it\n");
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// One run of the demo: started, timed to the first live picture, then ended as Ctrl+C ends it.
Round RunDemo(const std::string& state, const std::string& output)
{
    Round round;
    std::error_code ec;
    std::filesystem::remove_all(state + "/site/Log", ec);
    const std::string script = std::string(ZEM_SOURCE_DIR) + "/scripts/run.sh";
    std::vector<std::string> args = {"/bin/bash", script, "--headless", "--no-build", "--build-dir", ZEM_BUILD_DIR,
                                     "--state", state};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The script's Ctrl+C and its stop take their own course even when the bench was started with them ignored
    // (as a background job of a script is): a shell cannot trap a signal ignored when it starts.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &stopSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", script.c_str(), std::strerror(spawned));
        return round;
    }
    const std::string log = state + "/site/Log/zem.log";
    int status = 0;
    bool ended = false;
    while (Clock::now() - start < std::chrono::seconds(180)) {
        if (ReadText(log).find("First live picture") != std::string::npos) {
            round.total = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string said = ReadText(output);
    const size_t at = said.find("peers ready after ");
    if (at != std::string::npos) {
        round.peers = std::atof(said.c_str() + at + std::strlen("peers ready after "));
    }
    if (!ended) {
        round.stopped = StopDemo(pid);
    }
    return round;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[++i]));
        }
    }
    char folder[] = "/tmp/zem-startup-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::fprintf(stderr, "startup_bench: no temporary folder\n");
        return 1;
    }
    const std::string state = std::string(folder) + "/demo";
    const std::string output = std::string(folder) + "/run.out";
    int failed = 0;
    std::vector<double> totals;
    std::vector<double> peers;
    for (int round = 0; round <= rounds; ++round) {
        const Round r = RunDemo(state, output);
        std::printf("%s=%d to_first_live_picture_s=%.2f peers_s=%.2f\n", round == 0 ? "warm_up" : "round", round,
                    r.total, r.peers);
        std::fflush(stdout);
        if (!r.stopped) {
            failed = 1;  // its line is out
            break;
        }
        if (r.total < 0 || r.peers < 0) {
            std::fprintf(stderr, "startup_bench: no live picture in round %d; the script said:\n%s", round,
                         ReadText(output).c_str());
            failed = 1;
            break;
        }
        if (round > 0) {
            totals.push_back(r.total);
            peers.push_back(r.peers);
        }
    }
    // The demo's memory-backed database folder (named in its state folder) goes with the bench's folder.
    std::string memory = ReadText(state + "/memdata");
    while (!memory.empty() && memory.back() == '\n') {
        memory.pop_back();
    }
    std::error_code ec;
    if (memory.rfind("/dev/shm/zem-demo-", 0) == 0) {
        std::filesystem::remove_all(memory, ec);
    }
    std::filesystem::remove_all(folder, ec);
    if (failed) {
        return 1;
    }
    const double total = Median(totals);
    const double peer = Median(peers);
    std::printf("startup: scripts/run.sh to the first live picture, median of %d: %.2f s (goal <= 5 s), of which "
                "starting the peers %.2f s (%.0f%%); the loading window's pauses 2.50 s\n",
                rounds, total, peer, total > 0 ? 100.0 * peer / total : 0.0);
    // Against the goal's 5 s.
    std::printf("ratio %.2f (goal <= 1.00)\n", total / 5.0);
    return 0;
}
