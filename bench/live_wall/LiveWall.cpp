// Live wall demonstration: cameras on a video wall, played through the live player (or, for RTSP URLs, the
// device layer and a decoder front per camera) and shown by the wall's display adapter.
//
//   live_wall [--seconds S] [--warmup W] [--adapter raster|opengl] [--user U --password P]
//             (--demo N [--recorder-port P] | URL...)
//
// --demo N plays N cameras of a recording server through the live player: the recorder's live RTSP side is
// the project's GStreamer server (a looped 1080p25 H.264 stream, made once with the ffmpeg command line and
// kept in the user's cache folder, on the recorder channels 1..N), the cameras and the recorder are rows of an
// in-memory data store. With --recorder-port the recorder's live side already runs on that port (channels
// 1..N) and is not started; the moment the first picture is taken it prints "live_wall: first live picture".
// With URLs each camera is decoded by its own decoder front on its delivery thread and drawn directly. The wall has the smallest square layout that holds the cameras. Once a second it prints what
// each tile showed in that second and the render passes:
//   second=<s> tile0=<n> ... render=<passes>
// and at the end one line per tile, then the totals:
//   tile=<i> codec=<c> width=<w> height=<h> shown=<n> dropped=<d>
//   latency_ms median=<ms> p90=<ms> frames=<n>     (through the player: frame stamp to drawn into its tile)
//   total shown=<n> dropped=<d> cpu_s=<user+sys seconds> seconds=<s>
// and with --warmup the pictures shown and the CPU time from W seconds on to the end of the run:
//   steady frames=<n> cpu_s=<s> after_s=<W>
// "shown" counts the pictures the wall took; "dropped" the frames lost before they reached the tile (gaps in
// the device layer's frame counter), the access units the decoder front refused or could not decode from the
// first key frame on (after a gap it waits for the next key frame) and the pictures the wall refused; through
// the player, the frames its channels refused. Exits 0 only when every tile showed pictures.
// Without --seconds it runs until the window is closed.
//

#include "common/LiveOptions.h"
#include "common/LocalPort.h"
#include "common/RtspCamera.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "display/VideoDecoder.h"
#include "display/qt/wall/D3Display.h"
#include "live_wall/WallPlayerDisplay.h"
#include "player/SyncPlayerLive.h"
#include "tables/RegisterTableEntities.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct WallOptions : LiveOptions {  // seconds 0: until the window is closed
    std::string adapter;
    int demo = 0;
    int recorderPort = 0;
};

void WallUsage()
{
    std::fprintf(stderr, "usage: live_wall [--seconds S] [--warmup W] [--adapter raster|opengl] [--user U --password P] "
                         "(--demo N [--recorder-port P] | URL...)\n");
}

bool WallParse(int argc, char** argv, WallOptions& options)
{
    const bool read = ParseLiveOptions(argc, argv, options, [&](const std::string& option, const OptionValue& value) {
        std::string text;
        if (option == "--adapter") {
            return value(options.adapter) && (options.adapter == "raster" || options.adapter == "opengl");
        }
        if (option == "--recorder-port") {
            return value(text) && PositiveNumber(text, options.recorderPort);
        }
        return option == "--demo" && value(text) && PositiveNumber(text, options.demo);
    });
    if (!read) {
        return false;
    }
    const size_t cameras = options.demo > 0 ? static_cast<size_t>(options.demo) : options.urls.size();
    if (cameras == 0 || cameras > 16 || (options.demo > 0 && !options.urls.empty())) {
        std::fprintf(stderr, "live_wall: give 1 to 16 cameras, either --demo N or URLs\n");
        return false;
    }
    return true;
}

// A program started beside the demonstration, ended with it.
class Child {
public:
    ~Child() { Stop(); }
    // Starts argv (no shell) with its stdout on a pipe.
    bool Start(const std::vector<std::string>& argv)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_out = pipeFds[0];
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Waits until the program prints a line holding `text`; false when it ends or the time is up.
    bool WaitForLine(const std::string& text, int timeoutMs)
    {
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<size_t>(n));
            if (seen.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Runs to its end; true for exit status 0.
    bool Wait()
    {
        int status = 0;
        const bool done = m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        m_pid = -1;
        return done;
    }
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_out >= 0) {
            close(m_out);
            m_out = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// The demonstration's stream: 4 s of ffmpeg's moving test picture at 1080p25, made once.
std::string DemoStreamFile()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path folder = cache && *cache ? std::filesystem::path(cache) / "zem"
                                         : home && *home ? std::filesystem::path(home) / ".cache" / "zem"
                                                         : std::filesystem::path("/tmp") / "zem";
    const std::filesystem::path file = folder / "demo-1080p25.h264";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        return file.string();
    }
    std::filesystem::create_directories(folder, error);
    const std::string part = file.string() + ".part";
    std::printf("live_wall: making the test stream %s with ffmpeg\n", file.c_str());
    std::fflush(stdout);
    Child ffmpeg;
    if (!ffmpeg.Start({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc2=size=1920x1080:rate=25", "-t", "4", "-c:v", "libx264", "-preset", "veryfast", "-bf",
                       "0", "-g", "50", "-b:v", "4M", "-pix_fmt", "yuv420p", "-f", "h264", part}) ||
        !ffmpeg.Wait()) {
        std::fprintf(stderr, "live_wall: ffmpeg could not make the test stream\n");
        return std::string();
    }
    std::filesystem::rename(part, file, error);
    return error ? std::string() : file.string();
}

