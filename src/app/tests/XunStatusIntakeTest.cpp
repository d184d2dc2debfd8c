// The recorder status intake: each message of the recorder status watch written into the recorder's and its
// cameras' entities of the store.

#include "app/CenterMonitorController.h"
#include "data/DataStore.h"
#include "recorder/XunEventStream.h"
#include "tables/RegisterTableEntities.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "tables/status/LTBLDeviceStatus.h"
#include "tables/status/LTBLXunStatus.h"

#include <gtest/gtest.h>

namespace intaketest {

// Recorder 1 with cameras 11 (channel 1), 12 (channel 2) and 13 (channel 3, without a status row).
class XunStatusIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTableEntities();
        CTBLXUN recorder;
        recorder.SetNo(1);
        ASSERT_TRUE(store.AddEntity(recorder));
        for (int channel = 1; channel <= 3; ++channel) {
            CTBLCamera camera;
            camera.SetNo(10 + channel);
            camera.SetXunNo(1);
            camera.SetXunChannel(channel);
            ASSERT_TRUE(store.AddEntity(camera));
            if (channel < 3) {
                CLTBLDeviceStatus status;
                status.SetDeviceID(10 + channel);
                ASSERT_TRUE(store.AddEntity(status));
            }
        }
        CLTBLXunStatus status;
        status.SetXunID(1);
        status.SetLicenseCount(64);
        ASSERT_TRUE(store.AddEntity(status));
    }

    std::shared_ptr<CTBLXUN> Recorder() { return std::dynamic_pointer_cast<CTBLXUN>(store.GetEntity("TBL_Xun", 1)); }
    std::shared_ptr<CTBLCamera> Camera(int key)
    {
        return std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", key));
    }
    std::shared_ptr<CLTBLDeviceStatus> DeviceStatus(int key)
    {
        return std::dynamic_pointer_cast<CLTBLDeviceStatus>(store.GetEntity("LTBL_DeviceStatus", key));
    }
    void Apply(const std::string& message, int64_t now, const CXunEventStream* status = nullptr)
    {
        CCenterMonitorController::OnXunSystemStatusHandler(store, Recorder(), now, message, status);
    }

    CDataStore store;
};

CXunChannelStatus Channel(int channel, int high, int low, const std::string& lowFailure = "")
{
    CXunChannelStatus status;
    status.SetChannel(channel);
    status.SetStreamCount(2);
    status.SetHighStreamConnection(high);
    status.SetHighStreamVideoCodec("H264");
    status.SetHighStreamVideoResolution("1920x1080");
    status.SetHighStreamVideoBps(4000);
    status.SetHighStreamVideoFps(30);
    status.SetLowStreamConnection(low);
    status.SetLowStreamFailureInformation(lowFailure);
    status.SetPing(3);
    status.SetLastRecordDate("2026-03-02");
    return status;
}

}  // namespace intaketest

using namespace intaketest;

TEST_F(XunStatusIntakeTest, ConnectionMessagesKeepTheFirstSinceTime)
{
    const struct {
        const char* message;
        int64_t now;
        bool lost;
        int64_t since;
    } steps[] = {
        {"MSG_CONNECT_FAILED", 100, true, 100},
        {"MSG_CONNECT_FAILED", 200, true, 100},  // still the first failure's time
        {"MSG_CONNECTED", 300, false, 100},      // cleared; the time stays
        {"MSG_NEED_TO_SYNCHRONIZE", 350, false, 100},
        {"MSG_CONNECT_FAILED", 400, true, 400},
    };
    for (const auto& step : steps) {
        Apply(step.message, step.now);
        EXPECT_EQ(Recorder()->IsConnectionLost(), step.lost) << step.message << " " << step.now;
        EXPECT_EQ(Recorder()->GetConnectionLostTime(), step.since) << step.message << " " << step.now;
    }
}

