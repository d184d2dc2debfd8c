#include "PlayerTestSupport.h"

#include "player/SyncPlayerLive.h"
#include "player/SyncThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace playertest;

namespace {

// A live thread stepped by hand: its waits are recorded, its output counted.
struct SteppedChannel {
    SteppedChannel()
    {
        player.SetDoSync(false);
        thread.SetWaitFunction([this](int ms) { waits.push_back(ms); });
        EXPECT_TRUE(thread.Prepare(&player, 0, &SteppedChannel::Output, this));
        thread.Attach(SyncDeviceKey{1, 2});
    }
    ~SteppedChannel() { thread.Clear(); }

    static bool Output(VDL_STREAM_DATA* record, int64_t, int64_t, void* user)
    {
        auto* self = static_cast<SteppedChannel*>(user);
        self->delivered.push_back(record->kind);
        if (record->kind == VDL_KIND_VIDEO) {
            self->times.push_back(record->time.wMilliseconds + 1000 * record->time.wSecond);
        }
        return true;
    }
    void Feed(int count, uint32_t gap, int start = 0)
    {
        for (int i = start; i < start + count; ++i) {
            VDL_STREAM_DATA* frame = Frame(0, At(i / 25, (i % 25) * 40), 25, gap);
            ASSERT_TRUE(thread.AddStream(frame, 1)) << i;
        }
    }
    // Steps until the queue is empty (or the step limit).
    void Drain(int steps)
    {
        for (int i = 0; i < steps && thread.GetVideoDepth() > 0; ++i) {
            thread.Sync();
        }
    }

    CSyncPlayerLive player{1};
    CSyncThreadLive thread;
    std::vector<int> waits;
    std::vector<int> delivered;
    std::vector<int> times;
};

// A running live thread that counts its pacing steps and what it shows.
class CCountingLiveThread : public CSyncThreadLive {
public:
    ~CCountingLiveThread() override { Close(); }
    bool Sync() override
    {
        ++passes;
        return CSyncThreadLive::Sync();
    }
    static bool Output(VDL_STREAM_DATA* record, int64_t, int64_t, void* user)
    {
        if (record->kind == VDL_KIND_VIDEO) {
            ++static_cast<CCountingLiveThread*>(user)->shown;
        }
        return true;
    }

    std::atomic<int> passes{0};
    std::atomic<int> shown{0};
};

}  // namespace

TEST(PacingTable, TwentyFiveFramesPerSecondByDepth)
{
    // Target 5 or less: the entry is the depth itself.
    const int expected[] = {43, 42, 41, 40, 39, 37, 35, 33, 31, 29, 27, 25, 24, 23, 21, 18, 15, 12, 9, 9, 9};
    CDelay delay;
    for (int depth = 0; depth <= 20; ++depth) {
        EXPECT_EQ(delay.GetPlaybackFrameWait(25, depth, 5, false), expected[depth]) << depth;
    }
    EXPECT_EQ(delay.GetPlaybackFrameWait(25, 35, 5, false), 9);
}

TEST(PacingTable, AdaptiveWaitUsesDepthAgainstTheJitterTarget)
{
    struct Case {
        int depth;
        int wait;
    } cases[] = {{12, 37}, {20, 23}, {3, 43}, {7, 43}, {27, 9}};
    CDelay delay;
    for (const Case& c : cases) {
        // A 400 ms gap at 25 fps: n = 10, target = 12.
        const auto step = CSyncThreadLive::ComputeAdaptive(delay, 400, 25, 0, c.depth, false);
        EXPECT_EQ(step.target, 12);
        EXPECT_FALSE(step.catchUp);
        EXPECT_EQ(step.wait, c.wait) << "depth " << c.depth;
    }
}

