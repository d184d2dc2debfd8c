#include "PlaybackTestSupport.h"

#include "player/PlaybackThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace playertest;

namespace {

// 8 s of all-intra 160x120 H.264 at 25 fps, recorded from 2026-01-05 10:00:00, made once.
FakeRecording& Recording()
{
    static FakeRecording* recording = [] {
        auto* made = new FakeRecording;
        static zemtest::TempDir dir;
        const std::string path = dir.Path() + "/recorded.h264";
        if (decodetest::MakeTestStream(path, made->width, made->height, 8.0,
                                       {"-c:v", "libx264", "-g", "1", "-bf", "0", "-pix_fmt", "yuv420p"}, "h264")) {
            made->units = decodetest::ReadStream(path, "h264").units;
        }
        made->start = At(0, 0);
        return made;
    }();
    return *recording;
}

SystemTime Second(int s)
{
    return AddSecondsToSystemTime(At(0, 0), s);
}

int64_t MsOf(const SystemTime& t)
{
    return SystemTimeDiffMs(t, At(0, 0));
}

class PlaybackPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void SetUp() override
    {
        FakeRecording& recording = Recording();
        ASSERT_GE(recording.units.size(), 190u);
        {
            std::lock_guard<std::mutex> guard(recording.lock);
            recording.log.clear();
        }
        recording.lateOnce = 0;
        FakeRecording::Current() = &recording;
    }
};

TEST_F(PlaybackPlayerTest, TimeTextCarriesTheFullYearAndTheEndOnlyWhenSet)
{
    const SystemTime start = Second(1);
    EXPECT_EQ(CVideoReceiverPB::MakeTimeText(start, true),
              "start_date=20260105&start_time=100001&time_index=1&frame_index=0&refresh=1");
    const SystemTime end = Second(65);
    EXPECT_EQ(CVideoReceiverPB::MakeTimeText(start, false, &end),
              "start_date=20260105&start_time=100001&time_index=1&frame_index=0&refresh=0"
              "&end_date=20260105&end_time=100105");
    const SystemTime none{};
    EXPECT_EQ(CVideoReceiverPB::MakeTimeText(start, false, &none).find("end_date"), std::string::npos);
}

TEST_F(PlaybackPlayerTest, ConnectOpensTheRecorderOnceAndDisconnectClosesIt)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    EXPECT_FALSE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));  // opened already
    FakeRecording& recording = Recording();
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN), (std::vector<std::string>{"record"}));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN_VID), (std::vector<std::string>{"disp_ch=0&dev_ch=4&stream_ch=0"}));
    ASSERT_TRUE(rig.player.DisconnectDevice(PlaybackRig::kKey, 0));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLOSE_VID), (std::vector<std::string>{"4"}));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLEAR_COMMAND).size(), 1u);
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLOSE).size(), 1u);
    // The request went with the device: nothing plays until a device and a range are set again.
    rig.player.SetPlayRange(Second(1), Second(5), SystemTime{}, false);
    EXPECT_FALSE(rig.player.Play(Second(1), 1, 1, true));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
}

