// The device-layer front with fake devices: adding, delivering, deleting, links, look-ups, and the
// types whose vendor library is missing.

#include "VdlTestSupport.h"
#include "TestServices.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "device/RTPLive.h"
#include "device/VDL.h"

#include <gtest/gtest.h>


namespace {

using vdltest::CFakeDevice;

class VdlFrontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVDL::RegisterDeviceType(CFakeDevice::kType, CFakeDevice::Create);
        CFakeDevice::ResetStuck();
        destroyedWhileRunning = vdltest::Fakes().destroyedWhileRunning;
        ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    }
    void TearDown() override
    {
        CFakeDevice::Release();
        vdl.Close();
        EXPECT_EQ(vdltest::Fakes().destroyedWhileRunning, destroyedWhileRunning);
    }

    int Add(const std::string& key, const std::string& name = "", int32_t type = CFakeDevice::kType,
            int32_t code = VDL_CMD_GLB_ADD_DEV)
    {
        VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, type, name);
        VDL_COMMAND_DATA command;
        command.code = code;
        command.arg1 = reinterpret_cast<int64_t>(&info);
        return vdl.Command(&command);
    }
    std::string Name(const std::string& key)
    {
        VDL_DEVICE_INFO info;
        if (vdl.Command("", VDL_CMD_GLB_GET_DEV_INFO, reinterpret_cast<int64_t>(key.c_str()),
                        reinterpret_cast<int64_t>(&info)) == 0) {
            return "<none>";
        }
        return info.name;
    }
    // Runs one command on the device's thread and waits for it.
    void Run(const std::string& key, int32_t code)
    {
        const size_t before = owner.Dones().size();
        ASSERT_EQ(vdl.Command(key, code, 0, ++sequence), 1);
        ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Dones().size() > before; }, 10000));
    }

    vdltest::COwner owner;
    CVDL vdl;
    int64_t sequence = 0;
    int destroyedWhileRunning = 0;
};

TEST_F(VdlFrontTest, SecondAddOfAKeyIsRefusedAndLeavesTheFirst)
{
    EXPECT_EQ(Add("cam", "first"), 1);
    EXPECT_EQ(Add("cam", "second"), 0);
    EXPECT_EQ(Name("cam"), "first");
    EXPECT_EQ(Name("other"), "<none>");
}

TEST_F(VdlFrontTest, KeysAreComparedOnTheirFirst511Characters)
{
    const std::string common(511, 'x');
    EXPECT_EQ(Add(common + std::string(89, 'a')), 1);
    EXPECT_EQ(Add(common + std::string(89, 'b')), 0);
    EXPECT_EQ(Name(common + "zzz").size(), 511u);
}

TEST_F(VdlFrontTest, CommandForAnUnknownKeyFailsWithResult1)
{
    VDL_COMMAND_DATA command;
    CopyVdlText(command.key, "nobody");
    command.code = 0x200001;
    EXPECT_EQ(vdl.Command(&command), 0);
    EXPECT_EQ(command.result, VDL_RESULT_NO_DEVICE);
    EXPECT_EQ(vdl.Command("nobody", VDL_CMD_GLB_NONE), 0);
}

TEST_F(VdlFrontTest, FirstCommandStartsTheDeviceThreadNamedByItsKey)
{
    ASSERT_EQ(Add("door"), 1);
    Run("door", 0x200001);
    const auto done = owner.Dones().back();
    EXPECT_EQ(done.code, 0x200001);
    EXPECT_EQ(done.result, VDL_RESULT_OK);
    EXPECT_EQ(done.thread, "CBaseDev-door");
}

TEST_F(VdlFrontTest, DeletedRunningDeviceIsDestroyedOnlyAfterItsThreadEnded)
{
    const int before = vdltest::Fakes().live;
    ASSERT_EQ(Add("hang", "stuck"), 1);
    Run("hang", 0x200001);
    EXPECT_EQ(vdl.Command("hang", VDL_CMD_GLB_DEL_DEV), 1);  // at once, though the device runs on
    EXPECT_EQ(vdl.Command("hang", 0x200001), 0);             // no longer in the table
    EXPECT_EQ(vdltest::Fakes().live, before + 1);
    ASSERT_EQ(Add("next"), 1);
    EXPECT_EQ(vdl.Command("next", VDL_CMD_GLB_DEL_DEV), 1);  // a deletion: the stuck one is kept,
    EXPECT_EQ(vdltest::Fakes().live, before + 2);            // and the next waits behind it

    CFakeDevice::Release();
    // Once its thread ended, a later deletion destroys it: only the device deleted last is left.
    ASSERT_TRUE(vdltest::WaitFor(
        [&] {
            Add("last");
            vdl.Command("last", VDL_CMD_GLB_DEL_DEV);
            return vdltest::Fakes().live == before + 1;
        },
        10000));
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_DELETE_ALL), 1);
}

