// Event monitor latencies, measured on the real client area with its wall (offscreen, or on the X server of
// DISPLAY), hub, engine jobs and live player:
//
//   event_cell_bench [--events N] [--storm-seconds S] [--no-video]
//
// 1. Arrival to cell: N alarm events sent one after the other through the window-message hub from a worker, as
//    the live analytics side sends them; each takes over its device's cell. From the send to the cell showing the
//    event (p50, p99), and what drawing a cell's captions costs on the render thread (p99).
// 2. A storm of 1,000 events a second for S seconds over 64 devices with the pool jobs finishing them: the
//    longest stall of a 10 ms heartbeat timer on the user-interface thread.
// 3. First live picture: events of cameras served by the recorder's RTSP side (GStreamer, with ffmpeg's test
//    stream); from the send to the first picture drawn into the cell, median (live buffer included).
// The last line: the worst of p99 / 20 ms, the stall / 50 ms and the first-picture median / 1 s, as
//   ... ratio <x> (goal <= 1)

#include "common/LocalPort.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "local/GlobalLocalInfo.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "ui/windows/WMManager.h"
#include "analytics/records/VAR.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// A program run beside the bench; ended with it.
struct Child {
    pid_t pid = -1;
    bool Start(const std::vector<std::string>& argv)
    {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
    }
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool PortOpen(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
}

// Devices 1..count on cameras 101.. (channels 1.. of a recorder at `port`); device d has the alarm region 100+d
// (priority 1) of the intelligent event 7.
void FillInstallation(CDataStore& store, int count, int port)
{
    CTBLXUN recorder;
    recorder.SetNo(1);
    recorder.SetNameColumn("Recorder");
    recorder.SetAddr("127.0.0.1");
    recorder.SetStreamingType("RTSP");
    recorder.SetServicePort(port);
    store.AddEntity(recorder);
    CTBLQelIntelligentEvent rule;
    rule.SetQelIntelligentEventID(7);
    rule.SetNameColumn("Intrusion");
    store.AddEntity(rule);
    for (int d = 1; d <= count; ++d) {
        CTBLCamera camera;
        camera.SetNo(100 + d);
        camera.SetNameColumn("Camera " + std::to_string(d));
        camera.SetXunNo(1);
        camera.SetXunChannel(d);
        store.AddEntity(camera);
        CTBLQelDevice device;
        device.SetQelDeviceID(d);
        device.SetQelID(1);
        device.SetDeviceID(100 + d);
        store.AddEntity(device);
        CTBLQelROI region;
        region.SetQelROIID(100 + d);
        region.SetQelDeviceID(d);
        region.SetROINumber(1);
        region.SetEnable(1);
        region.SetPriority(1);
        region.SetIsAlarm(1);
        region.SetQelIntelligentEventID(7);
        store.AddEntity(region);
    }
}

int g_number = 0;

// An event of the device now: alarm (its region) or normal.
VAREventMessage Message(int32_t store, int device, bool alarm)
{
    const SystemTime now = GetLocalSystemTime();
    auto record = std::make_shared<CVAR>();
    record->SetChannel(0);
    record->m_nQelDeviceID = device;
    record->m_nQelID = 1;
    record->m_nCameraID = 100 + device;
    record->SetCameraName("Camera " + std::to_string(device));
    _EVENT_KEY key(store, device, now, ++g_number);
    key.m_stCreated = now;
    return VAREventMessage(VARMessage(key, record), alarm ? 7 : 0, 0, 1, alarm ? 100 + device : 0, 0);
}

// The client area with a hook after each queued pass and around each cell's captions.
class BenchArea : public CEventMonitorClientArea {
public:
    using CEventMonitorClientArea::CEventMonitorClientArea;
    std::function<void()> afterPass;

protected:
    bool event(QEvent* e) override
    {
        const CHubEvent* hub = CHubEvent::From(e);
        const bool pass = hub != nullptr && hub->Message() == UM_PROCESS_QUEUED_EVENTS;
        const bool result = CEventMonitorClientArea::event(e);
        if (pass && afterPass) {
            afterPass();
        }
        return result;
    }
};

struct CaptionTimes {
    std::mutex lock;
    std::vector<double> ms;
};

void TimedCaptions(int, int, int, const std::string&, uint32_t code, int64_t a, int64_t b, void* user)
{
    if (code != kAfterChannelRender || a == 0) {
        return;
    }
    auto* pair = static_cast<std::pair<BenchArea*, CaptionTimes*>*>(user);
    const auto start = Clock::now();
    pair->first->DrawCellCaptions(*reinterpret_cast<IDirect3D*>(a), static_cast<int>(b));
    const double ms = Ms(Clock::now() - start);
    std::lock_guard guard(pair->second->lock);
    pair->second->ms.push_back(ms);
}

void Pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int events = 10000;
    int stormSeconds = 10;
    bool video = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--events" && i + 1 < argc) {
            events = std::max(100, std::atoi(argv[++i]));
        } else if (option == "--storm-seconds" && i + 1 < argc) {
            stormSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--no-video") {
            video = false;
        } else {
            std::fprintf(stderr, "usage: event_cell_bench [--events N] [--storm-seconds S] [--no-video]\n");
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    RegisterTableEntities();
    CWMManager* hub = CWMManagerEx::GetInstance();

    // The recorder's live side for the first-picture part (when ffmpeg and the GStreamer server are there).
    constexpr int kVideoCameras = 8;
    Child server;
    int port = FreePort();
    bool served = false;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zem-event-cell-bench";
    if (video) {
        std::filesystem::create_directories(folder);
        const std::string stream = (folder / "live.h264").string();
        Child ffmpeg;
        if (std::filesystem::exists(stream) ||
            (ffmpeg.Start({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                           "-t", "4", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264",
                           stream}) &&
             ffmpeg.Wait() == 0)) {
            std::vector<std::string> args = {"/usr/bin/python3", ZEM_RECORDER_LIVE_SERVER, std::to_string(port), stream};
            for (int k = 1; k <= kVideoCameras; ++k) {
                args.push_back(std::to_string(k));
            }
            if (server.Start(args)) {
                for (int i = 0; i < 300 && !served; ++i) {
                    served = PortOpen(port);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        }
    }

    constexpr int kDevices = 64;
    CDataStore store;
    FillInstallation(store, kDevices, port);
    const int32_t storeNumber = store.GetEntity("TBL_QelDevice", 1)->GetStoreNumber();
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.FinishedEventDuration = 2;
        v.AppSettings.DisconnectFinishedEvent = false;
    });

    QWidget window;
    window.resize(1280, 720);
    BenchArea area(&store, std::make_shared<CLocalEventClock>());
    if (!area.Create(&window)) {
        std::fprintf(stderr, "event_cell_bench: the client area could not be made\n");
        return 1;
    }
    area.setGeometry(window.rect());
    area.Engine().SetEventNames({{7, "Intrusion"}}, true);
    window.show();
    CaptionTimes captions;
    std::pair<BenchArea*, CaptionTimes*> captionUser{&area, &captions};
    area.OutputArea().GetDisplay().Layout().SetNotifyCallback(TimedCaptions, &captionUser);
    area.CalcLayoutCells(2);  // 4 x 4
    Pump(200);

    // 1. Arrival to cell ---------------------------------------------------------------------------------------------
    constexpr int kCellDevices = 16;
    constexpr int kFirstCellDevice = kVideoCameras + 1;  // cameras the recorder does not serve
    for (int d = kFirstCellDevice; d < kFirstCellDevice + kCellDevices; ++d) {
        const VAREventMessage message = Message(storeNumber, d, false);
        hub->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    }
    Pump(300);
    std::mutex lock;
    std::condition_variable assigned;
    _EVENT_KEY waiting;
    int waitingDevice = 0;
    bool done = false;
    Clock::time_point shown;
    area.afterPass = [&] {
        std::lock_guard guard(lock);
        if (waitingDevice == 0) {
            return;
        }
        for (const auto& [channel, event] : area.Engine().GetChannelEvents()) {
            if (event->m_key.m_nQelDeviceID == waitingDevice && IsSameEventKey(event->m_key, waiting)) {
                shown = Clock::now();
                // The cell goes back to the device's normal event for the next round.
                area.Engine().UpdateByFinishedEvent(event->m_key);
                waitingDevice = 0;
                done = true;
                assigned.notify_all();
                return;
            }
        }
    };
    std::vector<double> arrival;
    arrival.reserve(static_cast<size_t>(events));
    std::atomic<bool> senderDone{false};
    std::thread sender([&] {
        for (int i = 0; i < events; ++i) {
            const int device = kFirstCellDevice + i % kCellDevices;
            const VAREventMessage message = Message(storeNumber, device, true);
            {
                std::lock_guard guard(lock);
                waiting = message.m_key;
                waitingDevice = device;
                done = false;
            }
            const auto start = Clock::now();
            hub->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
            std::unique_lock hold(lock);
            if (!assigned.wait_for(hold, std::chrono::seconds(5), [&] { return done; })) {
                std::fprintf(stderr, "event_cell_bench: event %d never took its cell\n", i);
                waitingDevice = 0;
                continue;
            }
            arrival.push_back(Ms(shown - start));
        }
        senderDone = true;
    });
    while (!senderDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    sender.join();
    area.afterPass = nullptr;
    std::vector<double> captionMs;
    {
        std::lock_guard guard(captions.lock);
        captionMs = captions.ms;
    }
    const double p50 = Percentile(arrival, 0.5);
    const double p99 = Percentile(arrival, 0.99);
    const double captionP99 = Percentile(captionMs, 0.99);
    std::printf("arrival to cell: events=%zu p50=%.2f ms p99=%.2f ms; cell captions drawn: %zu times p99=%.3f ms\n",
                arrival.size(), p50, p99, captionMs.size(), captionP99);

    // 2. Storm -------------------------------------------------------------------------------------------------------
    area.Engine().Settings().m_bDisconnectFinishedEvent = true;
    area.Engine().Settings().m_nFinishedEventDuration = 2;
    double worstStall = 0;
    QElapsedTimer beat;
    beat.start();
    qint64 last = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat.elapsed();
        worstStall = std::max(worstStall, static_cast<double>(now - last - 10));
        last = now;
    });
    std::atomic<bool> stormDone{false};
    std::atomic<int> stormSent{0};
    heartbeat.start(10);
    last = beat.elapsed();
    std::thread storm([&] {
        const auto start = Clock::now();
        for (int n = 0; Clock::now() - start < std::chrono::seconds(stormSeconds); ++n) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000));
            const int device = 1 + n % kDevices;
            const VAREventMessage message = Message(storeNumber, device, n % 3 != 0);
            hub->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
            ++stormSent;
        }
        stormDone = true;
    });
    while (!stormDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    storm.join();
    Pump(200);
    heartbeat.stop();
    std::printf("storm: %d events in %d s; longest stall of the user-interface thread %.0f ms\n", stormSent.load(),
                stormSeconds, worstStall);

    // 3. First live picture -------------------------------------------------------------------------------------------
    double pictureMedian = -1;
    if (served) {
        area.Engine().Settings().m_bDisconnectFinishedEvent = false;
        area.Engine().ResetEventMonitor();
        area.StartPlayer();
        Pump(500);
        std::vector<double> firstPicture;
        for (int d = 1; d <= kVideoCameras; ++d) {
            const auto start = Clock::now();
            const VAREventMessage message = Message(storeNumber, d, true);
            hub->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
            int channel = -1;
            uint64_t before = 0;
            QElapsedTimer limit;
            limit.start();
            while (limit.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                if (channel < 0) {
                    for (const auto& [c, event] : area.Engine().GetChannelEvents()) {
                        if (event->m_key.m_nQelDeviceID == d) {
                            channel = c;
                            // The channel's pictures so far belong to earlier cells of the run.
                            before = area.OutputArea().GetDrawnFrames(c);
                        }
                    }
                }
                if (channel >= 0 && area.OutputArea().GetDrawnFrames(channel) > before) {
                    firstPicture.push_back(Ms(Clock::now() - start));
                    break;
                }
            }
        }
        pictureMedian = Percentile(firstPicture, 0.5);
        std::printf("first live picture: cameras=%zu of %d median=%.0f ms\n", firstPicture.size(), kVideoCameras,
                    pictureMedian);
    } else {
        std::printf("first live picture: skipped (ffmpeg or the GStreamer RTSP server is missing)\n");
    }
    area.Engine().StopJobs();

    double worst = (p99 + captionP99) / 20.0;
    worst = std::max(worst, worstStall / 50.0);
    if (pictureMedian >= 0) {
        worst = std::max(worst, pictureMedian / 1000.0);
    }
    std::printf("arrival-to-cell p99 %.2f ms / 20 ms, stall %.0f ms / 50 ms, first picture %.0f ms / 1000 ms: "
                "ratio %.2f (goal <= 1)\n",
                p99 + captionP99, worstStall, pictureMedian, worst);
    return 0;
}