// Two cameras of one recorder: one playback device is added for both and removed only after the last one goes.
TEST_F(PlaybackPlayerTest, TwoCamerasOfOneRecorderShareOnePlaybackDevice)
{
    class TwoChannelPlayer : public CSyncPlayer {
    public:
        TwoChannelPlayer() : CSyncPlayer(kPlayback, 2) {}
        bool ConnectDevice(const SyncDeviceKey&, int) override { return false; }
        bool DisconnectDevice(const SyncDeviceKey&, int) override { return false; }
        bool PushStream(VDL_STREAM_DATA*) override { return false; }
    };
    CFakePlaybackDevice::Register();
    Installation installation;
    installation.AddRecorder(1, 1);
    installation.AddCamera(11, 1, 5);
    installation.AddCamera(12, 1, 6);
    installation.AddQelDevice(2, 11);
    installation.AddQelDevice(3, 12);
    TwoChannelPlayer player;
    player.SetDataStore(&installation.store);
    CVideoReceiverPB receiver;
    receiver.SetDeviceType(CFakePlaybackDevice::kType);
    ASSERT_TRUE(receiver.Open(&player));
    FakeRecording& recording = Recording();
    const int made = recording.devicesMade.load();
    constexpr SyncDeviceKey first{1, 2};
    constexpr SyncDeviceKey second{1, 3};

    ASSERT_TRUE(receiver.ConnectDevice(first, 0));
    ASSERT_TRUE(receiver.ConnectDevice(second, 1));
    EXPECT_EQ(recording.devicesMade.load() - made, 1);
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN).size(), 1u);
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN_VID),
              (std::vector<std::string>{"disp_ch=0&dev_ch=4&stream_ch=0", "disp_ch=1&dev_ch=5&stream_ch=0"}));

    // The first camera goes and comes back: the device stayed for the second.
    ASSERT_TRUE(receiver.DisconnectDevice(first, 0));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLOSE_VID), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(recording.Texts(VDL_CMD_PB_CLOSE).empty()) << "the other camera still plays";
    ASSERT_TRUE(receiver.ConnectDevice(first, 0));
    EXPECT_EQ(recording.devicesMade.load() - made, 1);
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN).size(), 1u);

    // Both go: the device goes with the last, and the next camera gets a new one.
    ASSERT_TRUE(receiver.DisconnectDevice(first, 0));
    ASSERT_TRUE(receiver.DisconnectDevice(second, 1));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLOSE_VID), (std::vector<std::string>{"4", "4", "5"}));
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_CLOSE).size(), 1u);
    ASSERT_TRUE(receiver.ConnectDevice(second, 1));
    EXPECT_EQ(recording.devicesMade.load() - made, 2);
    EXPECT_EQ(recording.Texts(VDL_CMD_PB_OPEN).size(), 2u);
    receiver.Close();
}

TEST_F(PlaybackPlayerTest, RangeShorterThanOneSecondIsRefused)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    SystemTime end = Second(1);
    end.wMilliseconds = 999;
    rig.player.SetPlayRange(Second(1), end, SystemTime{}, false);
    EXPECT_FALSE(rig.player.Play(Second(1), 1, 1, true));
    EXPECT_FALSE(rig.player.Preview(Second(1)));
    rig.player.SetPlayRange(Second(1), Second(2), SystemTime{}, false);
    EXPECT_TRUE(rig.player.IsInPlayRange(Second(1)));
    EXPECT_FALSE(rig.player.IsInPlayRange(Second(2)));  // the end itself lies outside forward
    rig.player.SetDirection(-1);
    EXPECT_FALSE(rig.player.IsInPlayRange(Second(1)));  // and the start backward
}

TEST_F(PlaybackPlayerTest, ForwardPlayDrawsTheRangePacedAndLoops)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    const SystemTime from = Second(1);
    rig.player.SetPlayRange(from, Second(6), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(from, 1, 1, true));
    // Played through once and started over from the range start.
    const auto looped = [&rig] {
        const auto drawn = rig.wall.Drawn_();
        for (size_t i = 1; i < drawn.size(); ++i) {
            if (MsOf(drawn[i].time) < MsOf(drawn[i - 1].time)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil(looped, 30000));
    rig.player.SetPlayState(PlaybackControl::kPaused);
    const auto drawn = rig.wall.Drawn_();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(MsOf(drawn.front().time), 1000);
    size_t i = 1;
    std::vector<int64_t> gaps;
    for (; i < drawn.size() && MsOf(drawn[i].time) > MsOf(drawn[i - 1].time); ++i) {
        EXPECT_EQ(MsOf(drawn[i].time) - MsOf(drawn[i - 1].time), 40) << i;
        gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(drawn[i].at - drawn[i - 1].at).count());
    }
    EXPECT_EQ(MsOf(drawn[i - 1].time), 5960);  // the last frame before the range end
    ASSERT_LT(i, drawn.size());
    EXPECT_EQ(MsOf(drawn[i].time), 1000);  // the loop starts at the range start
    // Every forward request carries the range end: the first, the request thread's further ones and the loop's.
    const auto plays = Recording().Texts(VDL_CMD_PB_PLAY);
    ASSERT_GE(plays.size(), 2u);
    for (const std::string& text : plays) {
        EXPECT_NE(text.find("&end_date=20260105&end_time=100006"), std::string::npos) << text;
    }
    if (!kSlowBuild) {
        // Paced at 1000 / 25 - 3 ms a frame plus the sleep's own overshoot; the median stands against a busy machine.
        std::sort(gaps.begin(), gaps.end());
        const int64_t median = gaps[gaps.size() / 2];
        EXPECT_GE(median, 35);
        EXPECT_LE(median, 45);
    }
}

