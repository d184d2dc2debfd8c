#pragma once
// The peers of the live end-to-end tests: a looped H.264 test pattern, the recorder's live RTSP side on a port
// of its own, and a data store with a recorder row and camera rows.

#include "PlayerTestSupport.h"

#include "data/DataStore.h"
#include "player/SyncPlayerLive.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "TestServices.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace playertest {

using Clock = std::chrono::steady_clock;

// A looped 25 fps H.264 test pattern, made once per test run.
inline std::string TestStream(const std::string& folder)
{
    const std::string path = folder + "/live.h264";
    const int status = zemtest::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=size=640x360:rate=25", "-t", "4", "-c:v", "libx264", "-g", "25",
                                            "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", path});
    return status == 0 ? path : std::string();
}

// The recorder's RTSP side on a port of its own.
class LiveServer {
public:
    bool Start(int port, const std::string& file)
    {
        m_port = port;
        m_file = file;
        return Restart();
    }
    bool Restart()
    {
        if (!m_process.Start({"/usr/bin/python3", ZEM_RECORDER_LIVE_SERVER,
                              std::to_string(m_port), m_file, "5", "6"})) {
            return false;
        }
        return zemtest::WaitForTcpPort(m_port, 10000);
    }
    void Kill() { m_process.Stop(); }

private:
    zemtest::ChildProcess m_process;
    int m_port = 0;
    std::string m_file;
};

struct Installation {
    Installation()
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterTableEntities(); });
    }
    void AddRecorder(int no, int rtspPort)
    {
        CTBLXUN xun;
        xun.SetNo(no);
        xun.SetNameColumn("recorder");
        xun.SetAddr("127.0.0.1");
        xun.SetStreamingType("RTSP");
        xun.SetServicePort(rtspPort);
        ASSERT_TRUE(store.AddEntity(xun));
    }
    void AddCamera(int no, int xunNo, int channel)
    {
        CTBLCamera camera;
        camera.SetNo(no);
        camera.SetNameColumn("camera " + std::to_string(no));
        camera.SetXunNo(xunNo);
        camera.SetXunChannel(channel);
        ASSERT_TRUE(store.AddEntity(camera));
    }
    // Analytics device `id` on camera `cameraNo`.
    void AddQelDevice(int id, int cameraNo)
    {
        CTBLQelDevice device;
        device.SetQelDeviceID(id);
        device.SetDeviceID(cameraNo);
        ASSERT_TRUE(store.AddEntity(device));
    }
    CDataStore store;
};

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// A recorder (row 1) whose live side serves its channels 5 and 6, with camera 11 on channel 5 and camera 12
// on channel 6. `liveSource`: the channels relay a live encoder (a camera's) instead of the looped file.
struct LiveRecorder {
    bool Start(bool liveSource = false)
    {
        file = liveSource ? "live" : TestStream(dir.Path());
        port = zemtest::FreeTcpPort();
        if (file.empty() || !server.Start(port, file)) {
            return false;
        }
        installation.AddRecorder(1, port);
        installation.AddCamera(11, 1, 5);
        installation.AddCamera(12, 1, 6);
        return true;
    }

    zemtest::TempDir dir;
    std::string file;
    int port = 0;
    LiveServer server;
    Installation installation;
};

// A live player on a counting wall, opened over the data store.
struct OpenLivePlayer {
    OpenLivePlayer(int channels, IDataStore& store) : player(channels)
    {
        player.SetDisplay(&wall);
        player.SetDataStore(&store);
        opened = player.Open();
    }

    CountingDisplay wall;
    CSyncPlayerLive player;
    bool opened = false;
};

}  // namespace playertest
