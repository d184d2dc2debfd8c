#include "device/Fps.h"

#include <gtest/gtest.h>

namespace {

// Feeds `frames` frames per second from second `start` for `seconds` seconds (key frame first).
void FpsFeed(CFps& fps, uint32_t start, int seconds, int frames, std::vector<uint32_t>* rates = nullptr)
{
    for (int s = 0; s < seconds; ++s) {
        for (int f = 0; f < frames; ++f) {
            fps.AddFrame(f == 0, start + s, static_cast<uint32_t>(f * 1000 / frames));
            if (rates != nullptr) {
                rates->push_back(fps.GetFrameRate());
            }
        }
    }
}

}  // namespace

TEST(Fps, SteadyRateAppearsAfterTheFirstCountedSecond)
{
    CFps fps;
    fps.Reset(true);
    std::vector<uint32_t> rates;
    FpsFeed(fps, 1000, 3, 25, &rates);
    // Second 1000 is skipped (partial), second 1001 counted when 1002 begins.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(rates[i], 30u) << i;
    }
    EXPECT_EQ(rates[50], 25u);
    EXPECT_EQ(fps.GetLastSecondRate(), 25u);
    EXPECT_FALSE(fps.MakeStatistics());
}

TEST(Fps, AverageAndStatisticsFromTheFourthCountedSecond)
{
    CFps fps;
    fps.Reset(true);
    FpsFeed(fps, 1000, 5, 25);  // seconds 1001-1003 counted
    EXPECT_EQ(fps.GetAverageRate(), 0u);
    EXPECT_FALSE(fps.MakeStatistics());
    FpsFeed(fps, 1005, 1, 25);  // 1004 counted: the fourth
    auto statistics = fps.MakeStatistics();
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->averageRate, 25u);
    EXPECT_EQ(statistics->maxRate, 25u);
    EXPECT_EQ(statistics->maxInterval, 40u);
}

TEST(Fps, AverageRoundsHalvesUp)
{
    CFps fps;
    fps.Reset(true);
    FpsFeed(fps, 1000, 1, 10);
    FpsFeed(fps, 1001, 2, 10);
    FpsFeed(fps, 1003, 2, 11);
    FpsFeed(fps, 1005, 1, 10);  // counted: 10, 10, 11, 11 -> 10.5 -> 11
    EXPECT_EQ(fps.GetAverageRate(), 11u);
    EXPECT_EQ(fps.GetMaxRate(), 11u);
}

TEST(Fps, LongPauseStartsOver)
{
    CFps fps;
    fps.Reset(true);
    FpsFeed(fps, 1000, 6, 25);
    EXPECT_EQ(fps.GetFrameRate(), 25u);
    fps.AddFrame(false, 1008, 500);  // 2.5 s after the last frame
    EXPECT_EQ(fps.GetFrameRate(), 30u);
    EXPECT_FALSE(fps.MakeStatistics());
}

TEST(Fps, MaximumIntervalRisesAtOnceAndFallsSlowly)
{
    CFps fps;
    fps.Reset(true);
    // One key frame a second: the key interval is 1000 ms, within the second's limit.
    FpsFeed(fps, 1000, 6, 1);
    EXPECT_EQ(fps.GetMaxInterval(), 1000u);
    // Five frames a second, key frame first: 200 ms intervals. The 1000 ms seconds leave the
    // 20-second window with the entry of second 1026; from then on it takes more than 60
    // computations (one per second) below the maximum before it falls.
    FpsFeed(fps, 1006, 80, 5);
    EXPECT_EQ(fps.GetMaxInterval(), 1000u);
    FpsFeed(fps, 1086, 1, 5);
    EXPECT_EQ(fps.GetMaxInterval(), 200u);
}

TEST(Fps, DisabledCounterAlwaysSays30)
{
    CFps fps;
    FpsFeed(fps, 1000, 6, 10);
    EXPECT_EQ(fps.GetFrameRate(), 30u);
    EXPECT_FALSE(fps.MakeStatistics());
}

TEST(Fps, FormatChangeStartsOver)
{
    CFps fps;
    fps.Reset(true);
    const uint8_t sps1[] = {0, 0, 0, 1, 0x67, 1};
    const uint8_t sps2[] = {0, 0, 0, 1, 0x67, 2};
    fps.NoteFormat(67, 640, 480, true, sps1, sizeof(sps1));
    FpsFeed(fps, 1000, 6, 25);
    fps.NoteFormat(67, 640, 480, false, nullptr, 0);
    EXPECT_EQ(fps.GetFrameRate(), 25u);
    fps.NoteFormat(67, 640, 480, true, sps2, sizeof(sps2));
    EXPECT_EQ(fps.GetFrameRate(), 30u);
    FpsFeed(fps, 1006, 6, 25);
    fps.NoteFormat(67, 1280, 720, false, nullptr, 0);
    EXPECT_EQ(fps.GetFrameRate(), 30u);
}