TEST_F(PlaybackPlayerTest, BackwardPlaySendsNoEndDateAndGoesBack)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    rig.player.SetPlayRange(Second(1), Second(6), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(Second(4), -1, 1, true));
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= 5; }, 20000));
    rig.player.SetPlayState(PlaybackControl::kPaused);
    const auto plays = Recording().Texts(VDL_CMD_PB_PLAY);
    ASSERT_FALSE(plays.empty());
    for (const std::string& text : plays) {
        EXPECT_EQ(text.find("end_date"), std::string::npos) << text;
    }
    const auto drawn = rig.wall.Drawn_();
    EXPECT_EQ(MsOf(drawn.front().time), 4000);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(MsOf(drawn[i - 1].time) - MsOf(drawn[i].time), 40) << i;
    }
}

TEST_F(PlaybackPlayerTest, PreviewDeliversTheFrameOfTheTimeAndStepsBackWhenLate)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    rig.player.SetPlayRange(Second(0), Second(7), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Preview(Second(2)));
    ASSERT_TRUE(WaitUntil([&rig] { return !rig.wall.Drawn_().empty(); }, 10000));
    EXPECT_EQ(MsOf(rig.wall.Drawn_().back().time), 2000);
    EXPECT_EQ(rig.player.GetPlayState(), PlaybackControl::kPreview);

    // The recorder answers a second late: the preview asks again one second earlier.
    rig.wall.Forget();
    Recording().lateOnce = 1;
    ASSERT_TRUE(rig.player.Preview(Second(4)));
    const auto previews = Recording().Texts(VDL_CMD_PB_PREVIEW);
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_NE(previews[1].find("start_time=100004"), std::string::npos) << previews[1];
    EXPECT_NE(previews[2].find("start_time=100003"), std::string::npos) << previews[2];
    ASSERT_TRUE(WaitUntil([&rig] { return !rig.wall.Drawn_().empty(); }, 10000));
    EXPECT_EQ(MsOf(rig.wall.Drawn_().back().time), 3000);
    EXPECT_EQ(rig.wall.Drawn_().size(), 1u);
}

// A step of the other direction empties the way twice and, backward as forward, asks to the range end.
TEST_F(PlaybackPlayerTest, AStepAsksFromItsTimeToTheRangeEnd)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    rig.player.SetPlayRange(Second(1), Second(6), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(Second(1), 1, 1, true));
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= 3; }, 20000));
    rig.player.StepOrPause(1, Second(1));  // playing: pauses
    const size_t before = Recording().Texts(VDL_CMD_PB_PLAY).size();
    rig.player.StepOrPause(-1, Second(3));
    const auto plays = Recording().Texts(VDL_CMD_PB_PLAY);
    ASSERT_EQ(plays.size(), before + 1);
    auto query = ParseQuery(plays.back());
    EXPECT_EQ(query.count("end_date"), 1u) << plays.back();
    EXPECT_EQ(rig.player.GetDirection(), -1);
    EXPECT_EQ(rig.player.GetPlayState(), PlaybackControl::kStep);
}

TEST_F(PlaybackPlayerTest, PausedPlaybackNeitherRequestsNorDecodes)
{
    PlaybackRig rig;
    ASSERT_TRUE(rig.Open());
    rig.player.SetPlayRange(Second(1), Second(6), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(Second(1), 1, 1, true));
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= 3; }, 20000));
    rig.player.StepOrPause(1, Second(1));  // playing: pauses
    EXPECT_EQ(rig.player.GetPlayState(), PlaybackControl::kPaused);
    // Let what was on its way settle, then nothing more moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t drawn = rig.wall.Drawn_().size();
    const size_t plays = Recording().Texts(VDL_CMD_PB_PLAY).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.wall.Drawn_().size(), drawn);
    EXPECT_EQ(Recording().Texts(VDL_CMD_PB_PLAY).size(), plays);
}

}  // namespace
