// The live player end to end: a recorder row and camera rows in a data store, the recorder's live RTSP side
// served by GStreamer, a 2-channel live player drawing into a counting wall.

#include "LiveTestSupport.h"

#include "player/SyncPlayerLive.h"
#include "player/VideoReceiverLive.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <mutex>
#include <thread>

using namespace playertest;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// The mean absolute luma difference between the picture and the closest frame of the source.
double ClosestFrameDifference(const std::string& source, const std::vector<uint8_t>& picture)
{
    const std::string raw = source + ".yuv";
    if (zemtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", source, "-f", "rawvideo", "-pix_fmt", "yuv420p",
                             raw}) != 0) {
        return 1e9;
    }
    const std::string frames = zemtest::ReadFile(raw);
    const size_t frameSize = static_cast<size_t>(kWidth * kHeight * 3 / 2);
    const size_t luma = static_cast<size_t>(kWidth * kHeight);
    double best = 1e9;
    for (size_t offset = 0; offset + frameSize <= frames.size(); offset += frameSize) {
        uint64_t sum = 0;
        for (size_t i = 0; i < luma; ++i) {
            sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<uint8_t>(frames[offset + i])) -
                                                  static_cast<int>(picture[i])));
        }
        best = std::min(best, static_cast<double>(sum) / static_cast<double>(luma));
    }
    return best;
}

}  // namespace

TEST(LivePlayerRtsp, TwoChannelsShowTheRecorderStreamsAtFullRate)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    LiveRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    OpenLivePlayer live(2, recorder.installation.store);
    ASSERT_TRUE(live.opened) << live.player.GetLastError();
    CountingDisplay& wall = live.wall;
    CSyncPlayerLive& player = live.player;
    wall.keepPictures = true;
    auto* receiver = dynamic_cast<CVideoReceiverLive*>(player.GetReceiver());
    ASSERT_NE(receiver, nullptr);
    std::mutex commandLock;
    std::vector<int32_t> commands;
    receiver->SetCommandObserver([&](int32_t code, const std::string&) {
        std::lock_guard<std::mutex> guard(commandLock);
        commands.push_back(code);
    });

    const auto start = Clock::now();
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 0));
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 12}, 1));
    EXPECT_EQ(receiver->GetChannels(11), std::vector<int>{0});
    const int firstLimitMs = kSlowBuild ? 20000 : 2000;
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).frames > 0 && wall.Get(1).frames > 0; }, firstLimitMs))
        << "no first frame within 2 s";
    const double first = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(first, firstLimitMs / 1000.0);

    // Ten seconds of steady play.
    const int before0 = wall.Get(0).frames;
    const int before1 = wall.Get(1).frames;
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const CountingDisplay::Channel after0 = wall.Get(0);
    const CountingDisplay::Channel after1 = wall.Get(1);
    const double minimumRate = kSlowBuild ? 1.0 : 24.0;
    EXPECT_GE((after0.frames - before0) / 10.0, minimumRate);
    EXPECT_GE((after1.frames - before1) / 10.0, minimumRate);
    EXPECT_EQ(after0.lastWidth, kWidth);
    EXPECT_EQ(after0.lastHeight, kHeight);
    // The picture is one of the source's frames (luma within a little coding noise of the closest).
    ASSERT_GE(after0.lastPicture.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
    EXPECT_LT(ClosestFrameDifference(recorder.file, after0.lastPicture), 2.0);
    EXPECT_EQ(player.GetLostFrames(), 0u);

    {
        std::lock_guard<std::mutex> guard(commandLock);
        commands.clear();
    }
    ASSERT_TRUE(player.DisconnectCamera(SyncDeviceKey{0, 12}, 1));
    {
        std::lock_guard<std::mutex> guard(commandLock);
        EXPECT_EQ(commands, (std::vector<int32_t>{VDL_CMD_LIVE_CLOSE_VID, VDL_CMD_GLB_DEL_DEV}));
    }
    EXPECT_FALSE(player.GetSyncThread(1)->IsAttached());
    EXPECT_TRUE(player.Close());
}

