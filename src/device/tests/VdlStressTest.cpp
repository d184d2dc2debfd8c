// The front under load: fake devices added, commanded, deleted and closed from several threads (run
// under ThreadSanitizer and AddressSanitizer as well), and a device that never stops.

#include "VdlTestSupport.h"

#include "device/VDL.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using vdltest::CFakeDevice;

TEST(VdlStress, FiftyDevicesFromFourThreads)
{
    constexpr int kDevices = 50;
    constexpr int kThreads = 4;
    constexpr int kRounds = 600;
    CVDL::RegisterDeviceType(CFakeDevice::kType, CFakeDevice::Create);
    const int before = vdltest::Fakes().live;
    const int executedBefore = vdltest::Fakes().executed;
    const int violations = vdltest::Fakes().destroyedWhileRunning + vdltest::Fakes().outOfOrder;
    vdltest::COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&vdl, t] {
            std::mt19937 random(static_cast<unsigned>(1234 + t));
            // Per device key, the number of this thread's last command: rising, so that each device
            // can check the order in which this thread's commands ran.
            std::vector<int64_t> sequence(kDevices, 0);
            for (int round = 0; round < kRounds; ++round) {
                const int d = static_cast<int>(random() % kDevices);
                const std::string key = "fake-" + std::to_string(d);
                const unsigned action = random() % 100;
                if (action < 20) {
                    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, CFakeDevice::kType);
                    vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
                } else if (action < 90) {
                    for (int burst = 0; burst < 5; ++burst) {
                        vdl.Command(key, 0x200000 + burst, t, ++sequence[static_cast<size_t>(d)]);
                    }
                } else if (action < 99) {
                    vdl.Command(key, VDL_CMD_GLB_DEL_DEV);
                } else if (round % 3 == 0) {
                    vdl.Command("", VDL_CMD_GLB_CLOSE_ALL);
                } else {
                    vdl.Command("", VDL_CMD_GLB_DELETE_ALL);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    vdl.Close();
    EXPECT_EQ(vdltest::Fakes().live, before);
    EXPECT_EQ(vdltest::Fakes().destroyedWhileRunning + vdltest::Fakes().outOfOrder, violations);
    EXPECT_GT(vdltest::Fakes().executed, executedBefore);
    EXPECT_GT(vdltest::Fakes().created, kDevices);
}

TEST(VdlStress, StuckDeviceIsNotFreedAndCloseAllReturns)
{
    CVDL::RegisterDeviceType(CFakeDevice::kType, CFakeDevice::Create);
    CFakeDevice::ResetStuck();
    const int before = vdltest::Fakes().live;
    const int violations = vdltest::Fakes().destroyedWhileRunning;
    vdltest::COwner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    for (const char* key : {"well-1", "stuck-1", "well-2"}) {
        VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, CFakeDevice::kType,
                                                       std::string(key) == "stuck-1" ? "stuck" : "");
        ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info)), 1);
        ASSERT_EQ(vdl.Command(key, 0x200001, 0, 1), 1);
    }
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Dones().size() == 3; }, 10000));

    // About 100 passes of 100 ms, then it gives up on the stuck device without freeing it.
    EXPECT_EQ(vdl.CloseAll(), 1);
    EXPECT_EQ(vdltest::Fakes().live, before + 1);
    EXPECT_EQ(vdltest::Fakes().destroyedWhileRunning, violations);

    CFakeDevice::Release();
    vdl.Close();  // waits for the stuck device, then frees it
    EXPECT_EQ(vdltest::Fakes().live, before);
    EXPECT_EQ(vdltest::Fakes().destroyedWhileRunning, violations);
}

}  // namespace
