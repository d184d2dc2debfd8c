// The playback player through the recording server's playback device, against the recorder fixture's playback
// half (tools/recorder/recorder_playback.py): recordings of 2024-01-31 at 25 fps on channels 1..16.

#include "PlaybackTestSupport.h"
#include "recorder/tests/RecorderFixtureTime.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace playertest;

namespace {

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

// The first picture the tile drew after the moment, if any.
std::optional<StampDisplay::Drawn> FirstDrawnAfter(const StampDisplay& wall, Clock::time_point moment)
{
    for (const auto& drawn : wall.Drawn_()) {
        if (drawn.at > moment) {
            return drawn;
        }
    }
    return std::nullopt;
}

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
    rig.player.SetPlayRange(RecorderFixtureTime(0), RecorderFixtureTime(30), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Preview(RecorderFixtureTime(5)));
    ASSERT_TRUE(WaitUntil([&rig] { return !rig.wall.Drawn_().empty(); }, 10000));
    EXPECT_TRUE(SystemTimeEqual(rig.wall.Drawn_().back().time, RecorderFixtureTime(5)));
}

// The panel puts its pause back the moment the preview has asked for its picture, which is then still on its
// way through the decode and sync threads: it is shown all the same, and the picture holds after it.
TEST_F(PlaybackFixtureTest, APauseRightAfterAPreviewStillShowsThePreviewsPicture)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(RecorderFixtureTime(0), RecorderFixtureTime(30), SystemTime{}, false);
    // Played and paused, with pictures of the old position left in the queues.
    ASSERT_TRUE(rig.player.Play(RecorderFixtureTime(2), 1, 1, true));
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= 10; }, 15000));
    rig.player.SetStateAfterPreview(PlaybackControl::kPaused);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const int second : {20, 7, 26, 7}) {
        ASSERT_TRUE(rig.player.Preview(RecorderFixtureTime(second)));
        rig.player.SetStateAfterPreview(PlaybackControl::kPaused);
        ASSERT_TRUE(WaitUntil([&rig] { return rig.player.GetPlayState() == PlaybackControl::kPaused; }, 10000))
            << "still previewing at " << second;
        ASSERT_FALSE(rig.wall.Drawn_().empty());
        EXPECT_TRUE(SystemTimeEqual(rig.wall.Drawn_().back().time, RecorderFixtureTime(second)))
            << "the preview of " << second << " s shows "
            << SystemTimeDiffMs(rig.wall.Drawn_().back().time, RecorderFixtureTime(0)) << " ms";
        const size_t held = rig.wall.Drawn_().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(rig.wall.Drawn_().size(), held) << "the picture moved on after the preview";
    }
    // A play asked meanwhile is not paused by a preview's held-back pause.
    ASSERT_TRUE(rig.player.Preview(RecorderFixtureTime(12)));
    rig.player.SetStateAfterPreview(PlaybackControl::kPaused);
    ASSERT_TRUE(rig.player.Play(RecorderFixtureTime(12), 1, 1, true));
    const size_t playing = rig.wall.Drawn_().size();
    EXPECT_TRUE(WaitUntil([&] { return rig.wall.Drawn_().size() >= playing + 25; }, 15000));
    EXPECT_EQ(rig.player.GetPlayState(), PlaybackControl::kPlaying);
}

TEST_F(PlaybackFixtureTest, ForwardPlayDecodesEveryFrameInOrderAndPaced)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(RecorderFixtureTime(0), RecorderFixtureTime(30), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(RecorderFixtureTime(2), 1, 1, true));
    // Four seconds of recording: two whole answers of the fixture and more, past two key frames each.
    constexpr size_t kFrames = 100;
    ASSERT_TRUE(WaitUntil([&rig] { return rig.wall.Drawn_().size() >= kFrames; }, 15000))
        << rig.wall.Drawn_().size() << " frames drawn";
    rig.player.SetPlayState(PlaybackControl::kPaused);
    const auto drawn = rig.wall.Drawn_();
    const auto msOf = [](const SystemTime& t) { return SystemTimeDiffMs(t, RecorderFixtureTime(0)); };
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

