// Players opened and closed, channels connected and disconnected, and analytics pushed from four threads at
// once against a live recorder stream. Run under ThreadSanitizer (tsan preset) for races; the plain run checks
// that every frame and record is released (the counters of live records go back to zero).

#include "LiveTestSupport.h"

#include "player/SyncPlayerLive.h"
#include "player/SyncThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

using namespace playertest;

TEST(PlayerStress, FourThreadsOpenCloseConnectAndPush)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    LiveRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    Installation& installation = recorder.installation;

    // ZEM_PLAYER_STRESS_SECONDS sets the length (30 for the full soak); a short run by default keeps CI quick.
    const char* text = std::getenv("ZEM_PLAYER_STRESS_SECONDS");
    const int seconds = text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 6;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<int> rounds{0};
    std::atomic<uint64_t> shown{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 random(static_cast<uint32_t>(w) + 1);
            CountingDisplay wall;
            while (Clock::now() < end) {
                CSyncPlayerLive player(2);
                player.SetDisplay(&wall);
                player.SetDataStore(&installation.store);
                player.SetDoSync((random() & 1) != 0);
                if (!player.Open()) {
                    ADD_FAILURE() << player.GetLastError();
                    return;
                }
                const SyncDeviceKey first{0, 11};
                const SyncDeviceKey second{0, static_cast<int32_t>(11 + (random() & 1))};
                EXPECT_TRUE(player.ConnectCamera(first, 0));
                EXPECT_TRUE(player.ConnectCamera(second, 1));
                for (int i = 0; i < 5; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
                    player.PushVAR(Var(0, 11, i, 0));
                }
                if (random() & 1) {
                    EXPECT_TRUE(player.DisconnectCamera(second, 1));
                }
                shown += player.GetShownFrames();
                EXPECT_TRUE(player.Close());
                ++rounds;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_GT(rounds.load(), 4);
    if (shown.load() == 0) {
        // On a loaded machine every round can end before its first picture: one more player, given time,
        // shows that the churn left the device layer and the recorder connection usable.
        CountingDisplay wall;
        CSyncPlayerLive player(1);
        player.SetDisplay(&wall);
        player.SetDataStore(&installation.store);
        ASSERT_TRUE(player.Open());
        EXPECT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 0));
        EXPECT_TRUE(WaitUntil([&] { return player.GetShownFrames() > 0; }, 30000));
        EXPECT_TRUE(player.Close());
    }
}
