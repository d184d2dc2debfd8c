#include "PlayerTestSupport.h"

#include "core/DateTime.h"
#include "player/PlayStore.h"
#include "player/SyncPlayer.h"
#include "player/SyncThreadPB.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

using namespace playertest;

namespace {

// A player that only owns the play state.
class StatePlayer : public CSyncPlayer {
public:
    StatePlayer() : CSyncPlayer(kPlayback, 1) {}
    bool ConnectDevice(const SyncDeviceKey&, int) override { return false; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return false; }
    bool PushStream(VDL_STREAM_DATA*) override { return false; }
    PlaybackControl* GetPlaybackControl() override { return &control; }

    PlaybackControl control;
};

// A playback channel stepped by hand on a fake clock: every wait moves the clock by the wait plus what the
// sleep overshoots.
struct SteppedPB {
    SteppedPB()
    {
        thread.SetWaitFunction([this](int ms) {
            waits.push_back(ms);
            clock += static_cast<uint32_t>(ms + overshoot());
        });
        thread.SetTickFunction([this] { return clock; });
        EXPECT_TRUE(thread.Prepare(&player, 0, &SteppedPB::Output, this));
        thread.Attach(SyncDeviceKey{1, 2});
        thread.SetPlayStore(&store);
    }
    ~SteppedPB() { thread.Clear(); }

    static bool Output(VDL_STREAM_DATA* record, int64_t, int64_t, void* user)
    {
        auto* self = static_cast<SteppedPB*>(user);
        self->kinds.push_back(record->kind);
        if (record->kind == VDL_KIND_VIDEO) {
            self->shownAt.push_back(self->clock);
            self->shown.push_back(1000 * record->time.wSecond + record->time.wMilliseconds);
        } else if (record->kind == VDL_KIND_PLAYER) {
            self->overlayDevice = static_cast<int>(record->streamId);
            self->overlayChannel = static_cast<int>(record->channel);
        }
        return true;
    }
    // Frame i of a stream at `rate` frames a second, from 10:00:00 (backward: counting down from 10:00:59).
    bool Push(int i, int rate = 25, bool backward = false)
    {
        const int ms = (backward ? 59000 - i * (1000 / rate) : i * (1000 / rate));
        VDL_STREAM_DATA* frame = Frame(0, At(ms / 1000, ms % 1000), rate);
        if (!thread.AddStream(frame, 1)) {
            DeleteDispBufItem(frame);
            return false;
        }
        return true;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            thread.Sync();
        }
    }
    // Plays `count` frames through, keeping the store fed.
    void PlayThrough(int count, int rate = 25, bool backward = false)
    {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(Push(i, rate, backward));
            thread.Sync();
        }
    }

    StatePlayer player;
    CSyncThreadPB thread;
    CQelMetaPlayStore store;
    uint32_t clock = 100000;
    std::function<int()> overshoot = [] { return 3; };
    std::vector<int> waits;
    std::vector<uint32_t> shownAt;
    std::vector<int> shown;
    std::vector<int> kinds;
    int overlayDevice = -1;
    int overlayChannel = -1;
};

class SyncThreadPBTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(SyncThreadPBTest, ForwardAtNormalSpeedWaits37AndKeepsFramesFortyApart)
{
    SteppedPB pb;
    pb.player.control.state = PlaybackControl::kPlaying;
    std::mt19937 random(7);
    pb.overshoot = [&random] { return 3 + static_cast<int>(random() % 5) - 2; };  // 1..5 ms
    pb.PlayThrough(125);  // 5 s at 25 fps
    ASSERT_EQ(pb.shown.size(), 125u);
    EXPECT_EQ(pb.waits[1], 37);
    for (size_t i = 1; i < pb.shownAt.size(); ++i) {
        const uint32_t gap = pb.shownAt[i] - pb.shownAt[i - 1];
        EXPECT_GE(gap, 37u) << i;
        EXPECT_LE(gap, 43u) << i;
    }
    EXPECT_EQ(pb.shown.front(), 0);
    EXPECT_EQ(pb.shown.back(), 4960);
}