TEST_F(XunStatusIntakeTest, AStatusReportFillsTheRecorderAndCameraRows)
{
    CXunEventStream report;
    CXunTotalStatus total;
    total.SetVersion("5.2");
    total.SetCPU(37);
    total.SetTotalMemory(16.0f);
    total.SetUsedMemory(5.5f);
    total.SetService(1);
    total.SetTotalCameraCount(3);
    total.SetTotalDisconnectedCameraCount(1);
    total.SetTotalLowStreamDisconnectedCameraCount(1);
    total.SetTotalBps(9000);
    total.SetTotalHighStreamVideoFps(60);
    report.SetTotalStatus(total);
    CXunRecordStatus record;
    record.SetError(2);
    record.SetBufferUsingRate(0.25f);
    record.SetTotalRecordChannels("1,3");
    record.SetPanicRecordChannels("2");
    report.SetRecordStatus(record);
    report.SetVideoLossHighStreamChannels("");
    report.SetVideoLossLowStreamChannels("2");
    report.SetChannelStatuses({{1, Channel(1, 1, 1)}, {2, Channel(2, 1, 0, "videoloss")}, {4, Channel(4, 1, 1)}});

    Apply("MSG_STATUS_RECEIVED", 1000, &report);

    auto xun = std::dynamic_pointer_cast<CLTBLXunStatus>(Recorder()->GetStatus());
    ASSERT_TRUE(xun);
    EXPECT_EQ(xun->GetVersion(), "5.2");
    EXPECT_EQ(xun->GetCpuUsage(), 37);
    EXPECT_FLOAT_EQ(xun->GetUsedMemory(), 5.5f);
    EXPECT_EQ(xun->GetCameraCount(), 3);
    EXPECT_EQ(xun->GetFailureCameraCount(), 1);
    EXPECT_EQ(xun->GetLowStreamFailureCount(), 1);
    EXPECT_EQ(xun->GetTotalBps(), 9000u);
    EXPECT_EQ(xun->GetHighStreamFps(), 60);
    EXPECT_EQ(xun->GetRecordFailureCount(), 2);
    EXPECT_FLOAT_EQ(xun->GetRecordBufferUsingrate(), 0.25f);
    EXPECT_EQ(xun->GetVideoLossLowChannels(), "2");
    EXPECT_EQ(xun->GetLicenseCount(), 64);  // not reported: kept
    EXPECT_EQ(xun->GetLastStatusTime(), 1000);

    // Channel 1: both streams up; channel 2: the low stream lost.
    auto first = DeviceStatus(11);
    EXPECT_EQ(first->GetHighStreamCodec(), "H264");
    EXPECT_EQ(first->GetHighStreamResolution(), "1920x1080");
    EXPECT_EQ(first->GetHighStreamBps(), 4000u);
    EXPECT_EQ(first->GetPing(), 3);
    EXPECT_EQ(first->GetLastRecordDate(), "2026-03-02");
    EXPECT_EQ(first->GetLastStatusTime(), 1000);
    EXPECT_FALSE(Camera(11)->IsConnectionLost());
    auto second = DeviceStatus(12);
    EXPECT_EQ(second->GetLowStreamConnection(), 0);
    EXPECT_EQ(second->GetLowStreamErrorCode(), 4);  // "videoloss"
    EXPECT_TRUE(Camera(12)->IsConnectionLost());
    EXPECT_EQ(Camera(12)->GetConnectionLostTime(), 1000);
    // Recording on schedule (channels 1 and 3) and on panic (channel 2).
    EXPECT_EQ(first->GetScheduleRecord(), 1);
    EXPECT_EQ(first->GetPanicRecord(), 0);
    EXPECT_EQ(second->GetScheduleRecord(), 0);
    EXPECT_EQ(second->GetPanicRecord(), 1);

    // The next report with the stream still lost keeps the camera's first time; a recovered stream clears it.
    Apply("MSG_STATUS_RECEIVED", 2000, &report);
    EXPECT_EQ(Camera(12)->GetConnectionLostTime(), 1000);
    report.SetChannelStatuses({{2, Channel(2, 1, 1)}});
    Apply("MSG_STATUS_RECEIVED", 3000, &report);
    EXPECT_FALSE(Camera(12)->IsConnectionLost());
    EXPECT_EQ(DeviceStatus(12)->GetLastStatusTime(), 3000);
}

TEST_F(XunStatusIntakeTest, AMessageOfAnUnknownRecorderChangesNothing)
{
    CXunEventStream report;
    report.SetChannelStatuses({{1, Channel(1, 0, 0)}});
    CCenterMonitorController::OnXunSystemStatusHandler(store, nullptr, 500, "MSG_STATUS_RECEIVED", &report);
    CCenterMonitorController::OnXunSystemStatusHandler(store, nullptr, 500, "MSG_CONNECT_FAILED", nullptr);
    EXPECT_FALSE(Recorder()->IsConnectionLost());
    EXPECT_EQ(DeviceStatus(11)->GetLastStatusTime(), 0);
    EXPECT_FALSE(Camera(11)->IsConnectionLost());
}
