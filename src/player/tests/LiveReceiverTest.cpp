// The live receiver's device description and its checks, without a camera stream.

#include "LiveTestSupport.h"

#include "player/SyncPlayerLive.h"
#include "player/VideoReceiverLive.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace playertest;

TEST(LiveEndpoint, PortTransportAndTlsByStreamingType)
{
    struct Case {
        const char* type;
        uint16_t port;
        int32_t transport;
        bool tls;
    } cases[] = {
        {"HTTP", 8080, VDL_TRANSPORT_HTTP, false}, {"RTSP", 10554, VDL_TRANSPORT_TCP, false},
        {"rtp", 10554, VDL_TRANSPORT_TCP, false},  {"https", 10554, VDL_TRANSPORT_TCP, true},
        {"other", 0, VDL_TRANSPORT_HTTP, false},
    };
    for (const Case& c : cases) {
        CTBLXUN recorder;
        recorder.SetAddr("10.0.0.7");
        recorder.SetWebPort(8080);
        recorder.SetServicePort(10554);
        recorder.SetStreamingType(c.type);
        const LiveEndpoint endpoint = GetLiveEndpoint(recorder);
        EXPECT_EQ(endpoint.address, "10.0.0.7") << c.type;
        EXPECT_EQ(endpoint.port, c.port) << c.type;
        EXPECT_EQ(endpoint.transport, c.transport) << c.type;
        EXPECT_EQ(endpoint.tls, c.tls) << c.type;
    }
}

TEST(LiveReceiver, DescriptionNamesTheRecorderChannelPaths)
{
    Installation installation;
    installation.AddRecorder(1, 10554);
    installation.AddCamera(11, 1, 5);
    CSyncPlayerLive player(1);
    player.SetDataStore(&installation.store);
    auto* receiver = dynamic_cast<CVideoReceiverLive*>(player.GetReceiver());
    ASSERT_NE(receiver, nullptr);
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(installation.store.GetEntity("TBL_Camera", 11));
    auto recorder = std::dynamic_pointer_cast<CTBLXUN>(installation.store.GetEntity("TBL_Xun", 1));
    const VDL_DEVICE_INFO info = receiver->MakeDeviceDescription(*camera, *recorder, nullptr);
    EXPECT_EQ(info.type, VDL_DEV_RTSP_CAMERA);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, 10554);
    EXPECT_EQ(info.streamCount, 2);
    EXPECT_STREQ(info.streamPath[0], "5/stream1");
    EXPECT_STREQ(info.streamPath[1], "5/stream2");
    EXPECT_EQ(info.transport[0], VDL_TRANSPORT_TCP);
    EXPECT_EQ(std::string(info.key), camera->GetDeviceDescription());
    EXPECT_STREQ(info.name, "camera 11");
}

TEST(LiveReceiver, RefusesBadKeysChannelsAndAClosedPlayer)
{
    Installation installation;
    installation.AddRecorder(1, 10554);
    installation.AddCamera(11, 1, 5);
    installation.AddCamera(12, 9, 5);  // its recorder row is missing
    CountingDisplay wall;
    CSyncPlayerLive player(2);
    player.SetDisplay(&wall);
    player.SetDataStore(&installation.store);
    // Not open: no device layer, nothing connects.
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{0, 11}, 0));
    ASSERT_TRUE(player.Open());
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{-1, 11}, 0));
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{0, 11}, 2));
    EXPECT_FALSE(player.ConnectCamera(SyncDeviceKey{0, 12}, 0));
    EXPECT_FALSE(player.DisconnectCamera(SyncDeviceKey{0, 11}, 0));  // never connected
    EXPECT_FALSE(player.DisconnectDevice(SyncDeviceKey{-1, 5}, 0));
    EXPECT_TRUE(player.Close());
    // A record after the close is not delivered.
    CStreamData record(VDL_KIND_VIDEO);
    EXPECT_EQ(CVideoReceiver::NotifyCallback(&record, player.GetReceiver()), 0);
}

TEST(LiveReceiver, VideoLossCopiesOnlyAStartedLoss)
{
    CountingDisplay wall;
    CSyncPlayerLive player(1);
    player.SetDisplay(&wall);
    ASSERT_TRUE(player.Open());
    player.GetSyncThread(0)->Attach(SyncDeviceKey{0, 11});
    CStreamData ended(VDL_KIND_VIDEO_LOSS);
    EXPECT_TRUE(player.PushStream(&ended));  // value 0: nothing to show
    CStreamData started(VDL_KIND_VIDEO_LOSS);
    started.state.value = 1;
    EXPECT_TRUE(player.PushStream(&started));
    ASSERT_TRUE(WaitUntil([&] { return wall.Get(0).resets == 1; }, 3000));
    EXPECT_TRUE(player.Close());
}