// A range that ends after the last picture of its last second (an event's moment carries milliseconds, the
// range around it too): no picture falls outside it, the recorder answers that playback has ended, and the
// playback starts over from the range's start once that last picture is shown.
TEST_F(PlaybackFixtureTest, ARangeEndingAfterItsLastRecordedPictureStartsOver)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    const SystemTime start = RecorderFixtureTime(2);
    SystemTime end = RecorderFixtureTime(4);
    end.wMilliseconds = 990;  // the recording's last picture of that second is .960
    rig.player.SetPlayRange(start, end, SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(start, 1, 2, true));
    const auto msOf = [](const SystemTime& t) { return SystemTimeDiffMs(t, RecorderFixtureTime(0)); };
    const auto loop = [&] {
        const auto drawn = rig.wall.Drawn_();
        for (size_t i = 1; i < drawn.size(); ++i) {
            if (msOf(drawn[i].time) < msOf(drawn[i - 1].time)) {
                return std::optional<std::pair<int64_t, int64_t>>({msOf(drawn[i - 1].time), msOf(drawn[i].time)});
            }
        }
        return std::optional<std::pair<int64_t, int64_t>>();
    };
    ASSERT_TRUE(WaitUntil([&] { return loop().has_value(); }, 20000))
        << "last shown " << FormatSystemTimeText(rig.wall.Drawn_().back().time, true);
    rig.player.SetPlayState(PlaybackControl::kPaused);
    EXPECT_GE(loop()->first, 4920) << "the range is shown to its last picture (x2 shows every other one)";
    EXPECT_GE(loop()->second, 2000);
    EXPECT_LE(loop()->second, 2040) << "from the range's start (x2 may skip its first picture)";
}

TEST_F(PlaybackFixtureTest, EveryJumpFirstShowsAPictureOfTheAskedMoment)
{
    FixtureRig rig(*service, "pb");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    const SystemTime origin = RecorderFixtureTime(0);
    rig.player.SetPlayRange(origin, AddSecondsToSystemTime(origin, 3600), SystemTime{}, false);
    ASSERT_TRUE(rig.player.Play(AddSecondsToSystemTime(origin, 30), 1, 1, true));
    // Twenty jumps while playing, forwards and backwards by up to several minutes: old frames are always in
    // flight (on the wire, queued, in the decoder) when the next one is asked.
    int at = 30;
    for (int jump = 0; jump < 20; ++jump) {
        const size_t before = rig.wall.Drawn_().size();
        ASSERT_TRUE(WaitUntil([&] { return rig.wall.Drawn_().size() >= before + 5; }, 10000)) << "jump " << jump;
        at = jump % 2 == 0 ? at + 97 + 13 * jump : at - 61 - 7 * jump;
        at = std::max(at, 5);
        const SystemTime asked = AddSecondsToSystemTime(origin, at);
        ASSERT_TRUE(rig.player.Play(asked, 1, 1, true));
        const Clock::time_point asked_at = Clock::now();
        const auto firstAfter = [&] { return FirstDrawnAfter(rig.wall, asked_at); };
        ASSERT_TRUE(WaitUntil([&] { return firstAfter().has_value(); }, 10000)) << "jump " << jump;
        const int64_t off = SystemTimeDiffMs(firstAfter()->time, asked);
        EXPECT_LE(std::abs(off), 1000) << "jump " << jump << " to " << FormatSystemTimeText(asked, false)
                                       << " first showed " << FormatSystemTimeText(firstAfter()->time, true);
    }
}