TEST_F(VdlFrontTest, LinksRedirectAudioAndTalkByKind)
{
    ASSERT_EQ(Add("camera"), 1);
    ASSERT_EQ(Add("speaker"), 1);
    EXPECT_EQ(vdl.Command("camera", VDL_CMD_GLB_ADD_LINK, CVDL::kLinkAudio, 0), 0);  // no linked key
    const std::string speaker = "speaker";
    ASSERT_EQ(vdl.Command("camera", VDL_CMD_GLB_ADD_LINK, CVDL::kLinkAudio, reinterpret_cast<int64_t>(speaker.c_str())),
              1);
    ASSERT_EQ(vdl.Command("camera", VDL_CMD_GLB_ADD_LINK, CVDL::kLinkTalk, reinterpret_cast<int64_t>(speaker.c_str())),
              1);
    EXPECT_EQ(vdl.FindDevLink("camera", CVDL::kLinkAudio), "speaker");
    EXPECT_EQ(vdl.FindDevLink("camera", 3), "");

    Run("camera", VDL_CMD_LIVE_OPEN_AUD);
    EXPECT_EQ(owner.Dones().back().key, "speaker");  // ran on the linked device
    Run("camera", 0x200002);
    EXPECT_EQ(owner.Dones().back().key, "camera");

    // Kind 2 removes only the talk link; kind 0 every link.
    EXPECT_EQ(vdl.Command("camera", VDL_CMD_GLB_REMOVE_LINKS, CVDL::kLinkTalk), 1);
    EXPECT_EQ(vdl.FindDevLink("camera", CVDL::kLinkTalk), "");
    EXPECT_EQ(vdl.FindDevLink("camera", CVDL::kLinkAudio), "speaker");
    EXPECT_EQ(vdl.Command("camera", VDL_CMD_GLB_REMOVE_LINKS, 0), 1);
    EXPECT_EQ(vdl.FindDevLink("camera", CVDL::kLinkAudio), "");

    // A link to a device that went: no redirection, the command takes the ordinary road.
    ASSERT_EQ(vdl.Command("camera", VDL_CMD_GLB_ADD_LINK, CVDL::kLinkAudio, reinterpret_cast<int64_t>(speaker.c_str())),
              1);
    ASSERT_EQ(vdl.Command("speaker", VDL_CMD_GLB_DEL_DEV), 1);
    EXPECT_EQ(vdl.FindDevLink("camera", CVDL::kLinkAudio), "");
    Run("camera", VDL_CMD_LIVE_CLOSE_AUD);
    EXPECT_EQ(owner.Dones().back().key, "camera");
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_CLEAR_LINKS), 1);
}

TEST_F(VdlFrontTest, FindByAddressCopiesTheDescription)
{
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo("nvr", CFakeDevice::kType);
    CopyVdlText(info.address, "10.1.2.3");
    info.port = 8554;
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    ASSERT_EQ(Add("other"), 1);
    VDL_DEVICE_INFO found;
    const std::string address = "10.1.2.3";
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_FIND_BY_ADDRESS, reinterpret_cast<int64_t>(address.c_str()), 8554,
                          reinterpret_cast<int64_t>(&found)),
              1);
    EXPECT_STREQ(found.key, "nvr");
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_FIND_BY_ADDRESS, reinterpret_cast<int64_t>(address.c_str()), 554,
                          reinterpret_cast<int64_t>(&found)),
              0);
}

TEST_F(VdlFrontTest, VendorTypesWithoutTheirLibraryAreNotAdded)
{
    for (int32_t type : {VDL_DEV_CELLINX_AUDIO, VDL_DEV_AXIS_AUDIO}) {
        EXPECT_EQ(Add("vendor-" + std::to_string(type), "", type), 0) << type;
    }
    EXPECT_EQ(Add("group", "", VDL_DEV_GROUP_AUDIO), 0);  // only through the group command
    EXPECT_EQ(Add("group", "", VDL_DEV_GROUP_AUDIO, VDL_CMD_GLB_ADD_AUDIO_GROUP), 0);
    EXPECT_EQ(Add("fake-group", "", CFakeDevice::kType, VDL_CMD_GLB_ADD_AUDIO_GROUP), 0);
    EXPECT_EQ(Add("unknown", "", 12345), 0);
    EXPECT_EQ(vdl.Command("vendor-100", 0x200001), 0);

    ASSERT_NE(GetDefaultLogger(), nullptr);
    const std::string text = zemtest::ReadLog(GetDefaultLogger()->GetFilePath());
    EXPECT_NE(text.find("Device vendor-100 of type 100 (Cellinx audio server) not added"), std::string::npos);
    EXPECT_NE(text.find("Device group of type 50000 (audio group) not added"), std::string::npos);
}