TEST(PacingTable, TargetClampsAndAddsTheAnalyticsLag)
{
    CDelay delay;
    EXPECT_EQ(CSyncThreadLive::ComputeAdaptive(delay, 0, 25, 0, 5, false).target, 5);
    EXPECT_EQ(CSyncThreadLive::ComputeAdaptive(delay, 5000, 25, 0, 5, false).target, 31 > 30 ? 30 : 31);
    // 400 ms gap (12) plus 200 ms of analytics lag (5 frames).
    EXPECT_EQ(CSyncThreadLive::ComputeAdaptive(delay, 400, 25, 200, 5, false).target, 17);
    EXPECT_EQ(CSyncThreadLive::ComputeAdaptive(delay, 400, 25, 2000, 5, false).target, 30);
}

TEST(PacingTable, CatchUpStartsAtFiftyAndEndsAtTheTarget)
{
    CDelay delay;
    auto step = CSyncThreadLive::ComputeAdaptive(delay, 40, 25, 0, 49, false);
    EXPECT_FALSE(step.catchUp);
    step = CSyncThreadLive::ComputeAdaptive(delay, 40, 25, 0, 50, false);
    EXPECT_TRUE(step.catchUp);
    EXPECT_EQ(step.wait, 1000 / 50);
    step = CSyncThreadLive::ComputeAdaptive(delay, 40, 25, 0, 20, true);
    EXPECT_TRUE(step.catchUp);
    EXPECT_EQ(step.wait, 1000 / 20);
    step = CSyncThreadLive::ComputeAdaptive(delay, 40, 25, 0, 5, true);
    EXPECT_FALSE(step.catchUp);
}

TEST(LiveSyncThread, BuffersToFiveAndNeverShowsTheFirstFrame)
{
    SteppedChannel channel;
    channel.Feed(4, 40);
    channel.thread.Sync();  // buffering: 4 < 5
    EXPECT_TRUE(channel.delivered.empty());
    EXPECT_TRUE(channel.thread.IsBuffering());
    channel.Feed(1, 40, 4);
    channel.Drain(10);
    ASSERT_EQ(channel.times.size(), 4u);
    EXPECT_EQ(channel.times.front(), 40);  // frame 0 (time 0) was the warm-up
    // One short poll while buffering, then one paced wait per shown frame.
    EXPECT_EQ(channel.waits, (std::vector<int>{1, 40, 41, 42, 43}));  // depth 3, 2, 1, 0 after each take
}

TEST(LiveSyncThread, TargetDepthClimbsOneFrameAtATimeOnFourHundredMsGaps)
{
    SteppedChannel channel;
    channel.Feed(30, 400);
    EXPECT_EQ(channel.thread.GetTargetDepth(), 5);
    std::vector<int> targets;
    for (int i = 0; i < 12; ++i) {
        channel.thread.Sync();
        targets.push_back(channel.thread.GetTargetDepth());
    }
    // Step 1 ends buffering and drops the warm-up frame; each paced frame then moves the target by one.
    const std::vector<int> expected = {5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12, 12};
    EXPECT_EQ(targets, expected);
}

TEST(LiveSyncThread, FiftyQueuedFramesDrainAtOneSecondOverDepth)
{
    SteppedChannel channel;
    channel.Feed(55, 40);
    channel.thread.Sync();  // the warm-up frame
    channel.thread.Sync();
    ASSERT_TRUE(channel.thread.IsCatchingUp());
    EXPECT_EQ(channel.waits.front(), 1000 / 53);
    while (channel.thread.IsCatchingUp() && channel.thread.GetVideoDepth() > 0) {
        channel.thread.Sync();
    }
    // Catch-up ends once the depth is down to the target of a steady stream (5).
    EXPECT_EQ(channel.thread.GetVideoDepth(), 5);
    for (size_t i = 0; i + 1 < channel.waits.size(); ++i) {
        EXPECT_EQ(channel.waits[i], 1000 / (53 - static_cast<int>(i))) << i;
    }
}

