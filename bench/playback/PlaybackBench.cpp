// Playback seek: 16 playback players, one per camera of a recording server, each asked to play from a new
// moment at once; the time from the Play call to the first picture the tile draws is the seek time. The
// recording server is the project's recorder fixture (tools/recorder/recorder_fixture.py) on loopback, reached
// through the recorder's playback device, serving 1920x1080 pictures with a key frame every 2 s, so that
// most jumps land between key frames; the players decode and pace as on the operator's wall. The first
// picture of every seek must be of the asked moment (stamped within 1 s of it): one of the old position
// fails the bench. Every round counts, the cold first one too.
//
//   playback_bench [--rounds N]
//
// Prints each round's median and worst, then all seeks' median and worst, and last
//   ratio <max(median / 300 ms, worst / 1000 ms)> (goal <= 1)

#include "core/DateTime.h"
#include "recorder/tests/RecorderFixtureTime.h"
#include "data/DataStore.h"
#include "player/PlayerDisplay.h"
#include "player/SyncPlayerPB.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 16;
constexpr double kGoalMs = 300.0;
constexpr double kWorstGoalMs = 1000.0;

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return up;
}

// Waits until the fixture answers a preview: it makes its pictures (1920x1080, by the ffmpeg CLI) after it
// starts, and that is not the seek's time. False when no answer came within a minute.
bool PicturesReady(int port, const std::string& password)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const std::string request = "GET /playback/playback.cgi?id=warmup&password=" + password +
                                "&use=record&method=preview&type=255&channel=1&start_date=20240131&start_time=000100 "
                                "HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char byte = 0;
    const bool ready = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
                       recv(fd, &byte, 1, 0) == 1;
    close(fd);
    return ready;
}

