// startup_bench: how long the client takes from its process start to its first live picture, on a
// demonstration installation of 4 cameras: it logs in to the management-server fixture, loads the configuration
// from MariaDB, starts its services and shows the cameras of a recording server (the GStreamer test cameras) on
// its wall. The reference is live_wall --demo 4 showing the same cameras through the same live player, started
// the same way (under the same private X server, timed from its spawn to its "first live picture" line). Five
// rounds each, alternating; the medians compared.
//
//   startup_bench [--rounds N]
//
// Needs the test MariaDB (ZEM_TEST_MARIADB, scripts/services.sh; else a private server is started), Xvfb,
// python3 with GStreamer's RTSP server and ffmpeg.

#include "DemoInstallation.h"

#include "core/PathEnvironments.h"
#include "PrivateMariaDb.h"
#include "TestServices.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from the program's spawn to the line on its output; negative when it did not come within 90 s.
double TimeToLine(const std::vector<std::string>& argv, const std::string& output, const std::string& line,
                  const std::string& installation)
{
    std::remove(output.c_str());
    zemtest::ChildProcess child;
    const auto start = Clock::now();
    if (!child.Start(argv, output)) {
        return -1;
    }
    double seconds = -1;
    while (Clock::now() - start < std::chrono::seconds(90)) {
        if (zemtest::ReadFile(output).find(line) != std::string::npos) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        if (child.WaitExit(0) != -1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child.Pid(), SIGTERM);
    if (child.WaitExit(15000) == -1) {
        child.Stop();
    }
    // The client's watchdog outlives it by design: it goes with the round.
    if (!installation.empty()) {
        for (int pid : FindProcesses(installation + "/watchdog")) {
            kill(pid, SIGKILL);
        }
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[++i]));
        }
    }
    constexpr int kCameras = 4;
    zemtest::TempDir dir;
    const std::string site = dir.Path() + "/site";

    // The string cipher key of the installation, for the database entry the fixture hands out.
    if (!WriteSettings(site, 1, zemtest::FreeTcpPort())) {
        std::fprintf(stderr, "startup_bench: cannot write the installation's settings\n");
        return 1;
    }
    CPathEnvironments::GetInstance().Init(site + "/zem");

    std::optional<zemtest::MariaDbService> maria = zemtest::FindMariaDb();
    zemtest::PrivateMariaDb privateServer;
    if (!maria) {
        std::string error;
        if (!privateServer.Start(&error)) {
            std::fprintf(stderr, "startup_bench: no MariaDB server: %s\n", error.c_str());
            return 1;
        }
        maria = privateServer.Service();
    }
    zemtest::XvfbServer x;
    if (!x.Start()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    LiveCameras cameras;
    std::string error;
    if (!cameras.Start(kCameras, &error)) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return 1;
    }
    mgmttest::SeededDatabase db(*maria);
    if (!db.Open()) {
        std::fprintf(stderr, "startup_bench: %s\n", db.Error().c_str());
        return 1;
    }
    SeedInstallation(db, kCameras, cameras.Port());
    FaceDatabase face(db);
    mgmttest::MgmtServer server;
    if (!face.Create() || !server.Start(dir.Path() + "/mgmt", MakeScenario(*maria, db.Name())) ||
        !MakeInstallation(site, ZEM_PROGRAM_PATH, ZEM_WATCHDOG_PATH, server.Port(), zemtest::FreeTcpPort())) {
        std::fprintf(stderr, "startup_bench: the demonstration installation could not be made\n");
        return 1;
    }

    std::vector<double> client;
    std::vector<double> reference;
    for (int round = 0; round < rounds; ++round) {
        const double zem = TimeToLine({site + "/zem", std::string("-loginid=") + kLoginID,
                                       std::string("-password=") + kPassword},
                                      dir.Path() + "/zem.out", "zem: first live picture", site);
        const double wall = TimeToLine({ZEM_LIVE_WALL_PATH, "--demo", std::to_string(kCameras), "--recorder-port",
                                        std::to_string(cameras.Port())},
                                       dir.Path() + "/live_wall.out", "live_wall: first live picture", "");
        std::printf("round=%d zem_s=%.3f live_wall_s=%.3f\n", round + 1, zem, wall);
        std::fflush(stdout);
        if (zem < 0 || wall < 0) {
            std::fprintf(stderr, "startup_bench: no live picture in round %d (see %s/Log)\n", round + 1, site.c_str());
            return 1;
        }
        client.push_back(zem);
        reference.push_back(wall);
    }
    const double zem = Median(client);
    const double wall = Median(reference);
    std::printf("startup: process start to first live picture, 4 cameras, median of %d: zem %.2f s, live_wall %.2f s: "
                "ratio %.2f (goal <= 1.5)\n",
                rounds, zem, wall, wall > 0 ? zem / wall : 0.0);
    return 0;
}
