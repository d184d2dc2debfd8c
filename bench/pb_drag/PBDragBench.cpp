// A drag on the playback panel's bar: the panel (with the engine's playback player) plays a recording of the
// project's recorder fixture (tools/recorder/recorder_fixture.py, loopback, 1920x1080 pictures with a key frame
// every 2 s); the bar is pressed, dragged across in steps of 150 s and released through its drag thread, as the
// mouse does. Ours: from the release to the first picture at the new position handed to the panel's wall (its
// frame time from 1 s before to 5 s after the release position: the recorder starts at the key frame at or
// before it, as the seek bench counts it). Reference, in the same run and interleaved round by round: the
// engine player alone (no panel, no bar, a tile of its own) asked to play from the same position, to its first
// picture there. The user-interface thread's heartbeat runs through the drags (time spent only waiting for a
// processor is not counted).
//
//   pb_drag_bench [--rounds N] [--size WxH]
//
// Prints every round, then the medians and worsts of both and the longest stall, and last
//   ratio <max(our median / 300 ms, longest stall / 50 ms)> (goal <= 1)
// The goal is absolute (a seek the operator waits for, and a window that never stalls); the reference shows how
// much of the median is the recorder's and the player's own seek.

#include "common/LocalPort.h"
#include "common/RecorderFixture.h"
#include "common/TileDisplay.h"

#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "core/DateTime.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "panels/PBBottom.h"
#include "panels/PBVideoPanel.h"
#include "panels/tests/RecorderPlaybackPanel.h"
#include "player/SyncPlayerPB.h"
#include "recorder/tests/RecorderFixtureTime.h"
#include "tables/RegisterTableEntities.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 300.0;
constexpr double kStallGoalMs = 50.0;
constexpr int kTimeoutMs = 10000;

int64_t SecondsFrom(const SystemTime& time)
{
    return SystemTimeDiffMs(time, RecorderFixtureTime(0)) / 1000;
}

// The reference's tile: the time of the first picture whose frame time lies in the armed window.
class LandingDisplay : public BenchTileDisplay {
public:
    void Arm(int64_t from, int64_t to)
    {
        m_landed = Clock::time_point{};
        m_from = from;
        m_to = to;
    }
    Clock::time_point Landed() const { return m_landed.load(); }

    int DrawFrame(int, bool, const VDL_STREAM_DATA& picture, const std::string&, const FrameCaption&, int64_t,
                  int64_t) override
    {
        const int64_t at = SecondsFrom(picture.time);
        if (m_landed.load() == Clock::time_point{} && at >= m_from && at < m_to) {
            m_landed = Clock::now();
        }
        return 1;
    }

private:
    std::atomic<Clock::time_point> m_landed{};
    std::atomic<int64_t> m_from{0};
    std::atomic<int64_t> m_to{0};
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 20;
    std::string size = "1920x1080";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::string(argv[i]) == "--size") {
            size = argv[i + 1];
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const std::string folder = std::filesystem::temp_directory_path() / ("pb_drag_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const int port = FreePort();
    const std::string password = "bench-" + std::to_string(getpid());
    BenchRecorderFixture fixture;
    if (port == 0 ||
        !fixture.Start(ZEM_RECORDER_FIXTURE, port, password, folder + "/wire.log", {"--size", size, "--gop", "2"})) {
        std::fprintf(stderr, "pb_drag_bench: no result: the recorder fixture did not start\n");
        return 1;
    }

    RegisterTableEntities();
    CDataStore store;
    AddRecorderFixtureRows(store, port, password,
                           2);  // camera 1 for the panel, camera 2 for the reference

    RecorderPlaybackPanel playback(&store);
    CPBVideoPanel& panel = playback.panel;
    const PB_PLAY_PARM& request = playback.request;
    if (!playback.Open() ||
        !uitest::WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > 5; }, 60000)) {
        std::fprintf(stderr, "pb_drag_bench: no result: the panel shows no pictures\n");
        return 1;
    }

    LandingDisplay tile;
    CSyncPlayerPB reference;
    reference.SetDisplay(&tile);
    reference.SetDataStore(&store);
    if (!reference.OpenPlayback(nullptr) || !reference.ConnectDevice({1, 101}, 0)) {
        std::fprintf(stderr, "pb_drag_bench: no result: the reference player did not open\n");
        return 1;
    }
    reference.SetPlayRange(request.start, request.end, SystemTime{}, false);

    std::vector<double> ours;
    std::vector<double> theirs;
    qint64 stall = 0;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        // Back and forth across the bar, landing on odd seconds too: between the key frames.
        const int target = round % 2 == 0 ? 3300 - round * 61 : 200 + round * 61;
        const int from = round % 2 == 0 ? 200 : 3300;
        const int step = target > from ? 150 : -150;

        // Ours: the panel plays; a drag across the bar; the release to the landing.
        panel.Play();
        const uint64_t drawn = panel.Area()->GetDrawnFrames(0);
        uitest::WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > drawn + 2; }, kTimeoutMs);
        double ms = kTimeoutMs;
        {
            uitest::CHeartbeat beat;
            panel.Bottom().QueueSliderNotification(from, CPBBottom::kPressed);
            for (int position = from; step > 0 ? position < target : position > target; position += step) {
                panel.Bottom().QueueSliderNotification(position, CPBBottom::kMoved);
            }
            const Clock::time_point released = Clock::now();
            panel.Bottom().QueueSliderNotification(target, CPBBottom::kReleased);
            if (uitest::WaitFor(
                    [&] {
                        const int64_t at = SecondsFrom(panel.Bottom().GetCurrentTime());
                        return !panel.IsDragging() && at >= target - 1 && at < target + 5;
                    },
                    kTimeoutMs)) {
                ms = Ms(released, Clock::now());
            } else {
                ++lost;
            }
            stall = std::max(stall, beat.LongestStallMs());
        }
        ours.push_back(ms);
        panel.Pause(true);

        // Reference: the player alone, paused, asked to play from the same position.
        const SystemTime at = RecorderFixtureTime(target);
        tile.Arm(target - 1, target + 5);
        const Clock::time_point asked = Clock::now();
        reference.Play(at, 1, panel.GetSpeedIndex(), true);
        double refMs = kTimeoutMs;
        if (uitest::WaitFor([&] { return tile.Landed() != Clock::time_point{}; }, kTimeoutMs)) {
            refMs = Ms(asked, tile.Landed());
        }
        theirs.push_back(refMs);
        reference.SetPlayState(PlaybackControl::kPaused);
        std::printf("round %2d: to %4d s: drag %5.0f ms, player alone %5.0f ms\n", round + 1, target, ms, refMs);
        std::fflush(stdout);
    }
    reference.Close();
    panel.ClosePlayback();
    panel.ClosePlayer();
    std::filesystem::remove_all(folder);

    const double median = Median(ours);
    std::printf("drag to the first picture, %d drags: median %.0f ms (goal <= %.0f), worst %.0f ms, not landed %d\n",
                rounds, median, kGoalMs, *std::max_element(ours.begin(), ours.end()), lost);
    std::printf("reference, the player alone to the first picture: median %.0f ms, worst %.0f ms\n", Median(theirs),
                *std::max_element(theirs.begin(), theirs.end()));
    std::printf("longest stall of the user-interface thread during the drags: %lld ms (goal <= %.0f)\n",
                static_cast<long long>(stall), kStallGoalMs);
    std::printf("ratio %.2f (goal <= 1)\n", std::max(median / kGoalMs, static_cast<double>(stall) / kStallGoalMs));
    return lost == 0 ? 0 : 1;
}
