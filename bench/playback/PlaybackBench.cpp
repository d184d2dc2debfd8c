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

#include "common/LocalPort.h"
#include "common/RecorderFixture.h"
#include "common/TileDisplay.h"

#include "core/DateTime.h"
#include "recorder/tests/RecorderFixtureTime.h"
#include "player/SyncPlayerPB.h"
#include "tables/RegisterTableEntities.h"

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

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 16;
constexpr double kGoalMs = 300.0;
constexpr double kWorstGoalMs = 1000.0;

// A tile that notes when it drew its first picture since the last Arm, and that picture's time stamp.
class FirstFrameDisplay : public BenchTileDisplay {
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
    BenchRecorderFixture fixture;
    if (port == 0 || !fixture.Start(ZEM_RECORDER_FIXTURE, port, password, folder + "/wire.log",
                                    {"--size", "1920x1080", "--gop", "2"})) {
        std::fprintf(stderr, "playback_bench: no result: the recorder fixture did not start\n");
        return 1;
    }

    RegisterTableEntities();
    CDataStore store;
    AddRecorderFixtureRows(store, port, password, kChannels);
    std::vector<std::unique_ptr<FirstFrameDisplay>> tiles;
    std::vector<std::unique_ptr<CSyncPlayerPB>> players;
    for (int i = 0; i < kChannels; ++i) {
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