TEST_F(SyncThreadPBTest, DriftCorrectionPullsASlowClockBack)
{
    SteppedPB pb;
    pb.player.control.state = PlaybackControl::kPlaying;
    pb.overshoot = [] { return 8; };  // every sleep runs 5 ms long
    pb.PlayThrough(400);
    // Waits shrink until the frames are 40 ms apart on the clock again.
    const uint32_t lastFifty = pb.shownAt.back() - pb.shownAt[pb.shownAt.size() - 51];
    EXPECT_NEAR(lastFifty / 50.0, 40.0, 1.0);
    EXPECT_LT(pb.waits.back(), 37);
}

TEST_F(SyncThreadPBTest, BackwardWaitsTheMediaStepLessThirty)
{
    SteppedPB pb;
    pb.player.control.state = PlaybackControl::kPlaying;
    pb.player.control.direction = -1;
    pb.PlayThrough(10, 25, true);
    ASSERT_EQ(pb.waits.size(), 10u);
    EXPECT_EQ(pb.waits[0], 275);  // no previous frame: 305 - 30
    for (size_t i = 1; i < pb.waits.size(); ++i) {
        EXPECT_EQ(pb.waits[i], 10) << i;
    }
    EXPECT_EQ(pb.shown[1] - pb.shown[0], -40);
}

TEST_F(SyncThreadPBTest, PacerTable)
{
    uint32_t now = 5000;
    PlaybackPacer pacer;
    pacer.SetTickFunction([&now] { return now; });
    struct Case {
        int speed;
        int direction;
        int rate;
        int stepMs;
        int wait;
    };
    const Case cases[] = {
        {1, 1, 25, 40, 37},  {0, 1, 25, 40, 77},    {2, 1, 25, 40, 17},   {3, 1, 30, 33, 8},
        {4, 1, 25, 40, 0},   {4, 1, 25, 200, 39},   {1, 1, 0, 100, 67},   {0, 1, 0, 100, 137},
        {1, -1, 25, 40, 10}, {2, -1, 25, 100, 35}, {0, -1, 25, 40, 20},  {10, -1, 25, 5000, 5},
        {1, 0, 25, 40, 0},
    };
    for (const Case& c : cases) {
        pacer.Reset();
        const uint32_t base = 1000000;
        pacer.Pace(PlaybackControl::kPlaying, c.rate, base / 1000, 0, c.speed, c.direction);
        const uint32_t next = c.direction >= 0 ? base + c.stepMs : base - c.stepMs;
        now += static_cast<uint32_t>(c.stepMs);
        EXPECT_EQ(pacer.Pace(PlaybackControl::kPlaying, c.rate, next / 1000, next % 1000,
                             c.speed, c.direction),
                  c.wait)
            << "speed " << c.speed << " direction " << c.direction << " rate " << c.rate;
    }
}

TEST_F(SyncThreadPBTest, JumpsRebaseInsteadOfCorrecting)
{
    uint32_t now = 0;
    PlaybackPacer pacer;
    pacer.SetTickFunction([&now] { return now; });
    const int playing = PlaybackControl::kPlaying;
    EXPECT_EQ(pacer.ComputeDrift(playing, 1, 1, 1000), 0);  // first frame: a change, rebased
    // The clock runs 500 ms ahead of the media in 100 ms media steps.
    for (uint32_t media = 1100, step = 1; media <= 2000; media += 100, ++step) {
        now += 150;
        const int drift = pacer.ComputeDrift(playing, 1, 1, media);
        if (step * 50 > 100) {
            EXPECT_LT(drift, 0) << media;
        }
    }
    now += 40;
    EXPECT_EQ(pacer.ComputeDrift(playing, 1, 1, 2000 + 1101), 0);  // a seek: rebased
    now += 40;
    EXPECT_EQ(pacer.ComputeDrift(playing, 1, 1, 2000 + 1141), 0);  // on time from the new base
    now += 1200;
    EXPECT_EQ(pacer.ComputeDrift(playing, 1, 1, 2000 + 1181), 0);  // the clock jumped: rebased
    EXPECT_EQ(pacer.ComputeDrift(playing, 1, 2, 2000 + 1221), 0);  // speed changed: rebased
}

