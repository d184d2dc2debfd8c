// The playback bar's times between the user-interface thread and the player's: the thread checker's build runs
// this file alone, over the times without the bar's window.

#include "core/DateTime.h"
#include "panels/PBBottomTimes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

SystemTime At(int hour)
{
    return SystemTime{2026, 3, 0, 14, static_cast<uint16_t>(hour), 0, 0, 0};
}

}  // namespace

// A new request's range set on this thread while the player's thread stores frame times: every frame's position
// is measured from a whole start, the old one or the new one (the thread checker sees the two threads meet
// otherwise), and the frame time stored last is the one read back.
TEST(PlaybackBarThreadTest, ANewRangeWhileThePlayerStoresFrameTimesIsNeverReadHalfWritten)
{
    CPBBottomTimes times;
    const SystemTime first = At(10);
    const SystemTime second = At(11);
    const SystemTime frame = AddSecondsToSystemTime(second, 30);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::set<int> positions;
    std::thread player([&] {
        started = true;
        for (int i = 0; i < 20000; ++i) {
            positions.insert(times.SetCurrent(frame));
        }
        done = true;
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    for (int i = 0; i < 1000 || !done.load(); ++i) {
        const SystemTime& from = (i % 2 == 0) ? first : second;
        EXPECT_TRUE(times.SetRange(from, AddSecondsToSystemTime(from, 120), AddSecondsToSystemTime(from, 60))) << i;
    }
    player.join();
    EXPECT_TRUE(times.SetRange(first, first, first));
    EXPECT_FALSE(times.SetRange(first, first, first)) << "the same three times change nothing";
    positions.erase(30);    // from the second start
    positions.erase(3630);  // from the first
    positions.erase(static_cast<int>(SystemTimeDiffMs(frame, SystemTime{}) / 1000));  // before any range
    EXPECT_TRUE(positions.empty()) << *positions.begin();
    EXPECT_TRUE(SystemTimeEqual(times.GetCurrent(), frame));
}
