// The playback player through the recording server's playback device, against the recorder fixture's playback
// half (tools/recorder/recorder_playback.py): recordings of 2024-01-31 at 25 fps on channels 1..16.

#include "PlaybackTestSupport.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

using namespace playertest;

namespace {

// 2024-01-31 00:00:<second>
SystemTime Recorded(int second)
{
    SystemTime t;
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 31;
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

// A playback player on camera 11 (recorder 1, channel 1) with analytics device 2, the recorder being the
// fixture under a login id of its own whose part before the "." picks the fixture's scenario.
struct FixtureRig {
    FixtureRig(const zemtest::RecorderService& service, const std::string& scenario)
    {
        static std::atomic<int> serial{0};
        login = scenario + "." + std::to_string(getpid()) + "-pb" + std::to_string(++serial);
        CTBLXUN xun;
        xun.SetNo(1);
        xun.SetNameColumn("recorder");
        xun.SetAddr(service.http.host);
        xun.SetWebPort(service.http.port);
        xun.SetStreamingType("HTTP");
        xun.SetLoginID(login);
        xun.SetLoginPassword(service.password);
        EXPECT_TRUE(installation.store.AddEntity(xun));
        installation.AddCamera(11, 1, 1);
        installation.AddQelDevice(2, 11);
        player.SetDisplay(&wall);
        player.SetDataStore(&installation.store);
    }
    ~FixtureRig() { player.Close(); }

    std::vector<std::string> Wire(const zemtest::RecorderService& service) const
    {
        return zemtest::WireLinesOf(service.wireLog, login);
    }

    std::string login;
    Installation installation;
    StampDisplay wall;
    CSyncPlayerPB player;
};

class PlaybackFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        service = zemtest::FindRecorder();
        if (!service) {
            ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_RECORDER"));
        }
    }
    std::optional<zemtest::RecorderService> service;
};

TEST_F(PlaybackFixtureTest, PreviewShowsTheRecordedFrameOfTheTime)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(Recorded(0), Recorded(30), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Preview(Recorded(5)));
    ASSERT_TRUE(WaitUntil([&rig] { return !rig.wall.Drawn_().empty(); }, 10000));
    EXPECT_TRUE(SystemTimeEqual(rig.wall.Drawn_().back().time, Recorded(5)));
}

TEST_F(PlaybackFixtureTest, ForwardPlayDecodesEveryFrameInOrderAndPaced)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(Recorded(0), Recorded(30), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(Recorded(2), 1, 1, true));
    // Four seconds of recording: two whole answers of the fixture and more, past two key frames each.
    constexpr size_t kFrames = 100;
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= kFrames; }, 15000))
        << rig.wall.Drawn_().size() << " frames drawn";
    rig.player.SetPlayState(PlaybackControl::kPaused);
    const auto drawn = rig.wall.Drawn_();
    const auto msOf = [](const SystemTime& t) { return SystemTimeDiffMs(t, Recorded(0)); };
    EXPECT_EQ(msOf(drawn.front().time), 2000);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < kFrames; ++i) {
        // Every frame between the key frames decoded: no stamp skipped.
        ASSERT_EQ(msOf(drawn[i].time) - msOf(drawn[i - 1].time), 40) << i;
        gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(drawn[i].at - drawn[i - 1].at).count());
    }
    if (!kSlowBuild) {
        // Paced to the recording's rate; the median stands against a busy machine.
        std::sort(gaps.begin(), gaps.end());
        const int64_t median = gaps[gaps.size() / 2];
        EXPECT_GE(median, 30);
        EXPECT_LE(median, 50);
    }
}

TEST_F(PlaybackFixtureTest, LatePreviewStepsBackOneSecondAndReportsNothingShown)
{
    FixtureRig rig(*service, "late");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(Recorded(0), Recorded(30), SystemTime{}, false);
    // Every answer is a second late: the wanted time moves back each attempt and no frame ever matches.
    EXPECT_FALSE(rig.player.Preview(Recorded(10)));
    std::vector<std::string> previews;
    for (const std::string& line : rig.Wire(*service)) {
        if (line.find("method=preview") != std::string::npos && line.rfind("request", 0) == 0) {
            previews.push_back(line);
        }
    }
    ASSERT_EQ(previews.size(), static_cast<size_t>(CVideoReceiverPB::kPreviewAttempts));
    EXPECT_NE(previews[0].find("start_time=000010"), std::string::npos) << previews[0];
    EXPECT_NE(previews[1].find("start_time=000009"), std::string::npos) << previews[1];
    EXPECT_TRUE(rig.wall.Drawn_().empty());
}

}  // namespace