TEST(LiveSyncThread, AnalyticsNeedQueuedVideoWithoutDoSync)
{
    SteppedChannel channel;
    // No frame queued: refused (and logged), the record stays the caller's.
    EXPECT_FALSE(channel.thread.AddAnalytics(Var(1, 2, 0, 0)));
    channel.Feed(6, 40);
    EXPECT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 100)));
    // Another source's record is refused.
    EXPECT_FALSE(channel.thread.AddAnalytics(Var(1, 3, 0, 100)));
    channel.Feed(2, 40, 6);
    channel.Drain(20);
    // Taken while video was still queued: shown between the frames.
    ASSERT_EQ(std::count(channel.delivered.begin(), channel.delivered.end(), VDL_KIND_PLAYER), 1);
    EXPECT_EQ(channel.delivered[5], VDL_KIND_PLAYER);
    // A record taken once the video ran dry is dropped.
    channel.Feed(6, 40, 8);
    EXPECT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 200)));
    channel.Drain(20);
    channel.thread.Sync();
    EXPECT_EQ(std::count(channel.delivered.begin(), channel.delivered.end(), VDL_KIND_PLAYER), 1);
}

TEST(LiveSyncThread, VideoLossIsDeliveredWhileBuffering)
{
    SteppedChannel channel;
    auto* loss = new CStreamData(VDL_KIND_VIDEO_LOSS);
    loss->state.value = 1;
    ASSERT_TRUE(channel.thread.AddStream(loss, 1));
    channel.thread.Sync();
    ASSERT_EQ(channel.delivered.size(), 1u);
    EXPECT_EQ(channel.delivered[0], VDL_KIND_VIDEO_LOSS);
}

TEST(LiveSyncThread, DetachedChannelRefusesRecords)
{
    SteppedChannel channel;
    channel.thread.Detach();
    std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> frame(Frame(0, At(0, 0)));
    EXPECT_FALSE(channel.thread.AddStream(frame.get(), 1));
    EXPECT_EQ(channel.thread.GetKey(), (SyncDeviceKey{-1, -1}));
}

TEST(LiveSyncThread, OpenAndCloseRunTheThreads)
{
    CSyncPlayerLive player(1);
    CSyncThreadLive thread;
    EXPECT_FALSE(thread.Open(nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(thread.Open(&player, -1, nullptr, nullptr));
    ASSERT_TRUE(thread.Open(&player, 0, nullptr, nullptr));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.GetFindThread().IsRunning());
    EXPECT_EQ(thread.GetName(), "CSyncThreadLive [0]");
    EXPECT_EQ(thread.GetFindThread().GetName(), "CSyncVARFindThread [0]");
    EXPECT_TRUE(thread.Close());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.GetFindThread().IsRunning());
}

TEST(LiveSyncThread, ARecordWaitingForVideoDoesNotWakeTheBufferingThread)
{
    CSyncPlayerLive player(1);
    player.SetDoSync(false);
    CCountingLiveThread thread;
    ASSERT_TRUE(thread.Open(&player, 0, &CCountingLiveThread::Output, &thread));
    thread.Attach(SyncDeviceKey{1, 2});
    ASSERT_TRUE(thread.AddStream(Frame(0, At(0, 0), 25, 40), 1));
    // Taken with one frame of five queued: it waits on the second list until the video runs.
    ASSERT_TRUE(thread.AddAnalytics(Var(1, 2, 0, 0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(thread.passes.load(), 10) << "the buffering wait must sleep, not spin";
    EXPECT_TRUE(thread.IsBuffering());
    EXPECT_EQ(thread.shown.load(), 0);
    // The frames that complete the target end the real wait, and the video runs.
    for (int i = 1; i < 8; ++i) {
        ASSERT_TRUE(thread.AddStream(Frame(0, At(0, i * 40), 25, 40), 1)) << i;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thread.shown.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(thread.shown.load(), 0);
    EXPECT_TRUE(thread.Close());
}
