// PTZ of an RTSP camera's stream sub-device: command results, preset tours and the return home, with
// a sub-device that records what it would send and a clock the test moves.

#include "VdlTestSupport.h"
#include "TestServices.h"

#include "core/TokenList.h"
#include "device/RTPBaseDev.h"
#include "device/RTPPresetTourThread.h"

#include <gtest/gtest.h>


namespace {

using CDeviceTestClock = vdltest::CTestClock;

// 2024-01-01 12:00:00 UTC.
constexpr int64_t kPtzNoon = 1704110400000;

struct PtzSent {
    int64_t atMs;
    std::string command;
    std::string preset;
    std::string stop;
};

// A sub-device whose PTZ transport records the commands with the clock's time.
class CPtzRecordingDev : public CRTPGenericDev {
public:
    CPtzRecordingDev(const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks,
                     std::shared_ptr<CDeviceTestClock> clock)
        : CRTPGenericDev(nullptr, info, callbacks), m_clock(clock)
    {
        SetClock(clock);
    }
    ~CPtzRecordingDev() override { Shutdown(); }

    bool SendPtz(const CTokenList& tokens) override
    {
        std::lock_guard lock(m_lock);
        m_sent.push_back(PtzSent{m_clock->NowMs(), tokens.GetValue("Command"), tokens.GetValue("PresetNo"),
                                 tokens.GetValue("Stop")});
        return true;
    }
    std::vector<PtzSent> Sent()
    {
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    int32_t Ptz(const std::string& text, int64_t queued = 0)
    {
        return SendCommand(GetKey(), VDL_CMD_PTZ, 0, reinterpret_cast<int64_t>(text.c_str()), 0, queued);
    }

private:
    std::shared_ptr<CDeviceTestClock> m_clock;
    std::mutex m_lock;
    std::vector<PtzSent> m_sent;
};

class RtspPtzTest : public ::testing::Test {
protected:
    RtspPtzTest()
    {
        info = vdltest::MakeDeviceInfo("ptz-cam", VDL_DEV_RTSP_CAMERA);
        // Video opens against a port nobody listens on: the session keeps retrying, which is all
        // the home timer needs.
        CopyVdlText(info.address, "127.0.0.1");
        info.port = static_cast<uint16_t>(zemtest::FreeTcpPort());
        info.streamCount = 1;
        CopyVdlText(info.streamPath[0], "ptz");
        info.transport[0] = VDL_TRANSPORT_TCP;
        device = std::make_unique<CPtzRecordingDev>(info, owner.Callbacks(), clock);
    }

    std::vector<PtzSent> WaitForSent(size_t count)
    {
        EXPECT_TRUE(vdltest::WaitFor([&] { return device->Sent().size() >= count; }, 20000)) << count;
        return device->Sent();
    }
    void OpenVideo()
    {
        ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_DEV_START), VDL_RESULT_OK);
        ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_LIVE_OPEN_VID, 2, 0, 0), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_LIVE_OPEN_VID) == 1; }, 10000));
        ASSERT_EQ(owner.Dones().back().result, VDL_RESULT_OK);
    }

    VDL_DEVICE_INFO info;
    vdltest::COwner owner;
    std::shared_ptr<CDeviceTestClock> clock = std::make_shared<CDeviceTestClock>(kPtzNoon);
    std::unique_ptr<CPtzRecordingDev> device;
};

TEST_F(RtspPtzTest, CommandResults)
{
    const struct {
        const char* text;
        int32_t result;
        size_t sent;
    } cases[] = {
        {"Protocol=ONVIF&Command=Left&Stop=0&Speed=5", VDL_RESULT_OK, 1},
        {"Protocol=ONVIF&Command=Left&Stop=1&Speed=5", VDL_RESULT_OK, 1},
        {"Protocol=ONVIF&Command=FocusIn&Stop=1", VDL_RESULT_OK, 1},  // any stop is sent
        {"Protocol=ONVIF&Command=FocusIn&Stop=0", VDL_RESULT_FAILED, 0},
        {"Protocol=ONVIF&Command=PresetMove&PresetNo=3", VDL_RESULT_OK, 1},
        {"Protocol=ONVIF&Command=Spin", VDL_RESULT_FAILED, 0},
        {"Protocol=Internal&Command=Left", VDL_RESULT_NOT_SUPPORTED, 0},
        {"Protocol=ONVIF&Command=PresetTourStop", VDL_RESULT_OK, 0},
        {"Protocol=ONVIF&Command=PresetTourStart&TourList=", VDL_RESULT_OK, 0},  // empty: no tour
        {"", VDL_RESULT_FAILED, 0},
    };
    for (const auto& c : cases) {
        const size_t before = device->Sent().size();
        EXPECT_EQ(device->Ptz(c.text), c.result) << c.text;
        EXPECT_EQ(device->Sent().size() - before, c.sent) << c.text;
    }
    EXPECT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME, 0, 1, 0), VDL_RESULT_FAILED);  // no text
    EXPECT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME, 0, 0, 0), VDL_RESULT_OK);
}