std::string RecorderServerScript()
{
    if (const char* path = std::getenv("ZEM_RECORDER_LIVE_SERVER")) {
        return path;
    }
    return ZEM_RECORDER_LIVE_SERVER;
}

// The demonstration's installation: one recording server whose live side listens on `port`, and the cameras
// 1..count on its channels 1..count.
void FillDemoInstallation(CDataStore& store, int port, int count)
{
    RegisterTableEntities();
    CTBLXUN recorder;
    recorder.SetNo(1);
    recorder.SetNameColumn("Demo recorder");
    recorder.SetAddr("127.0.0.1");
    recorder.SetStreamingType("RTSP");
    recorder.SetServicePort(port);
    store.AddEntity(recorder);
    for (int k = 1; k <= count; ++k) {
        CTBLCamera camera;
        camera.SetNo(k);
        camera.SetNameColumn("Camera " + std::to_string(k));
        camera.SetXunNo(1);
        camera.SetXunChannel(k);
        store.AddEntity(camera);
    }
}

// One camera's tile: its decoder front, fed on the camera's delivery thread as a player feeds it, and what
// it showed.
class Tile {
public:
    Tile(CD3Display& wall, int index) : m_wall(wall), m_index(index), m_name("Camera " + std::to_string(index + 1)) {}
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    const std::string& Name() const { return m_name; }

    void Take(VDL_STREAM_DATA& record)
    {
        if (record.kind != VDL_KIND_VIDEO) {
            return;
        }
        std::lock_guard guard(m_lock);
        const VDL_VIDEO_DATA& v = record.video;
        // Frames lost on the way (a delivery queue that overflowed) leave a gap in the frame counter.
        if (m_haveSequence) {
            m_dropped += static_cast<uint8_t>(v.sequence - m_lastSequence - 1);
        }
        m_haveSequence = true;
        m_lastSequence = v.sequence;
        // The decoder waits for a key frame; what comes before the first one is not counted as lost.
        m_started = m_started || v.frameType == 1;
        if (!m_started) {
            return;
        }
        m_codec = v.codec;
        StreamDataPtr picture;
        if (!m_decoder.Decode(m_name.c_str(), &record, picture)) {
            ++m_dropped;
            return;
        }
        if (picture) {
            Show(record, *picture);
        }
    }

    uint64_t Shown() const { return m_shown; }
    uint64_t Dropped() const { return m_dropped; }
    // Shown since the last call.
    uint64_t TakeShownNow()
    {
        const uint64_t now = m_shown;
        const uint64_t delta = now - m_lastReported;
        m_lastReported = now;
        return delta;
    }
    void Print()
    {
        std::lock_guard guard(m_lock);
        std::printf("tile=%d codec=%s width=%d height=%d shown=%llu dropped=%llu\n", m_index,
                    m_codec ? GetCodecName(m_codec, 0).c_str() : "Unknown", m_width, m_height,
                    static_cast<unsigned long long>(m_shown.load()), static_cast<unsigned long long>(m_dropped.load()));
    }

private:
    // The decoded YV12 picture to the wall, with the camera's caption data.
    void Show(const VDL_STREAM_DATA& record, const CStreamData& picture)
    {
        DisplayFrameInfo info;
        info.captureTime = record.time;
        info.captureTimeText = GetDateTimeText(record.time);
        info.width = picture.video.width;
        info.height = picture.video.height;
        info.frameRate = record.video.frameRate;
        info.codecText = GetCodecName(record.video.codec, 0);
        m_width = info.width;
        m_height = info.height;
        if (DrawDecodedPicture(m_wall, m_index, false, picture, m_name, info, 0)) {
            ++m_shown;
        } else {
            ++m_dropped;
        }
    }

