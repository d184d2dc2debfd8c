// The RTSP session device: where it connects to, and how it retries.

#include "VdlTestSupport.h"
#include "TestServices.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "device/RTPBaseDev.h"
#include "device/RTPDev.h"
#include "device/rtsp/RTPRTSP.h"

#include <gtest/gtest.h>

#include <unistd.h>


namespace {

int SessionLogCount(const std::string& text)
{
    if (GetDefaultLogger() == nullptr) {
        return -1;
    }
    const std::string all = zemtest::ReadLog(GetDefaultLogger()->GetFilePath());
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TEST(RtspSessionDevice, UrlGivesHostPortPathAndCredentials)
{
    const struct {
        const char* address;
        uint16_t port;
        const char* url;
        uint16_t expectedPort;
        const char* path;
        const char* user;
        const char* password;
    } cases[] = {
        {"127.0.0.1", 8000, "rtsp://127.0.0.1/1/stream1", 554, "/1/stream1", "", ""},
        {"127.0.0.1", 8000, "http://127.0.0.1/1/stream1", 80, "/1/stream1", "", ""},
        {"127.0.0.1", 8000, "rtsp://127.0.0.1:8554/live", 8554, "/live", "", ""},
        {"camera.local", 9000, "rtsp://camera.local:8554/live", 9000, "/live", "", ""},
        {"10.0.0.5", 9000, "rtsp://10.0.0.9:8554/live", 9000, "/live", "", ""},  // not the described address
        {"127.0.0.1", 8000, "rtsp://admin:se:cret@127.0.0.1:8554/a@b", 8554, "/a@b", "admin", "se:cret"},
        {"127.0.0.1", 8000, "rtsp://admin:pw@127.0.0.1/x", 554, "/x", "admin", "pw"},
        {"127.0.0.1", 8000, "rtsp://127.0.0.1:8554", 8554, "", "", ""},
        {"127.0.0.1", 8000, "rtsp://127.0.0.1:70000/live", 554, "/live", "", ""},  // not wrapped to 4464
        {"127.0.0.1", 8000, "rtsp://127.0.0.1:-1/live", 554, "/live", "", ""},
        {"127.0.0.1", 8000, "http://127.0.0.1:8080x/live", 80, "/live", "", ""},
        {"127.0.0.1", 8000, "rtsp://127.0.0.1:/live", 554, "/live", "", ""},
    };
    for (const auto& c : cases) {
        VDL_DEVICE_INFO info;
        CopyVdlText(info.address, c.address);
        info.port = c.port;
        const RTSP_URL_PARTS parts = CRTPRTSP::ParseUrl(c.url, info);
        EXPECT_EQ(parts.host, c.address) << c.url;
        EXPECT_EQ(parts.port, c.expectedPort) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.user, c.user) << c.url;
        EXPECT_EQ(parts.password, c.password) << c.url;
    }
}

TEST(RtspSessionDevice, TransportsMakeTheirSessionAndReceiver)
{
    VDL_DEVICE_INFO info;
    for (int32_t transport : {VDL_TRANSPORT_TCP, VDL_TRANSPORT_HTTP, VDL_TRANSPORT_HTTPS}) {
        auto session = CRTPRTSP::CreateSession(transport, info, nullptr);
        ASSERT_TRUE(session) << transport;
        EXPECT_EQ(session->IsTunnelled(), transport != VDL_TRANSPORT_TCP);
        EXPECT_TRUE(CRTPRTSP::CreateReceiver(transport)) << transport;
    }
    for (int32_t transport : {0, 1, 4, 6}) {
        EXPECT_FALSE(CRTPRTSP::CreateSession(transport, info, nullptr)) << transport;
        EXPECT_FALSE(CRTPRTSP::CreateReceiver(transport)) << transport;
    }
}

// A camera whose stream names no usable transport is tried again and again, every 5 s, and says why once. The
// waits run on a test clock that runs through them at once, up to the third wait, which holds until the close is
// queued: by then three attempts came 5 s apart on that clock, and a retry the close did not end would show within
// moments.
TEST(RtspSessionDevice, UnknownTransportKeepsRetrying)
{
    vdltest::COwner owner;
    // A key of this process: copies of the test side by side write one log file.
    const std::string key = "cam-transport-" + std::to_string(getpid());
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_RTSP_CAMERA);
    CopyVdlText(info.address, "127.0.0.1");
    info.port = 554;
    info.streamCount = 1;
    CopyVdlText(info.streamPath[0], "x");
    info.transport[0] = 4;
    CRTPDev camera(nullptr, info, owner.Callbacks());
    ASSERT_EQ(camera.GetSubDeviceCount(), 1);
    auto clock = std::make_shared<vdltest::CTestClock>();
    std::atomic<bool> closeQueued{false};
    std::atomic<bool> closeDone{false};
    clock->beforeSleep = [&clock, &closeQueued, &closeDone] {
        if (clock->NowMs() < 2 * CRTPRTSP::kRetryDelayMs || closeDone.load()) {
            return;
        }
        vdltest::WaitFor([&] { return closeQueued.load(); }, 10000);
        // The close passes the camera's thread on its way: until it is done the wait runs in real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    camera.GetSubDevice(0)->SetSessionClock(clock);
    const std::string failure = key + ": no such transport";
    const int before = SessionLogCount(failure);  // the log file may hold earlier runs
    ASSERT_EQ(camera.SendCommand(key, VDL_CMD_DEV_START), VDL_RESULT_OK);
    ASSERT_EQ(camera.SendCommand(key, VDL_CMD_LIVE_OPEN_VID, 1), VDL_RESULT_OK);
    // The third wait begun: three attempts failed alike, and said so once.
    EXPECT_TRUE(vdltest::WaitFor([&] { return clock->NowMs() >= 2 * CRTPRTSP::kRetryDelayMs; }, 10000));
    EXPECT_EQ(clock->NowMs(), 2 * CRTPRTSP::kRetryDelayMs);
    EXPECT_EQ(SessionLogCount(failure), before + 1);
    ASSERT_EQ(camera.SendCommand(key, VDL_CMD_LIVE_CLOSE_VID, 1), VDL_RESULT_OK);
    closeQueued = true;
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_LIVE_CLOSE_VID) == 1; }, 10000));
    closeDone = true;  // from now on a wait that is left runs through at once
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(clock->NowMs(), 3 * CRTPRTSP::kRetryDelayMs);  // the close ended the retries
    EXPECT_EQ(SessionLogCount(failure), before + 1);
    camera.SendCommand(key, VDL_CMD_DEV_STOP);
}