// The recorder fixture, ended with the bench.
class Fixture {
public:
    bool Start(int port, const std::string& password, const std::string& log)
    {
        std::vector<std::string> args = {"/usr/bin/python3", ZEM_RECORDER_FIXTURE, "--port", std::to_string(port),
                                         "--password", password, "--log", log, "--size", "1920x1080", "--gop", "2"};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (Accepts(port)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~Fixture()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

// A tile that notes when it drew its first picture since the last Arm, and that picture's time stamp.
class FirstFrameDisplay : public IPlayerDisplay {
public:
    void Arm()
    {
        m_first = Clock::time_point{};
        m_armed = true;
    }
    Clock::time_point First() const { return m_first.load(); }
    SystemTime FirstStamp() const
    {
        std::lock_guard<std::mutex> guard(m_stampLock);
        return m_stamp;
    }

    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return true; }
    int DrawFrame(int, bool, const VDL_STREAM_DATA& picture, const std::string&, const FrameCaption&, int64_t,
                  int64_t) override
    {
        if (m_armed.exchange(false)) {
            {
                std::lock_guard<std::mutex> guard(m_stampLock);
                m_stamp = picture.time;
            }
            m_first = Clock::now();
        }
        return 1;
    }
    int ResetChannel(int) override { return 1; }
    int ReadDeviceMetaText(int, const std::string&) override { return 1; }
    int SetObjectMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    int SetCountMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    int SetFaceMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    bool SetLineCrossCount(int, int, int32_t) override { return false; }
    int GetAnalyticsDisplay(int) override { return 0; }

private:
    std::atomic<bool> m_armed{false};
    std::atomic<Clock::time_point> m_first{};
    mutable std::mutex m_stampLock;
    SystemTime m_stamp;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const std::string folder = std::filesystem::temp_directory_path() / ("playback_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const int port = FreePort();
    const std::string password = "bench-" + std::to_string(getpid());
    Fixture fixture;
    if (port == 0 || !fixture.Start(port, password, folder + "/wire.log") || !PicturesReady(port, password)) {
        std::fprintf(stderr, "playback_bench: no result: the recorder fixture did not start\n");
        return 1;
    }

    RegisterTableEntities();
    CDataStore store;
    CTBLXUN xun;
    xun.SetNo(1);
    xun.SetNameColumn("recorder");
    xun.SetAddr("127.0.0.1");
    xun.SetWebPort(port);
    xun.SetStreamingType("HTTP");
    xun.SetLoginID("bench");
    xun.SetLoginPassword(password);
    store.AddEntity(xun);
    std::vector<std::unique_ptr<FirstFrameDisplay>> tiles;
    std::vector<std::unique_ptr<CSyncPlayerPB>> players;
    for (int i = 0; i < kChannels; ++i) {
        CTBLCamera camera;
        camera.SetNo(10 + i);
        camera.SetNameColumn("camera " + std::to_string(i + 1));
        camera.SetXunNo(1);
        camera.SetXunChannel(i + 1);
        store.AddEntity(camera);
        CTBLQelDevice device;
        device.SetQelDeviceID(100 + i);
        device.SetDeviceID(10 + i);
        store.AddEntity(device);
        tiles.push_back(std::make_unique<FirstFrameDisplay>());
        players.push_back(std::make_unique<CSyncPlayerPB>());
        CSyncPlayerPB& player = *players.back();
        player.SetDisplay(tiles.back().get());
        player.SetDataStore(&store);
        const SyncDeviceKey key{1, 100 + i};
        if (!player.OpenPlayback(nullptr) || !player.ConnectDevice(key, 0)) {
            std::fprintf(stderr, "player %d did not open\n", i);
            return 1;
        }
        player.SetPlayRange(RecorderFixtureTime(0), RecorderFixtureTime(3600), SystemTime{}, false);
    }

    std::vector<double> all;
    int old = 0;
    for (int round = 0; round < rounds; ++round) {
        // Forwards and backwards by minutes, on odd seconds too: between the key frames.
        const SystemTime at = RecorderFixtureTime(1800 + (round % 2 == 0 ? 1 : -1) * (37 + 97 * round));
        std::vector<Clock::time_point> asked(kChannels);
        std::vector<std::thread> seeks;
        for (int i = 0; i < kChannels; ++i) {
            tiles[i]->Arm();
            seeks.emplace_back([&, i] {
                asked[i] = Clock::now();
                players[i]->Play(at, 1, 1, true);
            });
        }
        for (auto& seek : seeks) {
            seek.join();
        }
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < limit && std::any_of(tiles.begin(), tiles.end(), [](const auto& tile) {
                   return tile->First() == Clock::time_point{};
               })) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<double> times;
        for (int i = 0; i < kChannels; ++i) {
            const Clock::time_point first = tiles[i]->First();
            const double ms = first == Clock::time_point{}
                                  ? 10000.0
                                  : std::chrono::duration<double, std::milli>(first - asked[i]).count();
            times.push_back(ms);
            all.push_back(ms);
            const SystemTime stamp = tiles[i]->FirstStamp();
            SystemTime second = stamp;
            second.wMilliseconds = 0;
            if (first != Clock::time_point{} && std::llabs(SystemTimeDiffMs(second, at)) > 1000) {
                ++old;
                std::printf("round %d channel %d: asked %s, first picture %s\n", round + 1, i + 1,
                            FormatSystemTimeText(at, false).c_str(), FormatSystemTimeText(stamp, true).c_str());
            }
        }
        std::printf("round %d: seek to first frame, %d channels: median %.0f ms, worst %.0f ms\n", round + 1,
                    kChannels, Median(times), *std::max_element(times.begin(), times.end()));
        for (auto& player : players) {
            player->SetPlayState(PlaybackControl::kPaused);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (auto& player : players) {
        player->Close();
    }
    std::filesystem::remove_all(folder);
    const double median = Median(all);
    const double worst = *std::max_element(all.begin(), all.end());
    std::printf("all %zu seeks: median %.0f ms (goal <= %.0f), worst %.0f ms (goal <= %.0f), first picture of the "
                "old position: %d\n",
                all.size(), median, kGoalMs, worst, kWorstGoalMs, old);
    std::printf("ratio %.2f (goal <= 1)\n", std::max(median / kGoalMs, worst / kWorstGoalMs));
    // An old picture is a fault, not a slow seek.
    return old == 0 ? 0 : 1;
}