// A jump into a stretch the recorder has no recording of: it answers from where the recording goes on in the
// play's direction, and that picture is shown as soon as the jump's own answer brings it.
TEST_F(PlaybackFixtureTest, JumpIntoAGapShowsWhereTheRecordingGoesOn)
{
    struct Case {
        int direction;
        int asked;  // seconds after the recording's start; the fixture's gap is 600 .. 899
        int shown;
    };
    const Case cases[] = {{1, 720, 900}, {-1, 720, 599}};
    for (const Case& c : cases) {
        FixtureRig rig(*service, "gap");
        ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
        ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
        // Far beyond the wait below: only the answer's number can let the picture through in time.
        rig.player.SetSeekGateMs(600000);
        const SystemTime origin = RecorderFixtureTime(0);
        rig.player.SetPlayRange(origin, AddSecondsToSystemTime(origin, 3600), SystemTime{}, false);
        ASSERT_TRUE(rig.player.Play(AddSecondsToSystemTime(origin, 300), c.direction, 1, true));
        ASSERT_TRUE(WaitUntil([&] { return rig.wall.Drawn_().size() >= 5; }, 10000)) << c.direction;
        ASSERT_TRUE(rig.player.Play(AddSecondsToSystemTime(origin, c.asked), c.direction, 1, true));
        const Clock::time_point asked_at = Clock::now();
        const auto firstAfter = [&] { return FirstDrawnAfter(rig.wall, asked_at); };
        ASSERT_TRUE(WaitUntil([&] { return firstAfter().has_value(); }, 30000)) << c.direction;
        EXPECT_EQ(SystemTimeDiffMs(firstAfter()->time, origin) / 1000, c.shown)
            << c.direction << ": first showed " << FormatSystemTimeText(firstAfter()->time, true);
    }
}

// An event's playback starts a fresh player (its connection, decoder and threads all new) at the event's moment;
// many starting together load the machine and the recorder. Each first picture must be one of the asked moment,
// let through as a picture of that moment: the gate's expiry is set far beyond the wait, so a gate that waited
// for it would show nothing.
TEST_F(PlaybackFixtureTest, FreshPlayersStartingTogetherShowTheAskedMomentWithoutTheGatesExpiry)
{
    constexpr int kPlayers = 8;
    std::vector<std::unique_ptr<FixtureRig>> rigs;
    for (int i = 0; i < kPlayers; ++i) {
        rigs.push_back(std::make_unique<FixtureRig>(*service, "pb"));
        FixtureRig& rig = *rigs.back();
        ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
        ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
        rig.player.SetSeekGateMs(600000);
        const SystemTime origin = RecorderFixtureTime(0);
        rig.player.SetPlayRange(origin, AddSecondsToSystemTime(origin, 3600), SystemTime{}, false);
    }
    const SystemTime asked = RecorderFixtureTime(1234);
    std::vector<std::thread> starts;
    for (auto& rig : rigs) {
        starts.emplace_back([&rig, asked] { EXPECT_TRUE(rig->player.Play(asked, 1, 1, true)); });
    }
    for (auto& start : starts) {
        start.join();
    }
    for (int i = 0; i < kPlayers; ++i) {
        const StampDisplay& wall = rigs[static_cast<size_t>(i)]->wall;
        ASSERT_TRUE(WaitUntil([&wall] { return !wall.Drawn_().empty(); }, 30000)) << "player " << i;
        const SystemTime first = wall.Drawn_().front().time;
        EXPECT_LE(std::abs(SystemTimeDiffMs(first, asked)), 1000)
            << "player " << i << " first showed " << FormatSystemTimeText(first, true);
    }
}

TEST_F(PlaybackFixtureTest, LatePreviewStepsBackOneSecondAndReportsNothingShown)
{
    FixtureRig rig(*service, "late");
    ASSERT_TRUE(rig.player.OpenPlayback(nullptr));
    ASSERT_TRUE(rig.player.ConnectDevice(PlaybackRig::kKey, 0));
    rig.player.SetPlayRange(RecorderFixtureTime(0), RecorderFixtureTime(30), SystemTime{}, false);
    // Every answer is a second late: the wanted time moves back each attempt and no frame ever matches.
    EXPECT_FALSE(rig.player.Preview(RecorderFixtureTime(10)));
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
