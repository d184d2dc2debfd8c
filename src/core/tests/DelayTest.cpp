#include "core/Delay.h"
#include "core/RetryDelay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int> DelayTableOf(const CDelay& delay)
{
    return std::vector<int>(delay.GetTable().begin(), delay.GetTable().end());
}

}  // namespace

TEST(Delay, PlaybackTableAt25Fps)
{
    CDelay delay;
    const std::vector<int> expected = {43, 42, 41, 40, 39, 37, 35, 33, 31, 29, 27,
                                       25, 24, 23, 21, 18, 15, 12, 9,  9,  9};
    for (int depth = 0; depth <= 25; ++depth) {
        EXPECT_EQ(delay.GetPlaybackFrameWait(25, depth, 0, false), expected[size_t(std::min(depth, 20))]) << depth;
    }
    EXPECT_EQ(DelayTableOf(delay), expected);
}

TEST(Delay, PlaybackEntryChoiceAndCatchUp)
{
    CDelay delay;
    struct Case {
        int rate, depth, target;
        bool catchUp;
        int wait;
    } cases[] = {
        {25, 3, 5, false, 40},     // target up to 5: the depth
        {25, 3, 8, false, 43},     // 3 + 5 - 8 = 0
        {25, 10, 8, false, 33},    // 7
        {25, 1, 30, false, 43},    // below 0: entry 0
        {25, 40, 6, false, 9},     // past 20: entry 20
        {25, 4, 0, true, 250},     // catch-up: 1000 / depth
        {25, 0, 0, true, 0},       // nothing queued: no wait
        {0, 0, 0, false, 33},      // rates outside 1-30: b = 30
        {60, 0, 0, false, 33},
        {10, 0, 0, false, 103},    // b = 100
        {10, 20, 0, false, 49},    // c = 100 - 67 / 3 = 78, entry 20 = c - 29
    };
    for (const auto& c : cases) {
        EXPECT_EQ(delay.GetPlaybackFrameWait(c.rate, c.depth, c.target, c.catchUp), c.wait)
            << c.rate << "/" << c.depth << "/" << c.target;
    }
}

TEST(Delay, LiveTables)
{
    CDelay delay;
    // 5 fps: a = 200; entries 6-20 are 200 - 167 / 3 - 35 = 110.
    EXPECT_EQ(delay.GetLiveFrameWait(5, 0), 192);
    EXPECT_EQ(DelayTableOf(delay), (std::vector<int>{192, 180, 175, 170, 170, 170, 110, 110, 110, 110, 110,
                                                     110, 110, 110, 110, 110, 110, 110, 110, 110, 110}));
    // No rate: a = 30, and the deep entries are below zero (no wait).
    EXPECT_EQ(delay.GetLiveFrameWait(0, 1), 10);
    EXPECT_EQ(delay.GetLiveFrameWait(0, 15), 30 - (30 - 33) / 3 - 35);
    EXPECT_EQ(delay.WaitLiveFrame(0, 15), 0);
    // From 11 fps the live form uses the playback table.
    EXPECT_EQ(delay.GetLiveFrameWait(25, 0), 43);
    EXPECT_EQ(delay.GetLiveFrameWait(25, 99), 9);
    EXPECT_EQ(delay.GetLiveFrameWait(25, -3), 43);
}

TEST(Delay, SwitchingFormsRebuildsTheTable)
{
    CDelay delay;
    EXPECT_EQ(delay.GetLiveFrameWait(5, 0), 192);
    EXPECT_EQ(delay.GetPlaybackFrameWait(5, 0, 0, false), 203);
    EXPECT_EQ(delay.GetLiveFrameWait(5, 0), 192);
    EXPECT_EQ(delay.WaitPlaybackFrame(25, 20, 0, false), 9);  // sleeps the entry and reports it
}

TEST(Delay, DueWaits)
{
    struct Case {
        int rate, depth;
        uint64_t last, now;
        int wait;
    } cases[] = {
        {25, 0, 1000, 1000, 40},   // nothing elapsed: the whole interval
        {25, 0, 1000, 1015, 25},   // 15 ms elapsed
        {25, 0, 1000, 1100, 0},    // more than the interval elapsed
        {25, 4, 1000, 1010, 26},   // then 4 more off for the depth
        {25, 30, 1000, 1000, 30},  // depth below 2 x rate: 40, then 10 off
        {25, 50, 1000, 1000, 10},  // depth >= 2 x rate: 1000 / 50 = 20, then 10 off
        {25, 12, 1000, 1035, 5},   // 5 left: the depth's 10 would exceed it
        {25, 0, 1000, 900, 40},    // the clock went back: the interval stays
        {0, 0, 1000, 1000, 30},    // no rate: 30
        {-5, 3, 1000, 1010, 17},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDelay::GetDueWait(c.rate, c.depth, c.last, c.now), c.wait)
            << c.rate << "/" << c.depth << "/" << c.now - c.last;
    }
    CDelay delay;
    EXPECT_GE(delay.WaitUntilDue(100, 0), 0);
}

// The retry pause: a refusing server is asked at most ten times in its first minute.
TEST(RetryDelay, DoublesUpToTheLimitAndStartsOverAfterASuccess)
{
    CRetryDelay delay(0, 1000, 60000);
    std::vector<int> pauses;
    for (int i = 0; i < 9; ++i) {
        pauses.push_back(delay.Failed());
    }
    EXPECT_EQ(pauses, (std::vector<int>{0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    int tries = 0;
    CRetryDelay fresh(0, 1000, 60000);
    for (int64_t at = 0; at < 60000; at += fresh.Failed()) {
        ++tries;
    }
    EXPECT_LE(tries, 10);
    delay.Succeeded();
    EXPECT_EQ(delay.Failed(), 0);
    EXPECT_EQ(delay.Failed(), 1000);
}
