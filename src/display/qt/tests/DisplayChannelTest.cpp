// Display channels: source strings, assignment and the name maps, activation, frames by name, status.
#include "WallTestSupport.h"

#include "core/MultiLang.h"

#include <gtest/gtest.h>

namespace {

using walltest::Frame;
using walltest::OpenRecordingWall;

TEST(DisplayChannel, SourceStringsGiveTheKeys)
{
    struct Case {
        const char* source;
        std::array<int, 4> keys;
        int panTilt;
    };
    const Case cases[] = {
        {"DBIndex=12&XUNNo=3&XUNChannel=4&CameraID=77&PTZControl=1&CameraName=Gate", {12, 3, 4, 77}, 1},
        {"DBIndex=12&CameraName=Gate", {12, 0, 0, 0}, 0},
        {"", {0, 0, 0, 0}, 0},
        {"CameraID=x7&PTZControl=&&DBIndex", {0, 0, 0, 0}, 0},
        {"CameraID=-3&DBIndex=5=6", {5, 0, 0, -3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CDisplayChannel channel;
        channel.SetSourceString(c.source);
        EXPECT_EQ(channel.GetSourceKeys(), c.keys);
        EXPECT_EQ(channel.GetPanTiltControl(), c.panTilt);
        EXPECT_EQ(channel.GetSourceString(), c.source);
    }
}

TEST(DisplayChannel, StreamStatusAndSwapRecord)
{
    CDisplayChannel channel;
    channel.statusLow = 1;
    channel.statusHigh = 4;
    EXPECT_EQ(channel.GetStreamStatus(1), 4);
    EXPECT_EQ(channel.GetStreamStatus(0), 1);
    const CDispSwitch outside(-1, 3, 7, "CameraName=A");
    EXPECT_EQ(outside.channel, -1);
    EXPECT_EQ(outside.source, "CameraName=A");
}

TEST(DisplayChannel, AssigningASourceAnotherChannelHoldsMovesItsMapEntries)
{
    auto wall = OpenRecordingWall(400, 400);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    walltest::Notifications seen;
    list.SetNotifyCallback(&walltest::Notifications::Record, &seen);
    const std::string gate = "CameraID=1&CameraName=Gate";
    ASSERT_EQ(list.AssignChannel(0, 0, gate), 1);
    ASSERT_EQ(list.AssignChannel(3, 1, "CameraID=2&CameraName=Gate"), 1);
    EXPECT_EQ(list.GetCameraChannels("Gate"), (std::vector<int>{0, 3}));
    ASSERT_EQ(list.AssignChannel(2, 2, gate), 1);
    EXPECT_EQ(list.GetChannelOfSource(gate), 2);
    EXPECT_EQ(list.GetCameraChannels("Gate"), (std::vector<int>{2, 3}));
    EXPECT_EQ(seen.Events(), (std::vector<uint32_t>(3, kChannelAssigned)));
    // A channel given another camera leaves the old camera's list, and its old position.
    ASSERT_EQ(list.AssignChannel(3, 3, "CameraName=Yard"), 1);
    EXPECT_EQ(list.GetCameraChannels("Gate"), (std::vector<int>{2}));
    EXPECT_EQ(list.GetCameraChannels("Yard"), (std::vector<int>{3}));
    EXPECT_EQ(list.GetChannelAtPosition(1), -1);
    int position = -1;
    int cell = -1;
    std::string source;
    ASSERT_EQ(list.GetChannelInfo(3, &position, &cell, &source), 1);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(cell, 3);
    EXPECT_EQ(source, "CameraName=Yard");
    EXPECT_EQ(list.GetChannelInfo(7, &position, &cell, &source), 0);  // inactive
    EXPECT_EQ(list.AssignChannel(100, 0, gate), 0);
    EXPECT_EQ(list.AssignChannel(0, -1, gate), 0);
}

TEST(DisplayChannel, StatusGoesToEveryChannelOfTheCamera)
{
    auto wall = OpenRecordingWall(400, 400);
    CLayoutList& list = *wall.layout;
    list.AssignChannel(1, 0, "CameraName=Gate&CameraID=1");
    list.AssignChannel(2, 1, "CameraName=Gate&CameraID=2");
    list.AssignChannel(3, 2, "CameraName=gate");
    list.SetCameraStatus("Gate", 4, 1);
    EXPECT_EQ(list.Channel(1)->GetStreamStatus(1), 4);
    EXPECT_EQ(list.Channel(2)->GetStreamStatus(0), 1);
    EXPECT_EQ(list.Channel(3)->GetStreamStatus(1), 0);  // names are matched with case
    list.SetCameraStatus("Nobody", 3, 3);
    EXPECT_EQ(list.Channel(1)->GetStreamStatus(1), 4);
    // A number names the camera by a text of the language files: none loaded here, so the empty name.
    list.AssignChannel(4, 3, "CameraID=9");
    list.SetCameraStatus(65535, 2, 2);
    EXPECT_EQ(list.Channel(4)->GetStreamStatus(1), 2);
}

TEST(DisplayChannel, FramesAreTakenOnlyUnderTheChannelsName)
{
    auto wall = OpenRecordingWall(400, 300);
    CLayoutList& list = *wall.layout;
    const displaytest::Yv12 picture = displaytest::Quadrants(64, 48);
    const DisplayFrameInfo frame = Frame(64, 48, 25);
    ASSERT_EQ(list.AssignChannel(0, 0, "CameraName=Gate"), 1);
    // An empty name takes only frames without a name.
    EXPECT_EQ(list.DrawFrame(0, false, picture.data.data(), "Gate", frame, "", 0), 0);
    EXPECT_EQ(list.DrawFrame(0, false, picture.data.data(), "", frame, "", 0), 1);
    list.SetChannelName(0, "Gate");
    EXPECT_EQ(list.DrawFrame(0, false, picture.data.data(), "Yard", frame, "", 0), 0);
    EXPECT_EQ(list.DrawFrame(0, false, picture.data.data(), "gATE", frame, "extra", 0), 1);
    EXPECT_EQ(list.DrawFrame(0, true, picture.data.data(), "Gate", frame, "", 0), 0);  // no GPU pictures here
    EXPECT_EQ(list.DrawFrame(100, false, picture.data.data(), "Gate", frame, "", 0), 0);
    CDisplayChannel& channel = *list.Channel(0);
    EXPECT_EQ(channel.GetExtraText(), "extra");
    EXPECT_EQ(channel.GetCaptureTimeText(), "2024-05-06 07:08:09");
    EXPECT_EQ(list.GetCell(0)->pictureWidth, 64);
    // A refused draw keeps what the channel had.
    DisplayFrameInfo tooSmall = Frame(1, 1);
    EXPECT_EQ(list.DrawFrame(0, false, picture.data.data(), "Gate", tooSmall, "", 0), 0);
    EXPECT_EQ(list.GetCell(0)->pictureWidth, 64);
    EXPECT_EQ(channel.GetExtraText(), "extra");
}

TEST(DisplayChannel, EmptyingAndResettingKeepOrDropTheOverlays)
{
    auto wall = OpenRecordingWall(400, 300);
    CLayoutList& list = *wall.layout;
    const POINT square[] = {{10, 10}, {100, 10}, {100, 100}, {10, 100}, {10, 10}};
    const displaytest::Yv12 picture = displaytest::Quadrants(64, 48);
    auto prepare = [&](int c) {
        ASSERT_EQ(list.AssignChannel(c, c, "CameraName=C" + std::to_string(c)), 1);
        list.SetChannelName(c, "C" + std::to_string(c));
        ASSERT_EQ(list.DrawFrame(c, false, picture.data.data(), "C" + std::to_string(c), Frame(64, 48), "", 0), 1);
        ASSERT_EQ(list.SetROI(c, 5, 5, square, SIZE{1920, 1080}, nullptr), 1);
    };
    prepare(0);
    prepare(1);
    prepare(2);
    list.SetChannelActive(0, 0);
    list.StopChannelVideo(1);
    list.ClearChannelPicture(2);
    EXPECT_EQ(list.Channel(0)->GetROIPoints(5, nullptr), 5);
    EXPECT_EQ(list.Channel(1)->GetROIPoints(5, nullptr), 5);
    EXPECT_EQ(list.Channel(2)->GetROIPoints(5, nullptr), -1);
    EXPECT_EQ(list.GetChannelAtPosition(0), -1);
    EXPECT_TRUE(list.GetCameraChannels("C0").empty());
    EXPECT_EQ(list.Channel(0)->GetName(), "");
    EXPECT_FALSE(list.GetAdapter()->HasVideo(list.Channel(0)->adapterChannel));
    EXPECT_FALSE(list.GetAdapter()->HasVideo(list.Channel(1)->adapterChannel));
    EXPECT_EQ(list.Channel(1)->GetName(), "C1");
    EXPECT_EQ(list.GetChannelAtPosition(1), 1);
}

TEST(DisplayChannel, FreeChannelsAndPositions)
{
    auto wall = OpenRecordingWall(400, 300);
    CLayoutList& list = *wall.layout;
    list.SetFirstPosition(40);
    int channel = -1;
    int position = 3;
    // An empty wall starts again at the first page.
    ASSERT_EQ(list.FindFreeChannel(&channel, &position), 1);
    EXPECT_EQ(list.GetFirstPosition(), 0);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(position, 3);
    list.AssignChannel(0, 3, "CameraName=A");
    position = -5;
    ASSERT_EQ(list.FindFreeChannel(&channel, &position), 1);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(position, 0);
    for (int c = 1; c < 100; ++c) {
        list.SetChannelActive(c, 1);
    }
    position = 0;
    EXPECT_EQ(list.FindFreeChannel(&channel, &position), 0);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(position, 0);  // a free position exists, but no channel
}

}  // namespace