TEST_F(VdlFrontTest, GroupCommandsNeedAGroup)
{
    ASSERT_EQ(Add("member"), 1);
    const std::string member = "member";
    const int64_t text = reinterpret_cast<int64_t>(member.c_str());
    EXPECT_EQ(vdl.Command("no-group", VDL_CMD_GLB_ADD_TO_GROUP, text, 0), 0);
    EXPECT_EQ(vdl.Command("member", VDL_CMD_GLB_ADD_TO_GROUP, text, 0), 0);  // not a group
    EXPECT_EQ(vdl.Command("no-group", VDL_CMD_GLB_REMOVE_FROM_GROUP, text), 0);
    EXPECT_EQ(vdl.Command("no-group", VDL_CMD_GLB_EMPTY_GROUP), 0);
    EXPECT_EQ(vdl.Command("no-group", VDL_CMD_GLB_WAIT_GROUP_AUDIO), 0);
    EXPECT_EQ(vdl.Command("member", VDL_CMD_GLB_WAIT_GROUP_AUDIO), 1);
    EXPECT_EQ(vdl.Command("no-group", VDL_CMD_GLB_DEL_AUDIO_GROUP), 0);
}

TEST_F(VdlFrontTest, VideoLossTimeOutReachesEveryDevice)
{
    ASSERT_EQ(Add("a"), 1);
    Run("a", 0x200001);
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_VLOSS_TIMEOUT, 4), 1);
    EXPECT_EQ(CRTPLive::GetVideoLossTimeout(), 4);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_GLB_VLOSS_TIMEOUT) == 1; }, 10000));
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_VLOSS_TIMEOUT, 10), 1);
}

TEST_F(VdlFrontTest, CloseAllStopsAndDestroysEveryDevice)
{
    const int before = vdltest::Fakes().live;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Add("d" + std::to_string(i)), 1);
        if (i % 2 == 0) {
            Run("d" + std::to_string(i), 0x200001);
        }
    }
    EXPECT_EQ(vdltest::Fakes().live, before + 20);
    EXPECT_EQ(vdl.Command("", VDL_CMD_GLB_CLOSE_ALL), 1);
    EXPECT_EQ(vdltest::Fakes().live, before);
    EXPECT_EQ(Add("d0"), 1);  // the table takes devices again
}

TEST_F(VdlFrontTest, RtspCameraWithoutStreamsAnswersNotSupported)
{
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo("no-streams", VDL_DEV_RTSP_CAMERA);
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
    const std::string ptz = "Protocol=ONVIF&Command=Left&Stop=0&Speed=5";
    VDL_COMMAND_DATA command;
    CopyVdlText(command.key, "no-streams");
    command.code = VDL_CMD_PTZ;
    command.arg2 = reinterpret_cast<int64_t>(ptz.c_str());
    EXPECT_EQ(vdl.Command(&command), 0);
    EXPECT_EQ(command.result, VDL_RESULT_NOT_SUPPORTED);
    // Stream commands and codes no table names are taken, then dropped by the camera's thread.
    EXPECT_EQ(vdl.Command("no-streams", VDL_CMD_LIVE_OPEN_VID, 0, 0, 0), 1);
    EXPECT_EQ(vdl.Command("no-streams", 0x7777), 1);
    EXPECT_EQ(vdl.Command("no-streams", VDL_CMD_GLB_DEL_DEV), 1);
}

TEST(VdlHash, BucketOfAKeyIsItsElfHash)
{
    EXPECT_EQ(CVDL::HashKey(""), 0u);
    EXPECT_EQ(CVDL::HashKey("a"), 0x61u);
    EXPECT_EQ(CVDL::HashKey("ab"), 0x672u);
    EXPECT_EQ(CVDL::HashKey("cam-1"), 0x698001u);
    EXPECT_EQ(CVDL::HashKey("abcdefghijklmnopqrstuvwxyz"), 0x8d1e00au);
    EXPECT_EQ(CVDL::HashKey("rtsp://10.0.0.1:554/1/stream1") % 257, 91u);
}

TEST(VdlHash, BucketCountMustBePrime)
{
    EXPECT_FALSE(CVDL::IsPrimeBucketCount(256));
    EXPECT_TRUE(CVDL::IsPrimeBucketCount(257));
    EXPECT_TRUE(CVDL::IsPrimeBucketCount(2));
    EXPECT_FALSE(CVDL::IsPrimeBucketCount(1));
    EXPECT_FALSE(CVDL::IsPrimeBucketCount(0));
    CVDL vdl;
    EXPECT_TRUE(vdl.Open(VDL_CALLBACK_INFO{}));  // the process's count, 257
}

}  // namespace