// A close that reaches the session device while it waits to reconnect ends the retries and is
// reported done. The wait runs on a test clock: held at its first pass until the close is queued, then
// any further wait would run through at once, so a retry that the close did not end shows within moments.
TEST(RtspSessionDevice, CloseWhileWaitingEndsTheRetries)
{
    vdltest::COwner owner;
    // A key of this process: copies of the test side by side write one log file.
    const std::string key = "cam-wait-" + std::to_string(getpid());
    const std::string sessionKey = key + "-rtsp";
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_RTSP_CAMERA);
    CRTPGenericDev stream(nullptr, info, owner.Callbacks());  // no stream open: no URL to open
    auto clock = std::make_shared<vdltest::CTestClock>();
    std::atomic<bool> closeQueued{false};
    std::atomic<int> waits{0};
    clock->beforeSleep = [&] {
        ++waits;
        vdltest::WaitFor([&] { return closeQueued.load(); }, 10000);
    };
    stream.SetSessionClock(clock);
    const std::string failure = key + ": no stream path";
    const int before = SessionLogCount(failure);
    {
        CRTPRTSP session(nullptr, &stream);
        ASSERT_EQ(session.SendCommand(sessionKey, VDL_CMD_DEV_START), VDL_RESULT_OK);
        ASSERT_EQ(session.SendCommand(sessionKey, VDL_CMD_LIVE_OPEN_VID, 0), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor([&] { return SessionLogCount(failure) == before + 1 && waits.load() > 0; }, 10000));
        ASSERT_EQ(session.SendCommand(sessionKey, VDL_CMD_LIVE_CLOSE_VID, 0), VDL_RESULT_OK);
        closeQueued = true;
        ASSERT_TRUE(vdltest::WaitFor([&] { return owner.CountDone(VDL_CMD_LIVE_CLOSE_VID) == 1; }, 10000));
        EXPECT_EQ(owner.Dones().back().result, VDL_RESULT_OK);
        EXPECT_EQ(owner.Dones().back().key, sessionKey);
        EXPECT_EQ(owner.Dones().back().thread, "CBaseDev-cam-wa");
        // The close ended the wait in its first pass: the clock stayed short of the 5 s the next attempt
        // would have come after, and stays there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(clock->NowMs(), CRTPRTSP::kRetryDelayMs);
        EXPECT_EQ(SessionLogCount(failure), before + 1);
        session.SendCommand(sessionKey, VDL_CMD_DEV_STOP);
    }
}

}  // namespace