// A change of speed alone starts the clock again: 1x after 2x is paced at the frame rate, not held back by the
// time the faster part ran ahead of.
TEST_F(SyncThreadPBTest, ASpeedChangeAloneRebasesTheClock)
{
    uint32_t now = 0;
    PlaybackPacer pacer;
    pacer.SetTickFunction([&now] { return now; });
    uint32_t media = 1000000;
    for (int i = 0; i < 150; ++i) {
        const int speed = i < 100 ? 2 : 1;
        const int wait = pacer.Pace(PlaybackControl::kPlaying, 25, media / 1000, media % 1000, speed, 1);
        if (i >= 100) {
            EXPECT_LE(wait, 40) << "frame " << i;
        }
        now += static_cast<uint32_t>(wait) + 3;  // the wait and the frame's handling
        media += 40;
    }
}

TEST_F(SyncThreadPBTest, FastForwardSkipTable)
{
    struct Case {
        int speed;
        int rate;
        int skip;
    };
    const Case cases[] = {{1, 30, 0}, {2, 21, 1}, {2, 20, 0}, {3, 26, 2}, {3, 25, 1},
                          {3, 16, 1}, {3, 15, 0}, {4, 30, 0}, {0, 30, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FastForwardSkipCount(c.speed, c.rate), c.skip) << c.speed << "x at " << c.rate;
    }
    // Speed 3 at 30 fps: one shown, two dropped, over and over.
    SteppedPB pb;
    pb.player.control.state = PlaybackControl::kPlaying;
    pb.player.control.speed = 3;
    pb.PlayThrough(9, 30);
    EXPECT_EQ(pb.shown, (std::vector<int>{0, 99, 198}));
}

TEST_F(SyncThreadPBTest, SingleStepShowsOneFrameThenPauses)
{
    SteppedPB pb;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pb.Push(i));
    }
    pb.Steps(3);  // paused: nothing leaves the store
    EXPECT_TRUE(pb.shown.empty());
    EXPECT_EQ(pb.thread.GetStoreCount(), 3);
    pb.player.control.state = PlaybackControl::kStep;
    pb.Steps(3);
    EXPECT_EQ(pb.shown.size(), 1u);
    EXPECT_EQ(pb.player.control.state.load(), PlaybackControl::kPaused);
    EXPECT_EQ(pb.thread.GetStoreCount(), 2);
    EXPECT_TRUE(std::all_of(pb.waits.begin(), pb.waits.end(), [](int w) { return w == 1; }));
}

TEST_F(SyncThreadPBTest, ClearingConsumesRecordsUnshown)
{
    SteppedPB pb;
    pb.player.control.state = PlaybackControl::kClearing;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pb.Push(i));
    }
    pb.Steps(4);
    EXPECT_TRUE(pb.kinds.empty());
    EXPECT_EQ(pb.thread.GetStoreCount(), 0);
}