TEST(LivePlayerRtsp, OneCameraOnTwoChannelsIsOneDevice)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    LiveRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    OpenLivePlayer live(3, recorder.installation.store);
    ASSERT_TRUE(live.opened) << live.player.GetLastError();
    CountingDisplay& wall = live.wall;
    CSyncPlayerLive& player = live.player;
    auto* receiver = dynamic_cast<CVideoReceiverLive*>(player.GetReceiver());
    std::vector<int32_t> commands;
    receiver->SetCommandObserver([&](int32_t code, const std::string&) { commands.push_back(code); });
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 0));
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 2));
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 2));  // the same channel again: no change
    EXPECT_EQ(receiver->GetChannels(11), (std::vector<int>{0, 2}));
    EXPECT_EQ(commands, (std::vector<int32_t>{VDL_CMD_GLB_ADD_DEV, VDL_CMD_LIVE_OPEN_VID}));
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).frames > 5 && wall.Get(2).frames > 5; }, 5000));
    EXPECT_EQ(wall.Get(1).frames, 0);
    // A channel equal to the channel count, and an unknown camera, are refused.
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{0, 11}, 3));
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{0, 99}, 1));
    commands.clear();
    ASSERT_TRUE(player.DisconnectCamera(SyncDeviceKey{0, 11}, 0));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(player.Close());
}

TEST(LivePlayerRtsp, VideoLossThenPictureAgainAfterTheServerRestarts)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    LiveRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    OpenLivePlayer live(1, recorder.installation.store);
    ASSERT_TRUE(live.opened) << live.player.GetLastError();
    CountingDisplay& wall = live.wall;
    CSyncPlayerLive& player = live.player;
    ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, 0));
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).frames > 10; }, 5000));

    recorder.server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).resets > 0; }, 20000)) << "no video loss";
    const int shown = wall.Get(0).frames;
    ASSERT_TRUE(recorder.server.Restart());
    const auto restarted = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).frames > shown; }, 15000)) << "no picture after the restart";
    const double again = std::chrono::duration<double>(Clock::now() - restarted).count();
    RecordProperty("picture_again_ms", static_cast<int>(again * 1000));
    // The device retries and the next key frame take under 5 s on an idle machine; a loaded one stretches them.
    EXPECT_LT(again, kSlowBuild ? 20.0 : 8.0);
    EXPECT_TRUE(player.Close());
}

// A camera whose encoder is a live source, relayed with the ONVIF back-channel as cameras offer it: its server
// refuses the start position of the session's PLAY, and the picture still comes within 2 s of every connect, each
// on a display channel of its own and in a session of its own.
TEST(LivePlayerRtsp, ALiveSourceShowsItsPictureWithinTwoSecondsInEverySession)
{
    LiveRecorder recorder;
    ASSERT_TRUE(recorder.Start(true));
    OpenLivePlayer live(3, recorder.installation.store);
    ASSERT_TRUE(live.opened) << live.player.GetLastError();
    CountingDisplay& wall = live.wall;
    CSyncPlayerLive& player = live.player;
    const int limitMs = kSlowBuild ? 20000 : 2000;
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        const auto start = Clock::now();
        ASSERT_TRUE(player.ConnectCamera(SyncDeviceKey{0, 11}, channel));
        ASSERT_TRUE(WaitUntil([&] { return wall.Get(channel).frames > 0; }, 30000)) << "no picture";
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), limitMs / 1000.0);
        EXPECT_EQ(wall.Get(channel).lastWidth, 640);
        // The camera's last channel: its device and session end.
        ASSERT_TRUE(player.DisconnectCamera(SyncDeviceKey{0, 11}, channel));
    }
    EXPECT_TRUE(player.Close());
}
