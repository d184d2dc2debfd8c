// The device base: its thread and queue, notifications, callbacks, and the video-loss rule.

#include "VdlTestSupport.h"

#include "device/BaseDev.h"

#include <gtest/gtest.h>

namespace {

using vdltest::CFakeDevice;

TEST(BaseDev, CommandsQueuedBeforeTheStartRunInArrivalOrder)
{
    vdltest::COwner owner;
    CFakeDevice device(nullptr, vdltest::MakeDeviceInfo("early", CFakeDevice::kType), owner.Callbacks());
    EXPECT_FALSE(device.IsDeviceRunning());
    EXPECT_EQ(device.SendCommand("early", 0x200001, 1, 1), VDL_RESULT_OK);
    EXPECT_EQ(device.SendCommand("early", 0x200002, 1, 2), VDL_RESULT_OK);
    EXPECT_EQ(device.SendCommand("early", VDL_CMD_DEV_START), VDL_RESULT_OK);
    EXPECT_TRUE(device.IsDeviceRunning());
    EXPECT_EQ(device.SendCommand("early", VDL_CMD_DEV_START), VDL_RESULT_NO_DEVICE);  // runs already
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Dones().size() == 2; }, 10000));
    EXPECT_EQ(device.Codes(), (std::vector<int32_t>{0x200001, 0x200002}));
    EXPECT_EQ(owner.Dones()[0].key, "early");
    EXPECT_EQ(device.GetName(), "CBaseDev-early");

    device.SendCommand("early", VDL_CMD_DEV_STOP);
    EXPECT_TRUE(vdltest::WaitFor([&] { return !device.IsDeviceRunning(); }, 10000));
}

TEST(BaseDev, ThreadNameKeepsTheWholeKeyInTheLogAndFifteenBytesForTheSystem)
{
    const std::string key(40, 'k');
    vdltest::COwner owner;
    CFakeDevice device(nullptr, vdltest::MakeDeviceInfo(key, CFakeDevice::kType), owner.Callbacks());
    ASSERT_EQ(device.SendCommand(key, VDL_CMD_DEV_START), VDL_RESULT_OK);
    device.SendCommand(key, 0x200001, 0, 1);
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Dones().size() == 1; }, 10000));
    EXPECT_EQ(device.GetName(), "CBaseDev-" + key);
    EXPECT_EQ(owner.Dones()[0].thread, "CBaseDev-kkkkkk");
}

TEST(BaseDev, NotificationCarriesTheDeviceAndTheValue)
{
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo("notify-key", CFakeDevice::kType, "Gate camera");
    CFakeDevice device(nullptr, info, VDL_CALLBACK_INFO{});
    auto record = device.CreateNotify(VDL_KIND_VIDEO_LOSS, 1, 3, 17, 2);
    EXPECT_EQ(record->kind, VDL_KIND_VIDEO_LOSS);
    EXPECT_EQ(record->state.value, 1);
    EXPECT_EQ(record->streamId, 3u);
    EXPECT_EQ(record->channel, 17u);
    EXPECT_EQ(record->streamIndex, 2u);
    EXPECT_STREQ(record->key, "notify-key");
    EXPECT_STREQ(record->name, "Gate camera");
    EXPECT_GT(record->seconds, 1600000000u);
    EXPECT_GE(record->time.wYear, 2020);
    EXPECT_EQ(record->milliseconds, 0);
}

int32_t BaseDevStatusAnswer(VDL_NOTIFY_DATA* status, void* user)
{
    auto* seen = static_cast<std::vector<std::string>*>(user);
    seen->push_back(std::to_string(status->code) + ":" + status->key);
    return seen->size() == 1 ? 1 : 0;
}

TEST(BaseDev, AResetDeviceForgetsItsOwnerDescriptionAndCallbacks)
{
    vdltest::COwner owner;
    CVDL layer;
    CFakeDevice device(&layer, vdltest::MakeDeviceInfo("reset-key", CFakeDevice::kType, "Gate"), owner.Callbacks());
    ASSERT_EQ(device.GetOwner(), &layer);
    device.Reset();
    EXPECT_EQ(device.GetOwner(), nullptr);
    EXPECT_EQ(device.GetKey(), "");
    EXPECT_EQ(device.GetInfo().type, 0);
    EXPECT_EQ(device.GetCallbacks().onStatus, nullptr);
    EXPECT_EQ(device.RaiseWaveEnd(), 2) << "no status callback any more";
    EXPECT_FALSE(device.IsDeviceRunning());
}

TEST(BaseDev, WaveEndGoesToTheStatusCallback)
{
    std::vector<std::string> seen;
    VDL_CALLBACK_INFO callbacks;
    callbacks.onStatus = BaseDevStatusAnswer;
    callbacks.user = &seen;
    CFakeDevice device(nullptr, vdltest::MakeDeviceInfo("speaker", CFakeDevice::kType), callbacks);
    EXPECT_EQ(device.RaiseWaveEnd(), VDL_RESULT_OK);      // answered nonzero
    EXPECT_EQ(device.RaiseWaveEnd(), VDL_RESULT_FAILED);  // answered 0
    EXPECT_EQ(seen, (std::vector<std::string>{"40001:speaker", "40001:speaker"}));
    CFakeDevice silent(nullptr, vdltest::MakeDeviceInfo("silent", CFakeDevice::kType), VDL_CALLBACK_INFO{});
    EXPECT_EQ(silent.RaiseWaveEnd(), VDL_RESULT_FAILED);
}

TEST(BaseDev, DestroyingARunningDeviceWaitsForItsThread)
{
    auto device = std::make_unique<CFakeDevice>(nullptr, vdltest::MakeDeviceInfo("busy", CFakeDevice::kType),
                                                VDL_CALLBACK_INFO{});
    const int before = vdltest::Fakes().live;
    ASSERT_EQ(device->SendCommand("busy", VDL_CMD_DEV_START), VDL_RESULT_OK);
    for (int i = 0; i < 100; ++i) {
        device->SendCommand("busy", 0x200003, 0, i + 1);
    }
    device.reset();  // the thread is stopped and joined, queued commands are freed
    EXPECT_EQ(vdltest::Fakes().live, before - 1);
}

// The video-loss rule: (seconds since the start, frame arrived) -> expected answer.
struct LossStep {
    int64_t at;
    bool frame;
    int expected;
};

TEST(ChkVLoss, ReportsOnceAfterTheTimeOutAndAgainOnlyAfterAFrame)
{
    const int64_t t = 1700000000;
    const LossStep steps[] = {
        {0, false, 0},    // no frame yet: never a loss
        {100, false, 0},
        {100, true, 0},   // frames stop at T = 100
        {109, false, 0},
        {110, false, 1},  // the first check at T + 10
        {111, false, 0},  // once only
        {200, false, 0},
        {201, true, 0},   // a frame ends the loss
        {211, false, 1},  // and the next one is reported
    };
    CChkVLoss loss;
    for (const auto& step : steps) {
        EXPECT_EQ(loss.Check(step.frame, t + step.at), step.expected) << "at " << step.at;
    }
}

TEST(ChkVLoss, ClockSetBackStartsTheWaitAgain)
{
    const int64_t t = 1700000000;
    CChkVLoss loss;
    loss.Check(true, t);
    EXPECT_EQ(loss.Check(false, t - 3600), 0);      // an hour back: not a loss
    EXPECT_EQ(loss.Check(false, t - 3600 + 9), 0);
    EXPECT_EQ(loss.Check(false, t - 3600 + 10), 1);  // ten seconds from the new time
}

}  // namespace