    CD3Display& m_wall;
    const int m_index;
    const std::string m_name;
    std::mutex m_lock;
    CVideoDecoder m_decoder;
    bool m_started = false;
    bool m_haveSequence = false;
    uint8_t m_lastSequence = 0;
    uint32_t m_codec = 0;
    int m_width = 0;
    int m_height = 0;
    std::atomic<uint64_t> m_shown{0};
    std::atomic<uint64_t> m_dropped{0};
    uint64_t m_lastReported = 0;
};

int32_t WallOnData(VDL_STREAM_DATA* record, void* user)
{
    auto* tiles = static_cast<std::vector<std::unique_ptr<Tile>>*>(user);
    if (record->channel < tiles->size()) {
        (*tiles)[record->channel]->Take(*record);
    }
    return 1;
}

const char* SquareLayout(size_t cameras)
{
    return cameras <= 1 ? "#Fixed#_1x1" : cameras <= 4 ? "#Fixed#_2x2" : cameras <= 9 ? "#Fixed#_3x3" : "#Fixed#_4x4";
}

}  // namespace

int main(int argc, char** argv)
{
    WallOptions options;
    if (!WallParse(argc, argv, options)) {
        WallUsage();
        return 2;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!platform || !*platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "live_wall needs a display. Without one, run it under Xvfb:\n"
                             "  xvfb-run -a -s '-screen 0 1280x720x24' live_wall --demo 4\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    CVideoDecoder::InitDecoders();

    Child server;
    int demoPort = 0;
    if (options.demo > 0 && options.recorderPort > 0) {
        demoPort = options.recorderPort;
    } else if (options.demo > 0) {
        const std::string stream = DemoStreamFile();
        demoPort = FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", RecorderServerScript(), std::to_string(demoPort), stream};
        for (int k = 1; k <= options.demo; ++k) {
            argv.push_back(std::to_string(k));
        }
        if (stream.empty() || demoPort == 0 || !server.Start(argv) || !server.WaitForLine("ready", 30000)) {
            std::fprintf(stderr, "live_wall: the GStreamer test cameras did not start (python3-gi and "
                                 "gir1.2-gst-rtsp-server-1.0 are needed)\n");
            return 1;
        }
    }
    const size_t cameraCount = options.demo > 0 ? static_cast<size_t>(options.demo) : options.urls.size();

    // The OpenGL adapter's render thread shares its frames with the window's context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("live_wall");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wall = new CD3Display(&window);
    layout->addWidget(wall);
    window.setGeometry(0, 0, 1280, 720);
    window.show();
    if (options.adapter == "raster") {
        wall->Layout().SetAdapterChoice(AdapterChoice::Raster);
    } else if (options.adapter == "opengl") {
        wall->Layout().SetAdapterChoice(AdapterChoice::OpenGL);
    }
    if (!wall->Create(static_cast<int>(cameraCount), 30, &window, 1, nullptr)) {
        std::fprintf(stderr, "live_wall: the wall could not be created\n");
        return 1;
    }
    if (wall->TryLock(10, 100)) {
        wall->Layout().SelectLayout(SquareLayout(cameraCount), 0);
        wall->EndExclusive();
    }
    wall->AddLayoutOptions(0x1 | 0x40 | 0x100 | 0x400);
    std::vector<std::unique_ptr<Tile>> tiles;
    for (size_t i = 0; i < cameraCount; ++i) {
        tiles.push_back(std::make_unique<Tile>(*wall, static_cast<int>(i)));
        const std::string source = "CameraName=" + tiles[i]->Name() + "&CameraID=" + std::to_string(i + 1);
        wall->AssignChannel(static_cast<int>(i), static_cast<int>(i), source);
        wall->SetChannelCaption(static_cast<int>(i), tiles[i]->Name());
        wall->ResetChannel(static_cast<int>(i));  // "Connecting" until the first picture
    }

    // Demo: the cameras through the live player. URLs: decoded here.
    CDataStore store;
    CWallPlayerDisplay display(*wall);
    std::unique_ptr<CSyncPlayerLive> player;
    CVDL vdl;
    if (options.demo > 0) {
        FillDemoInstallation(store, demoPort, options.demo);
        player = std::make_unique<CSyncPlayerLive>(options.demo);
        display.SetFirstPictureCallback([] {
            std::printf("live_wall: first live picture\n");
            std::fflush(stdout);
        });
        player->SetDisplay(&display);
        player->SetDataStore(&store);
        if (!player->Open()) {
            std::fprintf(stderr, "live_wall: the live player could not open: %s\n", player->GetLastError().c_str());
            return 1;
        }
        for (int k = 1; k <= options.demo; ++k) {
            if (!player->ConnectCamera(SyncDeviceKey{0, k}, k - 1)) {
                std::fprintf(stderr, "live_wall: cannot open camera %d\n", k);
            }
        }
    } else {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = WallOnData;
        callbacks.user = &tiles;
        if (!vdl.Open(callbacks)) {
            std::fprintf(stderr, "live_wall: the device layer could not start\n");
            return 1;
        }
        for (size_t i = 0; i < options.urls.size(); ++i) {
            if (!AddRtspCamera(vdl, "wall-" + std::to_string(i), options.urls[i], options.user, options.password,
                               VDL_TRANSPORT_TCP, static_cast<int64_t>(i))) {
                std::fprintf(stderr, "live_wall: cannot open camera %zu\n", i);
            }
        }
    }
    // Pictures shown by tile i since the last call.
    auto shownNow = [&](size_t i) -> uint64_t {
        if (!player) {
            return tiles[i]->TakeShownNow();
        }
        CWallPlayerDisplay::Tile& tile = display.GetTile(static_cast<int>(i));
        const uint64_t now = tile.shown.load();
        const uint64_t delta = now - tile.reported;
        tile.reported = now;
        return delta;
    };

    // Pictures shown by all tiles so far.
    auto shownSoFar = [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            total += player ? display.GetTile(static_cast<int>(i)).shown.load() : tiles[i]->Shown();
        }
        return total;
    };
    uint64_t shownAtWarmup = 0;
    double cpuAtWarmup = 0;
    if (options.warmup > 0) {
        QTimer::singleShot(options.warmup * 1000, &app, [&] {
            shownAtWarmup = shownSoFar();
            cpuAtWarmup = ProcessCpuSeconds();
        });
    }

    const auto start = std::chrono::steady_clock::now();
    int second = 0;
    uint64_t passes = wall->GetRenderPassCount();
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("second=%d", ++second);
        for (size_t i = 0; i < tiles.size(); ++i) {
            std::printf(" tile%zu=%llu", i, static_cast<unsigned long long>(shownNow(i)));
        }
        const uint64_t now = wall->GetRenderPassCount();
        std::printf(" render=%llu\n", static_cast<unsigned long long>(now - passes));
        std::fflush(stdout);
        passes = now;
    });
    report.start(1000);
    if (options.seconds > 0) {
        QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    }
    app.exec();
    const uint64_t shownAtEnd = shownSoFar();
    const double cpuAtEnd = ProcessCpuSeconds();
    report.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    uint64_t shown = 0;
    uint64_t dropped = 0;
    bool everyTile = true;
    if (player) {
        // Frames the channels refused; a decoder starting at a key frame drops none of a healthy stream.
        const uint64_t lost = player->GetLostFrames();
        player->Close();
        for (size_t i = 0; i < cameraCount; ++i) {
            CWallPlayerDisplay::Tile& tile = display.GetTile(static_cast<int>(i));
            std::string codec;
            int width = 0;
            int height = 0;
            display.Describe(static_cast<int>(i), codec, width, height);
            const uint64_t tileDropped = tile.refused.load() + (i == 0 ? lost : 0);
            std::printf("tile=%zu codec=%s width=%d height=%d shown=%llu dropped=%llu\n", i,
                        codec.empty() ? "Unknown" : codec.c_str(), width, height,
                        static_cast<unsigned long long>(tile.shown.load()), static_cast<unsigned long long>(tileDropped));
            shown += tile.shown.load();
            dropped += tileDropped;
            everyTile = everyTile && tile.shown.load() > 0;
        }
        int64_t median = 0;
        int64_t p90 = 0;
        size_t frames = 0;
        if (display.Latency(median, p90, frames)) {
            std::printf("latency_ms median=%lld p90=%lld frames=%zu\n", static_cast<long long>(median),
                        static_cast<long long>(p90), frames);
        }
    }
    vdl.Close();
    wall->Destroy();
    server.Stop();
    for (const auto& tile : tiles) {
        if (player) {
            break;  // reported above
        }
        tile->Print();
        shown += tile->Shown();
        dropped += tile->Dropped();
        everyTile = everyTile && tile->Shown() > 0;
    }
    std::printf("total shown=%llu dropped=%llu cpu_s=%.3f seconds=%.1f\n", static_cast<unsigned long long>(shown),
                static_cast<unsigned long long>(dropped), ProcessCpuSeconds(), seconds);
    if (options.warmup > 0) {
        PrintSteady(shownAtEnd - shownAtWarmup, cpuAtEnd - cpuAtWarmup, options.warmup);
    }
    return everyTile ? 0 : 1;
}