TEST_F(SyncThreadPBTest, ShownFrameIsFollowedByItsOverlayRecord)
{
    SteppedPB pb;
    auto group = std::make_shared<CQelMetaPlayStore::CVARGroup>();
    group->start = At(0, 0);
    group->end = At(0, 999);
    group->records.push_back(Var(1, 2, 0, 40));
    pb.store.AddGroup(group);
    pb.player.control.state = PlaybackControl::kPlaying;
    pb.PlayThrough(3);
    // Frame 0: nothing at .000; frame 1 (.040) finds the record; frame 2 looks from .040 to .080 and finds it
    // again.
    EXPECT_EQ(pb.kinds, (std::vector<int>{VDL_KIND_VIDEO, VDL_KIND_VIDEO, VDL_KIND_PLAYER, VDL_KIND_VIDEO,
                                         VDL_KIND_PLAYER}));
    EXPECT_EQ(pb.overlayDevice, 2);
    EXPECT_EQ(pb.overlayChannel, 0);
    // Preview shows the frame with its overlay too.
    pb.kinds.clear();
    pb.player.control.state = PlaybackControl::kPreview;
    ASSERT_TRUE(pb.Push(1));
    pb.Steps(1);
    EXPECT_EQ(pb.kinds, (std::vector<int>{VDL_KIND_VIDEO, VDL_KIND_PLAYER}));
}

TEST_F(SyncThreadPBTest, StoreHoldsThirtyAndRefusesWhileDetached)
{
    SteppedPB pb;
    for (int i = 0; i < CSyncThreadPB::kStoreLimit; ++i) {
        ASSERT_TRUE(pb.Push(i));
    }
    EXPECT_TRUE(pb.thread.IsStoreFull());
    EXPECT_FALSE(pb.Push(30));  // the caller kept it (and freed it)
    pb.thread.Clear();
    pb.thread.Detach();
    EXPECT_FALSE(pb.Push(0));
}

TEST_F(SyncThreadPBTest, TwoChannelsStayWithinOneFrameOverThirtySeconds)
{
    // Each channel lives on its own view of one wall clock: its sleeps overshoot differently (the second also
    // starts 25 ms late), but both average the 3 ms the pacer allows for.
    struct Shown {
        uint32_t at;
        int stamp;
    };
    const auto play = [](std::vector<int> overshoots, uint32_t startDelay) {
        SteppedPB pb;
        pb.clock += startDelay;
        size_t next = 0;
        pb.overshoot = [overshoots, next]() mutable { return overshoots[next++ % overshoots.size()]; };
        pb.player.control.state = PlaybackControl::kPlaying;
        pb.PlayThrough(750);  // 30 s at 25 fps
        std::vector<Shown> shown;
        for (size_t i = 0; i < pb.shown.size(); ++i) {
            shown.push_back(Shown{pb.shownAt[i], pb.shown[i]});
        }
        return shown;
    };
    const std::vector<Shown> first = play({3}, 0);
    const std::vector<Shown> second = play({1, 5, 2, 4, 6, 0, 3}, 25);
    ASSERT_EQ(first.size(), 750u);
    ASSERT_EQ(second.size(), 750u);
    // Whenever the first channel shows a frame, the second shows one no more than a frame apart.
    size_t j = 0;
    int worst = 0;
    for (const Shown& a : first) {
        while (j + 1 < second.size() && second[j + 1].at <= a.at) {
            ++j;
        }
        if (second[j].at > a.at) {
            continue;  // the second has not started yet
        }
        worst = std::max(worst, std::abs(a.stamp - second[j].stamp));
    }
    EXPECT_LE(worst, 40);
    EXPECT_EQ(first.back().stamp, second.back().stamp);
}

TEST_F(SyncThreadPBTest, RunningThreadPlaysAndClosesPromptly)
{
    StatePlayer player;
    player.control.state = PlaybackControl::kPlaying;
    CountingDisplay display;
    player.SetDisplay(&display);
    auto* thread = static_cast<CSyncThreadPB*>(player.GetSyncThread(0));
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->Open(&player, 0, &CSyncPlayer::OnSyncOutput, &player));
    thread->Attach(SyncDeviceKey{1, 2});
    for (int i = 0; i < 10; ++i) {
        VDL_STREAM_DATA* frame = Frame(0, At(0, i * 40), 25);
        ASSERT_TRUE(thread->AddStream(frame, 10));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (display.Get(0).frames < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(display.Get(0).frames, 10);
    EXPECT_TRUE(thread->Close());
}

}  // namespace