TEST_F(RtspPtzTest, QueuedCommandRunsOnTheSubDeviceThread)
{
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_DEV_START), VDL_RESULT_OK);
    {
        const std::string text = "Protocol=ONVIF&Command=Up&Stop=0";
        EXPECT_EQ(device->Ptz(text, 1), VDL_RESULT_OK);
    }  // the device keeps its own copy of the text
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_PTZ) == 1; }, 10000));
    EXPECT_EQ(owner.Dones().back().result, VDL_RESULT_OK);
    EXPECT_EQ(owner.Dones().back().thread, "CBaseDev-ptz-ca");
    ASSERT_EQ(device->Sent().size(), 1u);
    EXPECT_EQ(device->Sent()[0].command, "Up");
}

struct TourCase {
    const char* name;
    const char* start;
    int64_t clockOffsetMs;  // from noon UTC
    std::vector<std::pair<std::string, int64_t>> moves;  // preset numbers and time from the first move
};

void PrintTo(const TourCase& c, std::ostream* out)
{
    *out << c.name;
}

class RtspPtzTourTest : public RtspPtzTest, public ::testing::WithParamInterface<TourCase> {};

TEST_P(RtspPtzTourTest, MovesThroughThePresetsWithTheirDwells)
{
    const TourCase& c = GetParam();
    clock->Advance(c.clockOffsetMs);
    ASSERT_EQ(device->Ptz(c.start), VDL_RESULT_OK);
    const auto sent = WaitForSent(c.moves.size());
    ASSERT_EQ(device->Ptz("Command=PresetTourStop"), VDL_RESULT_OK);
    ASSERT_GE(sent.size(), c.moves.size());
    for (size_t i = 0; i < c.moves.size(); ++i) {
        EXPECT_EQ(sent[i].command, "PresetMove") << i;
        EXPECT_EQ(sent[i].preset, c.moves[i].first) << i;
        EXPECT_EQ(sent[i].atMs - sent[0].atMs, c.moves[i].second) << i;
    }
    EXPECT_EQ(sent[0].atMs, kPtzNoon + c.clockOffsetMs);
    // Ended: no step comes after the stop.
    const size_t after = device->Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(device->Sent().size(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Tours, RtspPtzTourTest,
    ::testing::Values(
        TourCase{"TwoSteps",
                 "Protocol=ONVIF&Command=PresetTourStart&UseSoftwarePreset=0&Port=80&TourList=1,10|2,5",
                 0,
                 {{"1", 0}, {"2", 10000}, {"1", 15000}, {"2", 25000}, {"1", 30000}}},
        TourCase{"ShortDwellIsThreeSeconds", "Command=PresetTourStart&TourList=4,1|5,0|6", 0,
                 {{"4", 0}, {"5", 3000}, {"6", 6000}, {"4", 9000}}},
        TourCase{"SoftwarePresets", "Command=PresetTourStart&UseSoftwarePreset=1&TourList=10,20,30,4|11,21,31,7", 0,
                 {{"10,20,30", 0}, {"11,21,31", 4000}, {"10,20,30", 11000}}},
        TourCase{"InsideItsWindow",
                 "Command=PresetTourStart&TourList=1,5|2,5&TourSchedule=08:00:00-11:00:00|11:59:00-12:00:09", 0,
                 {{"1", 0}, {"2", 5000}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtspPtzTest, TourWaitsForItsScheduleWindow)
{
    // Noon UTC: the window opens at 12:00:05, the tour starts then.
    ASSERT_EQ(device->Ptz("Command=PresetTourStart&TourList=7,3&TourSchedule=12:00:05-13:00:00"), VDL_RESULT_OK);
    const auto sent = WaitForSent(1);
    device->Ptz("Command=PresetTourStop");
    EXPECT_EQ(sent[0].preset, "7");
    EXPECT_EQ(sent[0].atMs, kPtzNoon + 5000);
}

TEST(RtspPtzWindow, TimeOfDayInWindow)
{
    const struct {
        const char* window;
        const char* time;
        bool inside;
    } cases[] = {
        {"08:00:00-18:00:00", "07:59:59", false}, {"08:00:00-18:00:00", "08:00:00", true},
        {"08:00:00-18:00:00", "18:00:00", true},  {"08:00:00-18:00:01", "18:00:02", false},
        // A window over midnight holds no time.
        {"22:00:00-06:00:00", "23:30:00", false}, {"22:00:00-06:00:00", "00:00:00", false},
        {"22:00:00-06:00:00", "06:00:00", false}, {"22:00:00-06:00:00", "06:00:01", false},
        {"22:00:00-06:00:00", "12:00:00", false}, {"08:00:00", "08:00:00", false},
        {"", "08:00:00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRTPPresetTourThread::InWindow(c.window, c.time), c.inside) << c.window << " " << c.time;
    }
}

TEST_F(RtspPtzTest, OperatorCommandEndsTheTourBeforeItRuns)
{
    ASSERT_EQ(device->Ptz("Command=PresetTourStart&TourList=1,3|2,3"), VDL_RESULT_OK);
    WaitForSent(3);
    ASSERT_EQ(device->Ptz("Protocol=ONVIF&Command=Down&Stop=0"), VDL_RESULT_OK);
    const size_t count = device->Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = device->Sent();
    ASSERT_EQ(sent.size(), count);  // the tour ran no step after the operator's command
    EXPECT_EQ(sent.back().command, "Down");
}

TEST_F(RtspPtzTest, HomeFollowsTheDwellAfterTheLastStop)
{
    OpenVideo();
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME, 0, 1,
                                  reinterpret_cast<int64_t>("Protocol=ONVIF&UseSoftwarePreset=0&PresetNo=9&HomeDwell=3")),
              VDL_RESULT_OK);
    ASSERT_EQ(device->Ptz("Protocol=ONVIF&Command=Left&Stop=0"), VDL_RESULT_OK);
    clock->Advance(20000);  // moving: no return home however long
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(device->Sent().size(), 1u);

    ASSERT_EQ(device->Ptz("Protocol=ONVIF&Command=Left&Stop=1"), VDL_RESULT_OK);
    const int64_t stoppedAt = clock->NowMs();
    clock->Advance(4000);  // 4 s after the stop: not yet (more than dwell + 1 is needed)
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(device->Sent().size(), 2u);
    clock->Advance(1000);
    const auto sent = WaitForSent(3);
    EXPECT_EQ(sent[2].command, "PresetMove");
    EXPECT_EQ(sent[2].preset, "9");
    EXPECT_EQ(sent[2].stop, "0");
    EXPECT_EQ(sent[2].atMs - stoppedAt, 5000);
    clock->Advance(60000);  // home once
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(device->Sent().size(), 3u);

    // Re-armed: home within about two seconds.
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME_REARM, 0, 0), VDL_RESULT_OK);
    const int64_t rearmedAt = clock->NowMs();
    clock->Advance(1000);
    const auto again = WaitForSent(4);
    EXPECT_EQ(again[3].preset, "9");
    EXPECT_EQ(again[3].atMs - rearmedAt, 1000);

    // Disarmed: a stop starts no timer.
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME_REARM, 0, 1), VDL_RESULT_OK);
    ASSERT_EQ(device->Ptz("Protocol=ONVIF&Command=Up&Stop=1"), VDL_RESULT_OK);
    clock->Advance(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(device->Sent().size(), 5u);
}

TEST_F(RtspPtzTest, NoReturnHomeWithoutOpenVideo)
{
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_DEV_START), VDL_RESULT_OK);
    ASSERT_EQ(device->SendCommand("ptz-cam", VDL_CMD_PTZ_HOME, 0, 1,
                                  reinterpret_cast<int64_t>("PresetNo=9&HomeDwell=3")),
              VDL_RESULT_OK);
    clock->Advance(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(device->Sent().empty());
}

}  // namespace
